// The forms of what studentdb-file prints: a zero has one form in every output, and a file name
// that holds control characters is printed with them quoted, so that it never acts on the
// terminal.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

class PrintedForms : public ToolTest {};

// A negative zero is written "0" by export, report and edit, never "-0" or "-0.0".
TEST_F(PrintedForms, ANegativeZeroIsWrittenAsZero) {
    writeRegister(registerOf({student(8343000, "Sara", "CS", "Rasht", -0.0F)}));
    RunResult result = tool({"export"});
    EXPECT_EQ(result.out, "id,name,major,city,average\r\n8343000,Sara,CS,Rasht,0\r\n");
    result = tool({"export", "--format", "json"});
    EXPECT_EQ(result.out,
              "[\n  {\"id\": 8343000, \"name\": \"Sara\", \"major\": \"CS\", \"city\": \"Rasht\", "
              "\"average\": 0}\n]\n");
    for (const char* format : {"text", "html"}) {
        // A title of its own: the default one names the test's folder, whose random name may
        // hold "-0".
        result = tool({"report", "--format", format, "--title", "Class"});
        EXPECT_EQ(result.status, 0) << result.err;
        // "-0" and "-0.0" as a number of its own, not inside the date.
        EXPECT_FALSE(std::regex_search(result.out, std::regex("(^|[^0-9])-0([^0-9]|$)|-0\\.0")))
            << result.out;
    }
    result = tool({"edit", "8343000", "--average", "1"});
    EXPECT_EQ(result.out, "8343000 Sara: average 0 -> 1\n");
}

const std::string kEscapeName = "r\x1b[31m\xc2\x9b.dat";
const std::string kQuotedName = "r\\x1b[31m\\xc2\\x9b.dat";

// The register's name and an input's name, in the messages on standard error and in the lines of
// standard output, with ESC and a C1 character quoted as \xHH.
TEST_F(PrintedForms, ControlCharactersInFileNamesAreQuoted) {
    RunResult result = tool({"--register", kEscapeName, "export"});
    EXPECT_EQ(result.err, "studentdb-file: " + kQuotedName + ": No such file or directory\n");
    writeFile(path("in\x1b.csv"), "id,name,major,city,average\n8343000,Sara,CS,Rasht,x\n");
    result = tool({"--register", kEscapeName, "import", "in\x1b.csv"});
    EXPECT_EQ(result.err,
              "in\\x1b.csv:2: average \"x\" is not a decimal number\n"
              "in\\x1b.csv: nothing imported\n");
    writeFile(path("in\x1b.csv"), "id,name,major,city,average\n8343000,Sara,CS,Rasht,1\n");
    result = tool({"--register", kEscapeName, "import", "in\x1b.csv"});
    EXPECT_EQ(result.out, kQuotedName + ": 1 added, 0 changed, 0 unchanged\n");
    result = tool({"--register", kEscapeName, "check"});
    EXPECT_EQ(result.out, kQuotedName + ": 800 slots, 1 student, no problems\n");
    // The report's default title names the register's folder, quoted alike.
    ASSERT_TRUE(std::filesystem::create_directory(path(kEscapeName + ".d")));
    result = tool({"--register", kEscapeName + ".d/stud.dat", "import", "in\x1b.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    result = tool({"--register", kEscapeName + ".d/stud.dat", "report", "--format", "text"});
    EXPECT_EQ(result.out.rfind("Class report, " + kQuotedName + ".d\n", 0), 0U) << result.out;
    result = tool({"--register", kEscapeName, "export", "no/such/dir\x7f.csv"});
    EXPECT_EQ(result.err, "studentdb-file: no/such/dir\\x7f.csv: No such file or directory\n");
}

}  // namespace
