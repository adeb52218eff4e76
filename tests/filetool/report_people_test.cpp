// The report as people read it: the deviation named for what it is, figures with two decimals,
// the group of students without a major or city, the default title from the register's folder,
// every text of the register isolated in the HTML, and the class list by name in the order of the
// user's locale (LC_ALL, LC_COLLATE, LANG, handed to ICU by name: no C library locale needed).
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_lines.h"
#include "tool_run.h"

namespace {

class PeopleReportTest : public ToolTest {
  protected:
    // studentdb-file run with exactly these locale variables (and no other environment).
    RunResult toolWithLocale(const std::vector<std::string>& variables,
                             const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"env", "-i"};
        argv.insert(argv.end(), variables.begin(), variables.end());
        argv.emplace_back(STUDENTDB_FILE_PROGRAM);
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }
};

// The value beside a figure's label in the text report.
std::string figureOf(const std::string& report, const std::string& label) {
    std::smatch match;
    const std::regex line("\n" + std::regex_replace(label, std::regex("[()]"), "\\$&") +
                          " +(\\S+)\n");
    if (!std::regex_search(report, match, line)) return "(no " + label + ")";
    return match[1];
}

struct FigureCase {
    const char* label;
    std::vector<float> averages;
    const char* mean;
    const char* median;
    const char* deviation;
    const char* lowest;  // as stored
};

void PrintTo(const FigureCase& c, std::ostream* out) { *out << c.label; }

class FigureTextTest : public PeopleReportTest, public ::testing::WithParamInterface<FigureCase> {};

// Halves go away from zero as by hand (10.125 is 10.13, where printf gives 10.12); a figure that
// rounds to zero is 0.00, not -0.00; the lowest and highest are the stored averages. The
// deviation is the class's own (divided by the count): a sample's would be 0.18, 3.56 and 3.39.
const FigureCase kFigureCases[] = {
    {"HalfRoundsUp", {10, 10.25F}, "10.13", "10.13", "0.13", "10"},
    {"NearZeroBelow", {-0.004F}, "0.00", "0.00", "0.00", "-0.004"},
    {"OddCountMedian", {16.666666F, 12, 19}, "15.89", "16.67", "2.91", "12"},
    {"ThreeQuarters", {8.5F, 9.25F, 12, 16}, "11.44", "10.63", "2.94", "8.5"},
};

TEST_P(FigureTextTest, TwoDecimalsAndTheClasssDeviation) {
    std::vector<StudentRecord> students;
    for (std::size_t k = 0; k < GetParam().averages.size(); ++k)
        students.push_back(student(kFirstStudentId + static_cast<std::int32_t>(k), "N", "M", "C",
                                   GetParam().averages[k]));
    writeRegister(registerOf(students));
    const RunResult text = tool({"report", "--format", "text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(figureOf(text.out, "Mean"), GetParam().mean);
    EXPECT_EQ(figureOf(text.out, "Median"), GetParam().median);
    EXPECT_EQ(figureOf(text.out, "Standard deviation (of the class)"), GetParam().deviation);
    EXPECT_EQ(figureOf(text.out, "Lowest"), GetParam().lowest);
    // The one major and the one city hold the class: their mean is the class's.
    const std::string count = std::to_string(GetParam().averages.size());
    for (const char* group : {"M", "C"}) {
        EXPECT_TRUE(std::regex_search(text.out, std::regex(std::string("\n") + group + " +" +
                                                           count + " +" + GetParam().mean + "\n")))
            << text.out;
    }
    const RunResult html = tool({"report"});
    EXPECT_NE(html.out.find(std::string("<tr><th>Standard deviation (of the class)</th><td "
                                        "class=\"number\">") +
                            GetParam().deviation + "</td></tr>"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureTextTest, ::testing::ValuesIn(kFigureCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Students without a major or a city are a group of their own, "(none)", in both writers; the
// register's texts are each isolated in <bdi>, a right-to-left override among them, so that the
// direction of one reaches no other text.
TEST_F(PeopleReportTest, EmptyGroupsAreNamedAndEveryTextIsIsolated) {
    const std::string override =
        "\xE2\x80\xAE"
        "evil";  // U+202E, then "evil"
    writeRegister(registerOf({student(8343000, override, "", "Qom", 12),
                              student(8343001, "Sara", "CS", "", 14),
                              student(8343002, "مریم", "هنر", "تبریز", 16)}));
    const RunResult text = tool({"report", "--format", "text", "--order", "id"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\nMajor   Students  Mean average\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n(none)         1         12.00\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n(none)         1         14.00\n"), std::string::npos) << text.out;
    const RunResult made = tool({"report", "--order", "id", "class.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = readFile(path("class.html"));
    const RunResult tidy = run({"tidy", "-q", "-e", path("class.html")});
    EXPECT_EQ(tidy.status, 0) << tidy.err;
    for (const char* row :
         {"<td class=\"number\">8343000</td><td><bdi>\xE2\x80\xAE"
          "evil</bdi></td><td></td><td><bdi>Qom</bdi></td><td class=\"number\">12</td>",
          "<td class=\"number\">8343001</td><td><bdi>Sara</bdi></td><td><bdi>CS</bdi></td>"
          "<td></td><td class=\"number\">14</td>",
          "<td class=\"number\">8343002</td><td><bdi>مریم</bdi></td><td><bdi>هنر</bdi></td>"
          "<td><bdi>تبریز</bdi></td>"})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    EXPECT_EQ(std::count(page.begin(), page.end(), '\xE2'), 1) << "the override shown once";
    // Three texts for each of the three students but the two empty ones, and one for each of the
    // six groups.
    std::size_t isolated = 0;
    for (std::size_t at = page.find("<td><bdi>"); at != std::string::npos;
         at = page.find("<td><bdi>", at + 1))
        ++isolated;
    EXPECT_EQ(isolated, 3u * 3u - 2u + 6u);
    EXPECT_NE(page.find("<tr><td><bdi>(none)</bdi></td><td class=\"number\">1</td><td "
                        "class=\"number\">12.00</td></tr>"),
              std::string::npos);
}

// Without --title: "Class report" and the name of the register's folder, for a register named
// by --register and for stud.dat in the current directory alike.
TEST_F(PeopleReportTest, DefaultTitleNamesTheRegistersFolder) {
    writeRegister(registerOf({student(8343000, "Sara", "CS", "Qom", 12)}));
    std::filesystem::create_directories(path("7b"));
    std::filesystem::copy_file(path("stud.dat"), path("7b/stud.dat"));
    const std::string here = std::filesystem::canonical(dir).filename();
    const struct {
        std::vector<std::string> args;
        std::string title;
    } cases[] = {
        {{"report", "--format", "text"}, "Class report, " + here},
        {{"--register", "7b/stud.dat", "report", "--format", "text"}, "Class report, 7b"},
        {{"--register", path("7b/stud.dat"), "report", "--format", "text"}, "Class report, 7b"},
        {{"--register", "7b/../stud.dat", "report", "--format", "text"}, "Class report, " + here},
        {{"report", "--format", "text", "--title", "Class 3B"}, "Class 3B"},
    };
    for (const auto& c : cases) {
        const RunResult result = tool(c.args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesOf(result.out).at(0), c.title);
    }
    const RunResult html = tool({"--register", "7b/stud.dat", "report"});
    EXPECT_NE(html.out.find("<title>Class report, 7b</title>"), std::string::npos);
    EXPECT_NE(html.out.find("<h1>Class report, 7b</h1>"), std::string::npos);
}

// The names of the class list, in their order, from a text or an HTML report.
std::vector<std::string> classListNames(const std::string& report, bool html) {
    std::vector<std::string> names;
    const std::string list = report.substr(report.find("Class list, "));
    const std::regex name(html ? "<td class=\"number\">8343[0-9]{3}</td><td><bdi>([^<]*)</bdi>"
                               : "\n8343[0-9]{3}  (\\S+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

const std::vector<std::string> kFrenchOrder = {"Ali", "Émile", "Żaneta", "Zoë", "李小龍"};
// The listing's order: the names' bytes as signed values, ASCII letters folded.
const std::vector<std::string> kByteOrder = {"Émile", "Żaneta", "李小龍", "Ali", "Zoë"};

struct LocaleCase {
    const char* label;
    std::vector<std::string> variables;
    const std::vector<std::string>* order;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.label; }

class LocaleOrderTest : public PeopleReportTest,
                        public ::testing::WithParamInterface<LocaleCase> {};

// LC_ALL before LC_COLLATE before LANG, an empty one as unset; C, POSIX and C.UTF-8 keep the
// listing's order. fr_FR.UTF-8 need not be a locale of the C library (it is not generated here).
const LocaleCase kLocaleCases[] = {
    {"French", {"LC_ALL=fr_FR.UTF-8"}, &kFrenchOrder},
    {"FrenchCollateUnderCLang", {"LANG=C", "LC_COLLATE=fr_FR.UTF-8"}, &kFrenchOrder},
    {"FrenchLangEmptyAll", {"LC_ALL=", "LANG=fr_FR"}, &kFrenchOrder},
    {"CAllOverFrench", {"LC_ALL=C", "LC_COLLATE=fr_FR.UTF-8"}, &kByteOrder},
    {"Posix", {"LANG=POSIX"}, &kByteOrder},
    {"CUtf8", {"LC_COLLATE=C.UTF-8", "LANG=fr_FR.UTF-8"}, &kByteOrder},
    {"None", {}, &kByteOrder},
};

TEST_P(LocaleOrderTest, ClassListByNameFollowsTheLocale) {
    writeRegister(registerOf({student(8343000, "Zoë", "Art", "Lyon", 11),
                              student(8343001, "李小龍", "Law", "Hong Kong", 13),
                              student(8343002, "Ali", "CS", "Qom", 16),
                              student(8343003, "Żaneta", "Law", "Łódź", 14),
                              student(8343004, "Émile", "Art", "Paris", 12.5F)}));
    const RunResult text = toolWithLocale(GetParam().variables, {"report", "--format", "text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(classListNames(text.out, false), *GetParam().order) << text.out;
    const RunResult html = toolWithLocale(GetParam().variables, {"report"});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_EQ(classListNames(html.out, true), *GetParam().order);
    // The other orders are the listings', whatever the locale.
    for (const char* order : {"id", "average"}) {
        const RunResult here =
            toolWithLocale(GetParam().variables, {"report", "--format", "text", "--order", order});
        const RunResult plain =
            toolWithLocale({"LC_ALL=C"}, {"report", "--format", "text", "--order", order});
        EXPECT_EQ(here.out.substr(here.out.find("Class list")),
                  plain.out.substr(plain.out.find("Class list")))
            << order;
    }
}

// A locale that ICU cannot open (a name longer than any it takes) is said once; the class list
// keeps the listing's order and the report is still made.
TEST_F(PeopleReportTest, LocaleThatIcuCannotOpenIsSaid) {
    writeRegister(registerOf({student(8343000, "Zoë", "Art", "Lyon", 11),
                              student(8343001, "Ali", "CS", "Qom", 16),
                              student(8343002, "Émile", "Art", "Paris", 12.5F)}));
    const std::string locale(200, 'a');
    const RunResult result =
        toolWithLocale({"LC_COLLATE=" + locale + ".UTF-8"}, {"report", "--format", "text"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "studentdb-file: no order of names for the locale " + locale +
                              "; the class list is in the listing's order\n");
    EXPECT_EQ(classListNames(result.out, false), (std::vector<std::string>{"Émile", "Ali", "Zoë"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleOrderTest, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
