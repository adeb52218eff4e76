// The report as one self-contained HTML5 page: its own style sheet (screen and print), the
// histogram as inline SVG, no script and nothing fetched. Every text goes through escaped(), so
// nothing of the register can become markup.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_document.h"

namespace {

// The histogram's bar colour; the tests look for it in the rendered page.
constexpr const char* kBarColour = "#2e6bb0";

// Goes into the page's style element unescaped, so it must never hold a closing style tag.
// White-space pre keeps a cell on one line with its runs of spaces. Print-color-adjust asks the
// browser to print the row stripes and bars in colour, which it may otherwise drop.
constexpr std::string_view kStyleSheet = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 10.5pt;
       line-height: 1.35; color: #1a1a1a; margin: 2em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 0.2em; }
h2 { font-size: 1.15em; margin: 1.2em 0 0.4em; }
p { margin: 0.2em 0; }
.subtitle { color: #555; }
.damage { color: #a00000; font-weight: bold; }
table { border-collapse: collapse; }
th, td { padding: 0.12em 0.7em; text-align: left; white-space: pre; vertical-align: top; }
thead th { border-bottom: 1.5pt solid #333; }
.number { text-align: right; font-variant-numeric: tabular-nums; }
tbody tr:nth-child(even) { background: #eef1f5; }
.summary { display: flex; flex-wrap: wrap; gap: 1em 3em; align-items: flex-start; }
.groups { display: flex; flex-wrap: wrap; gap: 0 3em; align-items: flex-start; }
.figures th { font-weight: normal; }
svg text { font-family: inherit; font-size: 11px; fill: #333; }
@page { margin: 15mm 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  h2 { break-after: avoid; page-break-after: avoid; }
  .summary { break-inside: avoid; page-break-inside: avoid; }
  tbody tr:nth-child(even), svg { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

// The drawing's size and the plot area inside it, in SVG user units (CSS pixels).
constexpr int kSvgWidth = 560;
constexpr int kSvgHeight = 270;
// The plot is 548 - 58 = 490 units wide and 216 - 12 = 204 high, so ten bins get 49 units each.
// Count labels and the upright title fit left of it; edge labels at 216 + 18 = 234 and the title
// at 256 fit below, inside the drawing's 270.
constexpr double kPlotLeft = 58;
constexpr double kPlotRight = 548;
constexpr double kPlotTop = 12;
constexpr double kPlotBottom = 216;
constexpr double kTickLength = 5;
constexpr double kTickLabelGap = 18;
constexpr double kAxisTitleBelow = 256;
constexpr double kAxisTitleLeft = 16;
constexpr double kBarGap = 2;
constexpr std::size_t kMostCountTicks = 5;
constexpr std::size_t kCountStepMantissas[] = {1, 2, 5};
constexpr std::size_t kDecimalBase = 10;
// A tick's number: right of the tick's end by this much, lowered to sit on the tick.
constexpr double kTickLabelShift = 2;
constexpr double kTickLabelDrop = 4;
constexpr std::size_t kCoordinateRoom = 32;
// About the size of the page without its class list, and of one row of it: room reserved at once.
constexpr std::size_t kPageBytes = 16384;
constexpr std::size_t kRowBytes = 192;

// The characters that would be markup in a text or in an attribute's value.
constexpr std::string_view kMarkupCharacters = "&<>\"'";

// Copies the stretch before each markup character, adds the entity, then goes on behind it: for
// a<b that is a, the entity for <, and b by the last append. The default case is the apostrophe,
// so a character added to kMarkupCharacters needs a case of its own or it comes out as one.
void appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t next = text.find_first_of(kMarkupCharacters); next != std::string_view::npos;
         next = text.find_first_of(kMarkupCharacters)) {
        out += text.substr(0, next);
        switch (text[next]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += "&#39;";
        }
        text.remove_prefix(next + 1);
    }
    out += text;
}

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

// An element holding text: <tag class="...">text</tag>.
std::string element(const char* tag, std::string_view text, const char* cssClass = nullptr) {
    // Only the text is escaped; tag and cssClass go in as they are and must be plain names. Markup
    // passed as text would show as characters, so nested elements are put together outside this
    // function.
    std::string out = std::string("<") + tag;
    if (cssClass != nullptr) out += std::string(" class=\"") + cssClass + "\"";
    return out + ">" + escaped(text) + "</" + tag + ">";
}

std::string coordinate(double value) {
    char text[kCoordinateRoom];
    (void)std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// What a table's column holds: a number (set right), or a text of the register (a name, a major,
// a city), isolated in <bdi> (unless empty) so that its direction, right-to-left or forced by a
// control character, reaches no other text.
enum class Column { number, text };

// The opening of a table whose header row repeats on every printed page; the rows follow.
void appendTableStart(std::string& out, const char* cssClass,
                      const std::vector<const char*>& header, const std::vector<Column>& columns) {
    // Takes a kind from columns for each header cell, so columns must be at least as long as
    // header. The table and its body stay open until the caller adds kTableEnd after the last row.
    out += std::string("<table class=\"") + cssClass + "\">\n<thead><tr>";
    for (std::size_t k = 0; k < header.size(); ++k)
        out += element("th", header[k], columns[k] == Column::number ? "number" : nullptr);
    out += "</tr></thead>\n<tbody>\n";
}

// Cells and columns match by position, and columns must hold an entry for each cell. The cells are
// views, read before the call returns, so a caller may pass temporary strings.
void appendRow(std::string& out, std::initializer_list<std::string_view> cells,
               const std::vector<Column>& columns) {
    out += "<tr>";
    std::size_t k = 0;
    for (const std::string_view cell : cells) {
        // An empty text has no direction, and an empty element is not valid HTML.
        const bool isolated = columns[k] == Column::text && !cell.empty();
        out += columns[k++] == Column::number ? "<td class=\"number\">" : "<td>";
        if (isolated) out += "<bdi>";
        appendEscaped(out, cell);
        out += isolated ? "</bdi></td>" : "</td>";
    }
    out += "</tr>\n";
}

constexpr std::string_view kTableEnd = "</tbody>\n</table>\n";

void appendFigures(std::string& out, const AverageFigures& figures) {
    out += "<table class=\"figures\">\n<tbody>\n";
    for (const FigureLine& line : figureLinesOf(figures))
        out += "<tr>" + element("th", line.label) + element("td", line.value, "number") + "</tr>\n";
    out += "</tbody>\n</table>\n";
}

// The round step of the count axis: at most kMostCountTicks steps up to the largest count.
std::size_t countStep(std::size_t most) {
    // Tries 1, 2, 5, 10, 20, 50 and so on, and takes the first step that reaches the largest count
    // in five. For 23, steps of 1 and 2 reach just 5 and 10, while 5 reaches 25, so the step is 5.
    // A count of 0 gives 1, so the step is never 0 and can be divided by.
    for (std::size_t scale = 1;; scale *= kDecimalBase) {
        for (const std::size_t mantissa : kCountStepMantissas) {
            if (most <= mantissa * scale * kMostCountTicks) return mantissa * scale;
        }
    }
}

std::string svgText(double x, double y, const std::string& text, const char* anchor,
                    const std::string& transform = {}) {
    std::string out = "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) +
                      "\" text-anchor=\"" + anchor + "\"";
    if (!transform.empty()) out += " transform=\"" + transform + "\"";
    return out + ">" + escaped(text) + "</text>\n";
}

std::string svgLine(double x1, double y1, double x2, double y2) {
    return "<line x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" +
           coordinate(x2) + "\" y2=\"" + coordinate(y2) + "\" stroke=\"#333\"/>\n";
}

// Needs top above 0, since each count is divided by it, and a multiple of step, so that the last
// tick falls on the upper end of the axis. With top 25 and step 5 there are six ticks, from 0 to
// 25.
void appendCountAxis(std::string& out, std::size_t top, std::size_t step) {
    const double height = kPlotBottom - kPlotTop;
    for (std::size_t count = 0; count <= top; count += step) {
        // SVG's y grows downwards, so a count's height is taken away from the bottom: 10 of 25
        // lies at 216 - 0.4 * 204 = 134.4.
        const double y =
            kPlotBottom - static_cast<double>(count) / static_cast<double>(top) * height;
        out += svgLine(kPlotLeft - kTickLength, y, kPlotLeft, y);
        out += svgText(kPlotLeft - kTickLength - kTickLabelShift, y + kTickLabelDrop,
                       std::to_string(count), "end");
    }
    out += svgLine(kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom);
    const double middle = (kPlotTop + kPlotBottom) / 2;
    // Turned a quarter anticlockwise about its own anchor point, so it reads upwards and stays
    // centred at (12 + 216) / 2 = 114.
    out += svgText(kAxisTitleLeft, middle, kStudentsColumn, "middle",
                   "rotate(-90 " + coordinate(kAxisTitleLeft) + " " + coordinate(middle) + ")");
}

void appendAverageAxis(std::string& out, const Histogram& histogram, double barWidth) {
    out += svgLine(kPlotLeft, kPlotBottom, kPlotRight, kPlotBottom);
    // One more tick than there are bins, because the last bin has an upper edge too.
    for (std::size_t k = 0; k <= histogram.counts.size(); ++k) {
        const double x = kPlotLeft + static_cast<double>(k) * barWidth;
        out += svgLine(x, kPlotBottom, x, kPlotBottom + kTickLength);
        out += svgText(x, kPlotBottom + kTickLabelGap, edgeText(histogram.edge(k)), "middle");
    }
    out += svgText((kPlotLeft + kPlotRight) / 2, kAxisTitleBelow, "Average", "middle");
}

// Needs at least one bin: the largest count is read through max_element's result, and the plot's
// width is divided by the number of bins. appendBody sees to this by leaving out the summary when
// no average is a number.
void appendHistogram(std::string& out, const Histogram& histogram) {
    const std::size_t most = *std::max_element(histogram.counts.begin(), histogram.counts.end());
    // A largest count of 23 gives step 5 and an axis up to (23 + 4) / 5 * 5 = 25, by whole-number
    // division. Bars and count axis both scale by top, so they agree.
    const std::size_t step = countStep(most);
    // The axis ends at the first tick at or above the largest count (at 1 when all are 0).
    const std::size_t top = std::max<std::size_t>(1, (most + step - 1) / step) * step;
    const double barWidth = (kPlotRight - kPlotLeft) / static_cast<double>(histogram.counts.size());
    const std::string width = std::to_string(kSvgWidth);
    const std::string height = std::to_string(kSvgHeight);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height + "\" role=\"img\" aria-label=\"" +
           escaped(kHistogramHeading) + "\">\n";
    for (std::size_t k = 0; k < histogram.counts.size(); ++k) {
        const double height = static_cast<double>(histogram.counts[k]) / static_cast<double>(top) *
                              (kPlotBottom - kPlotTop);
        const double x = kPlotLeft + static_cast<double>(k) * barWidth + kBarGap / 2;
        // A rect starts at its upper left corner, so y is the bottom less the height. The title
        // child is what browsers show when the pointer rests on the bar, and an empty bin keeps
        // its rect with height 0.0.
        out +=
            "<rect x=\"" + coordinate(x) + "\" y=\"" + coordinate(kPlotBottom - height) +
            "\" width=\"" + coordinate(barWidth - kBarGap) + "\" height=\"" + coordinate(height) +
            "\" fill=\"" + kBarColour + "\">" +
            element("title", binText(histogram, k) + ": " + std::to_string(histogram.counts[k])) +
            "</rect>\n";
    }
    // SVG paints in document order, so the axes come after the bars to lie on top of them.
    appendCountAxis(out, top, step);
    appendAverageAxis(out, histogram, barWidth);
    out += "</svg>\n";
}

void appendSummary(std::string& out, const ReportFigures& figures) {
    out += "<section class=\"summary\">\n<div>\n" + element("h2", kFiguresHeading) + "\n";
    appendFigures(out, figures.averages);
    out += "</div>\n<div>\n" + element("h2", kHistogramHeading) + "\n";
    appendHistogram(out, figures.histogram);
    out += element("p", kHistogramNote, "note") + "\n</div>\n</section>\n";
}

void appendGroups(std::string& out, const char* heading, const char* column,
                  const std::vector<GroupFigures>& groups) {
    const std::vector<Column> columns = {Column::text, Column::number, Column::number};
    out += "<div>\n" + element("h2", heading) + "\n";
    appendTableStart(out, "group", {column, kStudentsColumn, kMeanColumn}, columns);
    for (const GroupFigures& group : groups) {
        // An empty cell tells a group without averages from one whose mean is really 0.
        const std::string mean = group.averaged == 0 ? "" : figureText(group.mean);
        appendRow(out, {groupLabel(group), std::to_string(group.students), mean}, columns);
    }
    out += kTableEnd;
    out += "</div>\n";
}

void appendClassList(std::string& out, const ReportDocument& document) {
    // The kinds, kColumnNames and the cells of each row go by position: id, name, major, city,
    // average. A change to one has to be made in all three.
    const std::vector<Column> columns = {Column::number, Column::text, Column::text, Column::text,
                                         Column::number};
    out += element("h2", std::string(kClassListHeading) + ", " + document.order) + "\n";
    appendTableStart(out, "students", {std::begin(kColumnNames), std::end(kColumnNames)}, columns);
    for (const ExportRow& row : document.rows)
        appendRow(out,
                  {row.id, row.texts[kNameText], row.texts[kMajorText], row.texts[kCityText],
                   row.average},
                  columns);
    out += kTableEnd;
}

void appendBody(std::string& out, const ReportDocument& document) {
    out += "<header>\n" + element("h1", document.title) + "\n" +
           element("p", subtitleOf(document), "subtitle") + "\n";
    if (const std::string damage = damageLineOf(document); !damage.empty())
        out += element("p", damage, "damage") + "\n";
    out += "</header>\n";
    // An empty register gets its title, any damage line and this one sentence; tables without rows
    // and a histogram without bins are never reached.
    if (document.rows.empty()) {
        out += element("p", kEmptyRegisterText) + "\n";
        return;
    }
    if (document.figures.averages.count > 0) appendSummary(out, document.figures);
    out += "<section class=\"groups\">\n";
    appendGroups(out, kMajorsHeading, "Major", document.figures.majors);
    appendGroups(out, kCitiesHeading, "City", document.figures.cities);
    out += "</section>\n";
    appendClassList(out, document);
}

}  // namespace

std::string htmlReport(const ReportDocument& document) {
    std::string out;
    // An estimate that saves repeated copying as the page grows: 100 students reserve 16384 +
    // 19200 = 35584 bytes. A longer page still fits, since the string grows by itself.
    out.reserve(kPageBytes + document.rows.size() * kRowBytes);
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
        element("title", document.title) + "\n<style>" + std::string(kStyleSheet) +
        "</style>\n</head>\n<body>\n";
    appendBody(out, document);
    out += "</body>\n</html>\n";
    return out;
}
