// Cells that look like something else than the number they hold: a date, a time or a percentage
// in the ID or average column is refused with its cell name, in workbooks made by openpyxl, by
// Gnumeric's ssconvert and part by part; a formula is taken by the value stored for it.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"
#include "workbook_parts.h"

namespace {

constexpr const char* kSystemPython = "/usr/bin/python3";

// Writes a workbook of two students whose cell (argv[2], such as E3) has the number format
// argv[3]; the cell holds 0.135, or a date when the format is one.
constexpr const char* kStyledCellWriter = R"(
import sys, datetime, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.append(['id', 'name', 'major', 'city', 'average'])
sheet.append([8343001, 'Ann', 'Law', 'Oslo', 16.5])
sheet.append([8343002, 'Bob', 'Law', 'Rome', 0.135])
cell = sheet[sys.argv[2]]
if 'y' in sys.argv[3]: cell.value = datetime.date(2024, 5, 12)
cell.number_format = sys.argv[3]
book.save(sys.argv[1])
)";

struct StyledCell {
    const char* cell;
    const char* format;
    const char* words;  // after "in.xlsx:"
};

const StyledCell kOpenpyxlCells[] = {
    {"E3", "yyyy-mm-dd", "E3: a date, not an average"},
    {"E3", "hh:mm", "E3: a time, not an average"},
    {"E3", "0%", "E3: a percentage, not an average"},
    {"E3", "dd.mm.yyyy", "E3: a date, not an average"},
    {"A2", "dd.mm.yyyy", "A2: a date, not an ID"},
};

class CellLooksTest : public ToolTest {
  protected:
    // Imports the workbook into a register of one student, which must stay as it was.
    void expectRefused(const std::string& book, const std::string& words) {
        writeRegister(registerOf({student(8343009, "Old", "Kept", "Here", 12.5F)}));
        const std::string before = registerBytes();
        const RunResult result = tool({"import", book});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, book + ":" + words + "\n" + book + ": nothing imported\n");
        EXPECT_EQ(registerBytes(), before);
    }
};

TEST_F(CellLooksTest, OpenpyxlDatesTimesAndPercentagesAreRefusedByTheirCell) {
    if (!haveOpenpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    for (const StyledCell& styled : kOpenpyxlCells) {
        SCOPED_TRACE(styled.format);
        const RunResult written =
            run({kSystemPython, "-c", kStyledCellWriter, "in.xlsx", styled.cell, styled.format});
        ASSERT_EQ(written.status, 0) << written.err;
        expectRefused("in.xlsx", styled.words);
    }
    // A number format of two decimals is a number like any other.
    ASSERT_EQ(run({kSystemPython, "-c", kStyledCellWriter, "in.xlsx", "E3", "0.00"}).status, 0);
    const RunResult result = tool({"import", "in.xlsx"});
    EXPECT_EQ(result.status, 0) << result.err;
}

// Gnumeric takes a CSV's 2024-05-12 for a date and writes it so in both kinds of workbook.
TEST_F(CellLooksTest, DatesSsconvertWritesAreRefusedByTheirCell) {
    if (!haveProgram("ssconvert")) GTEST_SKIP() << "gnumeric is not installed";
    writeFile(path("in.csv"),
              "id,name,major,city,average\n8343001,Ann,Law,Oslo,16.5\n"
              "8343002,Bob,Law,Rome,2024-05-12\n");
    for (const char* book : {"gnumeric.ods", "gnumeric.xlsx"}) {
        SCOPED_TRACE(book);
        const RunResult converted = run({"ssconvert", "in.csv", book});
        ASSERT_EQ(converted.status, 0) << converted.err;
        expectRefused(book, "E3: a date, not an average");
    }
}

// The styles part: cell style k has the number format of kFormats' kth entry, its own formats
// numbered from 164 as a spreadsheet numbers them.
std::string stylesPart(const std::vector<std::string>& codes, const std::vector<int>& builtIn) {
    std::string part =
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>)";
    for (std::size_t k = 0; k < codes.size(); ++k)
        part += "<numFmt numFmtId=\"" + std::to_string(164 + k) + "\" formatCode=\"" + codes[k] +
                "\"/>";
    part += R"(</numFmts><cellStyleXfs><xf numFmtId="14"/></cellStyleXfs><cellXfs><xf/>)";
    for (std::size_t k = 0; k < codes.size(); ++k)
        part += "<xf numFmtId=\"" + std::to_string(164 + k) + "\"/>";
    for (const int id : builtIn)
        part += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
    return part + "</cellXfs></styleSheet>";
}

constexpr const char* kRelationshipsWithStyles =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

struct FormatCase {
    const char* code;   // a format code of the workbook's own, or a built-in number
    const char* words;  // empty when the cell is a number
};

// Letters inside quoted text, [brackets] or after a backslash show as they are: no date.
const FormatCase kFormatCases[] = {
    {"d/m/yy", "a date"},
    {"mmm yyyy", "a date"},
    {"[$-407]mm", "a date"},
    {"h:mm AM/PM", "a time"},
    {"[h]:mm:ss", "a time"},
    {"0.0%", "a percentage"},
    {"&quot;Due &quot;0.0", ""},
    {"[Red]0.00;[Blue]-0.00", ""},
    {"0.0\\d", ""},
    {"General", ""},
    {"14", "a date"},
    {"22", "a date"},
    {"20", "a time"},
    {"46", "a time"},
    {"10", "a percentage"},
    {"2", ""},
    {"49", ""},
    // The ends of the built-in ranges, and the formats just outside them.
    {"8", ""},
    {"9", "a percentage"},
    {"13", ""},
    {"17", "a date"},
    {"18", "a time"},
    {"21", "a time"},
    {"23", ""},
    {"44", ""},
    {"45", "a time"},
    {"47", "a time"},
    {"48", ""},
};

TEST_F(CellLooksTest, AStyleIsADateTimeOrPercentageByItsFormat) {
    std::vector<std::string> codes;
    std::vector<int> builtIn;
    for (const FormatCase& format : kFormatCases) {
        const std::string code = format.code;
        if (code.find_first_not_of("0123456789") == std::string::npos) {
            builtIn.push_back(std::stoi(code));
        } else {
            codes.push_back(code);
        }
    }
    std::size_t ownStyle = 1;
    std::size_t builtInStyle = 1 + codes.size();
    for (const FormatCase& format : kFormatCases) {
        SCOPED_TRACE(format.code);
        const std::string code = format.code;
        const bool isBuiltIn = code.find_first_not_of("0123456789") == std::string::npos;
        const std::size_t style = isBuiltIn ? builtInStyle++ : ownStyle++;
        const std::string row =
            R"(<row r="2"><c r="A2"><v>8343001</v></c><c r="B2" t="s"><v>1</v></c>
<c r="C2" t="s"><v>2</v></c><c r="D2" t="s"><v>3</v></c><c r="E2" s=")" +
            std::to_string(style) + R"("><f>10+2.5</f><v>12.5</v></c></row>)";
        Parts parts =
            with(workbookParts(row), kWorkbookRelationshipsPart, kRelationshipsWithStyles);
        parts = with(parts, "xl/styles.xml", stylesPart(codes, builtIn));
        writeArchive(path("in.xlsx"), parts);
        const std::string words = format.words;
        if (!words.empty()) {
            expectRefused("in.xlsx", "E2: " + words + ", not an average");
            continue;
        }
        // A formula's stored value is what the spreadsheet shows.
        (void)std::remove(path(kDataFileName).c_str());
        const RunResult result = tool({"import", "in.xlsx"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(registerBytes(),
                  bytesOf(registerOf({student(8343001, "name", "major", "city", 12.5F)})));
    }
}

}  // namespace
