#include "store/reset.h"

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
    std::int8_t key = getch();
    while (!isYes(key) && !isNo(key))
        key = getch();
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
