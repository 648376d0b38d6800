// What a child program leaves behind. While the door runs a child it is the
// child subreaper: whatever the child starts and leaves running, a process
// that left the child's process group or session (setsid) included, becomes
// the door's own child once its parent has ended. After every run the door
// ends and reaps them all, so that nothing an archiver started outlives it.
#pragma once

// Makes the door the subreaper of what its next child starts (true), or
// gives that up (false).
void HostSubreaper(bool on);

// Notes the children the door has before it starts one (a test's helper, say):
// they are not the run's, and EndLeftovers leaves them alone.
void NoteChildren();

// Kills (SIGKILL) and reaps every child the door has that NoteChildren did
// not note, over and over until there is none: once the run's child has been
// reaped, every other new one is something it left, and each one killed hands
// its own children to the door in turn. Gives up after a second on a process
// that a SIGKILL does not end (one stuck in the kernel).
void EndLeftovers();
