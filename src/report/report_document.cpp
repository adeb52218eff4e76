#include "report/report_document.h"

#include <cmath>
#include <cstdio>

#include "tables/tool_support.h"

namespace {

constexpr std::size_t kNumberRoom = 64;
constexpr const char* kFigureFormat = "%.2f";
constexpr double kHundredths = 100;
// Enough digits for any multiple of a round step, few enough that none is noise.
constexpr const char* kEdgeFormat = "%.15g";

// A negative zero is shown as zero, as export writes it.
std::string formatted(const char* format, double value) {
    char text[kNumberRoom];
    (void)std::snprintf(text, sizeof text, format, value == 0 ? 0.0 : value);
    return text;
}

}  // namespace

std::string subtitleOf(const ReportDocument& document) {
    const std::size_t students = document.rows.size();
    return document.date + ", " +
           (students == 0 ? "no students" : countOf(students, "student", "students"));
}

std::string damageLineOf(const ReportDocument& document) {
    if (document.damagedSlots == 0) return {};
    return countOf(document.damagedSlots, "damaged slot", "damaged slots") +
           ": their values are shown as export writes them (text with U+FFFD, an average that is "
           "no number left empty); studentdb-file check tells more.";
}

std::vector<FigureLine> figureLinesOf(const AverageFigures& figures) {
    return {
        {"Count", std::to_string(figures.count)},
        {"Mean", figureText(figures.mean)},
        {"Median", figureText(figures.median)},
        {"Lowest", averageText(static_cast<float>(figures.lowest))},
        {"Highest", averageText(static_cast<float>(figures.highest))},
        {"Standard deviation (of the class)", figureText(figures.standardDeviation)},
    };
}

std::string figureText(double value) {
    // Halves away from zero, as by hand (10.125 is 10.13; printf would make it 10.12); adding
    // 0.0 turns the -0 of a figure that rounds to zero into 0.
    const double hundredths = std::round(value * kHundredths) + 0.0;
    return formatted(kFigureFormat, hundredths / kHundredths);
}

std::string groupLabel(const GroupFigures& group) {
    return group.name.empty() ? kNoGroupText : group.name;
}

std::string edgeText(double edge) { return formatted(kEdgeFormat, edge); }

std::string binText(const Histogram& histogram, std::size_t k) {
    const bool last = k + 1 == histogram.counts.size();
    std::string text = "[";
    text += edgeText(histogram.edge(k));
    text += ", ";
    text += edgeText(histogram.edge(k + 1));
    text += last ? ']' : ')';
    return text;
}
