// The workbook helper under faults: a file-size limit while it makes a workbook, a kill while it
// writes one, and the leftovers of that kill cleaned by the next helper.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kExport[] = {"export", "--format", "xlsx", "out.xlsx"};
constexpr const char* kScratchPrefix = "studentdb-xlsx-";

std::vector<std::string> exportArgs() { return {std::begin(kExport), std::end(kExport)}; }

// The names in the directory that begin as the helper's private directories do.
std::vector<std::string> scratchIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kScratchPrefix)) names.push_back(name);
    }
    return names;
}

class WorkbookFaultTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeRegister(studentsInEverySlot());
        temporary = path("tmp");
        fs::create_directory(temporary);
    }

    // studentdb-file with TMPDIR set to the test's own directory, after these words (strace...).
    RunResult toolWithTemporary(std::vector<std::string> before,
                                const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"env", "TMPDIR=" + temporary};
        argv.insert(argv.end(), before.begin(), before.end());
        argv.emplace_back(STUDENTDB_FILE_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    std::string temporary;
};

// Any limit below the workbook's size (about 26 KB for a full register) cuts one of its parts or
// the archive; the library reports few of these writes, so the finished workbook is checked.
class FileSizeLimitTest : public WorkbookFaultTest, public ::testing::WithParamInterface<rlim_t> {};

TEST_P(FileSizeLimitTest, ExportFailsAndWritesNoFile) {
    RunOptions options;
    options.fileSizeLimit = GetParam();
    const RunResult result = tool(exportArgs(), options);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("studentdb-file: out.xlsx: ")) << result.err;
    EXPECT_NE(result.err.find(": the workbook was not written whole: "), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(path("out.xlsx")));
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest,
                         ::testing::Values(8 << 10, 20 << 10, 60 << 10, 120 << 10));

TEST_F(WorkbookFaultTest, HelperKilledWhileWritingLeavesNothingAfterTheNextRun) {
    if (!haveProgram("strace")) GTEST_SKIP() << "strace is not installed";
    // Killed at its first unlink: the library has just made the file of a part, by its name.
    const RunResult killed =
        toolWithTemporary({"strace", "-f", "-o", "/dev/null", "-e", "trace=unlink", "-e",
                           "inject=unlink:signal=SIGKILL:when=1"},
                          exportArgs());
    ASSERT_EQ(killed.status, 2) << killed.err;
    EXPECT_NE(killed.err.find("was killed by signal 9"), std::string::npos) << killed.err;
    ASSERT_EQ(scratchIn(temporary).size(), 1U) << "the kill came before the helper wrote";
    EXPECT_FALSE(fs::exists(path("out.xlsx")));
    const RunResult next = toolWithTemporary({}, exportArgs());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(scratchIn(temporary), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(temporary));
}

// A directory whose helper still runs (its lock held), or that belongs to another user, stays.
TEST_F(WorkbookFaultTest, DirectoryOfALiveHelperOrAnotherUserStays) {
    const std::string live = temporary + "/studentdb-xlsx-Live00";
    const std::string other = temporary + "/studentdb-xlsx-Other0";
    fs::create_directory(live);
    fs::create_directory(other);
    writeFile(live + "/tmp.part", "part");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    }
    const int lock = open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const RunResult result = toolWithTemporary({}, exportArgs());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(live + "/tmp.part"), "part");
    if (root) {
        EXPECT_TRUE(fs::exists(other));
    }
    (void)close(lock);
    const RunResult after = toolWithTemporary({}, exportArgs());
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_FALSE(fs::exists(live));
}

}  // namespace
