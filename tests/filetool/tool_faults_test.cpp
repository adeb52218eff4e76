// import, remove, edit and export (CSV and xlsx) to a file with every file call of the store
// failed in turn, in this process through the store's call table (the import's reads of its CSV
// among them): each either succeeds with exactly the intended change, or says why on standard
// error, naming the file whose call failed, exits 2 and leaves the register (and the export's
// file) as it was (or, after a failed sync, with exactly the intended change), with no file left
// open and no temporary file left behind. The same for undo, history --forget and an edit over a
// full history (its oldest version dropped): each change keeps a whole version of the register
// as it was, or says that it could not (a change in place goes ahead, a change of the register
// whole is refused), with no stray version file. And an import whose reads are interrupted, or
// give one byte each, stores exactly what it would otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "filetool/file_commands.h"
#include "in_process_run.h"
#include "store/versions.h"
#include "tables/csv.h"
#include "tool_run.h"
#include "version_run.h"
#include "workbook/workbook_helper.h"
#include "workbook/xlsx_read.h"

namespace {

constexpr const char* kCsvName = "in.csv";
constexpr const char* kSubject = "studentdb-file: stud.dat: ";
constexpr const char* kInputSubject = "studentdb-file: in.csv: ";
constexpr const char* kMayBeDamaged = "may be damaged";
constexpr const char* kNotOnDisk = "the change was made, but may not be on the disk yet: ";

const StudentRecord kSara = student(8343000, "Sara", "CS", "Rasht", 8.5F);
const StudentRecord kMina = student(8343005, "Mina", "EE", "Qom", 9.25F);
const StudentRecord kNewMina = student(8343005, "Mina", "Law", "Bonn", 17.5F);
const StudentRecord kDara = student(8343010, "Dara", "Art", "Yazd", 12);
const StudentRecord kReza = student(8343020, "Reza", "Math", "Ilam", 3);
const std::vector<StudentRecord> kThree = {kSara, kMina, kDara};
constexpr const char* kCsv =
    "id,name,major,city,average\n"
    "8343005,Mina,Law,Bonn,17.5\n"
    "8343020,Reza,Math,Ilam,3\n";

// An undo and a forget run on a register whose Mina an edit changed to 17.5 (and kept a version
// of before); an edit over a full history after 20 edits that left Sara as she was.
enum class Command {
    kImport,
    kImportReplacing,
    kRemove,
    kEdit,
    kEditOverFullHistory,
    kExport,
    kUndo,
    kForget
};

struct ToolCase {
    const char* label;
    std::optional<std::vector<StudentRecord>> before;  // no register when empty
    Command command;
    std::vector<std::int32_t> removed;  // the slots it changes in place: removed or edited
    std::vector<StudentRecord> after;   // the students of the intended register, for an import
    const char* done;                   // standard output on success
    const char* exported = nullptr;     // what an export writes over the CSV file
    ExportFormat format = ExportFormat::csv;  // a workbook's rows are compared as CSV
    bool workbookInput = false;               // an import reads kCsv's rows as a workbook
};

void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.label; }

constexpr const char* kMergedDone =
    "stud.dat: 1 added, 1 changed, 0 unchanged\n"
    "stud.dat: 2 students of the register are not in the file (8343000 Sara, 8343010 Dara) and "
    "were kept; --replace drops them\n";

const ToolCase kCases[] = {
    {"ImportMerging", kThree, Command::kImport, {}, {kSara, kNewMina, kDara, kReza}, kMergedDone},
    {"ImportReplacing",
     kThree,
     Command::kImportReplacing,
     {},
     {kNewMina, kReza},
     "stud.dat: 1 added, 1 changed, 0 unchanged\n"
     "stud.dat: 2 students of the register were not in the file (8343000 Sara, 8343010 Dara) and "
     "were dropped\n"},
    {"ImportCreating",
     std::nullopt,
     Command::kImport,
     {},
     {kNewMina, kReza},
     "stud.dat: 2 added, 0 changed, 0 unchanged\n"},
    {"ImportWorkbook",
     kThree,
     Command::kImport,
     {},
     {kSara, kNewMina, kDara, kReza},
     kMergedDone,
     nullptr,
     ExportFormat::csv,
     true},
    {"RemoveTwo",
     kThree,
     Command::kRemove,
     {8343000, 8343010},
     {},
     "8343000 Sara removed\n8343010 Dara removed\n"},
    {"EditAverage",
     kThree,
     Command::kEdit,
     {8343005},
     {kSara, student(8343005, "Mina", "EE", "Qom", 17.5F), kDara},
     "8343005 Mina: average 9.25 -> 17.5\n"},
    {"ExportOverAFile",
     kThree,
     Command::kExport,
     {},
     kThree,
     "",
     "id,name,major,city,average\r\n8343000,Sara,CS,Rasht,8.5\r\n8343005,Mina,EE,Qom,9.25\r\n"
     "8343010,Dara,Art,Yazd,12\r\n"},
    {"EditOverAFullHistory",
     kThree,
     Command::kEditOverFullHistory,
     {8343005},
     {kSara, student(8343005, "Mina", "EE", "Qom", 17.5F), kDara},
     "8343005 Mina: average 9.25 -> 17.5\n"},
    {"ForgetTheHistory",
     kThree,
     Command::kForget,
     {},
     {kSara, student(8343005, "Mina", "EE", "Qom", 17.5F), kDara},
     "stud.dat: 1 version removed\n"},
    {"UndoAnEdit",
     kThree,
     Command::kUndo,
     {},
     kThree,
     "Put back the register as it was before edit 8343005 (TIME), 3 students.\n"},
    {"ExportWorkbookOverAFile",
     kThree,
     Command::kExport,
     {},
     kThree,
     "",
     "id,name,major,city,average\r\n8343000,Sara,CS,Rasht,8.5\r\n8343005,Mina,EE,Qom,9.25\r\n"
     "8343010,Dara,Art,Yazd,12\r\n",
     ExportFormat::xlsx},
};

// The rows of a workbook's first sheet as CSV; the bytes themselves when they are no workbook.
std::string rowsOf(const std::string& bytes, ExportFormat format) {
    if (format != ExportFormat::xlsx || !looksLikeZip(bytes)) return bytes;
    std::string csv;
    for (const CsvRecord& record : readXlsxSheet(bytes).document.records)
        appendCsvRecord(csv, record.fields);
    return csv;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// kCsv's rows as a workbook, exported once by the command itself from a register of them, in the
// current directory (which it leaves empty).
const std::string& workbookOfCsv() {
    static const std::string bytes = [] {
        constexpr const char* kWorkbookName = "rows.xlsx";
        writeFile(kDataFileName, bytesOf(registerOf({kNewMina, kReza})));
        testing::internal::CaptureStdout();
        const int status =
            exportRegister({kDataFileName, ExportFormat::xlsx, ExportOrder::id, kWorkbookName});
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, kExitSuccess);
        std::string workbook = readFile(kWorkbookName);
        std::filesystem::remove(kWorkbookName);
        std::filesystem::remove(kDataFileName);
        return workbook;
    }();
    return bytes;
}

std::optional<std::string> registerNow() {
    if (!std::filesystem::exists(kDataFileName)) return std::nullopt;
    return readFile(kDataFileName);
}

ToolRun runCommand(const ToolCase& c) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ToolRun run;
    if (c.command == Command::kUndo) {
        run.status = putBackVersion(kDataFileName, 1, true);
    } else if (c.command == Command::kForget) {
        run.status = forgetHistory(kDataFileName);
    } else if (c.command == Command::kRemove) {
        run.status = removeStudents(kDataFileName, c.removed);
    } else if (c.command == Command::kEdit || c.command == Command::kEditOverFullHistory) {
        run.status = editStudent({kDataFileName, c.removed.front(), {}, "17.5"});
    } else if (c.command == Command::kExport) {
        run.status = exportRegister({kDataFileName, c.format, ExportOrder::id, kCsvName});
    } else {
        run.status = importRegister({kDataFileName, kCsvName, c.command != Command::kImport});
    }
    (void)std::fflush(stdout);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// The slots of the register that the command must not touch are as they were.
testing::AssertionResult untouchedSlotsKept(const std::string& got, const std::string& before,
                                            const std::vector<std::int32_t>& removed) {
    if (got.size() != before.size()) return testing::AssertionFailure() << got.size() << " bytes";
    for (std::size_t slot = 0; slot * kRecordSize < got.size(); ++slot) {
        bool touched = false;
        for (const std::int32_t id : removed)
            touched = touched || static_cast<std::size_t>(id - kFirstStudentId) == slot;
        if (!touched && got.compare(slot * kRecordSize, kRecordSize, before, slot * kRecordSize,
                                    kRecordSize) != 0)
            return testing::AssertionFailure() << "slot " << slot << " changed";
    }
    return testing::AssertionSuccess();
}

// Makes the versions the command finds (see Command), and returns the register they leave.
std::string earlierVersions(Command command) {
    testing::internal::CaptureStdout();
    if (command == Command::kEditOverFullHistory) {
        for (std::size_t k = 0; k < kKeptVersions; ++k)
            EXPECT_EQ(editStudent({kDataFileName, kSara.id, {}, "8.5"}), kExitSuccess);
    } else {
        EXPECT_EQ(editStudent({kDataFileName, kMina.id, {}, "17.5"}), kExitSuccess);
    }
    (void)testing::internal::GetCapturedStdout();
    return readFile(kDataFileName);
}

class ToolFaults : public ::testing::TestWithParam<ToolCase> {
  protected:
    PrivateDirectory directory;

    void TearDown() override { fileCalls = kSystemFileCalls; }

    // An import gives the register of its students; remove keeps every byte of a freed slot but
    // its inUse.
    std::string intendedBytes() const {
        if (GetParam().command != Command::kRemove) return bytesOf(registerOf(GetParam().after));
        std::vector<StudentRecord> records = registerOf(*GetParam().before);
        for (const std::int32_t id : GetParam().removed)
            records[static_cast<std::size_t>(id - kFirstStudentId)].inUse = 0;
        return bytesOf(records);
    }

    std::optional<std::string> beforeBytes() const {
        if (!GetParam().before) return std::nullopt;
        return bytesOf(registerOf(*GetParam().before));
    }

    // The file an export writes over holds the whole export after a success, and after a failure
    // either its earlier text or (when only the sync of its directory failed) the whole export.
    void checkExport(const ToolRun& run, const Injection& chosen) const {
        const std::string written = rowsOf(readFile(kCsvName), GetParam().format);
        const std::string exported = GetParam().exported;
        if (run.status == kExitSuccess) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(written, exported);
            return;
        }
        EXPECT_EQ(run.status, kExitFailure) << run.err;
        const std::string reason = std::string(std::strerror(kCalls[chosen.call].error)) + "\n";
        EXPECT_TRUE(run.err == kSubject + reason ||
                    run.err == std::string("studentdb-file: ") + kCsvName + ": " + reason)
            << run.err;
        EXPECT_TRUE(written == kCsv || written == exported) << written;
    }

    void runOnce(const Injection& chosen) {
        directory.clear();
        const std::string input = GetParam().workbookInput ? workbookOfCsv() : kCsv;
        std::optional<std::string> before = beforeBytes();
        if (before) writeFile(kDataFileName, *before);
        writeFile(kCsvName, input);
        // The versions an undo, a forget or an edit over a full history finds.
        const Command command = GetParam().command;
        if (command == Command::kUndo || command == Command::kForget ||
            command == Command::kEditOverFullHistory)
            before = earlierVersions(command);
        const std::pair<std::uint64_t, std::size_t> earlier = versionsNow();
        const int descriptors = openDescriptorCount();
        callCounts = {};
        injection = chosen;
        fileCalls = kInjectedCalls;
        const ToolRun run = runCommand(GetParam());
        fileCalls = kSystemFileCalls;
        injection.active = false;

        EXPECT_EQ(dataFile, kNoDataFile);
        EXPECT_EQ(openDescriptorCount(), descriptors) << "a file was left open";
        std::vector<std::string> entries = directory.entries();
        std::erase(entries, kVersionsFolder);
        EXPECT_LE(entries.size(), 2u) << "a temporary file was left";
        const std::optional<std::string> after = registerNow();
        const std::string intended = intendedBytes();
        const std::string reason = std::strerror(kCalls[chosen.call].error);
        checkVersions(GetParam().exported == nullptr, earlier, before, after, run.err, reason);
        if (GetParam().exported != nullptr) {
            checkExport(run, chosen);
            EXPECT_TRUE(after == before) << "the export changed the register";
            return;
        }
        if (run.status == kExitSuccess) {
            // --replace reads the register before only to count what changed: when that read
            // fails, the register is replaced all the same and the count is said to be unknown.
            const std::string uncounted =
                "stud.dat: 2 students stored; what changed is not known: the register before "
                "could not be read (" +
                std::string(std::strerror(kCalls[chosen.call].error)) + ")\n";
            const std::string said = withoutTime(run.out);
            if (GetParam().command != Command::kImportReplacing || said != uncounted) {
                EXPECT_EQ(said, GetParam().done);
            }
            // A change in place goes ahead without its version, and says so.
            EXPECT_TRUE(run.err == "" || run.err == kNotKeptInPlace + reason + "\n") << run.err;
            // The register's own sync never fails unsaid: only the version's may, which is told.
            if (chosen.call == kFsync) {
                EXPECT_NE(run.err, "") << "a success after a failed sync";
            }
            EXPECT_TRUE(after == intended) << "a success without the intended register";
            if (command == Command::kForget) {
                EXPECT_FALSE(std::filesystem::exists(kVersionsFolder)) << "a version was kept";
            }
            return;
        }
        EXPECT_EQ(run.status, kExitFailure) << run.err;
        EXPECT_EQ(run.out, "") << "a failure reported as done";
        // A change of the register whole is refused without its version, and nothing changes.
        if (run.err == kNotKeptWhole + reason + ")\n") {
            EXPECT_TRUE(GetParam().command == Command::kImportReplacing ||
                        GetParam().command == Command::kUndo);
            EXPECT_TRUE(after == before) << "refused, yet the register changed";
            return;
        }
        // An import's input that cannot be opened or read is named, and nothing is stored.
        if (run.err == kInputSubject + reason + "\n") {
            EXPECT_TRUE(chosen.call == kOpen || chosen.call == kRead) << kCalls[chosen.call].name;
            EXPECT_TRUE(after == before) << "the input was not read, yet the register changed";
            return;
        }
        if (run.err.find(kMayBeDamaged) != std::string::npos) {
            ASSERT_TRUE(before && after);
            EXPECT_TRUE(untouchedSlotsKept(*after, *before, GetParam().removed));
            EXPECT_EQ(run.err.rfind(kSubject + reason + " (", 0), 0u) << run.err;
            return;
        }
        // A failure after the new register was renamed into place says that the change was made.
        if (injection.failedRenamed) {
            EXPECT_EQ(run.err, kSubject + (kNotOnDisk + reason) + "\n");
            EXPECT_TRUE(after == intended) << "said the change was made, yet it was not";
            return;
        }
        EXPECT_EQ(run.err, kSubject + reason + "\n");
        EXPECT_TRUE(after == before || after == intended) << "neither as it was nor as intended";
    }
};

TEST_P(ToolFaults, EveryCallFailedInTurn) {
    failEveryCallInTurn([this](const Injection& chosen) { runOnce(chosen); });
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Reads of the import's input that do less than asked without failing, as a pipe's and a
// signal's do: every other read interrupted before it starts, or each read giving one byte.
enum class ReadQuirk { kInterrupted, kOneByte };
ReadQuirk readQuirk = ReadQuirk::kInterrupted;
int quirkyReadCount = 0;

FileCalls quirkyReads() {
    FileCalls calls = kSystemFileCalls;
    calls.read = [](int fd, void* buffer, std::size_t count) {
        if (readQuirk == ReadQuirk::kInterrupted && ++quirkyReadCount % 2 == 1) {
            errno = EINTR;
            return ssize_t{-1};
        }
        const std::size_t asked =
            readQuirk == ReadQuirk::kOneByte ? std::min<std::size_t>(count, 1) : count;
        return kSystemFileCalls.read(fd, buffer, asked);
    };
    return calls;
}

// The import stores exactly the intended students, CSV or workbook, whatever its reads return.
TEST(ImportReads, InterruptedAndOneByteReadsStoreTheSame) {
    const std::string intended = bytesOf(registerOf({kSara, kNewMina, kDara, kReza}));
    for (const bool workbook : {false, true}) {
        for (const ReadQuirk quirk : {ReadQuirk::kInterrupted, ReadQuirk::kOneByte}) {
            SCOPED_TRACE(std::string(workbook ? "workbook" : "CSV") +
                         (quirk == ReadQuirk::kInterrupted ? ", interrupted" : ", one byte"));
            const PrivateDirectory directory;
            writeFile(kCsvName, workbook ? workbookOfCsv() : kCsv);
            writeFile(kDataFileName, bytesOf(registerOf(kThree)));
            readQuirk = quirk;
            quirkyReadCount = 0;
            testing::internal::CaptureStdout();
            fileCalls = quirkyReads();
            const int status = importRegister({kDataFileName, kCsvName, false});
            fileCalls = kSystemFileCalls;
            (void)std::fflush(stdout);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), kMergedDone);
            EXPECT_EQ(status, kExitSuccess);
            EXPECT_TRUE(readFile(kDataFileName) == intended) << "not the intended register";
        }
    }
}

}  // namespace
