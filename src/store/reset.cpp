#include "store/reset.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "console/console.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

constexpr const char* kFailureStart = "\n\t The blank data file could not be created: ";
// The new file is the register, but the sync of its directory failed.
constexpr const char* kUnsyncedStart =
    "\n\t The blank data file was created, but may not be on the disk yet: ";
constexpr const char* kFailureEnd = ".";
// What the reset is called in the register's versions.
constexpr const char* kVersionLabel = "reset";

// At a keyboard, under the question about a register that holds students: what Yes erases, and
// that it can be taken back.
constexpr const char* kHoldsStart = "It holds ";
constexpr const char* kHoldsOne = " student; studentdb-file undo brings it back.";
constexpr const char* kHoldsMany = " students; studentdb-file undo brings them back.";

// The students of the register at path; 0 when it cannot be read (the reset is offered all the
// same, and says why it fails, if it does). The record buffer, which the blank register's free
// slots repeat, is left as it was.
std::size_t studentsIn(const char* path) {
    const StudentRecord buffer = currentRecord;
    std::vector<StudentRecord> records;
    std::size_t trailing = 0;
    const int error = readRegister(path, records, trailing);
    currentRecord = buffer;
    if (error != 0) return 0;
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), holdsStudent));
}

// Tells a user at the keyboard what the reset would erase, on the row under the question.
void noteWhatIsErased(const char* path) {
    if (!consoleAtKeyboard()) return;  // from a pipe the register is not even read for it
    const std::size_t students = studentsIn(path);
    if (students == 0) return;
    writeNoteBelow(kHoldsStart + std::to_string(students) +
                   (students == 1 ? kHoldsOne : kHoldsMany));
}

bool isYes(std::int8_t key) { return key == 'Y' || key == 'y'; }
bool isNo(std::int8_t key) { return key == 'N' || key == 'n'; }

// The reason continues on the next row where it does not fit.
void showFailure(const char* start, int error, const ChangeVersion& version) {
    const std::string reason =
        error == kNoVersionKept ? notKeptText(version) : registerErrorText(error);
    writeMessage(start + reason + kFailureEnd);
}

}  // namespace

void resetDataFile(const char* path, std::int32_t slotCount) {
    // The answer is about the register as it is when the question is asked: where there is
    // none, a register that another program creates before the blank one is in place is kept.
    const Replacing replacing =
        registerExists(path) ? Replacing::kAnyRegister : Replacing::kNoRegister;
    writeText("Student's DataBase \n");
    writeText("------------------ \n\n");
    writeText("\t Do you want to create blank data file ? (Y/N) ");
    if (replacing == Replacing::kAnyRegister) noteWhatIsErased(path);
    std::int8_t key = getch();
    while (!isYes(key) && !isNo(key))
        key = getch();
    clearNote();
    if (isNo(key)) return;
    writeText("Y");
    currentRecord.inUse = kSlotFree;
    // Every free slot repeats the record buffer as it stands.
    const std::vector<StudentRecord> blank(static_cast<std::size_t>(slotCount), currentRecord);
    bool inPlace = false;
    ChangeVersion version(kVersionLabel);
    const int error = replaceRegister(path, blank, inPlace, replacing, &version);
    if (error == 0) {
        writeText("\n\t New data file created.");
    } else {
        showFailure(inPlace ? kUnsyncedStart : kFailureStart, error, version);
    }
    getch();
}
