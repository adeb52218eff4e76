// The CSV reader as a pure function of its text: the separator found from the header line, the
// records and faults of each separator, and the same records whatever pieces the text comes in;
// and a document of rows turned into students by the rules of the columns and rows (a CSV input
// read a piece at a time among them); JSON's strings.
#include "tables/csv.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tables/csv_input.h"
#include "tables/json.h"
#include "tables/student_table.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
    const char* what;
    std::string text;
    char separator;  // the one detectSeparator must find
    Rows rows;
    std::vector<std::size_t> lines;   // the line of each row
    std::vector<std::string> errors;  // "LINE: what"
};

const CsvCase kCases[] = {
    {"comma", "id,name\r\n1,Ann\r\n", ',', {{"id", "name"}, {"1", "Ann"}}, {1, 2}, {}},
    {"semicolon with a decimal comma and quotes as a spreadsheet saves it",
     "id;name;average\r\n8343001;\"Lee; Ann\";13,5\r\n8343002;Bob;\"12,25\"\r\n",
     ';',
     {{"id", "name", "average"}, {"8343001", "Lee; Ann", "13,5"}, {"8343002", "Bob", "12,25"}},
     {1, 2, 3},
     {}},
    {"tab", "id\tname\n1\tLee, Ann\n", '\t', {{"id", "name"}, {"1", "Lee, Ann"}}, {1, 2}, {}},
    {"quoted decimal comma with a comma separator",
     "id,average\n1,\"13,5\"\n",
     ',',
     {{"id", "average"}, {"1", "13,5"}},
     {1, 2},
     {}},
    // Separators inside quoted header cells do not count.
    {"semicolons inside quotes", "\"a;b;c\",d\n", ',', {{"a;b;c", "d"}}, {1}, {}},
    {"one of each is a tie, settled for the comma", "a,b;c\td\n", ',', {{"a", "b;c\td"}}, {1}, {}},
    {"blank lines before the header", "\r\n\nid;x\n", ';', {{"id", "x"}}, {3}, {}},
    // Only the header line counts: the semicolons of the rows after it do not.
    {"semicolons in the rows after a comma header",
     "ab,cde\n1,a;b;c;d\n2,e;f;g;h\n",
     ',',
     {{"ab", "cde"}, {"1", "a;b;c;d"}, {"2", "e;f;g;h"}},
     {1, 2, 3},
     {}},
    {"a single column", "id\n1\n", ',', {{"id"}, {"1"}}, {1, 2}, {}},
    {"empty cells and an all-empty row",
     "a;;b\n;;\n",
     ';',
     {{"a", "", "b"}, {"", "", ""}},
     {1, 2},
     {}},
    {"byte order mark", "\xEF\xBB\xBFid;x\n", ';', {{"id", "x"}}, {1}, {}},
    {"a quoted line end counts its line",
     "a;b\n\"x\ny\";1\nz;2\n",
     ';',
     {{"a", "b"}, {"x\ny", "1"}, {"z", "2"}},
     {1, 2, 4},
     {}},
    {"faults of a semicolon file",
     "a;b\n\"x\"y;1\nok;2\n\"open;3\n",
     ';',
     {{"a", "b"}, {"ok", "2"}},
     {1, 3},
     {"2: text after a closing quote", "4: quoted text not closed"}},
};

void PrintTo(const CsvCase& c, std::ostream* out) { *out << c.what; }

class CsvTest : public ::testing::TestWithParam<CsvCase> {};

void expectRows(const CsvDocument& document, const CsvCase& c, const std::string& how) {
    Rows rows;
    std::vector<std::size_t> lines;
    for (const CsvRecord& record : document.records) {
        rows.push_back(record.fields);
        lines.push_back(record.line);
    }
    std::vector<std::string> errors;
    for (const CsvError& error : document.errors)
        errors.push_back(std::to_string(error.line) + ": " + error.what);
    EXPECT_EQ(rows, c.rows) << how;
    EXPECT_EQ(lines, c.lines) << how;
    EXPECT_EQ(errors, c.errors) << how;
}

TEST_P(CsvTest, FindsTheSeparatorAndReadsTheRecords) {
    const CsvCase& c = GetParam();
    EXPECT_EQ(detectSeparator(c.text), c.separator);
    expectRows(parseCsv(c.text), c, "whole");
}

// Cut anywhere, the text read piece by piece (each piece's unread rest carried over to the next)
// gives the same records, faults and lines as the whole.
TEST_P(CsvTest, GivesTheSameRecordsInAnyPieces) {
    const CsvCase& c = GetParam();
    std::string text = c.text;
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        CsvDocument document;
        CsvPiece first =
            parseCsvPiece(std::string_view(text).substr(0, cut), c.separator, 1, false);
        CsvPiece rest = parseCsvPiece(std::string_view(text).substr(first.consumed), c.separator,
                                      first.nextLine, true);
        document = std::move(first.document);
        for (CsvRecord& record : rest.document.records)
            document.records.push_back(std::move(record));
        for (CsvError& error : rest.document.errors)
            document.errors.push_back(std::move(error));
        expectRows(document, c, "cut at " + std::to_string(cut));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CsvCase>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                             return name;
                         });

// A record that reaches the end of a text that may go on is left for the next piece, even when
// its last field is complete: more fields may follow.
TEST(CsvPieceTest, LeavesARecordThatMayGoOn) {
    for (const char* text : {"a;b", "a;\"b\"", "a;\"b", "a;b\r"}) {
        const CsvPiece piece = parseCsvPiece(text, ';', 7, false);
        EXPECT_TRUE(piece.document.records.empty()) << text;
        EXPECT_TRUE(piece.document.errors.empty()) << text;
        EXPECT_EQ(piece.consumed, 0U) << text;
        EXPECT_EQ(piece.nextLine, 7U) << text;
    }
}

TEST(CsvWriteTest, QuotesTheFieldsThatHoldTheSeparator) {
    std::string out;
    appendCsvRecord(out, {"Lee; Ann", "a,b", "13,5", "x\ty"}, ';');
    EXPECT_EQ(out, "\"Lee; Ann\";a,b;13,5;x\ty\r\n");
    out.clear();
    appendCsvRecord(out, {"a,b", "x\ty", "say \"hi\""}, '\t');
    EXPECT_EQ(out, "a,b\t\"x\ty\"\t\"say \"\"hi\"\"\"\r\n");
    out.clear();
    appendCsvRecord(out, {"13,5", "a;b"});
    EXPECT_EQ(out, "\"13,5\",a;b\r\n");
}

// A JSON string escapes what JSON requires, each control character in its short form where it has
// one, and leaves every other character as it is.
TEST(JsonWriteTest, EscapesQuotesBackslashesAndEveryControlCharacter) {
    using namespace std::string_view_literals;  // the text holds a zero byte
    std::string out;
    appendJsonString(out, "say \"hi\" a\\b\n\r\t\x01\x1f\0\x7f Zo\xc3\xab"sv);
    EXPECT_EQ(out, "\"say \\\"hi\\\" a\\\\b\\n\\r\\t\\u0001\\u001f\\u0000\x7f Zo\xc3\xab\"");
}

// A text that a spreadsheet takes for a formula is written after an apostrophe, and only such a
// text; the apostrophe read back gives the text as it was, whatever apostrophes it held.
TEST(CsvFormulaGuardTest, GuardsExactlyTheTextsAFormulaStartsWithAndGivesThemBack) {
    struct GuardCase {
        const char* text;
        const char* written;
    };
    const GuardCase cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"//x.y\")", "'=HYPERLINK(\"//x.y\")"},
        {"+A", "'+A"},
        {"-x", "'-x"},
        {"@SUM(1)", "'@SUM(1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"'=z", "''=z"},
        {"''-y", "'''-y"},
        {"Sara", "Sara"},
        {"a=b", "a=b"},
        {"'x", "'x"},
        {"'", "'"},
        {"", ""},
        {" =1", " =1"},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string written = c.text;
        guardFromFormula(written);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(unguardedFromFormula(c.written), c.text);
    }
}

}  // namespace

namespace {

CsvRecord row(std::size_t line, std::vector<std::string> fields) {
    return {line, std::move(fields)};
}

// A zero byte after good rows stops the reading and counts as an error, so that the rows read
// before it give no students.
TEST(CsvInputTest, ZeroByteAfterGoodRowsLeavesNoStudents) {
    using namespace std::string_view_literals;
    InputReport report{"in.csv"};
    StudentTable table(report);
    CsvInputReader reader({}, table, report);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(reader.take("id,name,major,city,average\n8343001,Ann,Math,Oslo,1\n"));
    EXPECT_FALSE(reader.take("8343002,Bob\0"sv));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "in.csv: not a text file (it holds a zero byte)\n");
    EXPECT_EQ(report.errors, 1U);
    EXPECT_FALSE(table.finish().has_value());
}

// The rows of a sheet (as a workbook's reader hands them over, each with its row number) go
// through the same rules as a CSV's lines.
TEST(StudentRowsTest, DocumentOfRowsGivesTheStudentsOrEveryProblem) {
    CsvDocument sheet;
    sheet.records = {row(1, {"ID", "name", "major", "city", "average", "note", ""}),
                     row(2, {"8343001", "Ann", "Math", "Oslo", "13,5", "x", ""}),
                     row(4, {"", "", "", "", "", "", ""}),
                     row(5, {"8343002", "Bob", "Art", "Rome", "12", "", ""})};
    testing::internal::CaptureStderr();
    const std::optional<std::vector<StudentRecord>> students = studentsOf(sheet, "class.xlsx");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "class.xlsx:1: column \"note\" ignored\n");
    ASSERT_TRUE(students.has_value());
    ASSERT_EQ(students->size(), 2U);
    EXPECT_EQ((*students)[0].id, 8343001);
    EXPECT_EQ((*students)[0].average, 13.5F);
    EXPECT_EQ(fieldText((*students)[1].city), "Rome");

    sheet.records.push_back(row(6, {"8343001", "Cid", "Law", "Bonn", "abc", "", "7"}));
    sheet.errors.push_back({3, "a cell that cannot be read"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(studentsOf(sheet, "class.xlsx").has_value());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "class.xlsx:3: a cell that cannot be read\n"
              "class.xlsx:1: column \"note\" ignored\n"
              "class.xlsx:6: average \"abc\" is not a decimal number\n"
              "class.xlsx:6: ID 8343001 is on line 2 as well\n"
              "class.xlsx:1: column 7 has no name in the header, but holds data\n");
}

}  // namespace
