// What import says it did, counted against the register before it (added, changed, unchanged,
// and the students of the register the input leaves out, kept or dropped), from a CSV and from a
// workbook; and the blanks at the ends of every field, dropped as a spreadsheet shows the cell.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr const char* kHeader = "id,name,major,city,average\n";

// Writes the CSV's rows as the first sheet of a workbook, every cell a text, through openpyxl.
constexpr const char* kCsvToWorkbook = R"(
import csv, sys, openpyxl
book = openpyxl.Workbook()
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        book.active.append(row)
book.save(sys.argv[2])
)";

StudentRecord numbered(int k, const std::string& name) {
    return student(8343000 + k, name, "CS", "Qom", 10);
}

std::string rowOf(int k, const std::string& name, const std::string& average = "10") {
    return std::to_string(8343000 + k) + "," + name + ",CS,Qom," + average + "\n";
}

struct SummaryCase {
    const char* label;
    std::vector<StudentRecord> before;  // the register's students
    std::string rows;                   // the input after its header
    bool replace;
    std::string out;
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.label; }

const std::vector<StudentRecord> kSeven = {
    numbered(1, "Ann"), numbered(2, "Bob"), numbered(3, "Cid"), numbered(4, "Dan"),
    numbered(5, "Eve"), numbered(6, "Fay"), numbered(7, "Gus")};

const SummaryCase kSummaryCases[] = {
    {"AllNew",
     {},
     rowOf(1, "Ann") + rowOf(2, "Bob"),
     false,
     "stud.dat: 2 added, 0 changed, 0 unchanged\n"},
    {"SomeChanged",
     {numbered(1, "Ann"), numbered(2, "Bob")},
     rowOf(1, "Ann") + rowOf(2, "Bob", "11") + rowOf(3, "Cid"),
     false,
     "stud.dat: 1 added, 1 changed, 1 unchanged\n"},
    {"AllUnchanged",
     {numbered(1, "Ann")},
     rowOf(1, "Ann"),
     false,
     "stud.dat: 0 added, 0 changed, 1 unchanged\n"},
    {"OneKept",
     {numbered(1, "Ann"), numbered(5, "Sara Ahmadi")},
     rowOf(1, "Ann"),
     false,
     "stud.dat: 0 added, 0 changed, 1 unchanged\n"
     "stud.dat: 1 student of the register is not in the file (8343005 Sara Ahmadi) and was "
     "kept; --replace drops it\n"},
    {"TwoKept",
     {numbered(5, "Sara Ahmadi"), numbered(11, "Ali Rezaei")},
     rowOf(1, "Ann"),
     false,
     "stud.dat: 1 added, 0 changed, 0 unchanged\n"
     "stud.dat: 2 students of the register are not in the file (8343005 Sara Ahmadi, 8343011 "
     "Ali Rezaei) and were kept; --replace drops them\n"},
    {"MoreKeptThanAreNamed", kSeven, "", false,
     "stud.dat: 0 added, 0 changed, 0 unchanged\n"
     "stud.dat: 7 students of the register are not in the file (8343001 Ann, 8343002 Bob, "
     "8343003 Cid, 8343004 Dan, 8343005 Eve, and 2 more) and were kept; --replace drops them\n"},
    {"ReplaceDropsOne",
     {numbered(1, "Ann"), numbered(5, "Sara Ahmadi")},
     rowOf(1, "Ann", "12"),
     true,
     "stud.dat: 0 added, 1 changed, 0 unchanged\n"
     "stud.dat: 1 student of the register was not in the file (8343005 Sara Ahmadi) and was "
     "dropped\n"},
    {"ReplaceDropsMoreThanAreNamed", kSeven, rowOf(9, "Ivy"), true,
     "stud.dat: 1 added, 0 changed, 0 unchanged\n"
     "stud.dat: 7 students of the register were not in the file (8343001 Ann, 8343002 Bob, "
     "8343003 Cid, 8343004 Dan, 8343005 Eve, and 2 more) and were dropped\n"},
    {"ReplaceWithNoRegisterBefore",
     {},
     rowOf(1, "Ann"),
     true,
     "stud.dat: 1 added, 0 changed, 0 unchanged\n"},
};

class ImportSummaryTest : public ToolTest, public ::testing::WithParamInterface<SummaryCase> {};

// The same words from a CSV and from the same rows in a workbook.
TEST_P(ImportSummaryTest, SaysWhatTheImportDid) {
    const SummaryCase& c = GetParam();
    writeFile(path("in.csv"), kHeader + c.rows);
    std::vector<std::string> inputs{"in.csv"};
    if (haveOpenpyxl()) {
        const RunResult made =
            run({"/usr/bin/python3", "-c", kCsvToWorkbook, path("in.csv"), path("in.xlsx")});
        ASSERT_EQ(made.status, 0) << made.err;
        inputs.push_back("in.xlsx");
    }
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        if (c.before.empty()) {
            (void)std::remove(path(kDataFileName).c_str());
        } else {
            writeRegister(registerOf(c.before));
        }
        const RunResult result =
            c.replace ? tool({"import", "--replace", input}) : tool({"import", input});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Imports, ImportSummaryTest, ::testing::ValuesIn(kSummaryCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A register that is there but cannot be read is replaced all the same; the count of what
// changed is then not known, and the import says so.
// A register too long to be read is too long to be kept as a version too: --replace, which
// would replace it whole, is refused and the file stays. (That the count is not known when only
// its own read fails is held by the fault sweep.)
TEST_F(ImportSummaryTest, ReplacingARegisterTooLongToReadIsRefused) {
    // Longer than any register is read: sixteen registers and a slot.
    constexpr std::size_t kTooLong = std::size_t{72} * (16 * 800 + 1);
    writeFile(path(kDataFileName), "");
    std::filesystem::resize_file(path(kDataFileName), kTooLong);
    writeFile(path("in.csv"), kHeader + rowOf(1, "Ann"));
    const RunResult result = tool({"import", "--replace", "in.csv"});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::filesystem::file_size(path(kDataFileName)), kTooLong);
}

struct BlanksCase {
    const char* label;
    std::string row;  // after the header
    StudentRecord stored;
};

void PrintTo(const BlanksCase& c, std::ostream* out) { *out << c.label; }

const BlanksCase kBlanksCases[] = {
    {"UnquotedBlanksAroundEveryField", " 8343001 ,  Sara Ahmadi  , CS ,\tQom\t, 18.5 \n",
     student(8343001, "Sara Ahmadi", "CS", "Qom", 18.5F)},
    {"QuotedBlanksAroundEveryField",
     "\" 8343001\",\"  Sara Ahmadi  \",\" CS\",\"Qom \",\" 18,5\"\n",
     student(8343001, "Sara Ahmadi", "CS", "Qom", 18.5F)},
    {"BlanksInsideANameStay", "8343001,\" Sara  Ahmadi \",Computer Science,Qom,18\n",
     student(8343001, "Sara  Ahmadi", "Computer Science", "Qom", 18)},
    {"AFieldOfBlanksIsEmpty", "8343001,Sara,   ,\" \",18\n", student(8343001, "Sara", "", "", 18)},
};

class ImportBlanksTest : public ToolTest, public ::testing::WithParamInterface<BlanksCase> {};

TEST_P(ImportBlanksTest, AreDroppedAroundEveryField) {
    const BlanksCase& c = GetParam();
    writeFile(path("in.csv"), std::string(" ID , Name,major ,city,\taverage\n") + c.row);
    const RunResult result = tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf({c.stored})));
}

INSTANTIATE_TEST_SUITE_P(Fields, ImportBlanksTest, ::testing::ValuesIn(kBlanksCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The cells of a workbook, text and number, go through the same table: blanks at the ends of a
// text cell are dropped, an ID and an average in text cells with blanks read as numbers.
TEST_F(ImportBlanksTest, AreDroppedAroundTheCellsOfAWorkbook) {
    if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const RunResult made = run({"/usr/bin/python3", "-c", R"(
import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append([' id', 'name ', 'major', 'city', 'average'])
sheet.append([' 8343001 ', '  Sara Ahmadi  ', 'CS ', ' Qom', ' 18,5'])
sheet.append([8343002, ' Ali  Rezaei', 'Math', 'Rasht', 12.25])
book.save(sys.argv[1])
)",
                                path("in.xlsx")});
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(registerBytes() ==
                bytesOf(registerOf({student(8343001, "Sara Ahmadi", "CS", "Qom", 18.5F),
                                    student(8343002, "Ali  Rezaei", "Math", "Rasht", 12.25F)})));
}

}  // namespace
