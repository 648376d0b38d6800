// The DOS services: files, paths and directory scans, find-first and
// find-next, the environment and the current directory, and running child
// programs and the command interpreter.
#pragma once

#include "host/dos/calldir.h"
#include "host/dos/dospath.h"
#include "host/dos/exec.h"
#include "host/dos/files.h"
#include "host/dos/space.h"
#include "host/dos/transfer.h"
