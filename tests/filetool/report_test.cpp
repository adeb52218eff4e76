// report as a whole process: its command line, the text report line by line, the HTML page
// checked by tidy and by an HTML parser, damaged and empty registers, and the FILE written whole
// or not at all.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/utf8.h"
#include "text_lines.h"
#include "tool_run.h"

namespace {

constexpr const char* kOutlineScript = STUDENTDB_SOURCE_DIR "/tests/filetool/html_outline.py";
constexpr int kMostColumns = 80;

// The report's date, the only part that changes from day to day, as DATE.
std::string withoutDate(const std::string& text) {
    return std::regex_replace(text, std::regex("\\b[0-9]{4}-[0-9]{2}-[0-9]{2}, "), "DATE, ");
}

// The columns of valid UTF-8 text, character by character as the console counts them.
int columnsOf(std::string_view text) {
    int columns = 0;
    while (!text.empty()) {
        const Utf8Character character = utf8Decode(text);
        EXPECT_GT(character.length, 0u) << "not valid UTF-8: " << text;
        if (character.length == 0) return kMostColumns + 1;
        columns += utf8DisplayWidth(character.codePoint);
        text.remove_prefix(character.length);
    }
    return columns;
}

const std::vector<StudentRecord> kFour = {
    student(8343002, "Sara", "CS", "Rasht", 8.5F), student(8343005, "Mina", "EE", "Qom", 9.25F),
    student(8343010, "Dara", "Art", "Yazd", 12), student(8343011, "Ali", "CS", "Qom", 16)};

class TextReportTest : public ToolTest {};

// Every section, worked out by hand: mean 45.75 / 4 = 11.4375, median (9.25 + 12) / 2 = 10.625
// (a half rounded up), the class's variance 34.546875 / 4 (deviation 2.9388...); step 1 gives 8
// bins (step 0.5 would give 15), 16 in the last, closed one.
TEST_F(TextReportTest, EverySectionOfASmallClass) {
    writeRegister(registerOf(kFour));
    const RunResult result = tool({"report", "--format", "text", "--title", "Class 3B"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string bar(67, '#');
    EXPECT_EQ(withoutDate(result.out),
              "Class 3B\n"
              "DATE, 4 students\n"
              "\n"
              "Averages\n"
              "--------\n"
              "Count                                  4\n"
              "Mean                               11.44\n"
              "Median                             10.63\n"
              "Lowest                               8.5\n"
              "Highest                               16\n"
              "Standard deviation (of the class)   2.94\n"
              "\n"
              "Histogram of the averages\n"
              "-------------------------\n"
              "Each bar counts the averages from its lower edge up to, not including, its upper\n"
              "edge; the last bar includes its upper edge.\n"
              "\n"
              "[8, 9)    1  " +
                  bar +
                  "\n"
                  "[9, 10)   1  " +
                  bar +
                  "\n"
                  "[10, 11)  0\n"
                  "[11, 12)  0\n"
                  "[12, 13)  1  " +
                  bar +
                  "\n"
                  "[13, 14)  0\n"
                  "[14, 15)  0\n"
                  "[15, 16]  1  " +
                  bar +
                  "\n"
                  "\n"
                  "By major\n"
                  "--------\n"
                  "Major  Students  Mean average\n"
                  "CS            2         12.25\n"
                  "Art           1         12.00\n"
                  "EE            1          9.25\n"
                  "\n"
                  "By city\n"
                  "-------\n"
                  "City   Students  Mean average\n"
                  "Qom           2         12.63\n"
                  "Rasht         1          8.50\n"
                  "Yazd          1         12.00\n"
                  "\n"
                  "Class list, by name\n"
                  "-------------------\n"
                  "     ID  Name  Major  City   Average\n"
                  "8343011  Ali   CS     Qom         16\n"
                  "8343010  Dara  Art    Yazd        12\n"
                  "8343005  Mina  EE     Qom       9.25\n"
                  "8343002  Sara  CS     Rasht      8.5\n");
    // The other orders are the listings'.
    const RunResult byAverage = tool({"report", "--format=text", "--order=average"});
    const std::string list = byAverage.out.substr(byAverage.out.find("Class list, by average"));
    EXPECT_LT(list.find("8343011"), list.find("8343010"));
    EXPECT_LT(list.find("8343010"), list.find("8343005"));
    EXPECT_LT(list.find("8343005"), list.find("8343002"));
}

// Columns line up as the console shows them: a wide character takes two columns, a combining
// mark none.
TEST_F(TextReportTest, WideCharactersAlignAsTheConsoleShowsThem) {
    writeRegister(registerOf({student(8343000, "李小龍", "Law", "Oslo", 9),
                              student(8343001, "Ann", "Math", "Rome", 10),
                              student(8343002,
                                      "e\xCC\x81"
                                      "e\xCC\x81",
                                      "Art", "Bonn", 11)}));
    // By ID: the order by name is the user's locale's.
    const RunResult result = tool({"report", "--format", "text", "--order", "id"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string list = result.out.substr(result.out.find("     ID  Name"));
    EXPECT_EQ(list,
              "     ID  Name    Major  City  Average\n"
              "8343000  李小龍  Law    Oslo        9\n"
              "8343001  Ann     Math   Rome       10\n"
              "8343002  e\xCC\x81"
              "e\xCC\x81      Art    Bonn       11\n");
}

// The widest fields there can be (19 columns of text, the longest averages, wide characters, a
// long title) still fit 80 columns as the console counts them, every field whole.
TEST_F(TextReportTest, WidestFieldsFitEightyColumns) {
    const std::vector<std::string> names = {"Wwwwwwwwwwwwwwwwwww", "李小龍李小龍",
                                            "e\xCC\x81"
                                            "e\xCC\x81"
                                            "e\xCC\x81"
                                            "e\xCC\x81"
                                            "e\xCC\x81"
                                            "e\xCC\x81"
                                            "e"};
    const float averages[] = {-1.17549435e-38F, 3.4028235e38F, -3.4028235e38F};
    std::vector<StudentRecord> students;
    for (std::int32_t k = 0; k < kSlotCount; ++k) {
        const std::string& text = names[static_cast<std::size_t>(k) % names.size()];
        students.push_back(student(kFirstStudentId + k, text, text, text + std::to_string(k % 7),
                                   averages[k % 3] + static_cast<float>(k % 2)));
    }
    writeRegister(registerOf(students));
    const std::string title(200, 'T');
    const RunResult result = tool({"report", "--format", "text", "--title", title});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const std::string& line : linesOf(result.out))
        EXPECT_LE(columnsOf(line), kMostColumns) << line;
    for (const std::string& name : names)
        EXPECT_NE(result.out.find(" " + name + " "), std::string::npos) << name;
    EXPECT_NE(result.out.find("-1.1754944e-38"), std::string::npos);
    EXPECT_NE(result.out.find("3.4028235e+38"), std::string::npos);
    EXPECT_NE(result.out.find(std::string(80, 'T') + "\n" + std::string(80, 'T') + "\n"),
              std::string::npos);
}

class HtmlReportTest : public ToolTest {
  protected:
    // The elements, attributes and texts of the page, as an HTML parser reads them.
    std::vector<std::string> outlineOf(const std::string& name) const {
        const RunResult outline = run({"python3", kOutlineScript, path(name)});
        EXPECT_EQ(outline.status, 0) << outline.err;
        return linesOf(outline.out);
    }
    // tidy's verdict: nothing when the page is valid HTML5 with no warning.
    std::string tidyOf(const std::string& name) const {
        EXPECT_TRUE(haveProgram("tidy")) << "the tests need tidy (Debian package tidy)";
        const RunResult checked = run({"tidy", "-q", "-e", path(name)});
        return std::to_string(checked.status) + checked.err;
    }
};

std::vector<std::string> markupOf(const std::vector<std::string>& outline) {
    std::vector<std::string> markup;
    for (const std::string& line : outline) {
        if (line.rfind("text ", 0) != 0) markup.push_back(line);
    }
    return markup;
}

// What the page's body shows, one line each in its order: a heading as "h1 TEXT" or "h2 TEXT",
// any other text as it is.
std::string shownOf(const std::vector<std::string>& outline) {
    std::string shown;
    std::string element;
    for (auto line = std::find(outline.begin(), outline.end(), "tag body"); line != outline.end();
         ++line) {
        if (line->starts_with("text ")) {
            shown += element + line->substr(5) + "\n";
            element.clear();
        } else {
            element = *line == "tag h1" || *line == "tag h2" ? line->substr(4) + " " : "";
        }
    }
    return shown;
}

// The page shows what the text report shows of the same class, section by section: every
// heading, figure, bar's count, group and student.
TEST_F(HtmlReportTest, EverySectionOfASmallClass) {
    writeRegister(registerOf(kFour));
    ASSERT_EQ(tool({"report", "--title", "Class 3B", "report.html"}).status, 0);
    EXPECT_EQ(withoutDate(shownOf(outlineOf("report.html"))),
              "h1 Class 3B\nDATE, 4 students\n"
              "h2 Averages\nCount\n4\nMean\n11.44\nMedian\n10.63\nLowest\n8.5\nHighest\n16\n"
              "Standard deviation (of the class)\n2.94\n"
              "h2 Histogram of the averages\n[8, 9): 1\n[9, 10): 1\n[10, 11): 0\n[11, 12): 0\n"
              "[12, 13): 1\n[13, 14): 0\n[14, 15): 0\n[15, 16]: 1\n"
              "0\n1\nStudents\n8\n9\n10\n11\n12\n13\n14\n15\n16\nAverage\n"
              "Each bar counts the averages from its lower edge up to, not including, its upper "
              "edge; the last bar includes its upper edge.\n"
              "h2 By major\nMajor\nStudents\nMean average\n"
              "CS\n2\n12.25\nArt\n1\n12.00\nEE\n1\n9.25\n"
              "h2 By city\nCity\nStudents\nMean average\n"
              "Qom\n2\n12.63\nRasht\n1\n8.50\nYazd\n1\n12.00\n"
              "h2 Class list, by name\nID\nName\nMajor\nCity\nAverage\n"
              "8343011\nAli\nCS\nQom\n16\n8343010\nDara\nArt\nYazd\n12\n"
              "8343005\nMina\nEE\nQom\n9.25\n8343002\nSara\nCS\nRasht\n8.5\n");
}

// The numbers of each element of that tag in the SVG: the attributes named, in their order.
std::vector<std::vector<double>> svgShapes(const std::string& svg, const std::string& tag,
                                           const std::vector<std::string>& attributes) {
    std::vector<std::vector<double>> shapes;
    const std::regex element("<" + tag + " [^>]*>");
    for (auto found = std::sregex_iterator(svg.begin(), svg.end(), element);
         found != std::sregex_iterator(); ++found) {
        const std::string text = found->str();
        std::vector<double>& numbers = shapes.emplace_back();
        for (const std::string& name : attributes) {
            std::smatch value;
            EXPECT_TRUE(std::regex_search(text, value, std::regex(" " + name + "=\"([-0-9.]+)\"")))
                << text;
            numbers.push_back(value.empty() ? -1 : std::stod(value[1]));
        }
    }
    return shapes;
}

// The histogram as it is seen: two axes meeting at its lower left corner, the bars standing on
// the horizontal one side by side from its left end to its right, each as tall as its count
// says (the tallest up to the top of the vertical axis), every line and text inside the drawing.
TEST_F(HtmlReportTest, HistogramBarsStandOnTheAxesInsideTheDrawing) {
    std::vector<StudentRecord> five = kFour;
    five.push_back(student(8343012, "Eve", "CS", "Qom", 8.25F));  // two in the first bar
    writeRegister(registerOf(five));
    const RunResult result = tool({"report"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = result.out.substr(result.out.find("<svg"));
    constexpr double kRounding = 0.11;  // coordinates are written to a tenth
    const std::vector<double> size = svgShapes(svg, "svg", {"width", "height"}).at(0);
    std::vector<double> across = {0, 0, 0, 0};   // the longest horizontal line, the x axis
    std::vector<double> upright = {0, 0, 0, 0};  // the longest vertical one
    for (const std::vector<double>& line : svgShapes(svg, "line", {"x1", "y1", "x2", "y2"})) {
        EXPECT_TRUE(line[0] == line[2] || line[1] == line[3]) << "a slanted line";
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_GE(line[k], 0);
            EXPECT_LE(line[k], size[k % 2]);
        }
        if (line[1] == line[3] && line[2] - line[0] > across[2] - across[0]) across = line;
        if (line[0] == line[2] && line[3] - line[1] > upright[3] - upright[1]) upright = line;
    }
    EXPECT_EQ(upright[0], across[0]);
    EXPECT_EQ(upright[3], across[1]);
    for (const std::vector<double>& text : svgShapes(svg, "text", {"x", "y"})) {
        EXPECT_TRUE(text[0] > 0 && text[0] < size[0] && text[1] > 0 && text[1] < size[1]);
    }
    const std::vector<std::vector<double>> bars =
        svgShapes(svg, "rect", {"x", "y", "width", "height"});
    const std::vector<double> counts = {2, 1, 0, 0, 1, 0, 0, 1};
    ASSERT_EQ(bars.size(), counts.size());
    EXPECT_NEAR(bars.front()[0], across[0], 1 + kRounding);
    EXPECT_NEAR(bars.back()[0] + bars.back()[2], across[2], 1 + kRounding);
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const std::vector<double>& bar = bars[k];
        EXPECT_NEAR(bar[1] + bar[3], across[1], kRounding)
            << "bar " << k << " does not stand on the axis";
        EXPECT_NEAR(bar[3], counts[k] / 2 * (upright[3] - upright[1]), kRounding) << "bar " << k;
        if (k > 0) {
            EXPECT_NEAR(bar[0], bars[k - 1][0] + bars[k - 1][2], 2 + kRounding);
        }
    }
}

// Texts that would be markup if written as they are: every one shows as its own characters, and
// the page has exactly the elements and attributes of the same register with harmless texts.
TEST_F(HtmlReportTest, NothingFromTheRegisterBecomesMarkup) {
    const std::vector<std::string> hostile = {"<script>alert(1)",   "\"><img onerror=x",
                                              "</td></tr></table>", "&amp; &lt; &#39;",
                                              "' onload='x",        "<!--]]><![CDATA["};
    std::vector<StudentRecord> dangerous;
    std::vector<StudentRecord> harmless;
    for (std::size_t k = 0; k < hostile.size(); ++k) {
        const auto id = kFirstStudentId + static_cast<std::int32_t>(k);
        const std::string& text = hostile[k];
        dangerous.push_back(student(id, text, text + "M", text + "C", 10 + static_cast<float>(k)));
        const std::string plain = "N" + std::to_string(k);
        harmless.push_back(
            student(id, plain, plain + "M", plain + "C", 10 + static_cast<float>(k)));
    }
    const std::string title = "<b>Class</b> \"3B\" & 'x' <script>";
    writeRegister(registerOf(dangerous));
    ASSERT_EQ(tool({"report", "--order", "id", "--title", title, "dangerous.html"}).status, 0);
    writeRegister(registerOf(harmless));
    ASSERT_EQ(tool({"report", "--order", "id", "--title", "Class", "harmless.html"}).status, 0);
    EXPECT_EQ(tidyOf("dangerous.html"), "0");
    const std::vector<std::string> outline = outlineOf("dangerous.html");
    EXPECT_EQ(markupOf(outline), markupOf(outlineOf("harmless.html")));
    const auto shown = [&](const std::string& text) {
        return std::find(outline.begin(), outline.end(), "text " + text) != outline.end();
    };
    EXPECT_TRUE(shown(title));
    for (const std::string& text : hostile) {
        EXPECT_TRUE(shown(text) && shown(text + "M") && shown(text + "C")) << text;
    }
}

// The page stands alone: no script, no link, no outside source of any kind, and the histogram is
// inline SVG with both axes labelled.
TEST_F(HtmlReportTest, SelfContainedValidPage) {
    writeRegister(registerOf(kFour));
    const RunResult result = tool({"report"});
    EXPECT_EQ(result.status, 0) << result.err;
    writeFile(path("report.html"), result.out);
    EXPECT_EQ(tidyOf("report.html"), "0");
    for (const std::string& line : markupOf(outlineOf("report.html"))) {
        EXPECT_EQ(line.find("tag script"), std::string::npos);
        EXPECT_EQ(line.find("tag link"), std::string::npos);
        EXPECT_EQ(line.find("tag img"), std::string::npos);
        EXPECT_EQ(line.find(" src"), std::string::npos) << line;
        EXPECT_EQ(line.find(" href"), std::string::npos) << line;
    }
    EXPECT_EQ(result.out.find("url("), std::string::npos);
    EXPECT_EQ(result.out.find("@import"), std::string::npos);
    EXPECT_EQ(result.out.find("@font-face"), std::string::npos);
    const std::string svg = result.out.substr(result.out.find("<svg"));
    EXPECT_NE(svg.find(">Average</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Students</text>"), std::string::npos);
    EXPECT_EQ(
        std::count(svg.begin(), svg.begin() + static_cast<long>(svg.find("</svg>")), '\n') > 0,
        true);
    EXPECT_NE(result.out.find("@media print"), std::string::npos);
}

// A damaged register: the report is made, each bad value shown as export writes it and warned
// about as export warns, a slot holding another ID warned about as check words it; the line under
// the title counts the damaged slots (not the warnings), and the status is 1.
TEST_F(HtmlReportTest, DamagedSlotsAreShownCountedAndWarnedAbout) {
    std::vector<StudentRecord> records =
        registerOf({student(8343000, "Ann \xFF", "Math", "Oslo\x01", 17.5F),
                    student(8343001, "Bob", "Art", "Rome", std::numeric_limits<float>::infinity()),
                    student(8343003, "Cid", "Law", "Bonn", 12)});
    records[2] = student(8343010, "Moved", "Law", "Bonn", std::nanf(""));
    writeRegister(records);
    const RunResult exported = tool({"export", "--order", "name"});
    RunResult result = tool({"report", "--format", "text"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "stud.dat: slot 0: name is not valid UTF-8; written with U+FFFD\n"
              "stud.dat: slot 0: city holds a control character; written with U+FFFD\n"
              "stud.dat: slot 1: average is infinite; written as empty\n"
              "stud.dat: slot 2: holds ID 8343010, not 8343002\n"
              "stud.dat: slot 2: average is NaN; written as empty\n");
    for (const std::string& line : linesOf(exported.err))
        EXPECT_NE(result.err.find(line), std::string::npos) << line;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("3 damaged slots: ", 0), 0u) << lines[2];
    EXPECT_NE(result.out.find("8343000  Ann \xEF\xBF\xBD  Math   Oslo\xEF\xBF\xBD"),
              std::string::npos);
    EXPECT_NE(result.out.find("\n8343010  Moved"), std::string::npos);
    EXPECT_TRUE(std::regex_search(result.out, std::regex("\nCount +2\n"))) << result.out;
    result = tool({"report", "damaged.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(tidyOf("damaged.html"), "0");
    EXPECT_NE(readFile(path("damaged.html")).find("<p class=\"damage\">3 damaged slots: "),
              std::string::npos);
}

// An empty register says so, with no figures, no histogram and no groups.
TEST_F(HtmlReportTest, EmptyRegisterSaysSo) {
    writeRegister(registerOf({}));
    RunResult result = tool({"report", "--format", "text", "--title", "Empty"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(withoutDate(result.out),
              "Empty\nDATE, no students\n\nThe register holds no students.\n");
    result = tool({"report", "empty.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(tidyOf("empty.html"), "0");
    const std::string page = readFile(path("empty.html"));
    EXPECT_NE(page.find("<p>The register holds no students.</p>"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("<table"), std::string::npos);
}

// Students none of whose averages is a number: no figures and no histogram (nothing to count),
// the groups without a mean, the class list.
TEST_F(HtmlReportTest, NoAverageThatIsANumberShowsNoFigures) {
    writeRegister(registerOf({student(8343000, "Ann", "Math", "Oslo", std::nanf(""))}));
    RunResult result = tool({"report", "--format", "text", "--title", "T"});
    EXPECT_EQ(result.status, 1);
    const std::string damage =
        "1 damaged slot: their values are shown as export writes them (text with U+FFFD, an "
        "average that is no number left empty); studentdb-file check tells more.";
    EXPECT_EQ(withoutDate(result.out),
              "T\nDATE, 1 student\n" + damage.substr(0, 79) + "\n" + damage.substr(80) +
                  "\n\nBy major\n--------\nMajor  Students  Mean average\nMath          1\n"
                  "\nBy city\n-------\nCity  Students  Mean average\nOslo         1\n"
                  "\nClass list, by name\n-------------------\n"
                  "     ID  Name  Major  City  Average\n8343000  Ann   Math   Oslo\n");
    result = tool({"report", "--title", "T", "none.html"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(withoutDate(shownOf(outlineOf("none.html"))),
              "h1 T\nDATE, 1 student\n" + damage +
                  "\nh2 By major\nMajor\nStudents\nMean average\nMath\n1\n"
                  "h2 By city\nCity\nStudents\nMean average\nOslo\n1\n"
                  "h2 Class list, by name\nID\nName\nMajor\nCity\nAverage\n"
                  "8343000\nAnn\nMath\nOslo\n");
}

// FILE is written as export writes it: whole or not at all, the earlier file kept after a
// failure; "-" is standard output; a register that cannot be read is a failure.
TEST_F(HtmlReportTest, FileWrittenWholeOrNotAtAll) {
    writeRegister(registerOf(studentsInEverySlot()));
    RunOptions smallDisk;
    smallDisk.fileSizeLimit = 4096;
    RunResult result = tool({"report", "out.html"}, smallDisk);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: out.html: File too large\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.html")));
    writeFile(path("out.html"), "earlier");
    result = tool({"report", "--format", "text", "out.html"}, smallDisk);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(readFile(path("out.html")), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
    result = tool({"report", "--format", "text", "out.html"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(withoutDate(readFile(path("out.html"))),
              withoutDate(tool({"report", "--format", "text", "-"}).out));
    EXPECT_EQ(tool({"report", "no/such/dir.html"}).err,
              "studentdb-file: no/such/dir.html: No such file or directory\n");
    result = tool({"--register", "missing.dat", "report"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: missing.dat: No such file or directory\n");
    RunOptions full;
    full.outputPath = "/dev/full";
    result = tool({"report"}, full);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: standard output: No space left on device\n");
}

}  // namespace
