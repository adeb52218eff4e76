// studentdb-file beside another copy that holds the register's lock: the test takes the lock
// itself, starts the command, waits until the system shows the command waiting for that lock
// (asleep between two tries: studentdb-file sleeps nowhere else),
// and then does what the other copy would do before it lets go: store a student, or replace the
// register whole. No step depends on timing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr auto kLockDeadline = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(1);

const StudentRecord kSara = student(8343000, "Sara", "CS", "Rasht", 8.5F);
const StudentRecord kMina = student(8343005, "Mina", "EE", "Qom", 9.25F);
const StudentRecord kDara = student(8343010, "Dara", "Art", "Yazd", 12);
const StudentRecord kReza = student(8343020, "Reza", "Math", "Ilam", 3);
constexpr const char* kRezaCsv = "id,name,major,city,average\n8343020,Reza,Math,Ilam,3\n";

// True when the process sleeps before it tries the lock again: the system call it is in, the
// first field of /proc/PID/syscall, is a sleep.
bool waitsForLock(pid_t pid) {
    std::ifstream current("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    current >> call;
    return call == std::to_string(SYS_clock_nanosleep);
}

testing::AssertionResult waitUntilWaitingForLock(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
    while (!waitsForLock(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure() << "the command never waited for the lock";
        std::this_thread::sleep_for(kLockPoll);
    }
    return testing::AssertionSuccess();
}

// The register held open and locked by the test, as another copy would hold it.
struct HeldRegister {
    HeldRegister(const std::string& path, int operation)
        : fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(flock(fd, operation), 0);
    }
    ~HeldRegister() { release(); }
    HeldRegister(const HeldRegister&) = delete;
    HeldRegister& operator=(const HeldRegister&) = delete;
    void release() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd;
};

class RegisterRaceTest : public ToolTest {
  protected:
    void storeRecord(int fd, const StudentRecord& record) const {
        const auto offset = static_cast<off_t>(record.id - kFirstStudentId) * kRecordSize;
        ASSERT_EQ(pwrite(fd, &record, sizeof record, offset), static_cast<ssize_t>(kRecordSize));
    }
    // Puts a new register in place of stud.dat, as a reset or an import of another copy does;
    // the earlier file keeps the name old.dat.
    void replaceWith(const std::vector<StudentRecord>& students) const {
        ASSERT_EQ(link(path(kDataFileName).c_str(), path("old.dat").c_str()), 0);
        writeFile(path("new.dat"), bytesOf(registerOf(students)));
        ASSERT_EQ(rename(path("new.dat").c_str(), path(kDataFileName).c_str()), 0);
    }
};

// A listing of another copy holds the shared lock; import waits for the exclusive one before it
// reads anything, so the student the menu program stores before import gets the lock is kept.
TEST_F(RegisterRaceTest, ImportKeepsAStudentStoredWhileItWaits) {
    writeRegister(registerOf({kSara}));
    writeFile(path("in.csv"), kRezaCsv);
    HeldRegister held(path(kDataFileName), LOCK_SH);
    StartedProgram import = startTool({"import", "in.csv"});
    ASSERT_TRUE(waitUntilWaitingForLock(import.pid));
    storeRecord(held.fd, kMina);
    held.release();
    const RunResult result = finishProgram(import);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "stud.dat: 1 added, 0 changed, 0 unchanged\n"
              "stud.dat: 2 students of the register are not in the file (8343000 Sara, 8343005 "
              "Mina) and were kept; --replace drops them\n");
    EXPECT_EQ(registerBytes(), bytesOf(registerOf({kSara, kMina, kReza})));
}

struct ReplacedCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<StudentRecord> replacement;  // the register another copy puts in place
    std::vector<StudentRecord> after;        // the students of the register afterwards
    std::string out;
};

void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.label; }

StudentRecord freed(StudentRecord record) {
    record.inUse = 0;
    return record;
}

const ReplacedCase kReplacedCases[] = {
    {"Import",
     {"import", "in.csv"},
     {kDara},
     {kDara, kReza},
     "stud.dat: 1 added, 0 changed, 0 unchanged\n"
     "stud.dat: 1 student of the register is not in the file (8343010 Dara) and was kept; "
     "--replace drops it\n"},
    {"Remove",
     {"remove", "8343005"},
     {kMina, kDara},
     {freed(kMina), kDara},
     "8343005 Mina removed\n"},
    {"Edit",
     {"edit", "8343005", "--city", "Rome"},
     {kMina, kDara},
     {student(8343005, "Mina", "EE", "Rome", 9.25F), kDara},
     "8343005 Mina: city \"Qom\" -> \"Rome\"\n"},
};

class ReplacedWhileWaiting : public RegisterRaceTest,
                             public ::testing::WithParamInterface<ReplacedCase> {};

// While the command waits for the lock on the register it opened, another copy replaces the
// register: the command works on the new one, and the old one is left as it was.
TEST_P(ReplacedWhileWaiting, WorksOnTheNewRegister) {
    const std::string before = bytesOf(registerOf({kSara, kMina}));
    writeFile(path(kDataFileName), before);
    writeFile(path("in.csv"), kRezaCsv);
    HeldRegister held(path(kDataFileName), LOCK_EX);
    StartedProgram command = startTool(GetParam().args);
    ASSERT_TRUE(waitUntilWaitingForLock(command.pid));
    replaceWith(GetParam().replacement);
    held.release();
    const RunResult result = finishProgram(command);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(registerBytes(), bytesOf(registerOf(GetParam().after)));
    EXPECT_EQ(readFile(path("old.dat")), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplacedWhileWaiting, ::testing::ValuesIn(kReplacedCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
