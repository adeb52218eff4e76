// The emulator's end of a window's terminal: the master of the pseudo-terminal, which the
// emulator holds and reads what the program writes from. The harness keeps a copy of it only to
// ask how much the emulator has not read yet (it never reads from it): once nothing is left, the
// emulator has drawn every byte the program wrote, and a look at the window shows them all.
#pragma once

#include <sys/types.h>

#include <string>

// A copy (close-on-exec) of the master of `terminal` ("/dev/pts/N") among the open files of the
// emulator's process; -1 when it is not found or cannot be copied (a kernel without
// pidfd_getfd, or no right to look into that process).
int copyEmulatorEnd(pid_t emulator, const std::string& terminal);

// Bytes the program wrote that the emulator has not read yet; -1 when that cannot be told.
int unreadByEmulator(int emulatorEnd);
