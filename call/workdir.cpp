#include "call/workdir.h"

#include "call/settings.h"
#include "host/dos.h"

namespace {

Text CallDirName;        // the name of the call's directory under WorkDir; empty without one
bool CallDirMade = false;  // it is there now

}  // namespace

void OpenCallWorkDir() {
  char name[Text::Capacity() + 1];
  CallDirName = HostSweepCallDirs(WorkDir.CStr(), name, sizeof name) == 0 ? Text(name) : Text();
  CallDirMade = false;
}

void MakeCallWorkDir() {
  if (!CallDirName.Empty() && !CallDirMade) CallDirMade = HostMakeCallDir() == 0;
}

Text CallWorkDir() {
  if (!CallDirMade) return WorkDir;
  return WorkDir + CallDirName + "\\";
}

void TidyCallWorkDir() {
  if (CallDirMade && HostTidyCallDir()) CallDirMade = false;
}

void CloseCallWorkDir() {
  if (!CallDirName.Empty()) HostRemoveCallDir();
  CallDirMade = false;
}
