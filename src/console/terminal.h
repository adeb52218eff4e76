// The terminal's mode and the signals that concern it. Only the console uses this, but for
// terminalIs, which studentdb-file asks too (a workbook is not exported to a terminal).
#pragma once

#include <poll.h>

// poll's timeout for a wait on the terminal (its input or its output) that has no deadline.
inline constexpr int kWaitForever = -1;

// When fd is a terminal: saves its settings, switches off echo and line buffering (the interrupt
// keys keep working) and installs the signal handlers that give the terminal back, keeping the
// handlers they replace; an ending signal that was ignored when the program started stays
// ignored. False, with nothing changed, when fd is not a terminal.
bool terminalEnterRaw(int fd);

// Puts back the settings saved by terminalEnterRaw and the handlers that were there before.
// Idempotent.
void terminalRestore();

// True when fd is a terminal.
bool terminalIs(int fd);

// The window's size from outputFd, else inputFd, else 80 columns by 24 rows.
void terminalSize(int outputFd, int inputFd, int& columns, int& rows);

// Catches the stop signal (Ctrl-Z, SIGTSTP), terminal or not, unless it was ignored at start:
// a stop is then only noted, and made by terminalStopIfAsked.
void terminalCatchStops();

// Puts back the stop signal's earlier handler; a stop not yet made is dropped (the console is
// ending). Idempotent.
void terminalReleaseStops();

// True when a stop has been asked for and not yet made.
bool terminalStopAsked();

// Makes the stop asked for, if one was: gives the terminal back, stops the program, and once it
// is continued takes the terminal again and notes the continue (terminalTakeContinue). The
// caller calls it only when it holds nothing that another program may wait for.
void terminalStopIfAsked();

// Waits as poll(&ready, 1, timeoutMs) does (forever when timeoutMs is negative), but a stop, a
// resize or a continue noted at any moment before the wait, or arriving during it, ends the wait
// at once with -1 and EINTR: an event that comes just before the wait is never left for the next
// key.
int terminalPoll(pollfd& ready, int timeoutMs);

// True once after the window was resized.
bool terminalTakeResize();

// True once after the program was continued from a stop (the screen must be drawn again).
bool terminalTakeContinue();

// Ignores SIGPIPE and SIGXFSZ, keeping what was there: a reader that goes away is then a failed
// write, and a file-size limit a failed write (EFBIG), not a signal that kills the program.
void ignoreWriteSignals();

// Puts back what ignoreWriteSignals replaced. Idempotent.
void restoreWriteSignals();
