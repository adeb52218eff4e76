// The report's figures against values worked out by hand.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_document.h"
#include "report/report_figures.h"

namespace {

constexpr double kClose = 1e-9;

struct FigureCase {
    const char* label;
    std::vector<std::optional<double>> averages;
    AverageFigures expected;
    std::vector<std::string> edges;  // the histogram's edges as the report writes them
    std::vector<std::size_t> counts;
};

void PrintTo(const FigureCase& c, std::ostream* out) { *out << c.label; }

const FigureCase kFigureCases[] = {
    // 17.5 alone: a tenth of it is 1.75, the first round step above is 2.
    {"OneStudent", {17.5}, {1, 17.5, 17.5, 17.5, 17.5, 0}, {"16", "18"}, {1}},
    // Even count, the two middle averages tied: deviations -4, 0, 0, 4, variance 32 / 4.
    // Step 1 gives 8 bins (2 from 10), step 0.5 16; the highest lands in the last, closed bin.
    {"EvenCountTiedMiddle",
     {16, 12, 8, 12},
     {4, 12, 12, 8, 16, std::sqrt(8.0)},
     {"8", "9", "10", "11", "12", "13", "14", "15", "16"},
     {1, 0, 0, 0, 2, 0, 0, 1}},
    // Odd count, three tied in the middle: mean 55 / 5, deviations -6, -1, -1, -1, 9 (120 / 5).
    // Step 2: edges 4 to 20, 8 bins; step 1 would give 15.
    {"OddCountTiedMiddle",
     {10, 20, 10, 5, 10},
     {5, 11, 10, 5, 20, std::sqrt(24.0)},
     {"4", "6", "8", "10", "12", "14", "16", "18", "20"},
     {1, 0, 0, 3, 0, 0, 0, 1}},
    // Even count, the middle two differ: median 2.5; variance (2.25 + 0.25 + 0.25 + 2.25) / 4.
    // Step 0.5: 6 bins; step 0.2 gives 15.
    {"EvenCountMedianBetween",
     {4, 1, 3, 2},
     {4, 2.5, 2.5, 1, 4, std::sqrt(1.25)},
     {"1", "1.5", "2", "2.5", "3", "3.5", "4"},
     {1, 0, 1, 0, 1, 1}},
    // Below zero and in tenths: the edges are whole tenths, written without rounding noise.
    {"TenthsAcrossZero",
     {0.25, -0.5},
     {2, -0.125, -0.125, -0.5, 0.25, 0.375},
     {"-0.5", "-0.4", "-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"},
     {1, 0, 0, 0, 0, 0, 0, 1}},
    // Averages that are no number count for nothing.
    {"NoNumbersLeftOut", {std::nullopt, 6, std::nullopt}, {1, 6, 6, 6, 6, 0}, {"6", "7"}, {1}},
    // No number at all: every figure 0, written out, so that a changed default shows.
    {"NoStudents", {}, {0, 0, 0, 0, 0, 0}, {}, {}},
    {"OnlyNoNumbers", {std::nullopt}, {0, 0, 0, 0, 0, 0}, {}, {}},
};

class FigureTest : public ::testing::TestWithParam<FigureCase> {};

TEST_P(FigureTest, AveragesAndHistogram) {
    std::vector<StudentValues> students;
    for (const std::optional<double>& average : GetParam().averages)
        students.push_back({"Math", "Oslo", average});
    const ReportFigures figures = computeFigures(students);
    const AverageFigures& got = figures.averages;
    const AverageFigures& expected = GetParam().expected;
    EXPECT_EQ(got.count, expected.count);
    EXPECT_NEAR(got.mean, expected.mean, kClose);
    EXPECT_NEAR(got.median, expected.median, kClose);
    EXPECT_NEAR(got.lowest, expected.lowest, kClose);
    EXPECT_NEAR(got.highest, expected.highest, kClose);
    EXPECT_NEAR(got.standardDeviation, expected.standardDeviation, kClose);
    std::vector<std::string> edges;
    for (std::size_t k = 0;
         !figures.histogram.counts.empty() && k <= figures.histogram.counts.size(); ++k)
        edges.push_back(edgeText(figures.histogram.edge(k)));
    EXPECT_EQ(edges, GetParam().edges);
    EXPECT_EQ(figures.histogram.counts, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Figures, FigureTest, ::testing::ValuesIn(kFigureCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Largest group first, equal sizes by name; the mean only over averages that are numbers.
TEST(GroupFigureTest, LargestFirstTiesByName) {
    const std::vector<StudentValues> students = {
        {"Math", "Oslo", 10},          {"Art", "Rome", 7},
        {"Law", "Oslo", 12},           {"Math", "Bonn", 14},
        {"Law", "Oslo", std::nullopt}, {"Law", "Bonn", 15}};
    const ReportFigures figures = computeFigures(students);
    ASSERT_EQ(figures.majors.size(), 3u);
    EXPECT_EQ(figures.majors[0].name, "Law");
    EXPECT_EQ(figures.majors[0].students, 3u);
    EXPECT_EQ(figures.majors[0].averaged, 2u);
    EXPECT_NEAR(figures.majors[0].mean, 13.5, kClose);
    EXPECT_EQ(figures.majors[1].name, "Math");
    EXPECT_NEAR(figures.majors[1].mean, 12, kClose);
    EXPECT_EQ(figures.majors[2].name, "Art");
    ASSERT_EQ(figures.cities.size(), 3u);
    EXPECT_EQ(figures.cities[0].name, "Oslo");
    EXPECT_EQ(figures.cities[1].name, "Bonn");  // 2 students, before Rome's 1
    EXPECT_NEAR(figures.cities[1].mean, 14.5, kClose);
    const ReportFigures none = computeFigures({{"Math", "Oslo", std::nullopt}});
    ASSERT_EQ(none.majors.size(), 1u);
    EXPECT_EQ(none.majors[0].averaged, 0u);
    EXPECT_EQ(none.majors[0].mean, 0);
}

}  // namespace
