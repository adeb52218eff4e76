// File calls that do less than asked without failing, as real systems' calls may: a write that
// puts only part of its bytes, a call interrupted by a signal, a filesystem without unnamed
// files, a system without /proc. Every session must then show the same screen and leave the
// same register as with the system's own calls, and leave no file behind.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "register_bytes.h"
#include "store/student_record.h"
#include "store/versions.h"

namespace {

// ---- the quirks --------------------------------------------------------------------------

enum class Quirk {
    kShortWrites,       // every write puts half of its bytes (at least one)
    kInterruptedCalls,  // every other read and write is interrupted before it starts
    kUnnamedRefusedEinval,
    kUnnamedRefusedEopnotsupp,
    kUnnamedRefusedEisdir,
    kNoProc,  // a link through /proc/self/fd finds nothing there
};

Quirk quirk = Quirk::kShortWrites;
int interruptedCalls = 0;  // calls made under kInterruptedCalls, to interrupt every other one

// True when this call is to be interrupted (it then sets errno to EINTR).
bool interrupted() {
    if (quirk != Quirk::kInterruptedCalls || ++interruptedCalls % 2 == 0) return false;
    errno = EINTR;
    return true;
}

int unnamedRefusal() {
    switch (quirk) {
        case Quirk::kUnnamedRefusedEinval:
            return EINVAL;
        case Quirk::kUnnamedRefusedEopnotsupp:
            return EOPNOTSUPP;
        case Quirk::kUnnamedRefusedEisdir:
            return EISDIR;
        default:
            return 0;
    }
}

FileCalls quirkyCalls() {
    FileCalls calls = kSystemFileCalls;
    calls.open = [](const char* path, int flags, mode_t mode) {
        const int refusal = unnamedRefusal();
        if (refusal != 0 && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = refusal;
            return -1;
        }
        return kSystemFileCalls.open(path, flags, mode);
    };
    calls.pread = [](int fd, void* buffer, std::size_t count, off_t offset) {
        return interrupted() ? ssize_t{-1} : kSystemFileCalls.pread(fd, buffer, count, offset);
    };
    calls.pwrite = [](int fd, const void* buffer, std::size_t count, off_t offset) {
        if (interrupted()) return ssize_t{-1};
        if (quirk == Quirk::kShortWrites && count > 1) count /= 2;
        return kSystemFileCalls.pwrite(fd, buffer, count, offset);
    };
    calls.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        if (quirk == Quirk::kNoProc && std::strncmp(from, "/proc/", 6) == 0) {
            errno = ENOENT;
            return -1;
        }
        return kSystemFileCalls.linkat(fromDir, from, toDir, to, flags);
    };
    return calls;
}

// ---- the sessions ------------------------------------------------------------------------

struct QuirkSession {
    const char* label;
    std::optional<std::string> before;
    std::string keys;
};

const std::string kOldStudent =
    withSlot(kBlank, 5, recordOf(kFirstStudentId + 5, "Old", "Art", "Tabriz", 2.5f));
constexpr const char* kBatch = "2\nSara\n8343000\nCS\nRasht\n8.5\nMina\n8343005\nEE\nQom\n9.25\n";

const QuirkSession kQuirkSessions[] = {
    {"ResetOverStudents", kTwoStudents, "0y"},
    {"EntryWithRegister", kOldStudent, std::string("1") + kBatch},
    {"EntryWithoutRegister", std::nullopt, std::string("1yk") + kBatch},
    {"ListByName", kTwoStudents, "3"},
    {"FindById", kTwoStudents, "58343005\n"},
};

struct QuirkCase {
    Quirk quirk;
    const char* label;
};

const QuirkCase kQuirks[] = {
    {Quirk::kShortWrites, "ShortWrites"},
    {Quirk::kInterruptedCalls, "InterruptedCalls"},
    {Quirk::kUnnamedRefusedEinval, "UnnamedFilesRefusedEinval"},
    {Quirk::kUnnamedRefusedEopnotsupp, "UnnamedFilesRefusedEopnotsupp"},
    {Quirk::kUnnamedRefusedEisdir, "UnnamedFilesRefusedEisdir"},
    {Quirk::kNoProc, "NoProc"},
};

struct SessionRun {
    ProgramRun run;
    std::optional<std::string> after;
    std::vector<std::string> entries;
};

class FileCallQuirks : public ::testing::TestWithParam<std::tuple<QuirkCase, QuirkSession>> {
  protected:
    PrivateDirectory directory;

    void TearDown() override { fileCalls = kSystemFileCalls; }

    SessionRun runSession(const FileCalls& calls) {
        const QuirkSession& session = std::get<1>(GetParam());
        directory.clear();
        if (session.before) writeRegisterFile(*session.before);
        fileCalls = calls;
        SessionRun result{runWithKeys(session.keys), std::nullopt, {}};
        fileCalls = kSystemFileCalls;
        result.after = readRegisterFile();
        result.entries = directory.entries();
        return result;
    }
};

TEST_P(FileCallQuirks, ChangeNothingTheUserSees) {
    const SessionRun plain = runSession(kSystemFileCalls);
    quirk = std::get<0>(GetParam()).quirk;
    interruptedCalls = 0;
    const SessionRun quirky = runSession(quirkyCalls());
    EXPECT_EQ(quirky.run.status, plain.run.status);
    EXPECT_EQ(quirky.run.screen, plain.run.screen);
    EXPECT_TRUE(quirky.after == plain.after) << "the register differs";
    EXPECT_EQ(quirky.entries, plain.entries);
    // The register, and the folder of its versions where the session changed it.
    std::vector<std::string> others = plain.entries;
    std::erase(others, std::string(kDataFileName) + kVersionsSuffix);
    EXPECT_EQ(others, std::vector<std::string>{kDataFileName});
}

INSTANTIATE_TEST_SUITE_P(Sessions, FileCallQuirks,
                         ::testing::Combine(::testing::ValuesIn(kQuirks),
                                            ::testing::ValuesIn(kQuirkSessions)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    std::get<1>(info.param).label;
                         });

// ---- a write that fails part-way past the end of a short register -------------------------

// The slot written lies at or past the end of a register shorter than its 800 slots: when the
// write fails part-way, what it added is cut off again, and the file is as it was.
class GrownRegister : public ::testing::TestWithParam<std::size_t> {
  protected:
    PrivateDirectory directory;
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        injection.active = false;
    }
};

TEST_P(GrownRegister, IsCutBackAfterAWriteThatFailedPartWay) {
    const std::string before = kTwoStudents.substr(0, GetParam());
    writeRegisterFile(before);
    // The student of slot 6: at the end of a register of six slots, past it for one shorter.
    const std::string keys = "11\nNew\n8343006\nCS\nRasht\n7\n";
    callCounts = {};
    injection = {};
    injection.active = true;
    injection.call = kPwrite;
    // The first two writes keep the register's version (its bytes, then its header).
    injection.failAt = 3;
    injection.failure = Failure::kPartWay;
    fileCalls = kInjectedCalls;
    const ProgramRun run = runWithKeys(keys);
    fileCalls = kSystemFileCalls;
    injection.active = false;
    EXPECT_NE(run.screen.find("This student was not saved"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("may be damaged"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("1 New entry."), std::string::npos) << run.screen;
    EXPECT_TRUE(readRegisterFile() == before) << "the register changed";
}

// Six whole slots, and six slots and part of the next.
INSTANTIATE_TEST_SUITE_P(Lengths, GrownRegister,
                         ::testing::Values(std::size_t{6} * kRecordSize,
                                           std::size_t{6} * kRecordSize + 10));

}  // namespace
