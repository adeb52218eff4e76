// The register's locks beside other processes: a listing or a form whose output is blocked (a
// screen opened not to block is waited for in a poll, not in a busy loop), or that waits for
// input, holds no lock, and a lock another program holds is waited for a bounded time, then
// reported.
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
// An ID outside the register: such a student is echoed and refused, with no write.
constexpr std::int32_t kOutsideId = kFirstStudentId + kSlotCount;

// A register with a student in every slot, each of them named "Student".
std::string fullRegister() {
    std::string bytes;
    for (int slot = 0; slot < kSlotCount; ++slot)
        bytes += recordOf(kFirstStudentId + slot, "Student", "CS", "Rasht", 12.5f);
    return bytes;
}

// The fields of /proc/PID/syscall: the number of the system call the process is in, then its
// arguments.
using SystemCall = std::vector<std::string>;

SystemCall currentCall(pid_t pid) {
    std::ifstream current("/proc/" + std::to_string(pid) + "/syscall");
    SystemCall call;
    for (std::string field; current >> field;)
        call.push_back(field);
    return call;
}

bool inWrite(const SystemCall& call) {
    return !call.empty() && call[0] == std::to_string(SYS_write);
}

// A poll without a time limit: the wait for input, not the glance at the input before it (a
// zero time limit), which comes before the program gets ready to wait.
bool inEndlessPoll(const SystemCall& call) {
    constexpr std::size_t kTimeLimit = 3;  // the third argument of poll and ppoll
    if (call.size() <= kTimeLimit) return false;
    if (call[0] == std::to_string(SYS_poll))
        return call[kTimeLimit] == "0xffffffff" || call[kTimeLimit] == "0xffffffffffffffff";
    return call[0] == std::to_string(SYS_ppoll) && call[kTimeLimit] == "0x0";
}

// Waits until the process sits in a system call that blocks it this way.
testing::AssertionResult waitUntilBlocked(pid_t pid, bool (*blocked)(const SystemCall&)) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!blocked(currentCall(pid))) {
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "the program never blocked where expected";
        std::this_thread::sleep_for(kPoll);
    }
    return testing::AssertionSuccess();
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

// Keys for the entry form: one student stored, then enough students with an ID outside the
// register that their echo outgrows what the console gathers before it sends.
std::string storedThenRefused() {
    constexpr int kRefused = 1000;
    std::string keys = "1" + std::to_string(kRefused + 1) + "\nSara\n8343000\nCS\nRasht\n8.5\n";
    for (int k = 0; k < kRefused; ++k)
        keys += "Student\n" + std::to_string(kOutsideId) + "\nCS\nRasht\n12.5\n";
    return keys;
}

// What the program is blocked on: a screen that takes no more, one opened not to block (where the
// program waits for room, not spinning), or its input.
enum class Blocked { kOutput, kNonBlockingOutput, kInput };

struct BlockedCase {
    const char* label;
    std::string keys;  // the keys up to where the program blocks
    Blocked on;
};

void PrintTo(const BlockedCase& c, std::ostream* out) { *out << c.label; }

const BlockedCase kBlockedCases[] = {
    {"ListById", "2", Blocked::kOutput},
    {"FindByName", "6Student\n", Blocked::kOutput},
    {"ListToANonBlockingScreen", "2", Blocked::kNonBlockingOutput},
    // One student stored, then the echo of refused ones fills the screen while the lock taken
    // for that one may still be kept.
    {"EntryBatch", storedThenRefused(), Blocked::kOutput},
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
    if (c.on != Blocked::kInput) close(keys[1]);
    ASSERT_GE(fcntl(screen[1], F_SETPIPE_SZ, kSmallPipe), 0);
    if (c.on == Blocked::kNonBlockingOutput) {
        ASSERT_EQ(fcntl(screen[1], F_SETFL, O_NONBLOCK), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(screen[0]);
        if (c.on == Blocked::kInput) close(keys[1]);
        _exit(runStudentDb(keys[0], screen[1]));
    }
    close(keys[0]);
    close(screen[1]);
    EXPECT_TRUE(waitUntilBlocked(child, c.on == Blocked::kOutput ? inWrite : inEndlessPoll));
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
