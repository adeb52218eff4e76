// import: students from a CSV file or an xlsx workbook. Every row is checked first; then all of
// them are stored in one replacement of the register, or none is.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filetool/csv.h"
#include "filetool/file_commands.h"
#include "filetool/tool_support.h"
#include "filetool/utf8_check.h"
#include "filetool/workbook_helper.h"
#include "store/file_steps.h"
#include "store/register_file.h"

namespace {

constexpr const char* kReadBinary = "rb";
constexpr const char* kStandardInputTitle = "(standard input)";
constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kMaxTextLength = kTextFieldSize - 1;
constexpr std::int64_t kLastStudentId = kFirstStudentId + kSlotCount - 1;
constexpr std::size_t kColumnCount = 2 + std::size(kTextFields);
constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
// The new register is in place, but the sync of its directory failed.
const std::string kUnsynced = "the change was made, but may not be on the disk yet: ";
constexpr std::int64_t kRegisterBytes = std::int64_t{kSlotCount} * kRecordSize;

// The position of each column in the file's rows, by the columns' fixed names.
struct ColumnMap {
    std::size_t id = kNoColumn;
    std::size_t texts[std::size(kTextFields)] = {kNoColumn, kNoColumn, kNoColumn};
    std::size_t average = kNoColumn;
    std::size_t width = 0;  // fields in the header
};

// Collects the messages of one input file, each as "FILE:LINE: what".
struct InputReport {
    std::string name;
    std::size_t errors = 0;
    int failureStatus = kExitDataProblem;  // kExitFailure when the workbook helper failed

    void message(std::size_t line, const std::string& what) const {
        tellUser(name + ":" + std::to_string(line) + ": " + what);
    }
    void error(std::size_t line, const std::string& what) {
        message(line, what);
        ++errors;
    }
};

std::string quoted(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool readWhole(std::FILE* in, std::string& text) {
    char chunk[kReadChunk];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, got);
    return std::ferror(in) == 0;
}

// The whole input; false (and a message) when it cannot be read.
bool readInput(const std::string& path, std::string& text) {
    if (path == kStandardStreamName) {
        if (readWhole(stdin, text)) return true;
        reportFailure(kStandardInputTitle, registerErrorText(errno));
        return false;
    }
    std::FILE* in = std::fopen(path.c_str(), kReadBinary);
    if (in == nullptr) {
        reportFailure(path, registerErrorText(errno));
        return false;
    }
    const bool read = readWhole(in, text);
    const int readError = errno;
    (void)std::fclose(in);
    if (!read) reportFailure(path, registerErrorText(readError));
    return read;
}

std::size_t* columnSlot(ColumnMap& columns, const std::string& name) {
    if (name == kIdColumn) return &columns.id;
    if (name == kAverageColumn) return &columns.average;
    for (std::size_t k = 0; k < std::size(kTextFields); ++k) {
        if (name == kTextFields[k].column) return &columns.texts[k];
    }
    return nullptr;
}

// Matches the header's names to the columns, case ignored; every column once, no other.
std::optional<ColumnMap> mapColumns(const CsvRecord& header, InputReport& report) {
    ColumnMap columns;
    columns.width = header.fields.size();
    const std::size_t errorsBefore = report.errors;
    for (std::size_t k = 0; k < header.fields.size(); ++k) {
        std::size_t* slot = columnSlot(columns, lowerCase(header.fields[k]));
        if (slot == nullptr) {
            report.error(header.line, "unknown column " + quoted(header.fields[k]));
        } else if (*slot != kNoColumn) {
            report.error(header.line, "column " + quoted(header.fields[k]) + " appears twice");
        } else {
            *slot = k;
        }
    }
    const auto requireColumn = [&](std::size_t position, const char* name) {
        if (position == kNoColumn) report.error(header.line, "no column " + quoted(name));
    };
    requireColumn(columns.id, kIdColumn);
    for (std::size_t k = 0; k < std::size(kTextFields); ++k)
        requireColumn(columns.texts[k], kTextFields[k].column);
    requireColumn(columns.average, kAverageColumn);
    if (report.errors != errorsBefore) return std::nullopt;
    return columns;
}

// A whole number inside the register.
std::optional<std::int32_t> parseId(const std::string& text, std::size_t line,
                                    InputReport& report) {
    std::int64_t id = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, id);
    if (text.empty() || parsed.ptr != end || parsed.ec == std::errc::invalid_argument) {
        report.error(line, "ID " + quoted(text) + " is not a whole number");
        return std::nullopt;
    }
    if (parsed.ec != std::errc{} || id < kFirstStudentId || id > kLastStudentId) {
        report.error(line, "ID " + text + " is outside the register (" +
                               std::to_string(kFirstStudentId) + " to " +
                               std::to_string(kLastStudentId) + ")");
        return std::nullopt;
    }
    return static_cast<std::int32_t>(id);
}

// Digits with an optional sign, decimal point and exponent: no words such as inf or nan.
bool looksDecimal(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    std::size_t k = 0;
    for (; k < text.size() && text[k] != 'e' && text[k] != 'E'; ++k) {
        if (text[k] == '.' && !point) {
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(text[k])) != 0) {
            digits = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    if (k == text.size()) return true;
    std::string_view exponent = text.substr(k + 1);
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    return !exponent.empty() && std::all_of(exponent.begin(), exponent.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

std::optional<float> parseAverage(const std::string& text, std::size_t line, InputReport& report) {
    if (!looksDecimal(text)) {
        report.error(line, "average " + quoted(text) + " is not a decimal number");
        return std::nullopt;
    }
    // from_chars takes no plus sign.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    float average = 0;
    const std::from_chars_result parsed = std::from_chars(begin, end, average);
    if (parsed.ec != std::errc{} || parsed.ptr != end) {
        report.error(line, "average " + text + " is out of range for the register");
        return std::nullopt;
    }
    return average;
}

// Stores one text into its field; a text too long is cut as the form cuts it.
bool takeText(const std::string& text, std::size_t k, StudentRecord& record, std::size_t line,
              InputReport& report) {
    const std::string column = kTextFields[k].column;
    if (!isValidUtf8(text)) {
        report.error(line, column + " is not valid UTF-8");
        return false;
    }
    if (holdsControlCharacter(text)) {
        report.error(line, column + " holds a control character");
        return false;
    }
    char(&field)[kTextFieldSize] = record.*kTextFields[k].field;
    keepFieldText(field, text);
    if (text.size() > kMaxTextLength) {
        // The cut falls before a character that would be split, so it may keep fewer bytes.
        report.message(line,
                       column + " cut to " + std::to_string(fieldText(field).size()) + " bytes");
    }
    return true;
}

// A row read into a record. The ID is kept whenever it is good, even when another field is
// not, so that a repeated ID is reported as well.
struct RowResult {
    std::optional<std::int32_t> id;
    std::optional<StudentRecord> record;  // only when every field is good
};

RowResult recordOf(const CsvRecord& row, const ColumnMap& columns, InputReport& report) {
    if (row.fields.size() != columns.width) {
        report.error(row.line, std::to_string(row.fields.size()) + " fields, the header has " +
                                   std::to_string(columns.width));
        return {};
    }
    StudentRecord record{};
    bool good = true;
    const std::optional<std::int32_t> id = parseId(row.fields[columns.id], row.line, report);
    for (std::size_t k = 0; k < std::size(kTextFields); ++k)
        good = takeText(row.fields[columns.texts[k]], k, record, row.line, report) && good;
    const std::optional<float> average =
        parseAverage(row.fields[columns.average], row.line, report);
    if (!good || !id || !average) return {id, std::nullopt};
    record.id = *id;
    record.average = *average;
    record.inUse = 1;
    return {id, record};
}

// Every student of the records, or nothing when any is bad (each bad one reported).
std::optional<std::vector<StudentRecord>> studentsOfRecords(const CsvDocument& document,
                                                            InputReport& report) {
    for (const CsvError& error : document.errors)
        report.error(error.line, error.what);
    if (document.records.empty()) {
        if (document.errors.empty()) tellUser(report.name + ": empty, no header row");
        return std::nullopt;
    }
    const std::optional<ColumnMap> columns = mapColumns(document.records.front(), report);
    if (!columns) return std::nullopt;
    std::vector<StudentRecord> students;
    std::map<std::int32_t, std::size_t> lineOfId;
    for (std::size_t k = 1; k < document.records.size(); ++k) {
        const CsvRecord& row = document.records[k];
        const RowResult result = recordOf(row, *columns, report);
        if (!result.id) continue;
        const auto [earlier, first] = lineOfId.emplace(*result.id, row.line);
        if (!first) {
            report.error(row.line, "ID " + std::to_string(*result.id) + " is on line " +
                                       std::to_string(earlier->second) + " as well");
        }
        if (first && result.record) students.push_back(*result.record);
    }
    if (report.errors > 0) return std::nullopt;
    return students;
}

// Every student of the file, a workbook's first sheet or a CSV text, or nothing when any row is
// bad.
std::optional<std::vector<StudentRecord>> studentsOf(std::string_view text, InputReport& report) {
    if (looksLikeZip(text)) {
        CsvDocument sheet;
        const WorkbookResult read = readWorkbook(text, sheet);
        if (read.outcome == WorkbookOutcome::done) return studentsOfRecords(sheet, report);
        if (read.outcome == WorkbookOutcome::refused) {
            tellUser(report.name + ": " + read.words);
        } else {
            report.failureStatus = reportFailure(report.name, read.words);
        }
        return std::nullopt;
    }
    if (text.find('\0') != std::string_view::npos) {
        tellUser(report.name + ": not a text file (it holds a zero byte)");
        return std::nullopt;
    }
    return studentsOfRecords(parseCsv(text), report);
}

// The register's length in bytes now; -1 when there is none.
std::int64_t registerLength(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Puts the students into the records the new register starts from: the old register's whole
// records (exactly kSlotCount of them), or free slots only.
void placeStudents(const std::vector<StudentRecord>& students,
                   std::vector<StudentRecord>& records) {
    records.resize(kSlotCount);
    for (const StudentRecord& student : students)
        records[static_cast<std::size_t>(student.id - kFirstStudentId)] = student;
}

// Without --replace, the old register is read and replaced under one lock, so that a student
// the menu program stores meanwhile is kept. oldLength is the register's length before (-1 when
// there was none); `inPlace` says that a failure came after the new register was put in place.
int storeStudents(const ImportOptions& options, const std::vector<StudentRecord>& students,
                  std::int64_t& oldLength, bool& inPlace) {
    const std::string& path = options.registerPath;
    if (options.replace) {
        oldLength = registerLength(path);
        std::vector<StudentRecord> records;
        placeStudents(students, records);
        return replaceRegister(path.c_str(), records, inPlace);
    }
    return updateRegister(
        path.c_str(),
        [&](std::vector<StudentRecord>& records) {
            // Under the register's lock: the length of the file that is read.
            oldLength = registerLength(path);
            placeStudents(students, records);
        },
        inPlace);
}

// A damaged register's length is made that of kSlotCount slots; says by how much.
void tellLengthMade(const std::string& path, std::int64_t oldLength) {
    if (oldLength < 0 || oldLength == kRegisterBytes) return;
    const bool dropped = oldLength > kRegisterBytes;
    const std::int64_t change = dropped ? oldLength - kRegisterBytes : kRegisterBytes - oldLength;
    tellUser(path + ": the register's length was made " + std::to_string(kRegisterBytes) +
             " bytes (" + std::to_string(change) + (dropped ? " bytes dropped)" : " bytes added)"));
}

// The store refuses the replacement with EACCES or EROFS both when the register may not be
// written and when the new file may not be created beside it; the second is said as such.
int reportStoreFailure(const std::string& path, int status) {
    if (status != EACCES && status != EROFS) return reportRegisterFailure(path, status);
    std::string target;
    if (followLinks(path.c_str(), target) != 0) return reportRegisterFailure(path, status);
    const bool fileWritable = access(target.c_str(), W_OK) == 0 || errno == ENOENT;
    const std::string directory = directoryOf(target);
    if (!fileWritable || access(directory.c_str(), W_OK | X_OK) == 0)
        return reportRegisterFailure(path, status);
    const int error = errno;
    char resolved[PATH_MAX];
    const char* name =
        realpath(directory.c_str(), resolved) != nullptr ? resolved : directory.c_str();
    return reportFailure(std::string("cannot create the new register in ") + name,
                         registerErrorText(error));
}

}  // namespace

int importRegister(const ImportOptions& options) {
    std::string text;
    if (!readInput(options.inputPath, text)) return kExitFailure;
    InputReport report{options.inputPath == kStandardStreamName ? kStandardInputTitle
                                                                : options.inputPath};
    const std::optional<std::vector<StudentRecord>> students = studentsOf(text, report);
    if (!students) {
        tellUser(report.name + ": nothing imported");
        return report.failureStatus;
    }
    std::int64_t oldLength = -1;
    bool inPlace = false;
    if (const int status = storeStudents(options, *students, oldLength, inPlace);
        status != kRegisterOk) {
        if (inPlace)
            return reportFailure(options.registerPath, kUnsynced + registerErrorText(status));
        return reportStoreFailure(options.registerPath, status);
    }
    tellLengthMade(options.registerPath, oldLength);
    const std::size_t count = students->size();
    printOut(options.registerPath + ": " + std::to_string(count) +
             (count == 1 ? " student imported\n" : " students imported\n"));
    return checkOutput(kExitSuccess);
}
