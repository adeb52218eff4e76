/*
 * Turns CSV records into student records and goes on after a fault, so that one run can report
 * many. The first row to reach addRow is taken as the header and fixes the column positions by
 * which readStudent finds the fields of later rows; if the header is bad, those rows are passed
 * over. Faults are counted in the InputReport that the table shares with its caller, and finish
 * hands out the students only while that count is zero, so a single bad row withholds them all.
 */
#include "tables/student_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "tables/tool_support.h"
#include "text/decimal_number.h"
#include "text/utf8_check.h"

namespace {

// Marks a column the header has not named; no real position reaches this value.
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool allEmpty(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(),
                       [](const std::string& field) { return field.empty(); });
}

// "column "note" ignored", or "columns "note", "email" ignored".
std::string ignoredColumnsText(const std::vector<std::string>& names) {
    std::string text = names.size() == 1 ? "column " : "columns ";
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k > 0) text += ", ";
        text += quoted(names[k]);
    }
    return text + " ignored";
}

bool hasOuterBlanks(const std::string& text) {
    return !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
}

void dropOuterBlanks(std::string& text) {
    const std::string_view kept = withoutOuterBlanks(text);
    if (kept.size() == text.size()) return;
    // The offset is taken while the view still matches the text, and the tail is cut before the
    // front so that it stays right. Two blanks, "Ann" and one blank give start 2: erasing from 5
    // and then the first 2 leaves "Ann".
    const auto start = static_cast<std::size_t>(kept.data() - text.data());
    text.erase(start + kept.size());
    text.erase(0, start);
}

}  // namespace

void InputReport::message(std::size_t line, const std::string& what) const {
    tellUser(name + ":" + std::to_string(line) + ": " + what);
}

// Unlike message, this raises the count that makes finish refuse the whole input; notes that
// should not block it go through message.
void InputReport::error(std::size_t line, const std::string& what) {
    message(line, what);
    ++errors;
}

std::optional<std::int32_t> studentIdOf(const std::string& text, std::string& problem) {
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, id);
    // The number must fill the text: "12a" stops at the "a" and is refused here, as is "+5", since
    // from_chars takes no plus sign. Digits too many for 64 bits are still read to the end, so
    // they fall to the range message below.
    if (text.empty() || parsed.ptr != end || parsed.ec == std::errc::invalid_argument) {
        problem = "ID " + quoted(text) + " is not a whole number";
        return std::nullopt;
    }
    if (parsed.ec != std::errc{} || !idInRegister(id)) {
        problem = "ID " + text + " is outside the register (" + std::to_string(kFirstStudentId) +
                  " to " + std::to_string(kLastStudentId) + ")";
        return std::nullopt;
    }
    return static_cast<std::int32_t>(id);
}

std::optional<float> averageOf(const std::string& text, std::string& problem) {
    if (!isDecimalNumber(text)) {
        problem = "average " + quoted(text) + " is not a decimal number";
        return std::nullopt;
    }
    const DecimalValue average = decimalValue(text);
    if (!average.inRange) {
        problem = "average " + text + " is out of range for the register";
        return std::nullopt;
    }
    return average.value;
}

// A false return with problem set refuses the field; a true one with note set means it was stored,
// but shortened.
bool takeFieldText(const std::string& text, std::size_t field, StudentRecord& record,
                   std::string& problem, std::string& note) {
    const std::string column = kTextFields[field].column;
    if (!isValidUtf8(text)) {
        problem = column + " is not valid UTF-8";
        return false;
    }
    if (holdsControlCharacter(text)) {
        problem = column + " holds a control character";
        return false;
    }
    char(&stored)[kTextFieldSize] = record.*kTextFields[field].field;
    keepFieldText(stored, text);
    // The cut falls before a character that would be split, so it may keep fewer bytes.
    if (text.size() > kMaxTextBytes)
        note = column + " cut to " + std::to_string(fieldText(stored).size()) + " bytes";
    return true;
}

// Gives the place where the column's position is kept, so that readHeader can both see whether it
// is taken and fill it. The comparison is exact, so name must be in lower case already.
std::size_t* StudentTable::columnNamed(const std::string& name) {
    if (name == kIdColumn) return &id_;
    if (name == kAverageColumn) return &average_;
    for (std::size_t t = 0; t < std::size(kTextFields); ++t) {
        if (name == kTextFields[t].column) return &texts_[t];
    }
    return nullptr;
}

void StudentTable::readHeader(const CsvRecord& header) {
    haveHeader_ = true;
    headerLine_ = header.line;
    width_ = header.fields.size();
    id_ = average_ = kNoColumn;
    std::fill(std::begin(texts_), std::end(texts_), kNoColumn);
    // Malformed records may have been counted before the header arrives, so the header is judged
    // by the errors it adds, not by the total.
    const std::size_t errorsBefore = report_.errors;
    std::vector<std::string> ignored;
    for (std::size_t k = 0; k < width_; ++k) {
        const std::string& cell = header.fields[k];
        std::size_t* column = columnNamed(lowerCase(cell));
        // Tested before the null check, as an empty name matches no column either and would be
        // listed as ignored. Its position is kept instead, and finish complains only if some row
        // has data there.
        if (cell.empty()) {
            unnamed_.push_back(k);
        } else if (column == nullptr) {
            ignored.push_back(cell);
        } else if (*column != kNoColumn) {
            report_.error(header.line, "column " + quoted(cell) + " appears twice");
        } else {
            *column = k;
        }
    }
    unnamedHasData_.assign(unnamed_.size(), false);
    const auto requireColumn = [&](std::size_t position, const char* name) {
        if (position == kNoColumn) report_.error(header.line, "no column " + quoted(name));
    };
    requireColumn(id_, kIdColumn);
    for (std::size_t t = 0; t < std::size(kTextFields); ++t)
        requireColumn(texts_[t], kTextFields[t].column);
    requireColumn(average_, kAverageColumn);
    headerGood_ = report_.errors == errorsBefore;
    if (headerGood_ && !ignored.empty()) report_.message(header.line, ignoredColumnsText(ignored));
}

// Whether this is the first row of the ID; a repeated one is reported.
bool StudentTable::firstOfId(std::int32_t id, std::size_t line) {
    std::size_t& earlier = lineOfSlot_[static_cast<std::size_t>(slotOfId(id))];
    if (earlier != 0) {
        report_.error(line, "ID " + std::to_string(id) + " is on line " + std::to_string(earlier) +
                                " as well");
        return false;
    }
    earlier = line;
    return true;
}

// A row read into a record. The ID is kept whenever it is good, even when another field is not,
// so that a repeated ID is reported as well.
void StudentTable::readStudent(const CsvRecord& row) {
    // The positions found in the header index row.fields below without further checks, so a row of
    // another width must not get past here.
    if (row.fields.size() != width_) {
        report_.error(row.line, std::to_string(row.fields.size()) + " fields, the header has " +
                                    std::to_string(width_));
        return;
    }
    for (std::size_t k = 0; k < unnamed_.size(); ++k) {
        if (!row.fields[unnamed_[k]].empty()) unnamedHasData_[k] = true;
    }
    std::string problem;
    const auto refuse = [&] {
        report_.error(row.line, problem);
        problem.clear();
    };
    StudentRecord record{};
    bool good = true;
    const std::optional<std::int32_t> id = studentIdOf(row.fields[id_], problem);
    if (!id) refuse();
    // A bad text only clears good and the loop goes on, so the row's other faults are reported in
    // the same run.
    for (std::size_t t = 0; t < std::size(kTextFields); ++t) {
        std::string note;
        const std::string& field = row.fields[texts_[t]];
        const std::string text(form_ == TextForm::kGuardedFromFormulas ? unguardedFromFormula(field)
                                                                       : field);
        if (!takeFieldText(text, t, record, problem, note)) {
            refuse();
            good = false;
        }
        if (!note.empty()) report_.message(row.line, note);
    }
    const std::optional<float> average = averageOf(row.fields[average_], problem);
    if (!average) refuse();
    // The order matters: id is tested before it is read, and firstOfId runs before good and
    // average so that the ID's line is recorded even for a row that is refused.
    if (!id || !firstOfId(*id, row.line) || !good || !average) return;
    record.id = *id;
    record.average = *average;
    record.inUse = kSlotInUse;
    students_.push_back(record);
}

void StudentTable::addRow(const CsvRecord& given) {
    // Every cell as a spreadsheet shows it: without the blanks at its ends. The row is copied
    // only when some cell has them.
    if (std::none_of(given.fields.begin(), given.fields.end(), hasOuterBlanks)) {
        addShownRow(given);
        return;
    }
    // From here on a cell of blanks alone counts as empty, both as a header name and in the test
    // for empty rows.
    CsvRecord row = given;
    for (std::string& field : row.fields)
        dropOuterBlanks(field);
    addShownRow(row);
}

// Rows with nothing in any field are skipped before their width is checked, so a line of bare
// separators is no fault whatever its length.
void StudentTable::addShownRow(const CsvRecord& row) {
    if (!haveHeader_) {
        readHeader(row);
    } else if (headerGood_ && !allEmpty(row.fields)) {
        readStudent(row);
    }
}

void StudentTable::addError(const CsvError& error) { report_.error(error.line, error.what); }

std::optional<std::vector<StudentRecord>> StudentTable::finish() {
    // Without this message an input with no rows would be refused in silence; when errors were
    // counted, the user has been told already.
    if (!haveHeader_ && report_.errors == 0) {
        tellUser(report_.name + ": empty, no header row");
        return std::nullopt;
    }
    // Must come before the test of the error count below, since it can add to it. Positions count
    // from 0 and the message from 1, so position 5 is reported as column 6.
    for (std::size_t k = 0; k < unnamed_.size(); ++k) {
        if (unnamedHasData_[k]) {
            report_.error(headerLine_, "column " + std::to_string(unnamed_[k] + 1) +
                                           " has no name in the header, but holds data");
        }
    }
    if (!haveHeader_ || report_.errors > 0) return std::nullopt;
    // The students are moved out, so the table is used up after this call.
    return std::move(students_);
}

std::optional<std::vector<StudentRecord>> studentsOf(const CsvDocument& document,
                                                     const std::string& name) {
    InputReport report{name};
    StudentTable table(report);
    // All malformed records are reported before the first row is read, so messages may not follow
    // the order of the lines.
    for (const CsvError& error : document.errors)
        table.addError(error);
    for (const CsvRecord& record : document.records)
        table.addRow(record);
    return table.finish();
}
