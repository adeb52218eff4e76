// The rule that no lock on the register is held while the program waits: the console lets go of
// the lock the store kept for a batch of writes before it waits for input or sends output, and a
// wait under any other lock ends the program with a message that names the wait (the tests'
// builds check it).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <string>

#include "console/console.h"
#include "in_process_run.h"
#include "kept_lock.h"
#include "register_bytes.h"
#include "store/open_register.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

// The console on a pipe that stays open and empty until something is written into it (a read
// waits), its output in memory; the hooks set back when it ends.
class WaitingConsole {
  public:
    WaitingConsole() {
        EXPECT_EQ(pipe(input_), 0);
        output_ = memfd_create("output", 0);
        consoleOpen(input_[0], output_);
    }
    ~WaitingConsole() {
        consoleClose();
        consoleSetWaitHook({});
        consoleSetSendHook({});
        close(input_[0]);
        close(input_[1]);
        close(output_);
    }
    WaitingConsole(const WaitingConsole&) = delete;
    WaitingConsole& operator=(const WaitingConsole&) = delete;
    int inputWriter() const { return input_[1]; }

  private:
    int input_[2] = {-1, -1};
    int output_ = -1;
};

// What a hook of the program's saw: whether another copy could lock the register then. At the
// wait for input, the hook also types the answer, so that the read goes ahead.
struct HookSeen {
    int inputWriter = -1;
    bool called = false;
    bool lockFree = false;
};

void lookAtTheLock(void* context) {
    auto& seen = *static_cast<HookSeen*>(context);
    seen.called = true;
    seen.lockFree = lockFree();
    if (seen.inputWriter >= 0) {
        EXPECT_EQ(write(seen.inputWriter, "Sara\n", 5), 5);
    }
}

// A wait of the console: a read that waits for its answer (no output before it), or output that
// is sent; the hook that the console calls just before it.
struct Wait {
    const char* name;
    const char* message;  // what the check says
    void (*run)();
    void (*setHook)(ConsoleHook);
    bool hookTypes;  // the hook types the answer that the wait is for
};

const Wait kWaits[] = {
    {"Input", "waits for input while it holds a lock on stud.dat", [] { (void)readLine(); },
     consoleSetWaitHook, true},
    {"Output", "waits for output while it holds a lock on stud.dat",
     [] {
         writeText("A row");
         writeLineEnd();
         consoleClose();
     },
     consoleSetSendHook, false},
};

void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

class LockRule : public testing::TestWithParam<Wait> {};

#ifdef STUDENTDB_CHECK_LOCKS
// A wait inside a read's or an edit's lock (here an exclusive one held around it) ends the
// program before it blocks (an abort); the alarm ends a child that would wait instead, so that the
// test fails rather than hangs.
TEST_P(LockRule, WaitInsideAHeldLockEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateDirectory directory;
    writeRegisterFile(kBlank);
    EXPECT_EXIT(
        {
            alarm(10);
            const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
            const DataFileLock lock(file.opened(), LOCK_EX);
            const WaitingConsole console;
            GetParam().run();
        },
        testing::KilledBySignal(SIGABRT), GetParam().message);
}
#endif

// The lock kept for a batch of writes is let go of by the console itself: the same wait after a
// kept write goes ahead, and by the time the program's hook runs another copy can take the lock.
TEST_P(LockRule, KeptLockIsLetGoOfBeforeTheWait) {
    const PrivateDirectory directory;
    writeRegisterFile(kBlank);
    const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(writeKeptStudent(0), 0);
    ASSERT_FALSE(lockFree());
    const WaitingConsole console;
    HookSeen seen;
    if (GetParam().hookTypes) seen.inputWriter = console.inputWriter();
    GetParam().setHook({lookAtTheLock, &seen});
    GetParam().run();
    EXPECT_TRUE(seen.called);
    EXPECT_TRUE(seen.lockFree);
}

INSTANTIATE_TEST_SUITE_P(Waits, LockRule, testing::ValuesIn(kWaits),
                         [](const testing::TestParamInfo<Wait>& info) { return info.param.name; });

}  // namespace
