#include "console/student_row.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "console/console_screen.h"
#include "console/numbers.h"
#include "console/screen_output.h"
#include "text/display_units.h"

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
// them, when they are printable ASCII and the cells of those spaces are known to be blank; false,
// with nothing written, otherwise.
[[gnu::always_inline]] inline bool writeTogether(const Field* fields, std::size_t first,
                                                 std::size_t last, int column, int row) {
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
    return writeOverBlanks(screen, std::string_view(bytes, length), fields[first].text.size());
}

// As writeTogether, else one by one.
[[gnu::always_inline]] inline void writePiece(const Field* fields, std::size_t first,
                                              std::size_t last, int column, int row) {
    if (!writeTogether(fields, first, last, column, row)) {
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
    int columns = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const DisplayUnit unit = nextDisplayUnit(rest);
        columns += unit.columns;
        rest.remove_prefix(unit.length);
    }
    return columns;
}

// What stays visible of a row: each field less the columns that a later field covers, as pieces
// in the order of their columns (at most two per field: before and after the fields over it).
constexpr std::size_t kMaxVisiblePieces = 2 * kFieldCount;

struct VisibleParts {
    Field pieces[kMaxVisiblePieces];
    std::size_t count = 0;
};

bool isPlain(std::string_view text) { return printableAsciiLength(text) == text.size(); }

// The columns of a field, worked out only for the fields that cover another.
int fieldColumns(const Field& field) {
    return isPlain(field.text) ? static_cast<int>(field.text.size()) : textColumns(field.text);
}

// Adds a piece in its place by column.
void addPiece(VisibleParts& parts, const Field& piece) {
    std::size_t at = parts.count++;
    for (; at > 0 && parts.pieces[at - 1].offset > piece.offset; --at)
        parts.pieces[at] = parts.pieces[at - 1];
    parts.pieces[at] = piece;
}

// Adds columns [from, to) of a printable ASCII field, when there are any.
void addColumns(VisibleParts& parts, const Field& field, int from, int to) {
    if (from >= to) return;
    const auto start = static_cast<std::size_t>(from - field.offset);
    addPiece(parts, {from, field.text.substr(start, static_cast<std::size_t>(to - from))});
}

// True when a later field than k begins where field k's bytes still reach (its columns are no
// more than its bytes).
bool mayBeCovered(const Field (&fields)[kFieldCount], std::size_t k) {
    const int bytesEnd = fields[k].offset + static_cast<int>(fields[k].text.size());
    for (std::size_t j = k + 1; j < kFieldCount && fields[j].offset < bytesEnd; ++j) {
        if (!fields[j].text.empty()) return true;
    }
    return false;
}

// The pieces of a printable ASCII field k that the later fields leave free. They begin further
// right each, so those columns lie before the first that reaches into it, between their ends and
// the next one's start, and after the last.
void addUncovered(const Field (&fields)[kFieldCount], std::size_t k, VisibleParts& parts) {
    const Field& field = fields[k];
    const int end = field.offset + static_cast<int>(field.text.size());
    int free = field.offset;  // the first column no later field has covered yet
    for (std::size_t j = k + 1; j < kFieldCount && fields[j].offset < end; ++j) {
        if (fields[j].text.empty()) continue;
        addColumns(parts, field, free, fields[j].offset);
        free = std::max(free, fields[j].offset + fieldColumns(fields[j]));
    }
    addColumns(parts, field, free, end);
}

// Finds the visible parts. False when a field that is not printable ASCII may be covered in
// part: it is then sent whole.
bool findVisibleParts(const Field (&fields)[kFieldCount], VisibleParts& parts) {
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        if (!mayBeCovered(fields, k)) {
            if (!fields[k].text.empty()) addPiece(parts, fields[k]);
        } else if (isPlain(fields[k].text)) {
            addUncovered(fields, k, parts);
        } else {
            return false;
        }
    }
    return true;
}

// Writes the visible parts left to right: runs of printable ASCII pieces together, as writePiece
// does, any other piece alone; then the cursor goes just after the last field, which the last
// piece need not be.
void writeVisibleParts(const Field (&fields)[kFieldCount], const VisibleParts& parts, int column,
                       int row) {
    if (parts.count == 0) return;
    // Usually the whole row is printable ASCII and goes out in one piece.
    const bool together = writeTogether(parts.pieces, 0, parts.count - 1, column, row);
    for (std::size_t first = 0; !together && first < parts.count;) {
        std::size_t last = first;
        if (isPlain(parts.pieces[first].text)) {
            while (last + 1 < parts.count && isPlain(parts.pieces[last + 1].text))
                ++last;
        }
        writePiece(parts.pieces, first, last, column, row);
        first = last + 1;
    }
    const Field& lastField = fields[kFieldCount - 1];
    const Field& lastPiece = parts.pieces[parts.count - 1];
    if (lastPiece.offset != lastField.offset) {
        moveCursor(consoleScreen(), column + lastField.offset + fieldColumns(lastField), row);
    }
}

// Writes only what stays visible of the row; false, with nothing written, when a field that is
// not printable ASCII is covered in part.
[[gnu::noinline]] bool writeVisibleOnly(const Field (&fields)[kFieldCount], int column, int row) {
    VisibleParts parts;
    if (!findVisibleParts(fields, parts)) return false;
    writeVisibleParts(fields, parts, column, row);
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
    // what stays visible of it goes to a terminal; a plain output is written from the copy of
    // the screen, which both ways leave the same, so it takes the shorter way.
    if (!anyFieldReachesNext(fields) || showsOnlyTheCopy(consoleScreen()) ||
        !writeVisibleOnly(fields, column, row)) {
        writeWholeFields(fields, column, row);
    }
}
