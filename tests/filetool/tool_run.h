// Runs studentdb-file (or another program) as a whole process, in a fresh temporary directory of
// the test's own, and hands back what it wrote and how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/student_record.h"

struct RunResult {
    int status = -1;  // the exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;                     // standard input
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE; SIGXFSZ as the program sets it
    rlim_t memoryLimit = RLIM_INFINITY;    // RLIMIT_AS: the bytes of address space it may take
    bool unprivileged = false;             // run as nobody (setpriv)
    std::string outputPath = {};           // standard output to this file (/dev/full) instead
};

// Runs argv (argv[0] looked up on PATH) in directory.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& directory,
                     const RunOptions& options = {});

// A program started by startProgram and not yet waited for.
struct StartedProgram {
    pid_t pid = -1;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

// Starts argv as runProgram does, without waiting for it; finishProgram waits for it to end.
StartedProgram startProgram(const std::vector<std::string>& argv, const std::string& directory,
                            const RunOptions& options = {});
RunResult finishProgram(StartedProgram& program);

// Starts argv (argv[0] a path) in directory, in a session of its own whose controlling terminal
// is the one named: its standard input and output on it, its standard error too, or on errorFd
// when that is given. The child's pid; -1 when the fork failed.
pid_t startAtTerminal(const std::vector<std::string>& argv, const std::string& terminalName,
                      const std::string& directory, int errorFd = -1);

// Polls `done` until it holds, or fails with `what` after a deadline of ten seconds; `spin` polls
// without a pause, to catch a state that lasts a fraction of a millisecond.
testing::AssertionResult pollUntil(const std::function<bool()>& done, const std::string& what,
                                   bool spin = false);

// The first field of /proc/PID/syscall: the number of the system call the process is in.
std::string systemCallOf(pid_t pid);

// Whether the process has ended (and is not yet waited for): its state is Z, or it is gone.
bool hasEnded(pid_t pid);

// Polls until the process is in that system call; `spin` as pollUntil has it.
testing::AssertionResult waitUntilInCall(pid_t pid, long call, bool spin = false);

// True when a program of that name is on PATH.
bool haveProgram(const std::string& name);

// Whether the system's Python (Debian's python3) has openpyxl, which the workbook tests write with.
bool haveOpenpyxl();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A parameterised test's name made of its description: each character but a letter or a digit
// becomes '_'.
std::string testNameOf(std::string description);

// A used record as the entry form stores it: texts cut at 19 bytes, the rest zero.
StudentRecord student(std::int32_t id, const std::string& name, const std::string& major,
                      const std::string& city, float average);

// A student in every slot: "Student ID", Math, Oslo, 1 (a register as long as a listing gets).
std::vector<StudentRecord> studentsInEverySlot();

// A register of kSlotCount free slots holding these students in their slots.
std::vector<StudentRecord> registerOf(const std::vector<StudentRecord>& students);
std::string bytesOf(const std::vector<StudentRecord>& records);
std::vector<StudentRecord> recordsOf(const std::string& bytes);

// A test in a fresh temporary directory, removed afterwards, with stud.dat as the register.
class ToolTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs studentdb-file with these arguments in the directory.
    RunResult tool(const std::vector<std::string>& args, const RunOptions& options = {}) const;
    // Starts studentdb-file with these arguments in the directory, without waiting for it.
    StartedProgram startTool(const std::vector<std::string>& args) const;
    RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {}) const {
        return runProgram(argv, dir, options);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void writeRegister(const std::vector<StudentRecord>& records) const {
        writeFile(path(kDataFileName), bytesOf(records));
    }
    std::string registerBytes() const { return readFile(path(kDataFileName)); }

    std::string dir;
};
