// What the commands of studentdb-file share: messages, the record's fields as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/student_record.h"
#include "store/versions.h"
#include "tables/csv.h"

inline constexpr const char* kProgramName = "studentdb-file";

// The program's exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitDataProblem = 1;
inline constexpr int kExitFailure = 2;  // bad usage, or a file that cannot be read or written

// Writes one line to standard error, its control characters quoted (quoteControlCharacters): the
// file names and the input's bytes that messages hold never act on the terminal.
void tellUser(std::string_view line);

// Writes "studentdb-file: SUBJECT: WORDS" to standard error and returns kExitFailure.
int reportFailure(std::string_view subject, std::string_view words);

// The register's failure (0, an errno value or kNotRegularFile, as the store reports it) for
// path; returns kExitFailure.
int reportRegisterFailure(const std::string& path, int status);

// After a change in place: when no version of the register could be kept before it, says so
// once on standard error, with the reason ("studentdb-file: PATH: no copy of the register could
// be kept before this change: REASON").
void tellIfNotKept(const std::string& path, const ChangeVersion& version);

// Writes text to standard output; the first failure is kept for checkOutput.
void printOut(std::string_view text);

// Puts everything written so far out to standard output. Returns status when all of it got
// there; otherwise reports "studentdb-file: standard output: REASON" followed by note and
// returns kExitFailure.
int checkOutput(int status, std::string_view note = {});

// Closes standard output at the end of the program: returns status, or kExitFailure when some
// output did not get there (reported as checkOutput reports it).
int closeOutput(int status);

inline constexpr int kRegisterOk = 0;

// The register as export and check read it: every whole record, in slot order.
struct RegisterContents {
    int status = kRegisterOk;
    std::vector<StudentRecord> records;
    std::size_t trailingBytes = 0;  // bytes after the last whole record
};

// Reads the whole register through the store, under its shared lock.
RegisterContents loadRegister(const std::string& path);

// "PATH: slot K", the start of every message about one slot.
std::string slotSubject(const std::string& path, std::size_t slot);

// The three text fields of a record, with the names of their columns.
struct TextField {
    const char* column;
    char (StudentRecord::*field)[kTextFieldSize];
};
inline constexpr TextField kTextFields[] = {
    {"name", &StudentRecord::name},
    {"major", &StudentRecord::major},
    {"city", &StudentRecord::city},
};
inline constexpr const char* kIdColumn = "id";
inline constexpr const char* kAverageColumn = "average";

// Warns once when slot rewrites that a kill could tear were made without their undo, because a
// file that is not trusted holds the undo file's name beside the register at path.
void warnUnguardedWrites(const std::string& path);

// A text as messages show it: bytes that are not UTF-8 and control characters as U+FFFD.
std::string shownText(std::string_view text);

// The shortest decimal text that reads back as the same float (17.5, 16.666666, 1e+20); both
// zeros are "0", so that a negative zero reads back as zero.
std::string averageText(float average);

// What is wrong with an average that no decimal text gives: "NaN", "infinite"; null when none.
const char* averageFault(float average);

// One thing wrong with a used slot, in the words of every command that tells of it (check says
// them all; export and report those they write around, each with what they wrote instead).
struct SlotFault {
    enum Kind {
        kForeignId,
        kNoTerminator,
        kNotUtf8,
        kControlCharacter,
        kEmptyName,
        kBlankEnds,
        kNoNumber,
        kNegative,
    };
    Kind kind;
    std::string words;      // "holds ID 8343010, not 8343002", "name is not valid UTF-8", ...
    std::size_t field = 0;  // of a text's fault: its place in kTextFields
};

// Everything wrong with the used record of this slot, in this order: another slot's ID; for each
// text in turn, no terminator, not UTF-8, a control character (once the bytes that are not UTF-8
// are replaced), and for the name an empty one or blanks at its start or end; an average that is
// no number or is negative. The last ones are bytes that no class holds, though any program may
// write them: export and report write them as they are, without a warning.
std::vector<SlotFault> slotFaults(const StudentRecord& record, std::size_t slot);

// "1 student", "2 students".
std::string countOf(std::size_t count, const char* one, const char* many);
