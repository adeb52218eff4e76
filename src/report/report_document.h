// What the two writers of the report (HTML and plain text) are given: every text already as it is
// shown, valid UTF-8 without control characters, and every figure computed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/report_figures.h"
#include "tables/export_rows.h"

struct ReportDocument {
    std::string title;
    std::string date;   // YYYY-MM-DD
    std::string order;  // "by name", ...
    std::size_t damagedSlots = 0;
    std::vector<ExportRow> rows;  // the class list, in its order
    ReportFigures figures;
};

// Where the name, the major and the city stand in an ExportRow's texts (kTextFields's order).
inline constexpr std::size_t kNameText = 0;
inline constexpr std::size_t kMajorText = 1;
inline constexpr std::size_t kCityText = 2;
static_assert(std::size(kTextFields) == kCityText + 1);

// The headings and column names both writers use.
inline constexpr const char* kClassListHeading = "Class list";
inline constexpr const char* kFiguresHeading = "Averages";
inline constexpr const char* kHistogramHeading = "Histogram of the averages";
inline constexpr const char* kMajorsHeading = "By major";
inline constexpr const char* kCitiesHeading = "By city";
inline constexpr const char* kColumnNames[] = {"ID", "Name", "Major", "City", "Average"};
inline constexpr const char* kStudentsColumn = "Students";
inline constexpr const char* kMeanColumn = "Mean average";
// The group of the students whose major (or city) is empty.
inline constexpr const char* kNoGroupText = "(none)";
// What a stored average that is no number is shown as (left empty, and warned about).
inline constexpr const char* kNonNumberShownAs = "empty";
inline constexpr const char* kEmptyRegisterText = "The register holds no students.";
inline constexpr const char* kHistogramNote =
    "Each bar counts the averages from its lower edge up to, not including, its upper edge; the "
    "last bar includes its upper edge.";

// "2026-12-25, 31 students" (or "1 student", "no students").
std::string subtitleOf(const ReportDocument& document);

// "3 damaged slots: ..." when any slot was damaged, else empty.
std::string damageLineOf(const ReportDocument& document);

// One label and its figure, in the order of the report.
struct FigureLine {
    const char* label;
    std::string value;
};
std::vector<FigureLine> figureLinesOf(const AverageFigures& figures);

// A computed figure (a mean, the median, the deviation): two decimals, as people read a mark
// (15.58), a half rounded away from zero (10.125: 10.13); one that rounds to zero is 0.00, never
// -0.00.
std::string figureText(double value);

// A group's name as the report shows it: kNoGroupText for the students without one.
std::string groupLabel(const GroupFigures& group);

// The text of a histogram edge: as short as the round number it is (17.5, 0.6, 5e+37).
std::string edgeText(double edge);

// "[16, 18)" for bin k; the last one closed, "[18, 20]".
std::string binText(const Histogram& histogram, std::size_t k);

std::string htmlReport(const ReportDocument& document);

// At most kTextColumns columns in every line, as the console measures them.
inline constexpr int kTextColumns = 80;
std::string textReport(const ReportDocument& document);

// The class list as the text report shows it: ID, name, major, city and average, aligned, in the
// rows' order; find shows the students it finds so too.
std::string studentListText(const std::vector<ExportRow>& rows);
