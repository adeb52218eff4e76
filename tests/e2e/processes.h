// What the end-to-end harness needs of processes: running a command to its end, and reading
// what /proc says of a process it did not start (the program, the emulator's).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Runs argv with fork/exec and returns its exit status (-1 when a signal ended it) and standard
// output (and standard error when keepErrors is set). TMUX is taken out of its environment, and a
// leading `env` with its -u NAME and NAME=VALUE words is done here instead of by env itself
// (saving a process for each command). Safe to call while other threads run.
std::pair<int, std::string> runCommand(std::vector<std::string> argv, bool keepErrors = true);

// What /proc/PID/stat says of a process: its state letter ('S' sleeping, 'T' stopped, ...; 0
// when it is gone), its process group and the foreground process group of its terminal.
struct ProcessStat {
    char state = 0;
    long group = -1;
    long terminalGroup = -1;
};
ProcessStat processStat(pid_t pid);
char stateLetter(pid_t pid);

// The system call the process is blocked in and its arguments, from /proc/PID/syscall ("running"
// when it is in none).
std::vector<std::string> systemCallOf(pid_t pid);

// Whether the call waits for input with no time limit: poll with an infinite timeout, or ppoll
// without one (an Esc waits a short time to tell itself from a key sequence).
bool waitsWithoutLimit(const std::vector<std::string>& call);

// Bytes typed into the process's terminal (its standard input) that it has not read yet; -1 when
// that cannot be told (input that is no terminal, say).
int unreadInput(pid_t pid);

// The bytes the process has read so far, from files and terminals alike (rchar of
// /proc/PID/io); -1 when that cannot be told.
long long bytesRead(pid_t pid);
