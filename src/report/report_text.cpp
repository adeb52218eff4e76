// The report as plain text for a terminal or a mail: aligned columns, widths counted in the
// console's columns, no line wider than kTextColumns.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_document.h"
#include "text/display_units.h"
#include "text/utf8_check.h"

namespace {

constexpr int kWideGap = 2;
constexpr int kNarrowGap = 1;
constexpr char kBarCharacter = '#';

// A character may take several bytes and need not take one column, so widths are added up unit by
// unit; padding and wrapping rely on this rather than on size().
int columnsOf(std::string_view text) {
    // Printable ASCII, the usual text, takes a column a byte.
    if (isPrintableAscii(text)) return static_cast<int>(text.size());
    int columns = 0;
    while (!text.empty()) {
        const DisplayUnit unit = nextDisplayUnit(text);
        columns += unit.columns;
        text.remove_prefix(unit.length);
    }
    return columns;
}

// The longest start of text that takes at most `columns` columns, cutting no character.
std::size_t bytesWithin(std::string_view text, int columns) {
    // Stops at the first unit that does not fit, so the result is 0 when even the first is too
    // wide; wrapped guards against that.
    std::size_t bytes = 0;
    while (bytes < text.size()) {
        const DisplayUnit unit = nextDisplayUnit(text.substr(bytes));
        if (unit.columns > columns) break;
        columns -= unit.columns;
        bytes += unit.length;
    }
    return bytes;
}

std::string padded(const std::string& text, int width, bool right) {
    const std::string fill(static_cast<std::size_t>(std::max(0, width - columnsOf(text))), ' ');
    return right ? fill + text : text + fill;
}

// Text in lines of at most `width` columns, broken at spaces; a word wider than a line is cut
// between characters.
std::vector<std::string> wrapped(std::string_view text, int width) {
    // Fills each line as far as it goes: at width 10, "one two three" gives "one two" and "three",
    // since after seven columns and a space just two are left. Runs of spaces shrink to one,
    // because the empty words between them are skipped.
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        while (!word.empty()) {
            const int room = width - columnsOf(line) - (line.empty() ? 0 : 1);
            if (columnsOf(word) <= room) {
                if (!line.empty()) line += ' ';
                line += word;
                break;
            }
            if (!line.empty()) {
                // Ends the line and tries the same word again on an empty one, so a word is cut
                // just when a whole line is too short for it. The clear gives the moved-from
                // string a known state.
                lines.push_back(std::move(line));
                line.clear();
                continue;
            }
            // At least one character per line, whatever its width.
            const std::size_t cut = std::max<std::size_t>(bytesWithin(word, width), 1);
            // The rest goes round again and its last piece stays open for the next words: at width
            // 4, abcdefghij gives abcd, efgh and then ij in line.
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void appendWrapped(std::string& out, std::string_view text) {
    for (const std::string& line : wrapped(text, kTextColumns))
        out += line + "\n";
}

// Columns of text, each as wide as its widest cell, two columns apart (one when that is too
// wide); when even that is too wide, the last column goes on a line of its own under each row,
// at the right edge.
struct TextTable {
    // header, right and the cells of each row go by position, and no row may have more cells than
    // the header, as tableText sizes its widths from the header.
    std::vector<std::string> header;
    std::vector<bool> right;
    std::vector<std::vector<std::string>> rows;
};

std::string lineOf(const std::vector<std::string>& cells, const std::vector<int>& widths,
                   const std::vector<bool>& right, std::size_t count, int gap) {
    std::string line;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) line += std::string(static_cast<std::size_t>(gap), ' ');
        line += padded(cells[k], widths[k], right[k]);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line + "\n";
}

std::string tableText(const TextTable& table) {
    std::vector<int> widths;
    for (const std::string& name : table.header)
        widths.push_back(columnsOf(name));
    for (const std::vector<std::string>& row : table.rows) {
        for (std::size_t k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], columnsOf(row[k]));
    }
    int total = 0;
    for (const int width : widths)
        total += width;
    const auto gaps = static_cast<int>(widths.size()) - 1;
    // Five columns have four gaps, 8 columns in all at kWideGap and 4 at kNarrowGap. The narrow
    // gap is taken when the wide one does not fit, and the split comes when the narrow one does
    // not either.
    const int gap = total + gaps * kWideGap <= kTextColumns ? kWideGap : kNarrowGap;
    const bool split = total + gaps * gap > kTextColumns;
    const std::size_t first = split ? widths.size() - 1 : widths.size();
    // A single column as wide as the line, which puts the last cell at the right edge.
    std::vector<int> lastAlone{kTextColumns};
    std::string out;
    for (std::size_t r = 0; r <= table.rows.size(); ++r) {
        const std::vector<std::string>& cells = r == 0 ? table.header : table.rows[r - 1];
        out += lineOf(cells, widths, table.right, first, gap);
        if (split) out += lineOf({cells.back()}, lastAlone, {true}, 1, gap);
    }
    return out;
}

void appendSection(std::string& out, const std::string& heading, const std::string& body) {
    out += "\n" + heading + "\n" + std::string(heading.size(), '-') + "\n" + body;
}

std::string figuresText(const AverageFigures& figures) {
    TextTable table{{"", ""}, {false, true}, {}};
    for (const FigureLine& line : figureLinesOf(figures))
        table.rows.push_back({line.label, line.value});
    // The empty header line is left out.
    const std::string text = tableText(table);
    // With both names empty, the first line is a bare line break, and the text after it is the
    // figures.
    return text.substr(text.find('\n') + 1);
}

std::string histogramText(const Histogram& histogram) {
    std::vector<std::string> labels;
    std::vector<std::string> counts;
    int labelWidth = 0;
    int countWidth = 0;
    // Starts at 1 so that the bar length below is never divided by 0, even if every bin is empty.
    std::size_t most = 1;
    for (std::size_t k = 0; k < histogram.counts.size(); ++k) {
        labels.push_back(binText(histogram, k));
        counts.push_back(std::to_string(histogram.counts[k]));
        labelWidth = std::max(labelWidth, columnsOf(labels.back()));
        countWidth = std::max(countWidth, columnsOf(counts.back()));
        most = std::max(most, histogram.counts[k]);
    }
    // The columns left after label, count and two gaps, but at least 1. A bar takes its share of
    // them: with room 50 and most 20, a count of 1 gives (50 + 19) / 20 = 3 characters, 20 gives
    // 50 and 0 gives none.
    const auto room = static_cast<std::size_t>(
        std::max(1, kTextColumns - labelWidth - countWidth - 2 * kWideGap));
    std::string out;
    appendWrapped(out, kHistogramNote);
    out += "\n";
    for (std::size_t k = 0; k < labels.size(); ++k) {
        // Rounded up, so that every bar with a student shows.
        const std::size_t bar = (histogram.counts[k] * room + most - 1) / most;
        std::string line = padded(labels[k], labelWidth, false) + "  " +
                           padded(counts[k], countWidth, true) + "  " +
                           std::string(bar, kBarCharacter);
        while (line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string groupsText(const char* column, const std::vector<GroupFigures>& groups) {
    TextTable table{{column, kStudentsColumn, kMeanColumn}, {false, true, true}, {}};
    for (const GroupFigures& group : groups) {
        table.rows.push_back({groupLabel(group), std::to_string(group.students),
                              group.averaged == 0 ? "" : figureText(group.mean)});
    }
    return tableText(table);
}

}  // namespace

std::string textReport(const ReportDocument& document) {
    std::string out;
    appendWrapped(out, document.title);
    appendWrapped(out, subtitleOf(document));
    if (const std::string damage = damageLineOf(document); !damage.empty())
        appendWrapped(out, damage);
    if (document.rows.empty()) {
        out += "\n";
        appendWrapped(out, kEmptyRegisterText);
        return out;
    }
    const ReportFigures& figures = document.figures;
    // Without averages there are neither figures nor bins to show, but groups and class list still
    // follow.
    if (figures.averages.count > 0) {
        appendSection(out, kFiguresHeading, figuresText(figures.averages));
        appendSection(out, kHistogramHeading, histogramText(figures.histogram));
    }
    appendSection(out, kMajorsHeading, groupsText("Major", figures.majors));
    appendSection(out, kCitiesHeading, groupsText("City", figures.cities));
    appendSection(out, std::string(kClassListHeading) + ", " + document.order,
                  studentListText(document.rows));
    return out;
}

// The flags set id and average right and follow the order of kColumnNames and the cells below.
// textReport uses this table as the report's last section.
std::string studentListText(const std::vector<ExportRow>& rows) {
    TextTable table{
        {std::begin(kColumnNames), std::end(kColumnNames)}, {true, false, false, false, true}, {}};
    for (const ExportRow& row : rows)
        table.rows.push_back({row.id, row.texts[kNameText], row.texts[kMajorText],
                              row.texts[kCityText], row.average});
    return tableText(table);
}
