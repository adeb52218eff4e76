// The HTML report as a person sees it: rendered by headless Chromium to a PNG and printed to PDF
// (Letter, Chromium's own paper, and A4). The PDF's text (pdftotext) shows the class list's header
// row at the top of every page, every row whole on one page and nothing outside the paper; the
// PNG shows the histogram's bars. One PNG and PDF of each register stay in test-output/ of the
// build directory, for a person to look at.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_lines.h"
#include "tool_run.h"

namespace {

constexpr const char* kOutputFolder = STUDENTDB_BUILD_DIR "/test-output";
constexpr const char* kColourScript = STUDENTDB_SOURCE_DIR "/tests/filetool/png_colour_count.py";
// The histogram's bar colour, as the page sets it.
constexpr const char* kBarColour = "2e6bb0";
// Enough bar pixels that they are the bars, not a stray pixel.
constexpr long kLeastBarPixels = 2000;
constexpr const char* kWindowSize = "--window-size=1100,1500";
constexpr const char* kA4Rule = "<style>@page { size: A4; }</style>\n</head>";
constexpr double kPointsPerInch = 72;
constexpr double kLetterWidth = 8.5 * kPointsPerInch;
constexpr double kLetterHeight = 11 * kPointsPerInch;
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;
constexpr double kPageTolerance = 1;
// Title lengths, in words, that bring the figures to the foot of the first printed page.
constexpr std::size_t kLongTitleWords[] = {250, 280, 310, 340};

const char* const kFirstNames[] = {"Sara", "Mina", "Dara", "Reza",  "Ali",    "Nora",  "Omid",
                                   "Lale", "Kian", "Tara", "Arash", "Yasmin", "Babak", "Leyla"};
const char* const kLastNames[] = {"Ahmadi", "Karimi",   "Rostami", "Tehrani", "Moradi",
                                  "Jafari", "Hosseini", "Sadeghi", "Rahimi",  "Ebrahimi"};
const char* const kMajors[] = {"Math", "Physics", "Law", "Art", "CS", "Medicine"};
const char* const kCities[] = {"Tehran", "Rasht",  "Qom",     "Yazd",
                               "Tabriz", "Shiraz", "Isfahan", "Mashhad"};
constexpr int kAverageSpread = 1500;
constexpr int kAverageStride = 37;
constexpr int kLowestHundredths = 500;
constexpr double kHundredths = 100;

std::vector<StudentRecord> classOf(std::int32_t count) {
    std::vector<StudentRecord> students;
    for (std::int32_t k = 0; k < count; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const std::string name = std::string(kFirstNames[at % std::size(kFirstNames)]) + " " +
                                 kLastNames[(at / std::size(kFirstNames)) % std::size(kLastNames)];
        // Whole hundredths, divided in double so that each is the float nearest its decimal.
        const double hundredths = kLowestHundredths + k * kAverageStride % kAverageSpread;
        const auto average = static_cast<float>(hundredths / kHundredths);
        students.push_back(student(kFirstStudentId + k, name, kMajors[at % std::size(kMajors)],
                                   kCities[at % std::size(kCities)], average));
    }
    return students;
}

std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t feed = text.find('\f'); feed != std::string::npos;
         start = feed + 1, feed = text.find('\f', start))
        pages.push_back(text.substr(start, feed - start));
    return pages;
}

class BrowserTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        for (const char* program : {"chromium", "pdftotext", "python3"})
            ASSERT_TRUE(haveProgram(program)) << program << " is needed (tools/packages.txt, test)";
        std::filesystem::create_directories(kOutputFolder);
    }

    // Chromium with a profile of its own in the test's directory; as root it cannot use its
    // sandbox.
    RunResult chromium(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"chromium",
                                         "--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + path("profile"),
                                         "--no-pdf-header-footer",
                                         kWindowSize};
        if (geteuid() == 0) argv.emplace_back("--no-sandbox");
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    void render(const std::string& page, const std::string& png, const std::string& pdf) const {
        const std::string url = "file://" + path(page);
        RunResult result = chromium({"--screenshot=" + path(png), url});
        ASSERT_TRUE(std::filesystem::exists(path(png))) << result.err;
        result = chromium({"--print-to-pdf=" + path(pdf), url});
        ASSERT_TRUE(std::filesystem::exists(path(pdf))) << result.err;
    }

    long barPixels(const std::string& png) const {
        const RunResult counted = run({"python3", kColourScript, path(png), kBarColour});
        EXPECT_EQ(counted.status, 0) << counted.err;
        return std::stol("0" + counted.out);
    }

    std::string pdfText(const std::string& pdf) const {
        const RunResult text = run({"pdftotext", "-layout", path(pdf), "-"});
        EXPECT_EQ(text.status, 0) << text.err;
        return text.out;
    }

    void keep(const std::string& name, const std::string& kept) const {
        std::filesystem::copy_file(path(name), std::string(kOutputFolder) + "/" + kept,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

// On every page, the class list's header row comes before its first row, and on every page but
// the first it is the first line; each student's row is on one line, whole, exactly once.
void expectWholeRowsUnderHeaders(const std::string& text,
                                 const std::vector<StudentRecord>& students) {
    const std::regex header("^\\s*ID\\s+Name\\s+Major\\s+City\\s+Average\\s*$");
    const std::regex row("^\\s*(8343[0-9]{3})\\s.*$");
    std::map<std::string, std::size_t> seen;
    const std::vector<std::string> pages = pagesOf(text);
    ASSERT_FALSE(pages.empty());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        bool headerSeen = false;
        bool firstLine = true;
        for (const std::string& line : linesOf(pages[p])) {
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            const bool isHeader = std::regex_match(line, header);
            if (p > 0 && firstLine) {
                EXPECT_TRUE(isHeader) << "page " << p + 1 << " begins with: " << line;
            }
            firstLine = false;
            headerSeen = headerSeen || isHeader;
            std::smatch id;
            if (!std::regex_match(line, id, row)) continue;
            EXPECT_TRUE(headerSeen) << "page " << p + 1 << ": a row before the header: " << line;
            ++seen[id[1]];
        }
    }
    for (const StudentRecord& record : students) {
        const std::string id = std::to_string(record.id);
        EXPECT_EQ(seen[id], 1u) << id;
        std::smatch whole;
        const std::regex line("(^|\\n)\\s*" + id + "\\s+" + std::string(record.name) + "\\s+" +
                              record.major + "\\s+" + record.city + "\\s+[0-9.]+\\s*(\\n|$)");
        EXPECT_TRUE(std::regex_search(text, whole, line)) << id << " is not one whole row";
    }
}

// Every word inside the paper; the paper as asked for.
void expectWithinPaper(const std::string& boxes, double width, double height) {
    const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    const std::regex word(
        "<word xMin=\"([0-9.-]+)\" yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" "
        "yMax=\"([0-9.-]+)\">");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(boxes, match, page));
    EXPECT_NEAR(std::stod(match[1]), width, kPageTolerance);
    EXPECT_NEAR(std::stod(match[2]), height, kPageTolerance);
    std::size_t words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
         it != std::sregex_iterator(); ++it, ++words) {
        const std::smatch& box = *it;
        EXPECT_GE(std::stod(box[1]), 0);
        EXPECT_GE(std::stod(box[2]), 0);
        EXPECT_LE(std::stod(box[3]), width);
        EXPECT_LE(std::stod(box[4]), height);
    }
    EXPECT_GT(words, 0u);
}

struct BrowserCase {
    const char* label;
    std::int32_t students;
    std::size_t leastPages;
};

void PrintTo(const BrowserCase& c, std::ostream* out) { *out << c.label; }

class RenderedReportTest : public BrowserTest, public ::testing::WithParamInterface<BrowserCase> {
  protected:
    void checkPrint(const std::string& pdf, double width, double height,
                    const std::vector<StudentRecord>& students) const {
        const std::string text = pdfText(pdf);
        EXPECT_GE(pagesOf(text).size(), GetParam().leastPages);
        expectWholeRowsUnderHeaders(text, students);
        const RunResult boxes = run({"pdftotext", "-bbox", path(pdf), "-"});
        expectWithinPaper(boxes.out, width, height);
    }
};

TEST_P(RenderedReportTest, PrintsWholeRowsUnderHeadersAndShowsTheHistogram) {
    const std::vector<StudentRecord> students = classOf(GetParam().students);
    writeRegister(registerOf(students));
    const RunResult made = tool({"report", "--title", "Class of 2026", "report.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    render("report.html", "report.png", "report.pdf");
    EXPECT_GE(barPixels("report.png"), kLeastBarPixels);
    checkPrint("report.pdf", kLetterWidth, kLetterHeight, students);
    // The same page on A4: only the paper differs.
    std::string page = readFile(path("report.html"));
    page.replace(page.find("</head>"), std::string("</head>").size(), kA4Rule);
    writeFile(path("a4.html"), page);
    const RunResult printed =
        chromium({"--print-to-pdf=" + path("a4.pdf"), "file://" + path("a4.html")});
    ASSERT_TRUE(std::filesystem::exists(path("a4.pdf"))) << printed.err;
    checkPrint("a4.pdf", kA4Width, kA4Height, students);
    const std::string name = std::string("report-") + GetParam().label;
    keep("report.png", name + ".png");
    keep("report.pdf", name + ".pdf");
}

// The page on which a line of the text matching pattern is, counting from 0; pages.size() when
// none does.
std::size_t pageOf(const std::vector<std::string>& pages, const std::regex& pattern) {
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const std::string& line : linesOf(pages[p])) {
            if (std::regex_search(line, pattern)) return p;
        }
    }
    return pages.size();
}

// Titles long enough to push the figures to the foot of the first page: the figures and the
// histogram stay on one page, whichever it is (without the print rule, some of these titles
// leave the figures on the first page and the histogram on the second).
TEST_F(BrowserTest, FiguresStayWithTheHistogram) {
    writeRegister(registerOf(classOf(3)));
    for (const std::size_t words : kLongTitleWords) {
        std::string title = "Class";
        for (std::size_t k = 1; k < words; ++k)
            title += " Class";
        ASSERT_EQ(tool({"report", "--title", title, "report.html"}).status, 0);
        const RunResult printed =
            chromium({"--print-to-pdf=" + path("report.pdf"), "file://" + path("report.html")});
        ASSERT_TRUE(std::filesystem::exists(path("report.pdf"))) << printed.err;
        const std::vector<std::string> pages = pagesOf(pdfText("report.pdf"));
        const std::size_t figures = pageOf(pages, std::regex("^\\s*Averages\\s*$"));
        EXPECT_LT(figures, pages.size()) << words << " words";
        EXPECT_EQ(pageOf(pages, std::regex("Standard deviation")), figures) << words << " words";
        EXPECT_EQ(pageOf(pages, std::regex("Each bar counts")), figures) << words << " words";
        std::filesystem::remove(path("report.pdf"));
    }
}

// A class for people: names in several scripts, one with a right-to-left override, students
// without a major or a city, the class list in French order (LC_ALL=fr_FR.UTF-8, which ICU orders
// without the C library's locale). The printed list is in that order, the groups "(none)" are
// there, and the PNG stays in test-output/ as report-people.png, for a person to look at.
TEST_F(BrowserTest, PeopleReportRendersInTheLocalesOrder) {
    const std::vector<StudentRecord> students = {
        student(8343000, "Zoë", "Art", "Lyon", 11),
        student(8343001, "李小龍", "Law", "", 13),
        student(8343002, "Ali", "CS", "Qom", 16),
        student(8343003,
                "\xE2\x80\xAE"
                "evil",
                "", "Paris", 8),
        student(8343004, "Żaneta", "Law", "Łódź", 14),
        student(8343005, "Émile", "", "Paris", 12.5F),
        student(8343006, "مریم", "هنر", "تبریز", 15.25F),
    };
    writeRegister(registerOf(students));
    const RunResult made = run({"env", "LC_ALL=fr_FR.UTF-8", STUDENTDB_FILE_PROGRAM, "report",
                                "--title", "Classe 3B", "people.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    render("people.html", "people.png", "people.pdf");
    EXPECT_GE(barPixels("people.png"), kLeastBarPixels / 4);
    const std::string text = pdfText("people.pdf");
    // The rows by their IDs: a PDF's text gives the glyphs of an overridden name in the order
    // they are drawn, and some CJK glyphs without their characters.
    const std::regex row("^\\s*(8343[0-9]{3})\\s");
    std::vector<std::string> ids;
    for (const std::string& line : linesOf(text.substr(text.find("Class list")))) {
        std::smatch id;
        if (std::regex_search(line, id, row)) ids.push_back(id[1]);
    }
    // Ali, Émile, (the override), Żaneta, Zoë, مریم, 李小龍.
    EXPECT_EQ(ids, (std::vector<std::string>{"8343002", "8343005", "8343003", "8343004", "8343000",
                                             "8343006", "8343001"}))
        << text;
    EXPECT_NE(text.find("(none)"), std::string::npos);
    EXPECT_NE(text.find("Standard deviation (of the class)"), std::string::npos);
    keep("people.png", "report-people.png");
    keep("people.pdf", "report-people.pdf");
}

const BrowserCase kBrowserCases[] = {
    {"800", kSlotCount, 10},
    {"3", 3, 1},
};

INSTANTIATE_TEST_SUITE_P(Chromium, RenderedReportTest, ::testing::ValuesIn(kBrowserCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
