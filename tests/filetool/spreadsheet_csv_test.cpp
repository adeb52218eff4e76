// CSV files as spreadsheets save them: semicolons or tabs with decimal commas, extra and unnamed
// columns, cleared rows, Windows-1252; the export in those forms; and the round trip through a
// real spreadsheet program (Gnumeric's ssconvert, in a French locale).
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Runs the file tool on CSV text in the forms spreadsheets produce and compares exit status,
// messages and the register's bytes with exact expectations. Two tables drive the import: inputs
// that must store the same two students, and inputs that must be refused with the old register
// left untouched. Separate tests cover text that grows in conversion, refused options and the
// export's forms. The last group sends a register out through the tool and Gnumeric and back, and
// skips itself where the programs or the French locale cannot be had.
constexpr const char* kNothingImported = "in.csv: nothing imported\n";
// Holds only the end of a message: the cases that use it put the file's name and the line number
// in front, as in "in.csv:3: ".
constexpr const char* kInvalidUtf8 =
    "not valid UTF-8 (if the file came from a spreadsheet on Windows, use --encoding "
    "windows-1252)\n";

// The semicolon in the name forces quotes wherever the semicolon separates, and the é differs
// between the encodings. 13.5 is exact in a float, so the register can be compared byte for byte.
const StudentRecord kAnn = student(8343001, "Lee; Ann", "Math", "Zoé", 13.5F);
const StudentRecord kBob = student(8343002, "Bob", "Art", "Rome", 12);

struct GoodInput {
    const char* what;
    std::vector<std::string> options;  // before the file's name
    std::string csv;
    std::string warnings;  // on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It labels a case with its description.
void PrintTo(const GoodInput& c, std::ostream* out) { *out << c.what; }

// Each entry must yield exactly kAnn and kBob, however the file is written. In the cleared-rows
// case the last row has 4 fields against the header's 7 and is still skipped, because all of them
// are empty. In the forced-separator case the header has 5 tabs and 6 semicolons, and the lone
// semicolon in Bob's row is plain text in the ignored column. A hex escape such as \xE9 runs on as
// long as hex digits follow, so the character after it must not be one.
const GoodInput kGoodInputs[] = {
    {"semicolons and decimal commas as LibreOffice saves them",
     {},
     "id;name;major;city;average\r\n8343001;\"Lee; Ann\";Math;Zoé;13,5\r\n"
     "8343002;Bob;Art;Rome;12\r\n",
     ""},
    {"tabs and decimal commas",
     {},
     "id\tname\tmajor\tcity\taverage\n8343001\tLee; Ann\tMath\tZoé\t13,5\n"
     "8343002\tBob\tArt\tRome\t12,0\n",
     ""},
    {"a quoted decimal comma with commas",
     {},
     "id,name,major,city,average\n8343001,Lee; Ann,Math,Zoé,\"13,5\"\n8343002,Bob,Art,Rome,12\n",
     ""},
    {"extra columns, named once in one warning",
     {},
     "note;id;name;major;city;average;Email\n;8343001;\"Lee; Ann\";Math;Zoé;13,5;a@b\n"
     "late;8343002;Bob;Art;Rome;12;\n",
     "in.csv:1: columns \"note\", \"Email\" ignored\n"},
    {"unnamed empty columns and cleared rows",
     {},
     "id,name,,major,city,average,\n8343001,Lee; Ann,,Math,Zoé,13.5,\n,,,,,,\n\n"
     "8343002,Bob,,Art,Rome,12,\n,,,\n",
     ""},
    // The header holds more semicolons than tabs.
    {"a separator forced over the header's",
     {"--separator", "tab"},
     "id\tname\tmajor\tcity\taverage\ta;b;c;d;e;f;g\n8343001\tLee; Ann\tMath\tZoé\t13,5\t\n"
     "8343002\tBob\tArt\tRome\t12\t;\n",
     "in.csv:1: column \"a;b;c;d;e;f;g\" ignored\n"},
    {"Windows-1252",
     {"--encoding", "windows-1252"},
     "id;name;major;city;average\r\n8343001;\"Lee; Ann\";Math;Zo\xE9;13,5\r\n"
     "8343002;Bob;Art;Rome;12\r\n",
     ""},
    {"ISO-8859-1",
     {"--encoding", "ISO-8859-1"},
     "id,name,major,city,average\n8343001,Lee; Ann,Math,Zo\xE9,13.5\n8343002,Bob,Art,Rome,12\n",
     ""},
};

// Plain TEST_F tests further down share this fixture. They run without a parameter, so they must
// not call GetParam().
class SpreadsheetImportTest : public ToolTest, public ::testing::WithParamInterface<GoodInput> {};

TEST_P(SpreadsheetImportTest, StoresTheStudents) {
    writeFile(path("in.csv"), GetParam().csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.emplace_back("in.csv");
    const RunResult result = tool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "stud.dat: 2 added, 0 changed, 0 unchanged\n");
    EXPECT_EQ(result.err, GetParam().warnings);
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf({kAnn, kBob})));
}

// The prefix names the suite Forms/SpreadsheetImportTest, which keeps it apart from the TEST_F
// tests of the same fixture.
INSTANTIATE_TEST_SUITE_P(Forms, SpreadsheetImportTest, ::testing::ValuesIn(kGoodInputs));

struct BadInput {
    const char* what;
    std::vector<std::string> options;
    std::string csv;
    std::string messages;  // everything on standard error before "nothing imported"
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.what; }

const BadInput kBadInputs[] = {
    {"an unnamed column over data",
     {},
     "id;name;major;;city;average;\n8343001;Ann;Math;;Oslo;1;\n8343002;Bob;Art;x;Rome;2;\n",
     "in.csv:1: column 4 has no name in the header, but holds data\n"},
    {"a decimal comma and a point",
     {},
     "id;name;major;city;average\n8343001;Ann;Math;Oslo;1,234.5\n",
     "in.csv:2: average \"1,234.5\" is not a decimal number\n"},
    {"two decimal commas",
     {},
     "id;name;major;city;average\n8343001;Ann;Math;Oslo;1,2,3\n",
     "in.csv:2: average \"1,2,3\" is not a decimal number\n"},
    {"an unquoted decimal comma with a comma separator",
     {},
     "id,name,major,city,average\n8343001,Ann,Math,Oslo,13,5\n",
     "in.csv:2: 6 fields, the header has 5\n"},
    {"a separator forced that the file does not use",
     {"--separator", ","},
     "id;name;major;city;average\n8343001;Ann;Math;Oslo;1\n",
     "in.csv:1: no column \"id\"\nin.csv:1: no column \"name\"\nin.csv:1: no column "
     "\"major\"\nin.csv:1: no column \"city\"\nin.csv:1: no column \"average\"\n"},
    // Rows before the first bad line are checked; the message comes once, for the first one.
    {"Windows-1252 read as UTF-8",
     {},
     "id;name;major;city;average\n8343001;Ann;Math;Oslo;x\n8343002;Zo\xE9;Art;Rome;1\n"
     "8343003;Ren\xE9;Art;Rome;1\n",
     std::string("in.csv:2: average \"x\" is not a decimal number\nin.csv:3: ") + kInvalidUtf8},
    {"Windows-1252 after a quoted line end",
     {"--encoding", "utf-8"},
     "id;name;major;city;average\n8343001;\"A\nB\";Math;Oslo;1\n8343002;Bob;Art;Rome;\x80\n",
     std::string("in.csv:2: name holds a control character\nin.csv:4: ") + kInvalidUtf8},
    {"a byte that Windows-1252 lacks",
     {"--encoding", "windows-1252"},
     "id;name;major;city;average\n8343001;Ann;Math;Oslo;1\n8343002;\x81;Art;Rome;1\n",
     "in.csv:3: byte 0x81 is no windows-1252 character\n"},
};

class SpreadsheetImportErrorsTest : public ToolTest,
                                    public ::testing::WithParamInterface<BadInput> {};

TEST_P(SpreadsheetImportErrorsTest, ReportsAndWritesNothing) {
    // The import starts from an existing register, so a partial or premature write would show as a
    // change in its bytes.
    writeRegister(registerOf({kBob}));
    const std::string before = registerBytes();
    writeFile(path("in.csv"), GetParam().csv);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.emplace_back("in.csv");
    const RunResult result = tool(args);
    EXPECT_EQ(result.status, 1);
    // The whole of standard error is compared, so the order of the messages counts, and so does
    // the closing line that nothing was imported.
    EXPECT_EQ(result.err, GetParam().messages + kNothingImported);
    EXPECT_TRUE(registerBytes() == before);
}

INSTANTIATE_TEST_SUITE_P(Forms, SpreadsheetImportErrorsTest, ::testing::ValuesIn(kBadInputs));

// Windows-1252 text whose every character takes three bytes in UTF-8 (the euro sign, the
// ellipsis, the en dash): the file grows more than twice over as it is converted, and every
// character still arrives.
TEST_F(SpreadsheetImportTest, Windows1252ThatTriplesInUtf8ArrivesWhole) {
    constexpr int kRows = 20;  // enough for the text bytes to outweigh the rest of the file
    const std::string euros(6, '\x80');
    const std::string ellipses(6, '\x85');
    const std::string dashes(6, '\x96');
    std::string csv = "id;name;major;city;average\r\n";
    std::vector<StudentRecord> expected;
    for (int k = 1; k <= kRows; ++k) {
        const std::int32_t id = kFirstStudentId + k;
        csv += std::to_string(id) + ";" + euros + ";" + ellipses + ";" + dashes + ";1\r\n";
        expected.push_back(student(id, "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac",
                                   "\u2026\u2026\u2026\u2026\u2026\u2026",
                                   "\u2013\u2013\u2013\u2013\u2013\u2013", 1));
    }
    writeFile(path("in.csv"), csv);
    const RunResult result = tool({"import", "--encoding", "windows-1252", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "stud.dat: 20 added, 0 changed, 0 unchanged\n");
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf(expected)));
}

TEST_F(SpreadsheetImportTest, UnknownSeparatorAndEncodingAreUsageErrors) {
    writeFile(path("in.csv"), "id\n");
    RunResult result = tool({"import", "--separator", "|", "in.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "studentdb-file: import: unknown separator '|' (',', ';' or tab)\n"
              "Try 'studentdb-file --help'.\n");
    result = tool({"import", "--encoding", "latin-9", "in.csv"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "studentdb-file: import: unknown encoding 'latin-9' (utf-8, windows-1252 or "
              "iso-8859-1)\nTry 'studentdb-file --help'.\n");
    result = tool({"export", "--encoding", "utf-8"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "studentdb-file: export does not take --encoding\n"
              "Try 'studentdb-file --help'.\n");
}

class SpreadsheetExportTest : public ToolTest {};

TEST_F(SpreadsheetExportTest, WritesTheSeparatorAndTheDecimalCommaAsked) {
    // Ann's name needs quotes only between semicolons and Cid's major only between commas, so the
    // forms below show that quoting follows the separator in use. The negative average checks the
    // sign next to a decimal comma.
    writeRegister(registerOf({kAnn, student(8343003, "Cid", "a,b", "x", -0.25F)}));
    struct Form {
        std::vector<std::string> args;
        std::string csv;
    };
    const Form forms[] = {
        {{"export"},
         "id,name,major,city,average\r\n8343001,Lee; Ann,Math,Zoé,13.5\r\n"
         "8343003,Cid,\"a,b\",x,-0.25\r\n"},
        {{"export", "--separator", ";", "--decimal-comma"},
         "id;name;major;city;average\r\n8343001;\"Lee; Ann\";Math;Zoé;13,5\r\n"
         "8343003;Cid;a,b;x;-0,25\r\n"},
        {{"export", "--separator=tab"},
         "id\tname\tmajor\tcity\taverage\r\n8343001\tLee; Ann\tMath\tZoé\t13.5\r\n"
         "8343003\tCid\ta,b\tx\t-0.25\r\n"},
        {{"export", "--decimal-comma"},
         "id,name,major,city,average\r\n8343001,Lee; Ann,Math,Zoé,\"13,5\"\r\n"
         "8343003,Cid,\"a,b\",x,\"-0,25\"\r\n"},
    };
    // A decimal comma between comma separators must be quoted, as in "13,5", or the row would read
    // back with six fields.
    for (const Form& form : forms) {
        const RunResult result = tool(form.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, form.csv) << form.args.back();
    }
    // The message names both CSV options although only one was given.
    const RunResult json = tool({"export", "--format", "json", "--decimal-comma"});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.err,
              "studentdb-file: export: --separator and --decimal-comma are for CSV\n"
              "Try 'studentdb-file --help'.\n");
}

// ---- texts that a spreadsheet would take for formulas ----------------------------------------

class FormulaTextTest : public ToolTest {};

// The CSV writes them after an apostrophe (--raw as stored), import takes it off again, and the
// JSON keeps them as they are.
TEST_F(FormulaTextTest, CsvGuardsThemImportGivesThemBackJsonKeepsThem) {
    const std::vector<StudentRecord> original = registerOf(
        {student(8343000, "=1+1", "-x", "+A", -1.5F), student(8343001, "'=z", "''-y", "@SUM(1)", 2),
         student(8343002, "'x", "a=b", "Qom", 3)});
    writeRegister(original);
    RunResult result = tool({"export"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "id,name,major,city,average\r\n8343000,'=1+1,'-x,'+A,-1.5\r\n"
              "8343001,''=z,'''-y,'@SUM(1),2\r\n8343002,'x,a=b,Qom,3\r\n");
    writeFile(path("class.csv"), result.out);
    result = tool({"export", "--raw"});
    EXPECT_EQ(result.out,
              "id,name,major,city,average\r\n8343000,=1+1,-x,+A,-1.5\r\n"
              "8343001,'=z,''-y,@SUM(1),2\r\n8343002,'x,a=b,Qom,3\r\n");
    result = tool({"--register", "back.dat", "import", "class.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(readFile(path("back.dat")) == bytesOf(original));
    result = tool({"export", "--format", "json"});
    EXPECT_NE(result.out.find("\"name\": \"=1+1\", \"major\": \"-x\""), std::string::npos)
        << result.out;
    result = tool({"export", "--format", "json", "--raw"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "studentdb-file: export: --raw is for CSV\nTry 'studentdb-file --help'.\n");
}

// ---- the round trip through Gnumeric ----------------------------------------------------------

// Students whose texts and averages a spreadsheet could change: separators and quotes in texts,
// accents, averages with many digits, a negative one, a whole number.
std::vector<StudentRecord> spreadsheetStudents() {
    // Every accented letter here exists in Windows-1252, which the round trip in that charset
    // depends on. The empty major must come back as an empty text, without shifting the columns
    // after it.
    return {student(8343000, "Lee; Ann", "Say \"hi\"", "Zoé", 16.666666F),
            student(8343001, "Ørsted, H.", "a,b;c", "Genève", -0.25F),
            student(8343400, "Bob", "Art", "Rome", 12),
            student(8343799, "Émile", "", "Köln", 0.1F)};
}

class GnumericRoundTripTest : public ToolTest {
  protected:
    void SetUp() override {
        // The base class goes first, since the steps below already use the test's directory.
        ToolTest::SetUp();
        if (!haveProgram("ssconvert") || !haveProgram("localedef"))
            GTEST_SKIP() << "needs Gnumeric's ssconvert and localedef";
        // A French locale of the test's own: semicolons and decimal commas in what Gnumeric
        // saves, as on a French desktop.
        std::filesystem::create_directory(path("locale"));
        // The result is kept only for its error text. Whether the locale can be used is judged by
        // the compiled directory being there, not by the exit status.
        const RunResult made =
            run({"localedef", "-i", "fr_FR", "-f", "UTF-8", path("locale/fr_FR.UTF-8")});
        if (!std::filesystem::exists(path("locale/fr_FR.UTF-8")))
            GTEST_SKIP() << "no French locale: " << made.err;
    }

    // ssconvert with these arguments, in the C locale or the French one.
    RunResult ssconvert(bool french, const std::vector<std::string>& args) const {
        // Going through env sets the variables for this one process and leaves the test and the
        // tool in their own locale. LC_ALL overrides the other locale variables, LOCPATH points
        // the C library to the locale compiled in SetUp, and HOME keeps the user's own Gnumeric
        // settings out of the result.
        std::vector<std::string> argv = {
            "env", "LOCPATH=" + path("locale"),
            std::string("LC_ALL=") + (french ? "fr_FR.UTF-8" : "C.UTF-8"), "HOME=" + dir,
            "ssconvert"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }
};

// Our CSV read by Gnumeric, saved by it as a French user's CSV (semicolons, decimal commas, in
// UTF-8 and in Windows-1252), imported back: the same register, byte for byte.
TEST_F(GnumericRoundTripTest, ItsFrenchCsvImportsToTheSameRegister) {
    const std::vector<StudentRecord> original = registerOf(spreadsheetStudents());
    writeRegister(original);
    // An assertion rather than an expectation, because every later step needs this file.
    ASSERT_EQ(tool({"export", "ours.csv"}).status, 0);
    // Read in the C locale because this export uses decimal points, which are not the decimal sign
    // in French. One workbook serves both passes of the loop.
    RunResult converted = ssconvert(false, {"ours.csv", "class.gnumeric"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    struct Saved {
        const char* charset;
        std::vector<std::string> importOptions;
    };
    for (const Saved& saved :
         {Saved{"UTF-8", {}}, Saved{"windows-1252", {"--encoding", "windows-1252"}}}) {
        // The separator and charset are set outright, while the decimal comma comes from the
        // French locale. Each pass writes theirs.txt anew.
        converted = ssconvert(true, {"-O", std::string("separator=; charset=") + saved.charset,
                                     "class.gnumeric", "theirs.txt"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        const std::string theirs = readFile(path("theirs.txt"));
        // Gnumeric wrote the averages as numbers in the French way.
        EXPECT_NE(theirs.find("16,666666"), std::string::npos) << theirs;
        // Checks that semicolons really separate the fields. Otherwise the import could succeed on
        // a form this test is not about.
        EXPECT_NE(theirs.find(";Bob;"), std::string::npos) << theirs;
        // A register of its own leaves the original alone. With --replace the second pass cannot
        // pass on students left over from the first, as a merge would let it.
        std::vector<std::string> args = {"--register", "back.dat", "import", "--replace"};
        args.insert(args.end(), saved.importOptions.begin(), saved.importOptions.end());
        args.emplace_back("theirs.txt");
        const RunResult imported = tool(args);
        EXPECT_EQ(imported.status, 0) << imported.err;
        // A digit lost from 16.666666 or 0.1 on the way would alter the stored float and so the
        // bytes.
        EXPECT_TRUE(readFile(path("back.dat")) == bytesOf(original)) << saved.charset;
    }
}

// Our semicolon CSV with decimal commas read by Gnumeric in a French locale, saved by it with
// commas and points, imported back: the same register.
TEST_F(GnumericRoundTripTest, ItReadsOurSemicolonCsv) {
    const std::vector<StudentRecord> original = registerOf(spreadsheetStudents());
    writeRegister(original);
    ASSERT_EQ(tool({"export", "--separator", ";", "--decimal-comma", "ours.csv"}).status, 0);
    // The French locale is needed here so that 16,666666 is read as a number and not as text.
    RunResult converted = ssconvert(true, {"ours.csv", "class.gnumeric"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    converted = ssconvert(false, {"class.gnumeric", "theirs.csv"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    const std::string theirs = readFile(path("theirs.csv"));
    // The comma in front and the point inside show in one search that Gnumeric changed both the
    // separator and the decimal sign.
    EXPECT_NE(theirs.find(",16.666666"), std::string::npos) << theirs;
    // No separator or encoding is given, so the import has to work out the form of Gnumeric's file
    // by itself.
    const RunResult imported =
        tool({"--register", "back.dat", "import", "--replace", "theirs.csv"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(readFile(path("back.dat")) == bytesOf(original));
}

// Texts that Gnumeric would run as formulas: our CSV makes them text (after an apostrophe), so the
// sheet shows them as they are, and what Gnumeric saves imports back as the same register; the
// same CSV written --raw is run (the fault the apostrophe prevents).
TEST_F(GnumericRoundTripTest, ItShowsTextsThatLookLikeFormulasAsText) {
    const std::vector<StudentRecord> original = registerOf(
        {student(8343000, "Sara", "CS", "Rasht", 17.5F),
         student(8343001, "=1+1", "Math", "Qom", 12),
         student(8343002, "=HYPERLINK(\"//x.y\")", "Art", "Tabriz", 9.5F),
         student(8343003, "Mina", "+A", "Oslo", 14), student(8343004, "Bob", "-x", "@SUM(1)", 11),
         student(8343005, "Zoe", "Law", "Kish", 10)});
    const std::string shown =
        "8343001,=1+1,Math,Qom,12\n8343002,\"=HYPERLINK(\"\"//x.y\"\")\",Art,";
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "--raw" : "guarded");
        writeRegister(original);
        std::vector<std::string> args = {"export", "ours.csv"};
        if (raw) args.insert(args.begin() + 1, "--raw");
        ASSERT_EQ(tool(args).status, 0);
        RunResult converted = ssconvert(false, {"ours.csv", "class.gnumeric"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        converted = ssconvert(false, {"class.gnumeric", "theirs.csv"});
        ASSERT_EQ(converted.status, 0) << converted.err;
        const std::string theirs = readFile(path("theirs.csv"));
        if (raw) {
            EXPECT_NE(theirs.find("8343001,2,Math"), std::string::npos) << theirs;
            continue;
        }
        EXPECT_NE(theirs.find(shown), std::string::npos) << theirs;
        EXPECT_NE(theirs.find("8343004,Bob,-x,@SUM(1),11"), std::string::npos) << theirs;
        const RunResult imported =
            tool({"--register", "back.dat", "import", "--replace", "theirs.csv"});
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_TRUE(readFile(path("back.dat")) == bytesOf(original));
    }
}

}  // namespace
