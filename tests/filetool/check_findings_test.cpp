// What check finds, case by case: every damaged slot that export or report warns about is a
// finding in the same words, and so is a file beside the register that the program does not
// trust; the summary counts in the singular where there is one.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_lines.h"
#include "tool_run.h"

namespace {

struct FindingCase {
    const char* label;
    StudentRecord record;  // in slot 1, beside a sound student in slot 0
    std::vector<std::string> findings;
};

void PrintTo(const FindingCase& c, std::ostream* out) { *out << c.label; }

StudentRecord withoutTerminator() {
    StudentRecord record = student(8343001, "Ann", "CS", "Qom", 1);
    std::memset(record.city, 'c', kTextFieldSize);
    return record;
}

const FindingCase kFindingCases[] = {
    {"EscapeInTheName",
     student(8343001, "Ann\x1b[2J", "CS", "Qom", 1),
     {"name holds a control character"}},
    {"C1CharacterInTheCity",
     student(8343001, "Ann", "CS", "Qom\xC2\x9B", 1),
     {"city holds a control character"}},
    {"DeleteInTheMajor",
     student(8343001, "Ann", "C\x7FS", "Qom", 1),
     {"major holds a control character"}},
    {"NotUtf8AndAControlCharacter",
     student(8343001, "Ann\xFF\x01", "CS", "Qom", 1),
     {"name is not valid UTF-8", "name holds a control character"}},
    {"NaNAverage", student(8343001, "Ann", "CS", "Qom", std::nanf("")), {"average is NaN"}},
    {"InfiniteAverage", student(8343001, "Ann", "CS", "Qom", -INFINITY), {"average is infinite"}},
    {"AnotherSlotsId", student(8343009, "Ann", "CS", "Qom", 1), {"holds ID 8343009, not 8343001"}},
    {"NoTerminator", withoutTerminator(), {"city has no terminator"}},
    // What no class holds, though the bytes are sound.
    {"EmptyName", student(8343001, "", "CS", "Qom", 1), {"name is empty"}},
    {"BlankAtTheStartOfTheName",
     student(8343001, " Ann", "CS", "Qom", 1),
     {"name starts with a blank"}},
    {"TabAtTheEndOfTheName",
     student(8343001, "Ann\t", "CS", "Qom", 1),
     {"name holds a control character", "name ends with a blank"}},
    {"BlanksAtBothEndsOfTheName",
     student(8343001, "  Ann Lee  ", "CS", "Qom", 1),
     {"name starts and ends with a blank"}},
    {"NameOfOneBlankAndANegativeAverage",
     student(8343001, " ", "CS", "Qom", -2.5F),
     {"name starts and ends with a blank", "average is negative (-2.5)"}},
};

class CheckFinding : public ToolTest, public ::testing::WithParamInterface<FindingCase> {};

// What is wrong after the slot and before "; written ...": the words export and report share
// with check.
std::string faultOf(const std::string& warning) {
    const std::size_t start = warning.find(": slot 1: ") + std::strlen(": slot 1");
    return warning.substr(start, warning.find("; written") - start);
}

TEST_P(CheckFinding, NamesTheSlotInTheWordsOfExportAndReport) {
    const FindingCase& c = GetParam();
    std::vector<StudentRecord> records = registerOf({student(8343000, "Sara", "CS", "Rasht", 2)});
    records[1] = c.record;
    writeRegister(records);
    const RunResult checked = tool({"check"});
    EXPECT_EQ(checked.status, 1);
    std::string expected;
    for (const std::string& finding : c.findings)
        expected += "stud.dat: slot 1, ID 8343001: " + finding + "\n";
    const std::size_t count = c.findings.size();
    expected += "stud.dat: 800 slots, 2 students, " + std::to_string(count) +
                (count == 1 ? " problem\n" : " problems\n");
    EXPECT_EQ(checked.out, expected);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"export"},
                                                    {"export", "--format", "json"},
                                                    {"report", "--format", "text"}}) {
        const RunResult warned = tool(command);
        SCOPED_TRACE(command.back());
        for (const std::string& warning : linesOf(warned.err))
            EXPECT_NE(checked.out.find(faultOf(warning) + "\n"), std::string::npos) << warning;
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, CheckFinding, ::testing::ValuesIn(kFindingCases),
                         [](const auto& info) { return std::string(info.param.label); });

class CheckSummary : public ToolTest {};

// What no class holds is written by export and report as it is stored, so they warn of nothing:
// only check names it.
TEST_F(CheckSummary, WhatNoClassHoldsIsExportedAsStoredWithoutAWarning) {
    writeRegister(registerOf(
        {student(8343001, "", "CS", "Qom", -2.5F), student(8343002, " Ann ", "Art", "Rome", 3)}));
    const RunResult exported = tool({"export"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.out,
              "id,name,major,city,average\r\n8343001,,CS,Qom,-2.5\r\n8343002, Ann ,Art,Rome,3\r\n");
    const RunResult reported = tool({"report", "--format", "text"});
    EXPECT_EQ(reported.status, 0);
    EXPECT_EQ(reported.err, "");
}

TEST_F(CheckSummary, CountsOneStudentAndOneSlotInTheSingular) {
    writeRegister(registerOf({student(8343000, "Sara", "CS", "Rasht", 2)}));
    EXPECT_EQ(tool({"check"}).out, "stud.dat: 800 slots, 1 student, no problems\n");
    writeRegister({student(8343000, "Sara", "CS", "Rasht", 2)});
    EXPECT_EQ(tool({"check"}).out,
              "stud.dat: 72 bytes, not 57600 (800 slots of 72 bytes)\n"
              "stud.dat: 1 slot, 1 student, 1 problem\n");
}

// An undo file that is a link, which no command follows, is named; one of this user is not.
TEST_F(CheckSummary, NamesAnUndoFileThatIsNotTrusted) {
    writeRegister(registerOf({}));
    std::filesystem::create_symlink("stud.dat", path("stud.dat.undo"));
    EXPECT_EQ(tool({"check"}).out,
              "stud.dat.undo: not trusted (a symbolic link), left alone\n"
              "stud.dat: 800 slots, 0 students, 1 problem\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path("stud.dat.undo")));
}

}  // namespace
