// OpenDocument spreadsheets both ways: what Gnumeric's ssconvert writes imports as the CSV it came
// from, our export reads back in ssconvert as the CSV export's rows, and sheets written by hand
// show repeated rows and columns, the kinds of cell and the limits. An old binary .xls is told
// by its signature.
#include <zip.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/csv.h"
#include "tool_run.h"
#include "workbook_parts.h"

namespace {

constexpr const char* kMimetype = "application/vnd.oasis.opendocument.spreadsheet";
constexpr const char* kCsvHeader = "id,name,major,city,average\n";

// Students whose texts a spreadsheet could take for something else or fold away.
std::vector<StudentRecord> awkwardStudents(const char* spacedName = "  two  spaces ") {
    return registerOf({
        student(8343000, "Zoë Ångström", "李小龍", "", 16.666666F),
        student(8343001, "Lee, Ann", "Say \"hi\" <b>&", "🙂 smile", -3.25F),
        student(8343005, spacedName, "0042", "TRUE", 3.4028235e38F),
        student(8343799, "x", "=1+1", "z", 1e-45F),
    });
}

// The same students as an import stores them: the blanks at the ends of a cell dropped.
std::vector<StudentRecord> awkwardStudentsImported() { return awkwardStudents("two  spaces"); }

// The content part of a spreadsheet whose first table holds the header row and these rows.
std::string contentOf(const std::string& rows, const std::string& more = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"><office:body><office:spreadsheet><table:table table:name="Class">
<table:table-row><table:table-cell office:value-type="string"><text:p>id</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>name</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>major</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>city</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>average</text:p></table:table-cell><table:table-cell table:number-columns-repeated="16379"/></table:table-row>)" +
           rows + "</table:table>" + more +
           "</office:spreadsheet></office:body></office:document-content>";
}

Parts spreadsheetParts(const std::string& content) {
    return {{"mimetype", kMimetype}, {"content.xml", content}};
}

std::string text(const char* words) {
    return std::string(R"(<table:table-cell office:value-type="string"><text:p>)") + words +
           "</text:p></table:table-cell>";
}

std::string number(const char* value) {
    return std::string(R"(<table:table-cell office:value-type="float" office:value=")") + value +
           R"("><text:p>shown</text:p></table:table-cell>)";
}

class OdsTest : public ToolTest {
  protected:
    RunResult importContent(const std::string& content) {
        writeArchive(path("in.ods"), spreadsheetParts(content));
        return tool({"import", "in.ods"});
    }
};

TEST_F(OdsTest, SpreadsheetSsconvertWritesImportsAsTheCsv) {
    if (!haveProgram("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
    writeFile(path("in.csv"), std::string(kCsvHeader) +
                                  "8343001,\"Lee, Ann\",\"Say \"\"hi\"\"\",Oslo,16.666666\n"
                                  "8343799,Zoë Ångström,李小龍,,-2.5\n8343002,Bob,Law,Rome,20\n");
    const RunResult fromCsv = tool({"--register", "csv.dat", "import", "in.csv"});
    ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
    const RunResult converted = run({"ssconvert", "in.csv", "gnumeric.ods"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const RunResult fromBook = tool({"import", "gnumeric.ods"});
    EXPECT_EQ(fromBook.status, 0) << fromBook.err;
    EXPECT_EQ(fromBook.err, "");
    EXPECT_EQ(registerBytes(), readFile(path("csv.dat")));
}

TEST_F(OdsTest, SsconvertReadsTheRowsOfTheCsvExport) {
    if (!haveProgram("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
    writeRegister(awkwardStudents());
    ASSERT_EQ(tool({"export", "--raw", "out.csv"}).status, 0);
    const RunResult exported = tool({"export", "--format", "ods", "out.ods"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const RunResult converted = run({"ssconvert", "out.ods", "gnumeric.csv"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    expectSameRows(readFile(path("gnumeric.csv")), readFile(path("out.csv")));
    // And our own reader takes it back to the same register, but for the blanks at a cell's ends,
    // which an import drops.
    const RunResult back = tool({"--register", "back.dat", "import", "out.ods"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(readFile(path("back.dat")) == bytesOf(awkwardStudentsImported()));
}

// The archive as OpenDocument asks: its mimetype entry first and stored, the header in bold,
// IDs and averages as numbers.
TEST_F(OdsTest, ExportHasTheMimetypeFirstAndNumbersAsNumbers) {
    writeRegister(registerOf({student(8343001, "Ann", "Law", "Oslo", 12.5F)}));
    ASSERT_EQ(tool({"export", "--format", "ods", "out.ods"}).status, 0);
    int error = 0;
    zip_t* archive = zip_open(path("out.ods").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    zip_stat_t first;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &first), 0);
    EXPECT_STREQ(first.name, "mimetype");
    EXPECT_EQ(first.comp_method, ZIP_CM_STORE);
    zip_discard(archive);
    const std::string bytes = readFile(path("out.ods"));
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");  // the first local header's name
    EXPECT_EQ(bytes.substr(38, std::string(kMimetype).size()), kMimetype);
    const RunResult content = run({"unzip", "-p", "out.ods", "content.xml"});
    ASSERT_EQ(content.status, 0) << content.err;
    for (const char* wanted :
         {R"(fo:font-weight="bold")", R"(office:value-type="float" office:value="8343001")",
          R"(office:value-type="float" office:value="12.5")",
          R"(office:value-type="string"><text:p>Ann</text:p>)"})
        EXPECT_NE(content.out.find(wanted), std::string::npos) << wanted;
}

// A paragraph's spaces as an OpenDocument reader takes them: a space at either end, or after
// another, is folded away; each <text:s/> is one space kept.
TEST_F(OdsTest, ExportKeepsEverySpaceFromFolding) {
    writeRegister(registerOf({student(8343001, " lead", "a  b", "end ", 1)}));
    ASSERT_EQ(tool({"export", "--format", "ods", "out.ods"}).status, 0);
    const RunResult content = run({"unzip", "-p", "out.ods", "content.xml"});
    ASSERT_EQ(content.status, 0) << content.err;
    const std::regex paragraph("<text:p>(.*?)</text:p>");
    std::vector<std::string> texts;
    for (auto found = std::sregex_iterator(content.out.begin(), content.out.end(), paragraph);
         found != std::sregex_iterator(); ++found) {
        const std::string raw = (*found)[1];
        EXPECT_FALSE(raw.starts_with(' ') || raw.ends_with(' ') ||
                     raw.find("  ") != std::string::npos)
            << "folded away: \"" << raw << "\"";
        texts.push_back(std::regex_replace(raw, std::regex("<text:s/>"), " "));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"id", "name", "major", "city", "average", " lead",
                                               "a  b", "end "}));
}

// The repeats LibreOffice writes: empty columns to the sheet's last and empty rows to its end
// are counted, not made; a row or cell with a value repeated is that many.
TEST_F(OdsTest, RepeatedRowsAndColumnsCount) {
    const std::string rows =
        "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row><table:table-row>" +
        number("8343001") + text("Ann<text:s text:c=\"2\"/>Lee") +
        R"(<table:table-cell office:value-type="string"><office:annotation><text:p>a note</text:p></office:annotation><text:p>Law</text:p></table:table-cell>)" +
        "<table:covered-table-cell/>" +
        R"(<table:table-cell table:formula="of:=10+2.5" office:value-type="float" office:value="12.5" calcext:value-type="float"><text:p>12.5</text:p></table:table-cell>)" +
        "<table:table-cell table:number-columns-repeated=\"16379\"/></table:table-row>"
        "<table:table-row>" +
        number("8343002") +
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\">"
        "<text:p>Same</text:p></table:table-cell>" +
        R"(<table:table-cell office:value-type="string" office:string-value="Rome"><text:p>R</text:p></table:table-cell>)" +
        number("9") +
        "</table:table-row><table:table-row table:number-rows-repeated=\"1048570\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";
    // A second table is not read.
    const std::string other = "<table:table table:name=\"Other\"><table:table-row>" + number("1") +
                              "</table:table-row></table:table>";
    const RunResult result = importContent(contentOf(rows, other));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Ann  Lee", "Law", "", 12.5F),
                                  student(8343002, "Same", "Same", "Rome", 9.0F)})));
}

struct BadSheet {
    const char* what;
    std::string rows;
    std::string messages;  // everything on standard error before "nothing imported"
};

const std::string kStudentCells = text("Ann") + text("Law") + text("Oslo");

const BadSheet kBadSheets[] = {
    {"a date",
     "<table:table-row>" + number("8343001") + kStudentCells +
         R"(<table:table-cell office:value-type="date" office:date-value="2024-05-12"/>)"
         "</table:table-row>",
     "in.ods:E2: a date, not an average\n"},
    {"a time",
     "<table:table-row>" + number("8343001") + kStudentCells +
         R"(<table:table-cell office:value-type="time" office:time-value="PT12H30M"/>)"
         "</table:table-row>",
     "in.ods:E2: a time, not an average\n"},
    {"a percentage ID",
     "<table:table-row>"
     R"(<table:table-cell office:value-type="percentage" office:value="0.135"/>)" +
         kStudentCells + number("12") + "</table:table-row>",
     "in.ods:A2: a percentage, not an ID\n"},
    {"a student repeated",
     "<table:table-row table:number-rows-repeated=\"2\">" + number("8343001") + kStudentCells +
         number("12") + "</table:table-row>",
     "in.ods:3: ID 8343001 is on line 2 as well\n"},
    {"a value to past the last column",
     "<table:table-row><table:table-cell table:number-columns-repeated=\"99999999\" "
     "office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
     "in.ods: not a readable OpenDocument spreadsheet: content.xml line 3: cell XFE2 of row 2 is "
     "out of order or not a cell name\n"},
    {"a value to past the last row",
     "<table:table-row table:number-rows-repeated=\"99999999999999999999\">" + number("1") +
         "</table:table-row>",
     "in.ods: not a readable OpenDocument spreadsheet: content.xml line 3: the first sheet has "
     "more than 1048576 cells\n"},
};

class BadSheetTest : public OdsTest, public ::testing::WithParamInterface<BadSheet> {};

TEST_P(BadSheetTest, IsReportedAndNothingIsWritten) {
    writeRegister(registerOf({student(8343009, "Old", "Kept", "Here", 12.5F)}));
    const std::string before = registerBytes();
    const RunResult result = importContent(contentOf(GetParam().rows));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().messages + "in.ods: nothing imported\n");
    EXPECT_EQ(registerBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Ods, BadSheetTest, ::testing::ValuesIn(kBadSheets),
                         [](const ::testing::TestParamInfo<BadSheet>& info) {
                             return testNameOf(info.param.what);
                         });

// A workbook is told by its content, whatever its name: an .xls named .csv is refused as what it
// is, an .ods named .xlsx is read.
TEST_F(OdsTest, WorkbooksAreToldByTheirContent) {
    writeFile(path("old.csv"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0", 11));
    const RunResult old = tool({"import", "old.csv"});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.err,
              "old.csv: an old Excel workbook (.xls): save it as .xlsx, .ods or CSV\n"
              "old.csv: nothing imported\n");
    writeArchive(path("named.xlsx"),
                 spreadsheetParts(contentOf("<table:table-row>" + number("8343001") +
                                            kStudentCells + number("12") + "</table:table-row>")));
    const RunResult named = tool({"import", "named.xlsx"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(registerBytes(), bytesOf(registerOf({student(8343001, "Ann", "Law", "Oslo", 12)})));
}

TEST_F(OdsTest, ExportThatCannotBeWrittenLeavesTheEarlierSpreadsheet) {
    writeRegister(awkwardStudents());
    writeFile(path("out.ods"), "earlier");
    const RunResult result =
        tool({"export", "--format", "ods", "out.ods"}, {.input = "", .fileSizeLimit = 1000});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("studentdb-file: out.ods: "), std::string::npos) << result.err;
    EXPECT_EQ(readFile(path("out.ods")), "earlier");
}

}  // namespace
