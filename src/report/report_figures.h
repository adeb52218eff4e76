// The figures of a class report: the spread of the averages, the groups by major and by city, and
// the histogram, computed from the students' values alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the figures need of one student: the texts as shown, and the average when it is a number.
struct StudentValues {
    std::string_view major;
    std::string_view city;
    std::optional<double> average;
};

// The figures of the averages that are numbers; all zero when there are none (count 0).
struct AverageFigures {
    std::size_t count = 0;
    double mean = 0;
    double median = 0;  // of an even count, the mean of the two middle averages
    double lowest = 0;
    double highest = 0;
    double standardDeviation = 0;  // of the class itself (divided by count, not count - 1)
};

// One major or one city.
struct GroupFigures {
    std::string name;
    std::size_t students = 0;
    std::size_t averaged = 0;  // students whose average is a number
    double mean = 0;           // of those; 0 when there are none
};

// Bin k counts the averages from edge(k) up to, not including, edge(k + 1); the last bin
// includes its upper edge, the highest average. The step is 1, 2 or 5 times a power of ten
// (0.5 = 5 * 10^-1 among them), the edges its multiples.
struct Histogram {
    double firstIndex = 0;  // edge(0) = firstIndex * step
    double mantissa = 1;    // step = mantissa * 10^exponent
    int exponent = 0;
    double step = 1;
    double lowest = 0;  // edge(0)
    std::vector<std::size_t> counts;

    // The edge below bin k (k = counts.size(): above the last), as round as its decimal text.
    double edge(std::size_t k) const;
};

struct ReportFigures {
    AverageFigures averages;
    std::vector<GroupFigures> majors;  // the largest group first, equal ones by name
    std::vector<GroupFigures> cities;
    Histogram histogram;  // no bins when no average is a number
};

// About this many bins: the round step whose bin count comes closest to it (between two as close,
// the coarser). When every average is the same: one bin, of the smallest round step of at least a
// tenth of that average (or of 0.1 for 0).
inline constexpr std::size_t kHistogramBins = 10;

// Every figure of the report; the students may come in any order.
ReportFigures computeFigures(const std::vector<StudentValues>& students);
