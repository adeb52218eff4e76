#include "report/report_figures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// The round steps of a decade, smallest first.
constexpr double kStepMantissas[] = {1, 2, 5};
constexpr double kDecimalBase = 10;
constexpr int kStepDecades = 3;

AverageFigures averageFigures(std::vector<double> averages) {
    AverageFigures figures;
    figures.count = averages.size();
    if (averages.empty()) return figures;
    std::sort(averages.begin(), averages.end());
    const auto count = static_cast<double>(averages.size());
    figures.lowest = averages.front();
    figures.highest = averages.back();
    figures.mean = std::accumulate(averages.begin(), averages.end(), 0.0) / count;
    const std::size_t middle = averages.size() / 2;
    figures.median =
        averages.size() % 2 == 1 ? averages[middle] : (averages[middle - 1] + averages[middle]) / 2;
    // Two passes: the squares of the differences from the mean lose nothing to cancellation.
    double squares = 0;
    for (const double average : averages)
        squares += (average - figures.mean) * (average - figures.mean);
    figures.standardDeviation = std::sqrt(squares / count);
    return figures;
}

// The groups of one text (major or city), the largest first and equal ones by name.
std::vector<GroupFigures> groupFigures(const std::vector<StudentValues>& students,
                                       std::string_view StudentValues::*text) {
    std::map<std::string_view, GroupFigures> groups;
    for (const StudentValues& values : students) {
        GroupFigures& group = groups[values.*text];
        ++group.students;
        if (values.average) {
            ++group.averaged;
            group.mean += *values.average;  // the sum until every student is in
        }
    }
    std::vector<GroupFigures> sorted;
    for (auto& [name, group] : groups) {
        group.name = name;
        if (group.averaged > 0) group.mean /= static_cast<double>(group.averaged);
        sorted.push_back(std::move(group));
    }
    // The map gave them by name; a stable sort keeps that order among equal sizes.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const GroupFigures& a, const GroupFigures& b) { return a.students > b.students; });
    return sorted;
}

// Ten to the power of exponent, exact for the exponents a double holds exactly (|e| <= 22).
double powerOfTen(int exponent) { return std::pow(kDecimalBase, exponent); }

// The number of bins from lowest to highest at this step: at least one.
double binsAtStep(double lowest, double highest, double step) {
    return std::max(1.0, std::ceil(highest / step) - std::floor(lowest / step));
}

// The round steps from a tenth of size / kHistogramBins up, each with its bin count: three
// decades, enough to pass from too many bins to too few.
void chooseStep(Histogram& histogram, const AverageFigures& figures, double size) {
    const int start = static_cast<int>(std::floor(std::log10(size / kHistogramBins))) - 1;
    double bestDistance = INFINITY;
    for (int exponent = start; exponent < start + kStepDecades; ++exponent) {
        for (const double mantissa : kStepMantissas) {
            const double step = mantissa * powerOfTen(exponent);
            const double bins = binsAtStep(figures.lowest, figures.highest, step);
            // All averages equal: the first step of at least a tenth of their size.
            const double distance = figures.highest == figures.lowest
                                        ? (step * kHistogramBins >= size ? 0 : INFINITY)
                                        : std::fabs(bins - kHistogramBins);
            // Steps rise, so a tie goes to the coarser step only when strictly better before.
            if (distance < bestDistance || (distance == bestDistance && distance > 0)) {
                bestDistance = distance;
                histogram.mantissa = mantissa;
                histogram.exponent = exponent;
                histogram.step = step;
            }
            if (figures.highest == figures.lowest && distance == 0) return;
        }
    }
}

Histogram histogramOf(const std::vector<double>& averages, const AverageFigures& figures) {
    Histogram histogram;
    if (averages.empty()) return histogram;
    const double range = figures.highest - figures.lowest;
    chooseStep(histogram, figures, range > 0 ? range : std::max(std::fabs(figures.highest), 1.0));
    histogram.firstIndex = std::floor(figures.lowest / histogram.step);
    const double bins = binsAtStep(figures.lowest, figures.highest, histogram.step);
    histogram.counts.assign(static_cast<std::size_t>(bins), 0);
    for (const double average : averages) {
        // The highest average, on the last bin's upper edge, belongs to the last bin.
        const double bin =
            std::clamp(std::floor(average / histogram.step) - histogram.firstIndex, 0.0, bins - 1);
        ++histogram.counts[static_cast<std::size_t>(bin)];
    }
    histogram.lowest = histogram.edge(0);
    return histogram;
}

}  // namespace

double Histogram::edge(std::size_t k) const {
    // A whole number of mantissas, scaled by one exact power of ten: 0.6, never 0.6000000000000001.
    const double mantissas = (firstIndex + static_cast<double>(k)) * mantissa;
    return exponent < 0 ? mantissas / powerOfTen(-exponent) : mantissas * powerOfTen(exponent);
}

ReportFigures computeFigures(const std::vector<StudentValues>& students) {
    std::vector<double> averages;
    for (const StudentValues& values : students) {
        if (values.average) averages.push_back(*values.average);
    }
    ReportFigures figures;
    figures.averages = averageFigures(averages);
    figures.majors = groupFigures(students, &StudentValues::major);
    figures.cities = groupFigures(students, &StudentValues::city);
    figures.histogram = histogramOf(averages, figures.averages);
    return figures;
}
