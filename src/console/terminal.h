// The terminal's mode and the signals that concern it. Only the console uses this.
#pragma once

// When fd is a terminal: saves its settings, switches off echo and line buffering (the interrupt
// keys keep working) and installs the signal handlers that give the terminal back, keeping the
// handlers they replace. False, with nothing changed, when fd is not a terminal.
bool terminalEnterRaw(int fd);

// Puts back the settings saved by terminalEnterRaw and the handlers that were there before.
// Idempotent.
void terminalRestore();

// True when fd is a terminal.
bool terminalIs(int fd);

// The window's size from outputFd, else inputFd, else 80 columns by 24 rows.
void terminalSize(int outputFd, int inputFd, int& columns, int& rows);

// True once after the window was resized.
bool terminalTakeResize();

// True once after the program was continued from a stop (the screen must be drawn again).
bool terminalTakeContinue();

// Ignores SIGPIPE and SIGXFSZ, keeping what was there: a reader that goes away is then a failed
// write, and a file-size limit a failed write (EFBIG), not a signal that kills the program.
void ignoreWriteSignals();

// Puts back what ignoreWriteSignals replaced. Idempotent.
void restoreWriteSignals();
