// import: students from a CSV file, read in bounded pieces, or from a workbook (xlsx or ods). Every
// row is checked first; then all of them are stored in one replacement of the register, or none is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filetool/file_commands.h"
#include "filetool/import_summary.h"
#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/register_file.h"
#include "tables/csv_input.h"
#include "tables/student_table.h"
#include "tables/tool_support.h"
#include "text/utf8_check.h"
#include "workbook/workbook_helper.h"

namespace {

constexpr const char* kStandardInputTitle = "(standard input)";
// What an import is called in the register's versions: "import class.xlsx".
constexpr const char* kVersionLabelStart = "import ";
// The new register is in place, but the sync of its directory failed.
const std::string kUnsynced = "the change was made, but may not be on the disk yet: ";
// The largest workbook read. A class's workbook is a few dozen KB.
constexpr std::size_t kMaxWorkbookBytes = std::size_t{64} << 20;

// The input, open for reading through the file calls and closed when it ends; standard input
// ("-") stays open. fd is -1, with errno set, when the file could not be opened.
struct InputFile {
    explicit InputFile(const std::string& path)
        : fd(path == kStandardStreamName
                 ? STDIN_FILENO
                 : fileCalls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0)),
          owned(path != kStandardStreamName) {}
    ~InputFile() {
        // Nothing was written through it: a failed close loses nothing.
        if (owned && fd >= 0) (void)fileCalls.close(fd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd;
    bool owned;
};

// How reading the input ended, beside the students it gave.
enum class InputOutcome {
    kRead,    // every row was read: the students, or nothing when a row was bad (reported)
    kBad,     // the input holds no table that can be read (reported)
    kFailed,  // the input could not be read (reported)
    kBroken,  // the workbook helper could not be run or failed (reported): nothing imported
};

// Reads up to count bytes into start; fewer only at the end of the input. 0, or the errno value
// of a read that failed.
int readStart(int in, std::size_t count, std::string& start) {
    start.assign(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = readSome(in, start.data() + got, count - got);
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    start.resize(got);
    return 0;
}

// Hands a workbook's rows to the table as they arrive; a cell refused is said by its name
// ("class.xlsx:E3: a date, not an average").
struct TableSink : SheetSink {
    TableSink(StudentTable& into, InputReport& given) : table(into), report(given) {}
    void row(const CsvRecord& record) override { table.addRow(record); }
    void error(const CsvError& error) override { table.addError(error); }
    void cellError(const CsvError& error, const std::string& cell) override {
        tellUser(report.name + ":" + cell + ": " + error.what);
        ++report.errors;
    }
    StudentTable& table;
    InputReport& report;
};

// The columns of a student, whose cells a workbook's reader keeps whole; the ID and the average
// hold numbers (workbook_protocol.h).
std::vector<std::string> studentColumns() {
    std::vector<std::string> names{std::string(kIdColumn) + kColumnNounMark + "an ID"};
    for (const TextField& field : kTextFields)
        names.emplace_back(field.column);
    names.emplace_back(std::string(kAverageColumn) + kColumnNounMark + "an average");
    return names;
}

// The students of the workbook whose first bytes are `start`: its first sheet, with the rules
// of a CSV. The workbook is never held whole: a regular file goes to the helper as it is, other
// input as it is read.
InputOutcome studentsOfWorkbook(int in, const std::string& start, InputReport& report,
                                std::optional<std::vector<StudentRecord>>& students) {
    StudentTable table(report);
    TableSink sink(table, report);
    // A regular file goes to the helper as it is; where that cannot be told, it is sent as read.
    struct stat info {};
    const bool regular = fileCalls.fstat(in, &info) == 0 && S_ISREG(info.st_mode);
    const WorkbookInput input{
        start, [in](char* bytes, std::size_t count) { return readSome(in, bytes, count); },
        kMaxWorkbookBytes, regular ? in : -1};
    const WorkbookResult read =
        regular && static_cast<std::uint64_t>(info.st_size) > kMaxWorkbookBytes
            ? WorkbookResult{WorkbookOutcome::tooLong, {}}
            : readWorkbook(input, studentColumns(), sink);
    switch (read.outcome) {
        case WorkbookOutcome::tooLong:
            tellUser(report.name + ": a workbook larger than " + std::to_string(kMaxWorkbookBytes) +
                     " bytes (the file was read no further)");
            return InputOutcome::kBad;
        case WorkbookOutcome::unreadable:
            reportFailure(report.name, registerErrorText(read.readError));
            return InputOutcome::kFailed;
        case WorkbookOutcome::refused:
            tellUser(report.name + ": " + read.words);
            return InputOutcome::kBad;
        case WorkbookOutcome::broken:
            reportFailure(report.name, read.words);
            return InputOutcome::kBroken;
        case WorkbookOutcome::done:
            break;
    }
    students = table.finish();
    return InputOutcome::kRead;
}

// The students of the CSV input, whose first bytes were read already as `start`.
InputOutcome studentsOfCsv(int in, const std::string& start, const ImportOptions& options,
                           InputReport& report,
                           std::optional<std::vector<StudentRecord>>& students) {
    StudentTable table(report, TextForm::kGuardedFromFormulas);
    int readError = 0;
    const CsvInputEnd end =
        readCsvInput(in, {options.separator, options.encoding}, table, report, readError, start);
    if (end == CsvInputEnd::kReadFailed) {
        reportFailure(report.name, registerErrorText(readError));
        return InputOutcome::kFailed;
    }
    if (end == CsvInputEnd::kStopped) return InputOutcome::kBad;
    students = table.finish();
    return InputOutcome::kRead;
}

// The students of the input, a CSV text or a workbook told by its first bytes; an old binary
// Excel workbook is refused.
InputOutcome studentsOfInput(const ImportOptions& options, InputReport& report,
                             std::optional<std::vector<StudentRecord>>& students) {
    const InputFile input(options.inputPath);
    std::string start;
    const int error = input.fd < 0 ? errno : readStart(input.fd, kWorkbookSignatureBytes, start);
    if (error != 0) {
        reportFailure(report.name, registerErrorText(error));
        return InputOutcome::kFailed;
    }
    if (looksLikeZip(start)) return studentsOfWorkbook(input.fd, start, report, students);
    if (looksLikeOldExcel(start)) {
        tellUser(report.name + ": an old Excel workbook (.xls): save it as .xlsx, .ods or CSV");
        return InputOutcome::kBad;
    }
    return studentsOfCsv(input.fd, start, options, report, students);
}

// The register's length in bytes now; -1 when there is none.
std::int64_t registerLength(const std::string& path) {
    struct stat info {};
    return fileCalls.stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// Puts the students into the records the new register starts from: the old register's whole
// records (exactly kSlotCount of them), or free slots only.
void placeStudents(const std::vector<StudentRecord>& students,
                   std::vector<StudentRecord>& records) {
    records.resize(kSlotCount);
    for (const StudentRecord& student : students)
        records[static_cast<std::size_t>(slotOfId(student.id))] = student;
}

// With --replace, the register before is read only to count what changed, under its shared lock
// and just before the replacement (a student stored in between is dropped uncounted); not at all
// when there is none. False (with `status`) when it is there but cannot be read: the register is
// replaced all the same.
bool readFormerRegister(const std::string& path, std::vector<StudentRecord>& records, int& status) {
    std::size_t trailingBytes = 0;
    status = registerExists(path.c_str()) ? readRegister(path.c_str(), records, trailingBytes)
                                          : kRegisterOk;
    return status == kRegisterOk;
}

// Without --replace, the old register is read and replaced under one lock, so that a student
// the menu program stores meanwhile is kept. oldLength is the register's length before (-1 when
// there was none); `inPlace` says that a failure came after the new register was put in place;
// `version` is the copy of the register kept before the change. `summary` counts what the students
// changed, unless readStatus says why the register before could not be read.
int storeStudents(const ImportOptions& options, const std::vector<StudentRecord>& students,
                  std::int64_t& oldLength, bool& inPlace, ChangeVersion& version,
                  ImportSummary& summary, int& readStatus) {
    const std::string& path = options.registerPath;
    if (options.replace) {
        std::vector<StudentRecord> former;
        if (readFormerRegister(path, former, readStatus)) summary = summaryOf(former, students);
        oldLength = registerLength(path);
        std::vector<StudentRecord> records;
        placeStudents(students, records);
        return replaceRegister(path.c_str(), records, inPlace, Replacing::kAnyRegister, &version);
    }
    return updateRegister(
        path.c_str(),
        [&](std::vector<StudentRecord>& records) {
            // Under the register's lock: the length of the file that is read.
            oldLength = registerLength(path);
            summary = summaryOf(records, students);
            placeStudents(students, records);
        },
        inPlace, &version);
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
    const bool fileWritable = fileCalls.access(target.c_str(), W_OK) == 0 || errno == ENOENT;
    const std::string directory = directoryOf(target);
    if (!fileWritable || fileCalls.access(directory.c_str(), W_OK | X_OK) == 0)
        return reportRegisterFailure(path, status);
    const int error = errno;
    char resolved[PATH_MAX];
    const char* name =
        fileCalls.realpath(directory.c_str(), resolved) != nullptr ? resolved : directory.c_str();
    return reportFailure(std::string("cannot create the new register in ") + name,
                         registerErrorText(error));
}

// What the import did, on standard output; when the register before could not be read
// (readStatus), how many students the register now holds, and why no more is known.
void tellSummary(const ImportOptions& options, const ImportSummary& summary, int readStatus,
                 std::size_t count) {
    if (readStatus == kRegisterOk) {
        printOut(summaryText(options.registerPath, summary, options.replace));
        return;
    }
    printOut(quoteControlCharacters(options.registerPath) + ": " +
             countOf(count, "student", "students") + " stored; what changed is not known: " +
             "the register before could not be read (" + registerErrorText(readStatus) + ")\n");
}

}  // namespace

int importRegister(const ImportOptions& options) {
    InputReport report{options.inputPath == kStandardStreamName ? kStandardInputTitle
                                                                : options.inputPath};
    std::optional<std::vector<StudentRecord>> students;
    const InputOutcome read = studentsOfInput(options, report, students);
    if (read == InputOutcome::kFailed) return kExitFailure;
    if (!students) {
        tellUser(report.name + ": nothing imported");
        return read == InputOutcome::kBroken ? kExitFailure : kExitDataProblem;
    }
    std::int64_t oldLength = -1;
    bool inPlace = false;
    ChangeVersion version(kVersionLabelStart + report.name);
    ImportSummary summary;
    int readStatus = kRegisterOk;
    if (const int status =
            storeStudents(options, *students, oldLength, inPlace, version, summary, readStatus);
        status != kRegisterOk) {
        if (status == kNoVersionKept)
            return reportFailure(options.registerPath, notKeptText(version));
        if (inPlace)
            return reportFailure(options.registerPath, kUnsynced + registerErrorText(status));
        return reportStoreFailure(options.registerPath, status);
    }
    tellIfNotKept(options.registerPath, version);
    tellLengthMade(options.registerPath, oldLength);
    tellSummary(options, summary, readStatus, students->size());
    return checkOutput(kExitSuccess);
}
