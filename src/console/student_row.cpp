#include "console/student_row.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/console_screen.h"
#include "console/display_units.h"
#include "console/numbers.h"
#include "console/screen_output.h"

namespace {

// Field columns relative to the row's start column.
constexpr int kNameOffset = 15;
constexpr int kAverageOffset = 33;
constexpr int kMajorOffset = 41;
constexpr int kCityOffset = 48;
constexpr std::size_t kFieldCount = 5;
// A piece of the row: from the ID's column to the end of the longest city at most.
constexpr std::size_t kPieceBytes = kCityOffset + kTextFieldSize;
constexpr std::size_t kIdBytes = 16;
// The longest text that copyShort copies.
constexpr std::size_t kShortCopyLimit = 24;
static_assert(kTextFieldSize <= kShortCopyLimit && kFastAverageTextSize <= kShortCopyLimit &&
              kIdBytes <= kShortCopyLimit);

struct Field {
    int offset;
    std::string_view text;
};

// Copies a text of at most kShortCopyLimit bytes with a few fixed-size moves, which may overlap,
// instead of a call.
void copyShort(char* to, std::string_view text) {
    constexpr std::size_t kEight = 8;
    constexpr std::size_t kFour = 4;
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size >= kEight) {
        std::memcpy(to, from, kEight);
        if (size > 2 * kEight) std::memcpy(to + kEight, from + kEight, kEight);
        std::memcpy(to + size - kEight, from + size - kEight, kEight);
    } else if (size >= kFour) {
        std::memcpy(to, from, kFour);
        std::memcpy(to + size - kFour, from + size - kFour, kFour);
    } else {
        for (std::size_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
}

// True when field k ends before field k + 1 begins (its bytes are at least its columns).
bool endsBeforeNext(const Field (&fields)[kFieldCount], std::size_t k) {
    return fields[k].offset + static_cast<int>(fields[k].text.size()) <= fields[k + 1].offset;
}

// Writes fields first to last, each at its own column.
void writeOneByOne(const Field* fields, std::size_t first, std::size_t last, int column, int row) {
    for (std::size_t k = first; k <= last; ++k) {
        gotoxy(column + fields[k].offset, row);
        writeData(fields[k].text);
    }
}

// Writes fields first to last, none of which reaches the next, as one piece with spaces between
// them, when the cells of those spaces are known to be blank; else one by one.
void writePiece(const Field* fields, std::size_t first, std::size_t last, int column, int row) {
    char bytes[kPieceBytes];
    std::memset(bytes, ' ', sizeof bytes);
    std::size_t length = 0;
    for (std::size_t k = first; k <= last; ++k) {
        const auto at = static_cast<std::size_t>(fields[k].offset - fields[first].offset);
        copyShort(bytes + at, fields[k].text);
        length = at + fields[k].text.size();
    }
    ScreenOutput& screen = consoleScreen();
    moveCursor(screen, column + fields[first].offset, row);
    if (!writeOverBlanks(screen, std::string_view(bytes, length), fields[first].text.size())) {
        writeOneByOne(fields, first, last, column, row);
    }
}

bool anyFieldReachesNext(const Field (&fields)[kFieldCount]) {
    for (std::size_t k = 0; k + 1 < kFieldCount; ++k) {
        if (!endsBeforeNext(fields, k)) return true;
    }
    return false;
}

// Writes every field whole, left to right: those that do not reach the next go out together,
// their gaps as the blanks they cover; a field that the next one overwrites ends its piece.
void writeWholeFields(const Field (&fields)[kFieldCount], int column, int row) {
    for (std::size_t first = 0; first < kFieldCount;) {
        std::size_t last = first;
        while (last + 1 < kFieldCount && endsBeforeNext(fields, last))
            ++last;
        writePiece(fields, first, last, column, row);
        first = last + 1;
    }
}

// The columns a field's text takes on the screen, as the console counts them.
int textColumns(std::string_view text) {
    if (printableAsciiLength(text) == text.size()) return static_cast<int>(text.size());
    int columns = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const DisplayUnit unit = nextDisplayUnit(rest);
        columns += unit.columns;
        rest.remove_prefix(unit.length);
    }
    return columns;
}

// What stays visible of a row: each field less the columns that a later field covers, as pieces
// in the order of their columns. A row has at most kMaxVisiblePieces.
constexpr std::size_t kMaxVisiblePieces = 2 * kFieldCount;
constexpr int kRowColumns = static_cast<int>(kPieceBytes);

struct VisibleParts {
    Field pieces[kMaxVisiblePieces];
    std::size_t count = 0;
    int end = 0;  // the column after the last field's text, relative to the row's start
};

// The runs of a printable ASCII field's columns that `covered` leaves free, added to parts.
void addUncoveredRuns(VisibleParts& parts, const Field& field, const bool (&covered)[kRowColumns]) {
    const int length = static_cast<int>(field.text.size());
    for (int at = 0; at < length;) {
        if (covered[field.offset + at]) {
            ++at;
            continue;
        }
        const int start = at;
        while (at < length && !covered[field.offset + at])
            ++at;
        parts.pieces[parts.count++] = {field.offset + start,
                                       field.text.substr(static_cast<std::size_t>(start),
                                                         static_cast<std::size_t>(at - start))};
    }
}

// Finds the visible parts, walking the fields from the last (which nothing covers) to the first.
// False when a field that is not printable ASCII is covered in part: it is then sent whole.
bool findVisibleParts(const Field (&fields)[kFieldCount], VisibleParts& parts) {
    bool covered[kRowColumns] = {};
    parts.end = fields[kFieldCount - 1].offset + textColumns(fields[kFieldCount - 1].text);
    for (std::size_t k = kFieldCount; k-- > 0;) {
        const Field& field = fields[k];
        const bool plain = printableAsciiLength(field.text) == field.text.size();
        const int columns = plain ? static_cast<int>(field.text.size()) : textColumns(field.text);
        const int end = std::min(field.offset + columns, kRowColumns);
        const bool anyCovered =
            std::any_of(covered + field.offset, covered + end, [](bool cell) { return cell; });
        if (!anyCovered) {
            if (!field.text.empty()) parts.pieces[parts.count++] = field;
        } else if (plain) {
            addUncoveredRuns(parts, field, covered);
        } else {
            return false;
        }
        std::fill(covered + field.offset, covered + end, true);
    }
    std::sort(parts.pieces, parts.pieces + parts.count,
              [](const Field& a, const Field& b) { return a.offset < b.offset; });
    return true;
}

// Writes the visible parts left to right: runs of printable ASCII pieces together, as
// writePiece does, any other piece alone; then the cursor goes just after the last field.
void writeVisibleParts(const VisibleParts& parts, int column, int row) {
    for (std::size_t first = 0; first < parts.count;) {
        std::size_t last = first;
        if (printableAsciiLength(parts.pieces[first].text) == parts.pieces[first].text.size()) {
            while (last + 1 < parts.count && printableAsciiLength(parts.pieces[last + 1].text) ==
                                                 parts.pieces[last + 1].text.size())
                ++last;
        }
        writePiece(parts.pieces, first, last, column, row);
        first = last + 1;
    }
    moveCursor(consoleScreen(), column + parts.end, row);
}

// Writes only what stays visible of the row; false, with nothing written, when a field that is
// not printable ASCII is covered in part.
[[gnu::noinline]] bool writeVisibleOnly(const Field (&fields)[kFieldCount], int column, int row) {
    VisibleParts parts;
    if (!findVisibleParts(fields, parts)) return false;
    writeVisibleParts(parts, column, row);
    return true;
}

}  // namespace

void printStudentRow(const StudentRecord& record, int column, int row) {
    char id[kIdBytes];
    const char* const idEnd = std::to_chars(id, id + sizeof id, record.id).ptr;
    char average[kFastAverageTextSize];
    const Field fields[kFieldCount] = {
        {0, std::string_view(id, static_cast<std::size_t>(idEnd - id))},
        {kNameOffset, fieldText(record.name)},
        {kAverageOffset, formatAverage(record.average, average)},
        {kMajorOffset, fieldText(record.major)},
        {kCityOffset, fieldText(record.city)},
    };
    // Usually no field reaches the next, and the fields are sent whole. Where one does, only
    // what stays visible of it is sent.
    if (!anyFieldReachesNext(fields) || !writeVisibleOnly(fields, column, row)) {
        writeWholeFields(fields, column, row);
    }
}
