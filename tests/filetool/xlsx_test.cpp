// xlsx workbooks both ways: the export read by real spreadsheet programs (openpyxl, Gnumeric's
// ssconvert) gives the rows of the CSV export; workbooks they write import to the register the
// CSV gives; workbooks made part by part show each cell kind, and hostile ones are refused whole.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tables/csv.h"
#include "tool_run.h"
#include "workbook/xlsx_read.h"
#include "workbook_parts.h"

namespace {

// Debian's openpyxl is a module of the system's Python.
constexpr const char* kSystemPython = "/usr/bin/python3";

// Students whose texts and averages a spreadsheet could take for something else, and one damaged
// record (bytes that are not UTF-8, a control character, a NaN average).
std::vector<StudentRecord> awkwardRegister() {
    std::vector<StudentRecord> students = {
        student(8343000, "Zoë Ångström", "李小龍", "", 16.666666F),
        student(8343001, "Lee, Ann", "Say \"hi\"", "🙂 smile", -3.25F),
        student(8343005, "Abcdefghijklmnopqrs", "0042", "TRUE", 3.4028235e38F),
        student(8343400, "1e5", "#1", " lead", 20.0F),
        student(8343799, "x", "y", "z", 1e-45F),
        student(8343700, "Bad\xff", "Tab\there", "Oslo", std::numeric_limits<float>::quiet_NaN()),
    };
    return registerOf(students);
}

// Reads the CSV export and the workbook; prints each cell that differs (IDs must be integers,
// averages numbers of the same float, texts text, an empty field an empty cell), then whether
// the header is bold and frozen and every column as wide as its widest field (in the columns a
// terminal gives it) and at most three characters wider.
constexpr const char* kOpenpyxlComparer = R"(
import csv, struct, sys, unicodedata, openpyxl
def bits(x): return struct.unpack('<I', struct.pack('<f', float(x)))[0]
def same(row, column, cell, field):
    if field == '': return cell is None
    if row == 0: return cell == field
    if column == 0: return type(cell) is int and str(cell) == field
    if column == 4: return type(cell) in (int, float) and bits(cell) == bits(field)
    return type(cell) is str and cell == field
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    want = list(csv.reader(f))
sheet = openpyxl.load_workbook(sys.argv[2]).worksheets[0]
got = [list(r) for r in sheet.iter_rows(values_only=True)]
if len(got) != len(want): print('%d rows, the CSV has %d' % (len(got), len(want)))
for r, (cells, fields) in enumerate(zip(got, want)):
    for c, field in enumerate(fields):
        cell = cells[c] if c < len(cells) else None
        if not same(r, c, cell, field): print('row %d column %d: %r for %r' % (r + 1, c + 1, cell, field))
def columns(text): return sum(0 if unicodedata.combining(ch) else 2 if unicodedata.east_asian_width(ch) in 'WF' else 1 for ch in text)
letters = 'ABCDE'
fits = all(0 <= sheet.column_dimensions[letters[c]].width - max(columns(f[c]) for f in want) <= 3 for c in range(5))
print('bold=%s frozen=%s fits=%s' % (all(c.font.b for c in sheet[1]), sheet.freeze_panes, fits))
)";

// Writes a workbook of the given rows (fields split at '|'); with "numbers" the ID and the
// average are typed as numbers, otherwise every cell is text. An empty field is an empty cell.
constexpr const char* kOpenpyxlWriter = R"(
import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append(['id', 'name', 'major', 'city', 'average'])
for row in sys.argv[3:]:
    fields = row.split('|')
    if sys.argv[2] == 'numbers':
        fields[0] = int(fields[0])
        fields[4] = float(fields[4])
    sheet.append([None if f == '' else f for f in fields])
book.save(sys.argv[1])
)";

const std::vector<std::string> kWrittenRows = {
    "8343001|Lee, Ann|Say \"hi\"|Oslo|16.666666",
    "8343799|Zoë Ångström|李小龍||-2.5",
    "8343002|0042|TRUE|#1|1e-45",
    "8343003|Abcdefghijklmnopqrstu|a;b|x|20",
};

std::string csvOf(const std::vector<std::string>& rows) {
    std::string csv;
    appendCsvRecord(csv, {"id", "name", "major", "city", "average"});
    for (const std::string& row : rows) {
        std::vector<std::string> fields(1);
        for (const char c : row) {
            if (c == '|') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        appendCsvRecord(csv, fields);
    }
    return csv;
}

class XlsxTest : public ToolTest {
  protected:
    // Imports the CSV of the rows into csv.dat and the workbook into stud.dat; both must give
    // the same register bytes.
    void expectSameRegisterAsCsv(const std::vector<std::string>& rows, const std::string& book) {
        writeFile(path("rows.csv"), csvOf(rows));
        const RunResult fromCsv = tool({"--register", "csv.dat", "import", "rows.csv"});
        ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
        const RunResult fromBook = tool({"import", book});
        EXPECT_EQ(fromBook.status, 0) << fromBook.err;
        // The same warnings, the file's name aside: a row's number is the CSV's line.
        std::string csvWarnings = fromCsv.err;
        for (std::size_t at = 0; (at = csvWarnings.find("rows.csv:", at)) != std::string::npos;)
            csvWarnings.replace(at, std::strlen("rows.csv"), book);
        EXPECT_EQ(fromBook.err, csvWarnings);
        EXPECT_EQ(registerBytes(), readFile(path("csv.dat")));
    }
};

TEST_F(XlsxTest, OpenpyxlReadsTheRowsOfTheCsvExport) {
    if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    writeRegister(awkwardRegister());
    const RunResult csv = tool({"export", "out.csv"});
    const RunResult book = tool({"export", "--format", "xlsx", "out.xlsx"});
    // The damaged record is written readably, with the same warnings as the CSV's.
    EXPECT_EQ(book.status, 1);
    EXPECT_EQ(book.status, csv.status);
    EXPECT_NE(book.err, "");
    EXPECT_EQ(book.err, csv.err);
    const RunResult read = run({kSystemPython, "-c", kOpenpyxlComparer, "out.csv", "out.xlsx"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "bold=True frozen=A2 fits=True\n");
}

TEST_F(XlsxTest, SsconvertReadsTheRowsOfTheCsvExport) {
    if (!haveProgram("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
    writeRegister(awkwardRegister());
    ASSERT_EQ(tool({"export", "out.csv"}).status, 1);
    ASSERT_EQ(tool({"export", "--format", "xlsx", "out.xlsx"}).status, 1);
    const RunResult converted = run({"ssconvert", "out.xlsx", "gnumeric.csv"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    expectSameRows(readFile(path("gnumeric.csv")), readFile(path("out.csv")));
}

TEST_F(XlsxTest, WorkbooksOpenpyxlWritesImportAsTheCsv) {
    if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    for (const char* typing : {"numbers", "text"}) {
        std::vector<std::string> argv = {kSystemPython, "-c", kOpenpyxlWriter, "py.xlsx", typing};
        argv.insert(argv.end(), kWrittenRows.begin(), kWrittenRows.end());
        const RunResult written = run(argv);
        ASSERT_EQ(written.status, 0) << written.err;
        (void)std::remove(path(kDataFileName).c_str());
        expectSameRegisterAsCsv(kWrittenRows, "py.xlsx");
    }
}

TEST_F(XlsxTest, WorkbookSsconvertWritesImportsAsTheCsv) {
    if (!haveProgram("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
    // Gnumeric takes 0042 and TRUE in a CSV for a number and a boolean; these rows have neither.
    const std::vector<std::string> rows = {"8343001|Lee, Ann|Say \"hi\"|Oslo|16.666666",
                                           "8343799|Zoë Ångström|李小龍||-2.5",
                                           "8343002|Bob|Law|Rome|20"};
    writeFile(path("in.csv"), csvOf(rows));
    const RunResult converted = run({"ssconvert", "in.csv", "gnumeric.xlsx"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    expectSameRegisterAsCsv(rows, "gnumeric.xlsx");
}

// ---- workbooks made part by part ------------------------------------------------------------

TEST_F(XlsxTest, EveryKindOfCellImports) {
    // An inline string, a number stored with a fraction and an exponent, a text typed as a
    // formula's result, a boolean, an empty cell left out, a cell without a value, rows apart.
    writeArchive(
        path("in.xlsx"),
        workbookParts(R"(<row r="2"><c r="A2"><v>8343001</v></c><c r="B2" t="s"><v>5</v></c>
<c r="C2" t="inlineStr"><is><t>Law</t></is></c><c r="E2" t="n"><v>16.666666</v></c></row>
<row r="3" spans="1:5"><c r="A3"><v>8.343002E6</v></c><c r="B3" t="str"><f>UPPER("bob")</f><v>BOB</v></c>
<c r="C3" t="b"><v>1</v></c><c r="D3" s="2"/><c r="E3" t="str"><v>-2.5</v></c></row>
<row r="4"><c r="D4" s="1"/></row>
<row r="9"><c><v>8343003.0</v></c><c t="inlineStr"><is><r><t>A</t></r><r><t>nn</t></r></is></c><c t="s"><v>2</v></c><c t="s"><v>3</v></c><c><v>1E-45</v></c></row>)"));
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Zoë Å", "Law", "", 16.666666F),
                                  student(8343002, "BOB", "TRUE", "", -2.5F),
                                  student(8343003, "Ann", "major", "city", 1e-45F)})));
}

// A row outside sheetData (in extLst, which a spreadsheet does not show) is no row, and a formula
// with no value in a column that is no student's is an empty cell.
TEST_F(XlsxTest, OnlyTheRowsASpreadsheetShowsImport) {
    writeArchive(path("in.xlsx"),
                 with(workbookParts(""), kSheetPart,
                      sheetOf(R"(<row r="2"><c r="A2"><v>8343001</v></c><c r="B2" t="s"><v>5</v></c>
<c r="C2" t="s"><v>2</v></c><c r="D2" t="s"><v>3</v></c><c r="E2"><v>12.5</v></c><c r="F2"><f>E2*2</f></c></row>)",
                              R"(<extLst><ext uri="x"><row r="3"><c r="A3"><v>8343002</v></c>
<c r="B3" t="s"><v>1</v></c><c r="C3" t="s"><v>2</v></c><c r="D3" t="s"><v>3</v></c><c r="E3"><v>9</v></c></row></ext></extLst>)")));
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Zoë Å", "major", "city", 12.5F)})));
}

struct BadWorkbook {
    const char* what;
    Parts parts;
    std::string messages;  // everything on standard error before "nothing imported"
};

std::string wholeSheetOf(std::size_t bytes) { return std::string(bytes, ' '); }

// 1,024 rows of one value in the last column: 16 million cells once the rows are made as wide.
std::string rowsToTheLastColumn(int rows = 1024) {
    std::string text;
    for (int row = 2; row < rows + 2; ++row)
        text += "<row r=\"" + std::to_string(row) + "\"><c r=\"XFD" + std::to_string(row) +
                "\"><v>1</v></c></row>";
    return text;
}

// 63 rows to the last column, then 8,190 rows of a name naming shared string 5 (of 4,097 bytes):
// the last name is past both limits at once, of cells (5 + 63 * 16384 + 8190 * 2) and of text
// (22 bytes of header, 63 of the last column kept as "x", 8190 names).
std::string rowsPastBothLimits() {
    std::string text = rowsToTheLastColumn(63);
    for (int row = 65; row < 65 + 8190; ++row)
        text += "<row r=\"" + std::to_string(row) + "\"><c r=\"B" + std::to_string(row) +
                "\" t=\"s\"><v>5</v></c></row>";
    return text;
}

// 40 rows whose name cell names shared string 5.
std::string rowsOfOneSharedString() {
    std::string rows;
    for (int row = 2; row < 42; ++row)
        rows += "<row r=\"" + std::to_string(row) + "\"><c r=\"B" + std::to_string(row) +
                "\" t=\"s\"><v>5</v></c></row>";
    return rows;
}

// The header's names, then a string of that many bytes.
std::string sharedStringsWithOneOf(std::size_t bytes) {
    return "<sst><si><t>id</t></si><si><t>name</t></si><si><t>major</t></si><si><t>city</t></si>"
           "<si><t>average</t></si><si><t>" +
           std::string(bytes, 'a') + "</t></si></sst>";
}

// A row of that many cells without references, each holding 1.
std::string rowOfCells(std::size_t cells) {
    std::string row = "<row r=\"2\">";
    for (std::size_t k = 0; k < cells; ++k)
        row += "<c><v>1</v></c>";
    return row + "</row>";
}

// A student's row 2 whose average cell holds a formula that was never computed.
constexpr const char* kFormulaWithNoValue =
    R"(<row r="2"><c r="A2"><v>8343001</v></c><c r="B2" t="inlineStr"><is><t>Ann</t></is></c>
<c r="C2" t="inlineStr"><is><t>Law</t></is></c><c r="D2" t="inlineStr"><is><t>Rome</t></is></c>
<c r="E2"><f>AVERAGE(F2:G2)</f></c></row>)";

// The workbook's relationships with its first sheet a chart sheet.
constexpr const char* kChartSheetFirst =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
</Relationships>)";

constexpr const char* kDamaged = "in.xlsx: not a readable xlsx workbook: ";

const BadWorkbook kBadWorkbooks[] = {
    {"bad values reported by row",
     workbookParts(R"(<row r="3"><c r="A3"><v>8343001</v></c><c r="B3" t="s"><v>9</v></c></row>
<row r="5"><c r="A5"><v>1</v></c><c r="B5" t="inlineStr"><is><t>Ann</t></is></c><c r="E5" t="e"><v>#N/A</v></c></row>)"),
     "in.xlsx:3: cell B3 names shared string 9, which the workbook does not have\n"
     "in.xlsx:5: ID 1 is outside the register (8343000 to 8343799)\n"
     "in.xlsx:5: average \"#N/A\" is not a decimal number\n"},
    {"no sheet part", without(workbookParts(""), kSheetPart),
     std::string(kDamaged) + "it has no part xl/worksheets/sheet2.xml\n"},
    {"no package relationships", without(workbookParts(""), "_rels/.rels"),
     std::string(kDamaged) + "it has no part _rels/.rels\n"},
    {"malformed sheet", with(workbookParts(""), kSheetPart, "<worksheet><sheetData></worksheet>"),
     std::string(kDamaged) + "xl/worksheets/sheet2.xml line 1: mismatched tag\n"},
    {"entities declared in the shared strings",
     with(workbookParts(""), kSharedStringsPart,
          "<?xml version=\"1.0\"?>\n<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
          "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<sst><si><t>&b;</t></si></sst>"),
     std::string(kDamaged) + "xl/sharedStrings.xml line 2: holds a document type declaration\n"},
    {"zip bomb", with(workbookParts(""), kSheetPart, wholeSheetOf(kMaxXlsxPartBytes + 1)),
     std::string(kDamaged) + "xl/worksheets/sheet2.xml is larger than 32 MiB unpacked\n"},
    {"too many cells", workbookParts(rowsToTheLastColumn()),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: the first sheet has more than 1048576 cells\n"},
    {"too many cells, the last one's text past its limit too",
     with(workbookParts(rowsPastBothLimits()), kSharedStringsPart, sharedStringsWithOneOf(4097)),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: the first sheet has more than 1048576 cells\n"},
    {"one long shared string in every row",
     with(workbookParts(rowsOfOneSharedString()), kSharedStringsPart,
          sharedStringsWithOneOf(std::size_t{1} << 20)),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: the first sheet holds more than 32 MiB of text\n"},
    {"rows out of order", workbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: row 1 is out of order or past the last row\n"},
    {"no sheet in the workbook",
     with(workbookParts(""), "xl/workbook.xml", "<workbook><sheets/></workbook>"),
     std::string(kDamaged) + "it has no sheet\n"},
    {"a row inside a row",
     workbookParts(
         R"(<row r="2"><c r="A2"><v>8343001</v></c><row r="3"><c r="A3"><v>8343002</v></c></row></row>)"),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: row 2 holds another row inside it\n"},
    {"more columns than a sheet has", workbookParts(rowOfCells(20000)),
     std::string(kDamaged) +
         "xl/worksheets/sheet2.xml line 1: row 2 has more than 16384 columns\n"},
    {"a cell past the last column", workbookParts(R"(<row r="2"><c r="XFE2"><v>1</v></c></row>)"),
     std::string(kDamaged) + "xl/worksheets/sheet2.xml line 1: cell XFE2 of row 2 is out of order "
                             "or not a cell name\n"},
    {"a chart sheet first", with(workbookParts(""), kWorkbookRelationshipsPart, kChartSheetFirst),
     std::string(kDamaged) + "its first sheet is a chart sheet, which holds no rows\n"},
    {"a formula with no value", workbookParts(kFormulaWithNoValue),
     "in.xlsx:2: cell E2 holds a formula with no value\n"},
};

class BadWorkbookTest : public ToolTest, public ::testing::WithParamInterface<BadWorkbook> {};

TEST_P(BadWorkbookTest, IsReportedAndNothingIsWritten) {
    writeRegister(registerOf({student(8343001, "Old", "Kept", "Here", 12.5F)}));
    const std::string before = registerBytes();
    writeArchive(path("in.xlsx"), GetParam().parts);
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().messages + "in.xlsx: nothing imported\n");
    EXPECT_EQ(registerBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Hostile, BadWorkbookTest, ::testing::ValuesIn(kBadWorkbooks),
                         [](const ::testing::TestParamInfo<BadWorkbook>& info) {
                             return testNameOf(info.param.what);
                         });

// A workbook cut short, or an archive of something else, is told from a CSV by its signature
// and refused with libzip's words.
TEST_F(XlsxTest, ArchiveCutShortIsRefusedFromStandardInput) {
    writeArchive(path("whole.xlsx"), workbookParts(""));
    const std::string whole = readFile(path("whole.xlsx"));
    const RunResult result = tool({"import", "-"}, {.input = whole.substr(0, whole.size() / 2)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "(standard input): not a readable xlsx workbook: Not a zip archive\n"
              "(standard input): nothing imported\n");
}

// The archive with the checksum of one part changed in both of its headers (the local one, at
// byte 14, and the central directory's, at byte 16), so that the part unpacks whole and its XML
// is sound but its bytes do not match the sum.
std::string withWrongChecksum(std::string archive, const std::string& part) {
    for (const auto& [signature, checksumAt, nameAt] :
         {std::tuple{std::string("PK\x03\x04"), 14, 30},
          std::tuple{std::string("PK\x01\x02"), 16, 46}}) {
        for (std::size_t at = archive.find(signature); at != std::string::npos;
             at = archive.find(signature, at + 1)) {
            if (archive.compare(at + nameAt, part.size(), part) == 0) archive[at + checksumAt] ^= 1;
        }
    }
    return archive;
}

// An archive may end in a comment, its length the last two bytes of the end record: the workbook
// imports as one without.
TEST_F(XlsxTest, WorkbookWithAnArchiveCommentImports) {
    writeArchive(
        path("plain.xlsx"),
        workbookParts(R"(<row r="2"><c r="A2"><v>8343001</v></c><c r="B2" t="s"><v>5</v></c>
<c r="C2" t="s"><v>2</v></c><c r="D2" t="s"><v>3</v></c><c r="E2"><v>12.5</v></c></row>)"));
    std::string bytes = readFile(path("plain.xlsx"));
    const std::string comment = "Made by hand";
    ASSERT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");
    bytes[bytes.size() - 2] = static_cast<char>(comment.size());
    writeFile(path("in.xlsx"), bytes + comment);
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Zoë Å", "major", "city", 12.5F)})));
}

// A part whose bytes do not match their checksum is refused with libzip's words, not read.
TEST_F(XlsxTest, PartThatFailsItsChecksumIsRefused) {
    writeRegister(registerOf({student(8343001, "Old", "Kept", "Here", 12.5F)}));
    const std::string before = registerBytes();
    writeArchive(path("whole.xlsx"), workbookParts(kFormulaWithNoValue));
    writeFile(path("in.xlsx"), withWrongChecksum(readFile(path("whole.xlsx")), kSheetPart));
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              std::string(kDamaged) + kSheetPart + ": CRC error\nin.xlsx: nothing imported\n");
    EXPECT_EQ(registerBytes(), before);
}

TEST_F(XlsxTest, ExportThatCannotBeWrittenLeavesTheEarlierWorkbook) {
    writeRegister(awkwardRegister());
    writeFile(path("out.xlsx"), "earlier");
    const RunResult result =
        tool({"export", "--format", "xlsx", "out.xlsx"}, {.input = "", .fileSizeLimit = 1000});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("studentdb-file: out.xlsx: "), std::string::npos) << result.err;
    EXPECT_EQ(readFile(path("out.xlsx")), "earlier");
}

}  // namespace
