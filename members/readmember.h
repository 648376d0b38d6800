// Reading a member as text, page by page.
#pragma once

#include "text/str.h"

void ReadMember();
bool UnzipToWork();
void ShowTextFile(const char* path);
