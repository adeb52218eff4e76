// The workbook helper under faults: a file-size limit while it makes a workbook, a kill while it
// writes one, and the leftovers of that kill cleaned by the next helper.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"
#include "workbook/workbook_protocol.h"
#include "workbook_parts.h"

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
        // LeakSanitizer, in a sanitized build, does not work under strace.
        std::vector<std::string> argv{"env", "TMPDIR=" + temporary, "ASAN_OPTIONS=detect_leaks=0"};
        argv.insert(argv.end(), before.begin(), before.end());
        argv.emplace_back(STUDENTDB_FILE_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    std::string temporary;
};

// Every limit from 8 KB to 120 KB, in steps of 4 KB, cuts one of the parts (the sheet of a full
// register is over 120 KB unpacked) or the archive; the library reports few of these writes, so
// the finished workbook is checked.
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
                         ::testing::Range(rlim_t{8} << 10, rlim_t{124} << 10, rlim_t{4} << 10));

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

// ---- workbooks that would take the helper's time or memory -------------------------------

constexpr rlim_t kSmallMemory = rlim_t{64} << 20;  // ulimit -v 65536
// AddressSanitizer reserves far more address space than that for itself.
constexpr bool kSanitizerBuild = STUDENTDB_SANITIZED != 0;
constexpr std::size_t kEndRecordLength = 22;
constexpr const char* kRefused = "in.xlsx: not a readable xlsx workbook: ";

// The workbook's parts and that many more small entries.
Parts withExtraEntries(std::size_t count) {
    Parts parts = workbookParts("");
    for (std::size_t k = 0; k < count; ++k)
        parts["extra/" + std::to_string(k)] = "x";
    return parts;
}

struct CrawlingZip {
    const char* what;
    std::size_t extraEntries;
    std::size_t endCopies;  // copies of the end record appended
    const char* appended;   // bytes appended after them
    const char* reason;
};

const CrawlingZip kCrawlingZips[] = {
    {"extra entries and copies of the end record", 20000, 2970, "",
     "it has more than one end-of-archive record"},
    {"copies of the end record", 0, 2, "", "it has more than one end-of-archive record"},
    {"bytes after the end record", 0, 0, "trailing",
     "it has bytes after its end-of-archive record"},
    {"extra entries", 20000, 0, "", "it has more entries than a workbook needs (more than 10000)"},
};

void PrintTo(const CrawlingZip& zip, std::ostream* out) { *out << zip.what; }

class CrawlingZipTest : public ToolTest, public ::testing::WithParamInterface<CrawlingZip> {};

// Refused at once, before libzip tries each end record in turn (which took minutes), and in
// little memory.
TEST_P(CrawlingZipTest, IsRefusedBeforeTheArchiveIsRead) {
    const CrawlingZip& zip = GetParam();
    writeArchive(path("in.xlsx"), withExtraEntries(zip.extraEntries));
    std::string bytes = readFile(path("in.xlsx"));
    const std::string end = bytes.substr(bytes.size() - kEndRecordLength);
    for (std::size_t k = 0; k < zip.endCopies; ++k)
        bytes += end;
    writeFile(path("in.xlsx"), bytes + zip.appended);
    RunOptions options;
    if (!kSanitizerBuild) options.memoryLimit = kSmallMemory;
    const RunResult result = tool({"import", "in.xlsx"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(kRefused) + zip.reason + "\nin.xlsx: nothing imported\n");
}

INSTANTIATE_TEST_SUITE_P(Zips, CrawlingZipTest, ::testing::ValuesIn(kCrawlingZips),
                         [](const ::testing::TestParamInfo<CrawlingZip>& info) {
                             return testNameOf(info.param.what);
                         });

// 63 rows of 16,384 cells naming one shared string, a 100 KB workbook that took 150 MB.
std::string wideSheet() {
    std::string sheet =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int row = 1; row <= 63; ++row) {
        sheet += "<row r=\"" + std::to_string(row) + "\">";
        for (int cell = 0; cell < 16384; ++cell)
            sheet += "<c t=\"s\"><v>5</v></c>";
        sheet += "</row>";
    }
    return sheet + "</sheetData></worksheet>";
}

TEST_F(WorkbookFaultTest, WideWorkbookIsReadInSmallMemory) {
    writeArchive(path("in.xlsx"), with(workbookParts(""), kSheetPart, wideSheet()));
    RunOptions options;
    if (!kSanitizerBuild) options.memoryLimit = kSmallMemory;
    const RunResult result = tool({"import", "in.xlsx"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "in.xlsx:1: no column \"id\"\nin.xlsx:1: no column \"name\"\n"
              "in.xlsx:1: no column \"major\"\nin.xlsx:1: no column \"city\"\n"
              "in.xlsx:1: no column \"average\"\nin.xlsx: nothing imported\n");
}

// A workbook over the limit of 64 MiB is refused, whether it is a file (told by its length, and
// never read) or comes from a pipe (read as far as the limit).
TEST_F(WorkbookFaultTest, WorkbookOverTheLimitIsReadNoFurther) {
    constexpr off_t kOverLimit = (off_t{64} << 20) + 1;
    writeFile(path("in.xlsx"), "PK\x03\x04");
    ASSERT_EQ(truncate(path("in.xlsx").c_str(), kOverLimit), 0);
    const RunResult file = tool({"import", "in.xlsx"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err,
              "in.xlsx: a workbook larger than 67108864 bytes (the file was read no further)\n"
              "in.xlsx: nothing imported\n");
    const RunResult piped =
        run({"sh", "-c", std::string("cat in.xlsx | ") + STUDENTDB_FILE_PROGRAM + " import -"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err,
              "(standard input): a workbook larger than 67108864 bytes (the file was read no "
              "further)\n(standard input): nothing imported\n");
    EXPECT_EQ(registerBytes(), bytesOf(studentsInEverySlot()));
}

// The helper run on a standard input it cannot read (a directory) says so at once, as a failure
// of its own; its processor time is bounded to a second, so that one that tried again and again
// would end soon.
TEST_F(WorkbookFaultTest, HelperThatCannotReadItsInputSaysSo) {
    fs::create_directory(path("folder"));
    const RunResult result = run(
        {"sh", "-c", R"(ulimit -t 1; exec "$0" read "$PPID" < folder)", STUDENTDB_WORKBOOK_HELPER});
    EXPECT_EQ(result.status, kHelperBroken);
    EXPECT_EQ(result.err, "cannot keep the workbook to read it: Is a directory\n");
}

// ---- the helper ends with studentdb-file --------------------------------------------------

// The first child of the process; -1 while it has none.
pid_t childOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// An import of a workbook from a FIFO whose writer is held open, so that the helper waits for
// the rest of the workbook.
class WaitingHelperTest : public ToolTest {
  protected:
    // Starts the import; the helper's PID once it waits for its input.
    void SetUp() override {
        ToolTest::SetUp();
        ASSERT_EQ(mkfifo(path("in.xlsx").c_str(), 0600), 0);
        importer = startTool({"import", "in.xlsx"});
        writer.open(path("in.xlsx"), std::ios::binary);
        writer << "PK\x03\x04 the rest is still to come" << std::flush;
        ASSERT_TRUE(pollUntil([&] { return (helper = childOf(importer.pid)) > 0; }, "no helper"));
        // Only once it waits for its input is it well past its start.
        ASSERT_TRUE(waitUntilInCall(helper, SYS_read));
    }
    void TearDown() override {
        if (helper > 0 && !hasEnded(helper)) (void)kill(helper, SIGKILL);
        writer.close();
        if (importer.pid > 0) (void)finishProgram(importer);
        ToolTest::TearDown();
    }

    StartedProgram importer;
    std::ofstream writer;
    pid_t helper = -1;
};

// studentdb-file killed while its helper waits, stopped: the helper is killed with it, where it
// would otherwise stay stopped, or run on, for ever.
TEST_F(WaitingHelperTest, HelperEndsWhenStudentdbFileIsKilled) {
    ASSERT_EQ(kill(helper, SIGSTOP), 0);
    ASSERT_EQ(kill(importer.pid, SIGKILL), 0);
    EXPECT_TRUE(pollUntil([&] { return hasEnded(helper); }, "the helper runs on"));
}

// The helper's processor time is limited, and reaching the limit is told in words.
TEST_F(WaitingHelperTest, ProcessorTimeLimitIsToldInWords) {
    std::ifstream limits("/proc/" + std::to_string(helper) + "/limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max cpu time")) {
    }
    std::istringstream limit(line.substr(std::string_view("Max cpu time").size()));
    std::string soft;
    std::string hard;
    limit >> soft >> hard;
    EXPECT_EQ(soft, "10") << line;
    EXPECT_EQ(hard, "11") << line;
    ASSERT_EQ(kill(helper, SIGXCPU), 0);  // as the kernel sends it at the limit
    writer.close();
    const RunResult result = finishProgram(importer);
    importer.pid = -1;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "in.xlsx: not a readable xlsx workbook: it takes more than 10 seconds of processor "
              "time to read\nin.xlsx: nothing imported\n");
}

}  // namespace
