// The register's versions: the version each change keeps and its line in `history`; a reset
// undone byte for byte; the last 20 kept; versions that cannot be kept (a full disk, a folder that
// refuses them, another user's folder in a sticky directory that anyone may write); kills in the
// middle of a version and of an undo; the versions' mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filetool/file_commands.h"
#include "in_process_run.h"
#include "store/file_calls.h"
#include "store/register_file.h"
#include "store/versions.h"
#include "tool_run.h"
#include "version_run.h"

namespace {

namespace fs = std::filesystem;

const StudentRecord kDara = student(8343010, "Dara", "Art", "Yazd", 12);
const std::vector<StudentRecord> kThree = {kVersionSara, kVersionMina, kDara};

// A change made in this process, as the commands make it; its output is dropped.
using Change = std::function<void()>;

void quietly(const std::function<int()>& command) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    (void)command();
    (void)testing::internal::GetCapturedStdout();
    (void)testing::internal::GetCapturedStderr();
}

void menuReset() { (void)runWithKeys("0y"); }
void menuEntryOfTwo() {
    (void)runWithKeys("12\nAna\n8343001\nCS\nOslo\n17\nBo\n8343002\nEE\nRome\n12\n");
}
void importMerging() {
    quietly([] { return importRegister({kDataFileName, kVersionCsvName, false}); });
}
void importReplacing() {
    quietly([] { return importRegister({kDataFileName, kVersionCsvName, true}); });
}
void editMina() {
    quietly([] { return editStudent({kDataFileName, kVersionMina.id, {}, "17.5"}); });
}
void removeTwo() {
    quietly([] { return removeStudents(kDataFileName, {kVersionSara.id, kDara.id}); });
}
void undo() {
    quietly([] { return putBackVersion(kDataFileName, 1, true); });
}
void restoreSecond() {
    quietly([] { return putBackVersion(kDataFileName, 2, false); });
}

std::string history() {
    testing::internal::CaptureStdout();
    EXPECT_EQ(showHistory(kDataFileName), kExitSuccess);
    return testing::internal::GetCapturedStdout();
}

struct VersionCase {
    const char* name;
    std::vector<Change> earlier;  // the changes made before, each with its own version
    Change change;
    const char* lines;  // the history, newest first, the times left out as TIME
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

const VersionCase kVersionCases[] = {
    {"Reset", {}, menuReset, " 1  TIME  reset                   3 students\n"},
    {"EntryOfTwo", {}, menuEntryOfTwo, " 1  TIME  entry of 2              3 students\n"},
    {"Import", {}, importMerging, " 1  TIME  import class.csv        3 students\n"},
    {"ImportReplacing", {}, importReplacing, " 1  TIME  import class.csv        3 students\n"},
    {"Edit", {}, editMina, " 1  TIME  edit 8343005            3 students\n"},
    {"Remove", {}, removeTwo, " 1  TIME  remove 8343000 8343010  3 students\n"},
    // The undo's own version holds the register as the reset left it, with no student.
    {"Undo",
     {menuReset},
     undo,
     " 1  TIME  undo                    0 students\n"
     " 2  TIME  reset                   3 students\n"},
    // Version 2 is the register before the edit; the restore keeps the one after the reset.
    {"Restore",
     {editMina, menuReset},
     restoreSecond,
     " 1  TIME  restore 2               0 students\n"
     " 2  TIME  reset                   3 students\n"
     " 3  TIME  edit 8343005            3 students\n"},
};

class VersionOfEachChange : public ::testing::TestWithParam<VersionCase> {
  protected:
    PrivateDirectory directory;
};

// Each change keeps one version, of the register exactly as it was, with the time of the change,
// and history names it.
TEST_P(VersionOfEachChange, IsTheRegisterBeforeAndHistoryNamesIt) {
    writeFile(kDataFileName, bytesOf(registerOf(kThree)));
    writeFile(kVersionCsvName, kVersionCsv);
    for (const Change& earlier : GetParam().earlier)
        earlier();
    const std::string before = readFile(kDataFileName);
    const std::size_t kept = GetParam().earlier.size();
    const std::time_t started = std::time(nullptr);
    GetParam().change();
    const std::time_t ended = std::time(nullptr);
    std::vector<VersionInfo> versions;
    ASSERT_EQ(listVersions(kDataFileName, versions), 0);
    ASSERT_EQ(versions.size(), kept + 1);
    std::string bytes;
    VersionInfo info;
    ASSERT_EQ(readVersion(kDataFileName, versions.front().number, bytes, info), 0);
    EXPECT_TRUE(bytes == before) << "the version is not the register before the change";
    EXPECT_GE(info.time, started);
    EXPECT_LE(info.time, ended);
    const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d)");
    EXPECT_EQ(std::regex_replace(history(), time, "TIME"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Changes, VersionOfEachChange, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The commands of the versions on the command line: each one's help, and its usage errors.
class VersionCommandLine : public ToolTest {};

TEST_F(VersionCommandLine, AnswersItsHelpAndRefusesBadUsage) {
    constexpr const char* kTryHelp = "Try 'studentdb-file --help'.\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of standard output
        std::string err;  // all of standard error, less kTryHelp after a usage error
    } cases[] = {
        {{"history", "--help"}, 0, "Usage: studentdb-file history [--forget]\n", ""},
        {{"undo", "--help"}, 0, "Usage: studentdb-file undo\n", ""},
        {{"restore", "--help"}, 0, "Usage: studentdb-file restore N\n", ""},
        {{"restore", "0"}, 2, "", "studentdb-file: restore: '0' is not a number of the history\n"},
        {{"restore"}, 2, "", "studentdb-file: restore: one N, as history numbers them\n"},
        {{"undo", "1"}, 2, "", "studentdb-file: undo: takes no operands\n"},
        {{"history", "--replace"}, 2, "", "studentdb-file: history does not take --replace\n"},
        {{"edit", "8343005", "--average", "1", "--forget"},
         2,
         "",
         "studentdb-file: edit does not take --forget\n"},
        {{"undo"}, 1, "", "stud.dat: no version to put back\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const RunResult result = tool(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(result.err, c.err + (c.status == 2 ? kTryHelp : ""));
    }
}

// What only reads the register keeps no version, and makes no folder.
TEST(Listings, KeepNoVersion) {
    const PrivateDirectory directory;
    writeFile(kDataFileName, bytesOf(registerOf(kThree)));
    (void)runWithKeys("2k3k4k58343005\nk6Mi\nk");
    quietly([] { return exportRegister({kDataFileName, ExportFormat::csv, ExportOrder::id, ""}); });
    quietly([] { return checkRegister(kDataFileName); });
    (void)history();
    EXPECT_FALSE(fs::exists(kVersionsFolder));
}

// A reset of a register of any bytes (here a trailing fragment), then undo: the register is back
// byte for byte; a second undo takes back the first.
TEST(ResetUndone, GivesBackTheRegisterByteForByte) {
    const PrivateDirectory directory;
    const std::string before = bytesOf(registerOf(kThree)) + "a fragment";
    writeFile(kDataFileName, before);
    const std::string blank = [] {
        (void)runWithKeys("0y");
        return readFile(kDataFileName);
    }();
    testing::internal::CaptureStdout();
    EXPECT_EQ(putBackVersion(kDataFileName, 1, true), kExitSuccess);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(readFile(kDataFileName) == before) << "not the register before the reset";
    EXPECT_TRUE(std::regex_match(said, std::regex("Put back the register as it was before reset "
                                                  R"(\(\d{4}-\d\d-\d\d \d\d:\d\d\), 3 students\.)"
                                                  "\n")))
        << said;
    undo();
    EXPECT_TRUE(readFile(kDataFileName) == blank) << "the undo was not undone";
}

// The longest register there can be (16 times the length of one) keeps its version like any
// other: an edit, then undo, gives it back byte for byte.
TEST(LongestRegisterUndone, GivesItBackByteForByte) {
    const PrivateDirectory directory;
    std::vector<StudentRecord> records = registerOf(kThree);
    records.resize(kMaxRegisterSlots);
    const std::string before = bytesOf(records);
    writeFile(kDataFileName, before);
    editMina();
    ASSERT_FALSE(readFile(kDataFileName) == before) << "the edit changed nothing";
    testing::internal::CaptureStdout();
    EXPECT_EQ(putBackVersion(kDataFileName, 1, true), kExitSuccess);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(readFile(kDataFileName) == before) << "not the register before the edit";
}

// 21 changes keep the last 20 versions: the oldest goes first.
TEST(KeptVersions, TwentyOneChangesKeepTheLastTwenty) {
    const PrivateDirectory directory;
    writeFile(kDataFileName, bytesOf(registerOf(kThree)));
    for (int k = 1; k <= 21; ++k) {
        const std::string average = std::to_string(k);
        quietly([&] { return editStudent({kDataFileName, kVersionMina.id, {}, average}); });
    }
    std::vector<VersionInfo> versions;
    ASSERT_EQ(listVersions(kDataFileName, versions), 0);
    ASSERT_EQ(versions.size(), kKeptVersions);
    EXPECT_EQ(std::distance(fs::directory_iterator(kVersionsFolder), fs::directory_iterator()), 20);
    // The oldest kept is the register before the second edit: Mina's average 1.
    std::string bytes;
    VersionInfo info;
    ASSERT_EQ(readVersion(kDataFileName, versions.back().number, bytes, info), 0);
    EXPECT_EQ(recordsOf(bytes)[5].average, 1.0F);
    ASSERT_EQ(readVersion(kDataFileName, versions.front().number, bytes, info), 0);
    EXPECT_EQ(recordsOf(bytes)[5].average, 20.0F);
}

// A 0600 register gives 0600 versions, and a wider one no wider than its owner's bits.
TEST(VersionMode, IsNoWiderThanTheRegisters) {
    for (const mode_t mode : {0600U, 0644U, 0640U}) {
        SCOPED_TRACE(mode);
        const PrivateDirectory directory;
        writeFile(kDataFileName, bytesOf(registerOf(kThree)));
        ASSERT_EQ(chmod(kDataFileName, mode), 0);
        menuReset();
        for (const auto& entry : fs::directory_iterator(kVersionsFolder)) {
            struct stat info {};
            ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode & 0600);
        }
        struct stat folder {};
        ASSERT_EQ(stat(kVersionsFolder.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 07777, 0700U);
    }
}

// Root changing another user's register keeps its versions as that user's, so that the owner's
// own changes trust and use them.
TEST(VersionOwner, IsTheRegistersOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    constexpr uid_t kOwner = 65534;
    const PrivateDirectory directory;
    writeFile(kDataFileName, bytesOf(registerOf(kThree)));
    ASSERT_EQ(chown(kDataFileName, kOwner, kOwner), 0);
    editMina();
    struct stat info {};
    ASSERT_EQ(stat(kVersionsFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kOwner);
    for (const auto& entry : fs::directory_iterator(kVersionsFolder)) {
        ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kOwner);
        EXPECT_EQ(info.st_gid, kOwner);
    }
}

}  // namespace
