// import: students from a CSV file, read in bounded pieces, or from an xlsx workbook. Every row is
// checked first; then all of them are stored in one replacement of the register, or none is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filetool/csv_input.h"
#include "filetool/file_commands.h"
#include "filetool/student_table.h"
#include "filetool/tool_support.h"
#include "filetool/workbook_helper.h"
#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/register_file.h"

namespace {

constexpr const char* kReadBinary = "rb";
constexpr const char* kStandardInputTitle = "(standard input)";
// The new register is in place, but the sync of its directory failed.
const std::string kUnsynced = "the change was made, but may not be on the disk yet: ";
// The bytes that tell a ZIP archive, which is what an xlsx workbook is.
constexpr std::size_t kSignatureBytes = 4;
// The largest workbook read: it is held whole while its helper reads it. A class's workbook is a
// few dozen KB.
constexpr std::size_t kMaxWorkbookBytes = std::size_t{64} << 20;
// The pieces a workbook is read in.
constexpr std::size_t kWorkbookChunk = 65536;

// Closes the input file when it ends; standard input stays open.
struct InputFile {
    explicit InputFile(const std::string& path)
        : file(path == kStandardStreamName ? stdin : std::fopen(path.c_str(), kReadBinary)),
          owned(path != kStandardStreamName) {}
    ~InputFile() {
        if (owned && file != nullptr) (void)std::fclose(file);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* file;
    bool owned;
};

// How reading the input ended, beside the students it gave.
enum class InputOutcome {
    kRead,    // every row was read: the students, or nothing when a row was bad (reported)
    kBad,     // the input holds no table that can be read (reported)
    kFailed,  // the input could not be read (reported)
    kBroken,  // the workbook helper could not be run or failed (reported): nothing imported
};

// Reads up to count bytes; fewer only at the end of the input or on a read error.
std::string readStart(std::FILE* in, std::size_t count) {
    std::string start(count, '\0');
    start.resize(std::fread(start.data(), 1, count, in));
    return start;
}

// Reads the rest of a workbook after its start; false when it is longer than kMaxWorkbookBytes.
bool readWorkbookBytes(std::FILE* in, std::string& bytes) {
    std::vector<char> chunk(kWorkbookChunk);
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in)) {
        if (bytes.size() + got > kMaxWorkbookBytes) return false;
        bytes.append(chunk.data(), got);
    }
    return true;
}

// The students of the workbook whose first bytes are `bytes`: its first sheet, with the rules
// of a CSV.
InputOutcome studentsOfWorkbook(std::FILE* in, std::string bytes, const std::string& subject,
                                std::optional<std::vector<StudentRecord>>& students) {
    if (!readWorkbookBytes(in, bytes)) {
        tellUser(subject + ": a workbook larger than " + std::to_string(kMaxWorkbookBytes) +
                 " bytes (the file was read no further)");
        return InputOutcome::kBad;
    }
    if (std::ferror(in) != 0) {
        reportFailure(subject, registerErrorText(errno != 0 ? errno : EIO));
        return InputOutcome::kFailed;
    }
    CsvDocument sheet;
    const WorkbookResult read = readWorkbook(bytes, sheet);
    if (read.outcome == WorkbookOutcome::refused) {
        tellUser(subject + ": " + read.words);
        return InputOutcome::kBad;
    }
    if (read.outcome != WorkbookOutcome::done) {
        reportFailure(subject, read.words);
        return InputOutcome::kBroken;
    }
    students = studentsOf(sheet, subject);
    return InputOutcome::kRead;
}

// The students of the CSV input, whose first bytes were read already as `start`.
InputOutcome studentsOfCsv(std::FILE* in, const std::string& start, const ImportOptions& options,
                           InputReport& report,
                           std::optional<std::vector<StudentRecord>>& students) {
    StudentTable table(report);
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

// The students of the input, a CSV text or an xlsx workbook told by its first bytes.
InputOutcome studentsOfInput(const ImportOptions& options, InputReport& report,
                             std::optional<std::vector<StudentRecord>>& students) {
    const InputFile input(options.inputPath);
    if (input.file == nullptr) {
        reportFailure(report.name, registerErrorText(errno));
        return InputOutcome::kFailed;
    }
    errno = 0;
    std::string start = readStart(input.file, kSignatureBytes);
    if (looksLikeZip(start))
        return studentsOfWorkbook(input.file, std::move(start), report.name, students);
    return studentsOfCsv(input.file, start, options, report, students);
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
