// find as a whole process: names, majors and cities in several scripts found by a part of them,
// letter case and accents set aside; --field; the exit status of grep; TEXT that cannot be
// looked for; a damaged slot shown readably.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_lines.h"
#include "tool_run.h"

namespace {

const std::vector<StudentRecord> kClass = {
    student(8343000, "Ali Rezaei", "CS", "Qom", 16),
    student(8343001, "Émile", "Physique", "Paris", 12.5F),
    student(8343002, "Zoë", "Art", "Köln", 9.25F),
    student(8343003, "ZOË", "Art", "Zürich", 11),
    student(8343004, "Zoe\xCC\x88", "Law", "Bonn", 10),  // ë as e and a combining diaeresis
    student(8343005, "Οδυσσέας", "Math", "Αθήνα", 10),
    student(8343006, "ЁЛКИН Пётр", "Math", "Москва", 15),
    student(8343007, "李小龍", "Law", "香港", 13),
    student(8343008, "مُحَمَّد", "Law", "القاهرة", 17),
    student(8343009, "Nora", "Law", "Gießen", 14),
};

struct FindCase {
    const char* label;
    std::vector<std::string> args;   // after "find"
    std::vector<std::string> found;  // the IDs, in the order shown
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.label; }

const FindCase kFindCases[] = {
    {"LatinWithoutAccents", {"zoe"}, {"8343002", "8343003", "8343004"}},
    {"LatinUpperWithAccent", {"ZOË"}, {"8343002", "8343003", "8343004"}},
    {"AccentAtTheStart", {"emile"}, {"8343001"}},
    {"InsideTheName", {"Rezaei"}, {"8343000"}},
    {"InsideAWord", {"ZAE"}, {"8343000"}},
    {"SharpSIsSs", {"GIESSEN"}, {"8343009"}},
    {"GreekCapitalsAndSigma", {"ΟΔΥΣΣΕΑΣ"}, {"8343005"}},
    {"GreekFinalSigma", {"οδυσσεας"}, {"8343005"}},
    {"GreekCity", {"αθηνα"}, {"8343005"}},
    {"CyrillicYoAsYe", {"елкин"}, {"8343006"}},
    {"CyrillicSecondWord", {"ПЕТР"}, {"8343006"}},
    {"Han", {"小龍"}, {"8343007"}},
    {"ArabicWithoutVowelSigns", {"محمد"}, {"8343008"}},
    {"ArabicCity", {"القاهرة"}, {"8343008"}},
    {"Major", {"law"}, {"8343004", "8343007", "8343008", "8343009"}},
    {"City", {"ZURICH"}, {"8343003"}},
    {"FieldCity", {"--field", "city", "qom"}, {"8343000"}},
    {"FieldMajorOnly", {"--field=major", "ph"}, {"8343001"}},
    {"FieldNameNotMajor", {"--field", "name", "law"}, {}},
    {"FieldCityNotName", {"zoe", "--field", "city"}, {}},
    {"Nothing", {"xyz"}, {}},
};

class FindTest : public ToolTest, public ::testing::WithParamInterface<FindCase> {};

std::vector<std::string> idsOf(const std::string& out) {
    std::vector<std::string> ids;
    const std::regex row("^(8343[0-9]{3})  .*$");
    for (const std::string& line : linesOf(out)) {
        std::smatch match;
        if (std::regex_match(line, match, row)) ids.push_back(match[1]);
    }
    return ids;
}

// Found: the table under its header, status 0; nothing found: no output, one line on standard
// error, status 1 (as grep).
TEST_P(FindTest, FindsByAnyPartWithCaseAndAccentsSetAside) {
    writeRegister(registerOf(kClass));
    std::vector<std::string> args = {"find"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult result = tool(args);
    EXPECT_EQ(idsOf(result.out), GetParam().found) << result.out;
    if (GetParam().found.empty()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("studentdb-file: no student's ", 0), 0u) << result.err;
        return;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(linesOf(result.out).front().rfind("     ID  Name", 0), 0u) << result.out;
    EXPECT_EQ(linesOf(result.out).size(), GetParam().found.size() + 1) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Texts, FindTest, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.label); });

class FindToolTest : public ToolTest {};

// The table is the text report's class list: the same columns, aligned as the console counts
// them; the message of nothing found names the fields looked in.
TEST_F(FindToolTest, ShowsTheReportsTableAndSaysWhenNothingIsFound) {
    writeRegister(registerOf(kClass));
    RunResult result = tool({"find", "zoe"});
    EXPECT_EQ(result.out,
              "     ID  Name  Major  City    Average\n"
              "8343002  Zoë   Art    Köln       9.25\n"
              "8343003  ZOË   Art    Zürich       11\n"
              "8343004  Zoe\xCC\x88   Law    Bonn         10\n");
    result = tool({"find", "xyz"});
    EXPECT_EQ(result.err, "studentdb-file: no student's name, major or city holds 'xyz'\n");
    result = tool({"find", "--field", "city", "Zoë"});
    EXPECT_EQ(result.err, "studentdb-file: no student's city holds 'Zoë'\n");
}

// A damaged slot is searched and shown as the report shows it: bytes that are not UTF-8 as
// U+FFFD, an average that is no number left empty, each with its warning; it is still found.
TEST_F(FindToolTest, DamagedSlotIsShownReadably) {
    std::vector<StudentRecord> records =
        registerOf({student(8343000, "Ann \xFF", "Math", "Oslo\x01", std::nanf("")),
                    student(8343001, "Anna", "Art", "Rome", 12)});
    writeRegister(records);
    const RunResult result = tool({"find", "ann"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "     ID  Name   Major  City   Average\n"
              "8343000  Ann \xEF\xBF\xBD  Math   Oslo\xEF\xBF\xBD\n"
              "8343001  Anna   Art    Rome        12\n");
    EXPECT_EQ(result.err,
              "stud.dat: slot 0: name is not valid UTF-8; written with U+FFFD\n"
              "stud.dat: slot 0: city holds a control character; written with U+FFFD\n"
              "stud.dat: slot 0: average is NaN; written as empty\n");
}

// TEXT that cannot be looked for, and options find does not take, are usage errors (status 2);
// a register that cannot be read is named.
TEST_F(FindToolTest, RefusesWhatItCannotLookFor) {
    writeRegister(registerOf(kClass));
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"find", ""}, "find: TEXT is empty, or only accents (export lists every student)"},
        {{"find", "\xCC\x81"}, "find: TEXT is empty, or only accents (export lists every student)"},
        {{"find", "\xFF"}, "find: TEXT is not valid UTF-8"},
        {{"find"}, "find: one TEXT (quote a text with blanks)"},
        {{"find", "Ali", "Rezaei"}, "find: one TEXT (quote a text with blanks)"},
        {{"find", "--field", "id", "1"}, "find: unknown field 'id' (name, major or city)"},
        {{"find", "--order", "id", "a"}, "find does not take --order"},
        {{"find", "--name", "x", "a"}, "find does not take --name"},
        {{"find", "--title", "x", "a"}, "find does not take --title"},
        {{"export", "--field", "name"}, "export does not take --field"},
        {{"edit", "8343000", "--field", "name", "--name", "x"}, "edit does not take --field"},
    };
    for (const auto& c : cases) {
        const RunResult result = tool(c.args);
        EXPECT_EQ(result.status, 2) << c.error;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  std::string("studentdb-file: ") + c.error + "\nTry 'studentdb-file --help'.\n");
    }
    EXPECT_EQ(registerBytes(), bytesOf(registerOf(kClass)));
    const RunResult missing = tool({"--register", "missing.dat", "find", "a"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "studentdb-file: missing.dat: No such file or directory\n");
    const RunResult help = tool({"find", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: studentdb-file find TEXT [--field name|major|city]\n", 0), 0u);
}

}  // namespace
