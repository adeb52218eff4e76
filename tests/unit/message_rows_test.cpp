// The messages that only an injected failure brings out, as a plain output shows them (80
// columns): each one that does not fit on its row continues on the next, so the whole reason
// can be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "register_bytes.h"
#include "store/student_record.h"
#include "wrapped_rows.h"

namespace {

constexpr int kPlainWidth = 80;
// Where a reset's message starts: after the tab stop at column 9.
constexpr int kResetMessageColumn = 9;
// Students at every other slot: their IDs do not make a run, so the list of them is long.
constexpr int kScatteredStudents = 30;

std::string reason(Call call) { return std::strerror(kCalls[call].error); }

std::string scatteredBatch() {
    std::string keys = "1" + std::to_string(kScatteredStudents) + "\n";
    for (int k = 0; k < kScatteredStudents; ++k)
        keys += "Student\n" + std::to_string(kFirstStudentId + 2 * k) + "\nCS\nRasht\n12.5\n";
    return keys;
}

std::string scatteredIds() {
    std::string ids;
    for (int k = 0; k < kScatteredStudents; ++k)
        ids += (k == 0 ? "" : ", ") + std::to_string(kFirstStudentId + 2 * k);
    return ids;
}

struct MessageCase {
    const char* label;
    std::string keys;
    Call call;  // the call that fails
    int failAt;
    Failure failure;
    std::string message;
    int column;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.label; }

const MessageCase kMessages[] = {
    // The new register's own sync, then the directory's.
    {"ResetWhoseDirectoryIsNotSynced", "0y", kFsync, 2, Failure::kAtOnce,
     " The blank data file was created, but may not be on the disk yet: " + reason(kFsync) + ".",
     kResetMessageColumn},
    // The first two writes keep the register's version (its bytes, then its header).
    {"StudentWhoseSlotCannotBePutBack", "11\nSara\n8343000\nCS\nRasht\n8.5\n", kPwrite, 3,
     Failure::kPartWayForGood,
     "This student was not saved, and its slot may be damaged: " + reason(kPwrite), 1},
    // Every drop of a slot rewrite's undo fails: the second page-crossing rewrite finds the
    // first one's undo still there, cannot drop it either, and says why.
    {"StudentWhoseEarlierUndoCannotBeDropped",
     "12\nSara\n8343056\nCS\nRasht\n8.5\nMina\n8343113\nEE\nQom\n9.25\n", kFremovexattr, 0,
     Failure::kPartWayForGood, "This student was not saved: " + reason(kFremovexattr), 1},
    {"BatchWhoseSyncFails", scatteredBatch(), kFsync, 1, Failure::kAtOnce,
     "These students may be lost, the disk did not confirm them: " + scatteredIds() + " (" +
         reason(kFsync) + ")",
     1},
    {"ListingWhoseReadFails", "2", kPread, 1, Failure::kAtOnce,
     "The register stud.dat cannot be read: " + reason(kPread), 1},
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class MessageRows : public ::testing::TestWithParam<MessageCase> {
  protected:
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        injection.active = false;
    }
};

TEST_P(MessageRows, ContinueOnTheNextRow) {
    const MessageCase& c = GetParam();
    const PrivateDirectory directory;
    writeRegisterFile(kBlank);
    callCounts = {};
    injection = {true, false, false, c.call, c.failAt, c.failure};
    fileCalls = kInjectedCalls;
    const ProgramRun run = runWithKeys(c.keys, true);
    fileCalls = kSystemFileCalls;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(holdsRows(linesOf(run.screen), wrappedRows(c.message, c.column, kPlainWidth)))
        << run.screen;
}

INSTANTIATE_TEST_SUITE_P(Faults, MessageRows, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
