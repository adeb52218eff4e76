// An undo file that the program does not trust (a link, a directory, a FIFO) where the filesystem
// keeps no attributes: the store reads and writes around it, never follows or removes it, and
// makes a rewrite that needs the undo without it, counted for the caller's one warning.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "register_bytes.h"
#include "store/register_file.h"
#include "store/slot_guard.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUndoFile = "stud.dat.undo";
// 64 bytes before its page ends, 8 after: a rewrite of both sides needs the undo.
constexpr int kCrossingSlot = 56;

struct UntrustedCase {
    const char* label;
    std::function<void()> plant;
    fs::file_type type;
};

void PrintTo(const UntrustedCase& c, std::ostream* out) { *out << c.label; }

const UntrustedCase kUntrustedCases[] = {
    {"LinkToTheRegister", [] { fs::create_symlink(kDataFileName, kUndoFile); },
     fs::file_type::symlink},
    {"LinkToNothing", [] { fs::create_symlink("missing", kUndoFile); }, fs::file_type::symlink},
    {"Directory", [] { fs::create_directory(kUndoFile); }, fs::file_type::directory},
    {"Fifo", [] { ASSERT_EQ(mkfifo(kUndoFile, 0600), 0); }, fs::file_type::fifo},
};

class UntrustedUndo : public ::testing::TestWithParam<UntrustedCase> {
  protected:
    void SetUp() override {
        injection = Injection{};
        attributesMissing = true;
        fileCalls = kInjectedCalls;
    }
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
    }
    PrivateDirectory directory;
};

// Writes this record into the slot; the register is open for update for the write alone.
int store(int slot, const std::string& record) {
    const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    std::memcpy(&currentRecord, record.data(), record.size());
    bool damaged = false;
    const int error = writeRecordAt(std::int64_t{slot} * kRecordSize, damaged);
    return error != 0 ? error : syncDataFile();
}

TEST_P(UntrustedUndo, IsLeftAloneAndARewriteGoesWithoutIt) {
    const std::string old = recordOf(kFirstStudentId + kCrossingSlot, "Old", "Art", "Tabriz", 2.5f);
    const std::string rewritten =
        recordOf(kFirstStudentId + kCrossingSlot, "New", "CS", "Rasht", 8.5f);
    writeRegisterFile(withSlot(kBlank, kCrossingSlot, old));
    GetParam().plant();
    (void)takeUnguardedWrites();
    std::vector<StudentRecord> records;
    std::size_t trailing = 0;
    EXPECT_EQ(readRegister(kDataFileName, records, trailing), 0);
    EXPECT_EQ(store(0, kSara), 0);
    EXPECT_EQ(takeUnguardedWrites(), 0) << "slot 0 crosses no page";
    EXPECT_EQ(store(kCrossingSlot, rewritten), 0);
    EXPECT_EQ(takeUnguardedWrites(), 1);
    EXPECT_EQ(readRegisterFile(), withSlot(withSlot(kBlank, 0, kSara), kCrossingSlot, rewritten));
    EXPECT_EQ(fs::symlink_status(kUndoFile).type(), GetParam().type);
    const std::vector<FileBesideRegister> beside = filesBesideRegister(kDataFileName);
    ASSERT_EQ(beside.size(), 1U);
    EXPECT_EQ(beside[0].path, kUndoFile);
    EXPECT_FALSE(beside[0].distrust.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, UntrustedUndo, ::testing::ValuesIn(kUntrustedCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
