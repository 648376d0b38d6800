#include "call/settings.h"

PathStr DropFilePath;
PathStr BoardName;
PathStr PkzipPath;
PathStr PkunzipPath;
PathStr WorkDir;
PathStr ExtractDir;
int32_t ExtractLimitK = 0;
uint32_t ArchiveFormats = 1;

Str<6> PortName;
uint32_t BaudRate = 0;
Str<35> UserFirstName;
Str<35> UserLastName;
Str<25> UserCity;
uint16_t Graphics = 0;
uint16_t SecurityLevel = 0;
int32_t MinutesAllowed = 0;
Str<kBbsDirMax> BbsDir;
