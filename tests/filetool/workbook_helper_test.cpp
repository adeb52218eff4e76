// studentdb-file and its workbook helper: a copy of studentdb-file run beside a stand-in helper
// that is missing, killed, ends early, cuts its output short or refuses, always fails plainly and
// changes nothing; and the rows they send each other are taken only when they arrive whole.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"
#include "workbook/workbook_protocol.h"

namespace {

constexpr const char* kEarlier = "earlier";
constexpr const char* kZipSignature = "PK\x03\x04";
// More than a pipe holds, so that a helper that ends at once leaves input untaken.
constexpr std::size_t kInputPadding = std::size_t{1} << 20;
// A stand-in without this script is missing; each takes its input first unless it says not to.
constexpr const char* kMissing = nullptr;

struct StandIn {
    const char* what;
    const char* script;  // the helper's shell script
    int importStatus;
    std::string words;  // what studentdb-file says of the helper, after the file's name
};

const StandIn kStandIns[] = {
    {"missing", kMissing, 2,
     "studentdb-file: in.xlsx: the workbook helper BIN/studentdb-file-xlsx cannot be run: No such "
     "file or directory (it belongs beside studentdb-file)\n"},
    {"killed", "cat >/dev/null; kill -9 $$", 2,
     "studentdb-file: in.xlsx: the workbook helper BIN/studentdb-file-xlsx was killed by signal 9 "
     "(Killed)\n"},
    {"output cut short", "cat >/dev/null; printf '2,8343001,Sara,CS,Rasht,12\\r\\n'", 2,
     "studentdb-file: in.xlsx: the workbook helper BIN/studentdb-file-xlsx ended before writing "
     "all of its output\n"},
    {"unexpected status", "cat >/dev/null; echo 'out of memory' >&2; exit 3", 2,
     "studentdb-file: in.xlsx: the workbook helper BIN/studentdb-file-xlsx failed with status 3: "
     "out of memory\n"},
    {"refusal", "cat >/dev/null; echo 'not a readable xlsx workbook: damaged' >&2; exit 1", 1,
     "in.xlsx: not a readable xlsx workbook: damaged\n"},
    {"ends at once", "exit 0", 2,
     "studentdb-file: in.xlsx: the workbook helper BIN/studentdb-file-xlsx ended before "},
};

void PrintTo(const StandIn& standIn, std::ostream* out) { *out << standIn.what; }

class StandInTest : public ToolTest, public ::testing::WithParamInterface<StandIn> {
  protected:
    // A copy of studentdb-file in bin/, with the stand-in beside it.
    void SetUp() override {
        ToolTest::SetUp();
        bin = path("bin");
        std::filesystem::create_directory(bin);
        std::filesystem::copy_file(STUDENTDB_FILE_PROGRAM, bin + "/studentdb-file");
        if (GetParam().script != kMissing) {
            const std::string helper = bin + "/" + kWorkbookHelperName;
            writeFile(helper, std::string("#!/bin/sh\n") + GetParam().script + "\n");
            ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
        }
        writeRegister(registerOf({student(8343001, "Old", "Kept", "Here", 12.5F)}));
    }

    RunResult copy(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{bin + "/studentdb-file"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    // The words expected of the stand-in, for that file's name.
    std::string words(const std::string& name) const {
        std::string expected = GetParam().words;
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"BIN", bin}, {"in.xlsx", name}}) {
            if (const std::size_t at = expected.find(from); at != std::string::npos)
                expected.replace(at, from.size(), to);
        }
        return expected;
    }

    std::string bin;
};

TEST_P(StandInTest, ImportFailsAndStoresNothing) {
    const std::string before = registerBytes();
    writeFile(path("in.xlsx"), kZipSignature + std::string(kInputPadding, ' '));
    const RunResult result = copy({"import", "in.xlsx"});
    EXPECT_EQ(result.status, GetParam().importStatus);
    // The rows arrive as the helper sends them: those that came before it failed may have been
    // reported by their row numbers first.
    const std::size_t at = result.err.find(words("in.xlsx"));
    ASSERT_NE(at, std::string::npos) << result.err;
    for (std::size_t line = 0; line < at; line = result.err.find('\n', line) + 1)
        EXPECT_TRUE(result.err.compare(line, 9, "in.xlsx:2") == 0) << result.err;
    EXPECT_TRUE(result.err.ends_with("in.xlsx: nothing imported\n")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(registerBytes(), before);
}

TEST_P(StandInTest, ExportFailsAndLeavesTheEarlierFile) {
    writeFile(path("out.xlsx"), kEarlier);
    const RunResult result = copy({"export", "--format", "xlsx", "out.xlsx"});
    EXPECT_EQ(result.status, 2);
    std::string expected = words("out.xlsx");
    if (GetParam().importStatus == 1) expected = "studentdb-file: " + expected;
    EXPECT_TRUE(result.err.starts_with(expected)) << result.err;
    EXPECT_EQ(readFile(path("out.xlsx")), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Helpers, StandInTest, ::testing::ValuesIn(kStandIns),
                         [](const ::testing::TestParamInfo<StandIn>& info) {
                             return testNameOf(info.param.what);
                         });

// A sheet with a row error and cells that CSV must quote, as the read mode sends it.
CsvDocument awkwardSheet() {
    CsvDocument sheet;
    sheet.records = {{1, {"id", "name", ""}}, {4, {"8343001", "Lee, \"Ann\"\r\nline", ""}}};
    sheet.errors = {{3, "cell B3 names shared string 9, which the workbook does not have"}};
    return sheet;
}

TEST(WorkbookProtocolTest, SheetArrivesWithItsRowNumbersAndErrors) {
    CsvDocument got;
    ASSERT_TRUE(sheetOfText(sheetText(awkwardSheet()), got));
    const CsvDocument want = awkwardSheet();
    ASSERT_EQ(got.records.size(), want.records.size());
    for (std::size_t k = 0; k < want.records.size(); ++k) {
        EXPECT_EQ(got.records[k].line, want.records[k].line);
        EXPECT_EQ(got.records[k].fields, want.records[k].fields);
    }
    ASSERT_EQ(got.errors.size(), 1U);
    EXPECT_EQ(got.errors[0].line, want.errors[0].line);
    EXPECT_EQ(got.errors[0].what, want.errors[0].what);
}

// Output cut anywhere before its last line end is refused, never read as a smaller sheet.
TEST(WorkbookProtocolTest, SheetCutShortIsRefused) {
    const std::string text = sheetText(awkwardSheet());
    for (std::size_t length = 0; length + kCsvLineEnd.size() < text.size(); ++length) {
        CsvDocument got;
        EXPECT_FALSE(sheetOfText(text.substr(0, length), got)) << "cut at " << length;
    }
}

TEST(WorkbookProtocolTest, TableArrivesWithItsKindsAndWidths) {
    const WorkbookTable sent{{{XlsxKind::number, 7}, {XlsxKind::text, 12}},
                             {{"id", "name"}, {"8343001", "Lee, \"Ann\""}}};
    WorkbookTable got;
    ASSERT_TRUE(tableOfText(tableText(sent), got));
    ASSERT_EQ(got.columns.size(), 2U);
    EXPECT_EQ(got.columns[0].kind, XlsxKind::number);
    EXPECT_EQ(got.columns[1].kind, XlsxKind::text);
    EXPECT_EQ(got.columns[0].width, 7U);
    EXPECT_EQ(got.columns[1].width, 12U);
    EXPECT_EQ(got.rows, sent.rows);
    EXPECT_FALSE(tableOfText("number,date\r\n1,2\r\n", got));
}

}  // namespace
