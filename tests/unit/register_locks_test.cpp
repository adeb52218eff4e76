// The register's locks beside other processes: a listing or a form whose output is blocked, or
// that waits for input, holds no lock, and a lock another program holds is waited for a bounded
// time, then reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "in_process_run.h"
#include "register_bytes.h"
#include "store/file_calls.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(1);
// The smallest pipe the system allows: a few rows of a listing fill it.
constexpr int kSmallPipe = 4096;
constexpr std::size_t kLockPidField = 4;  // "1: FLOCK ADVISORY READ PID ..."
// Names typed this long (the record keeps their start) make the echo of a full batch outgrow
// what the console gathers before it sends, while the keys still fit in a pipe.
constexpr std::size_t kLongName = 40;

// A register with a student in every slot, each of them named "Student".
std::string fullRegister() {
    std::string bytes;
    for (int slot = 0; slot < kSlotCount; ++slot)
        bytes += recordOf(kFirstStudentId + slot, "Student", "CS", "Rasht", 12.5f);
    return bytes;
}

// The first field of /proc/PID/syscall: the number of the system call the process is in.
std::string currentCall(pid_t pid) {
    std::ifstream current("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    current >> call;
    return call;
}

// Waits until the process sits in one of these system calls.
testing::AssertionResult waitUntilBlockedIn(pid_t pid, const std::vector<long>& calls) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
        const std::string now = currentCall(pid);
        for (const long call : calls) {
            if (now == std::to_string(call)) return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "the program never blocked where expected";
        std::this_thread::sleep_for(kPoll);
    }
}

// The lines of /proc/locks for locks that the process holds (not those it waits for).
std::vector<std::string> locksHeldBy(pid_t pid) {
    std::ifstream table("/proc/locks");
    std::vector<std::string> held;
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (fields.size() > kLockPidField && fields[kLockPidField] == std::to_string(pid))
            held.push_back(line);
    }
    return held;
}

// What the program is blocked on.
enum class Blocked { kOutput, kInput };

struct BlockedCase {
    const char* label;
    std::string keys;  // the keys up to where the program blocks
    Blocked on;
};

void PrintTo(const BlockedCase& c, std::ostream* out) { *out << c.label; }

const BlockedCase kBlockedCases[] = {
    {"ListById", "2", Blocked::kOutput},
    {"FindByName", "6Student\n", Blocked::kOutput},
    // The form's screen fills after most of the batch, while its writes share a lock.
    {"EntryBatch", entryBatchKeys(kSlotCount, kLongName), Blocked::kOutput},
    // One student stored, and the form waits for the next one's name.
    {"EntryAwaitingAnswer", "12\nSara\n8343000\nCS\nRasht\n8.5\n", Blocked::kInput},
};

class BlockedProgram : public ::testing::TestWithParam<BlockedCase> {};

// The program runs in a child whose screen is a pipe nobody reads, or whose input stays open
// with nothing more in it; once it is blocked, another process stores a record at once.
TEST_P(BlockedProgram, HoldsNoLockWhileItWaits) {
    const BlockedCase& c = GetParam();
    const PrivateDirectory directory;
    writeRegisterFile(fullRegister());
    int keys[2];
    int screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    ASSERT_EQ(write(keys[1], c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
    if (c.on == Blocked::kOutput) close(keys[1]);
    ASSERT_GE(fcntl(screen[1], F_SETPIPE_SZ, kSmallPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(screen[0]);
        if (c.on == Blocked::kInput) close(keys[1]);
        _exit(runStudentDb(keys[0], screen[1]));
    }
    close(keys[0]);
    close(screen[1]);
    if (c.on == Blocked::kOutput) {
        EXPECT_TRUE(waitUntilBlockedIn(child, {SYS_write}));
    } else {
        EXPECT_TRUE(waitUntilBlockedIn(child, {SYS_poll, SYS_ppoll}));
    }
    EXPECT_EQ(locksHeldBy(child), std::vector<std::string>{});
    const int fd = open(kDataFileName, O_RDWR | O_CLOEXEC);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the store would wait for the blocked program";
    const std::string stored = recordOf(kFirstStudentId, "Mina", "EE", "Qom", 9.25f);
    EXPECT_EQ(pwrite(fd, stored.data(), stored.size(), 0), static_cast<ssize_t>(stored.size()));
    close(fd);
    kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    close(screen[0]);
    if (c.on == Blocked::kInput) close(keys[1]);
}

INSTANTIATE_TEST_SUITE_P(Commands, BlockedProgram, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- a lock that another program holds ----------------------------------------------------

constexpr const char* kInUse = "In use by another program";

struct HeldLockCase {
    const char* label;
    int lock;          // what the other program holds
    const char* keys;  // the command, up to its key wait
    std::string message;
};

void PrintTo(const HeldLockCase& c, std::ostream* out) { *out << c.label; }

const std::string kCannotRead = std::string("The register stud.dat cannot be read: ") + kInUse;
const HeldLockCase kHeldLockCases[] = {
    {"ListByIdUnderWriteLock", LOCK_EX, "2", kCannotRead},
    {"ListByNameUnderWriteLock", LOCK_EX, "3", kCannotRead},
    {"FindByIdUnderWriteLock", LOCK_EX, "58343000\n", kCannotRead},
    {"FindByNameUnderWriteLock", LOCK_EX, "6Sa\n", kCannotRead},
    {"EntryUnderReadLock", LOCK_SH, "11\nMina\n8343005\nEE\nQom\n9.25\n",
     std::string("This student was not saved: ") + kInUse},
    {"ResetUnderReadLock", LOCK_SH, "0y",
     std::string("The blank data file could not be created: ") + kInUse + "."},
};

class HeldLock : public ::testing::TestWithParam<HeldLockCase> {
  protected:
    void TearDown() override { lockWaitLimit = kLockWaitLimit; }
};

// The command tries once and says plainly why it gives up; the register is as it was.
TEST_P(HeldLock, IsReportedAsInUse) {
    const PrivateDirectory directory;
    writeRegisterFile(kTwoStudents);
    const int other = open(kDataFileName, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, GetParam().lock), 0);
    lockWaitLimit = std::chrono::milliseconds(0);
    const ProgramRun run = runWithKeys(GetParam().keys);
    lockWaitLimit = kLockWaitLimit;
    close(other);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find(GetParam().message), std::string::npos) << run.screen;
    EXPECT_EQ(readRegisterFile(), kTwoStudents);
    EXPECT_EQ(directory.entries(), std::vector<std::string>{kDataFileName});
}

INSTANTIATE_TEST_SUITE_P(Commands, HeldLock, ::testing::ValuesIn(kHeldLockCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
