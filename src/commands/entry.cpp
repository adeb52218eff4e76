#include "commands/entry.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "commands/command_support.h"
#include "console/console.h"
#include "store/register_file.h"
#include "store/reset.h"
#include "store/student_record.h"

namespace {

constexpr const char* kFormTitle = "Enter New Student's Information:";
constexpr std::size_t kFormUnderlineLength = 32;
constexpr const char* kCountPrompt = " How many student? ";
constexpr const char* kNumberSuffix = ") ";
constexpr const char* kNamePrompt = "Name: ";
constexpr const char* kIdPrompt = "ID: ";
constexpr const char* kMajorPrompt = "Major: ";
constexpr const char* kCityPrompt = "City: ";
constexpr const char* kAveragePrompt = "Avrage: ";
constexpr const char* kOutOfRange = "\nID is out of range.\n";
constexpr const char* kCountSuffix = " New entry.";
constexpr const char* kNotSaved = "\nThis student was not saved: ";
constexpr const char* kSlotDamaged = "\nThis student was not saved, and its slot may be damaged: ";
constexpr const char* kNotSynced = "\nThe students entered since the last save may be lost: ";
constexpr const char* kMessageEnd = "\n";

constexpr std::int32_t kUsedSlot = 1;

// Tells the user that the register cannot be opened (`what`: kCannotBeRead or kCannotBeWritten),
// and why, then waits for a key.
void reportNotUsable(const char* path, const char* what, int error) {
    writeLineEnd();
    writeRegisterFailure(path, what, error);
    writeLineEnd();
    getch();
}

void writeFormHeading() {
    writeLineEnd();
    writeText(kFormTitle);
    writeLineEnd();
    writeUnderline(kFormUnderlineLength);
    writeLineEnd();
    writeText(kCountPrompt);
}

// Takes one student's five answers into currentRecord.
void askStudent() {
    writeText(kNamePrompt);
    keepFieldText(currentRecord.name, readLine(kNamePrompt, kTextAnswerLength));
    writeText(kIdPrompt);
    currentRecord.id = readInteger(kIdPrompt);
    writeText(kMajorPrompt);
    keepFieldText(currentRecord.major, readLine(kMajorPrompt, kTextAnswerLength));
    writeText(kCityPrompt);
    keepFieldText(currentRecord.city, readLine(kCityPrompt, kTextAnswerLength));
    writeText(kAveragePrompt);
    currentRecord.average = readAverage(kAveragePrompt);
}

void writeFailure(const char* message, int error) {
    writeText(message);
    writeText(registerErrorText(error));
    writeText(kMessageEnd);
}

// The count of the batch: students stored, and of those the ones not yet synced to the disk;
// the error of a failed sync until the user is told of it.
struct Tally {
    std::int32_t stored = 0;
    std::int32_t unsynced = 0;
    int syncError = 0;
};

// Puts the students stored so far on the disk, with no lock held (a sync can take long). When
// that fails they are no longer counted as stored.
void syncStored(Tally& tally) {
    releaseKeptLock();
    if (tally.unsynced == 0) return;
    const int error = syncDataFile();
    if (error != 0) {
        tally.syncError = error;
        tally.stored -= tally.unsynced;
    }
    tally.unsynced = 0;
}

// Tells the user of a failed sync, between students rather than inside an answer being typed.
void reportSyncFailure(Tally& tally) {
    if (tally.syncError == 0) return;
    writeFailure(kNotSynced, tally.syncError);
    tally.syncError = 0;
}

// The tally of the form being filled in, for the console's wait hook.
Tally* formTally = nullptr;

void syncBeforeWait() { syncStored(*formTally); }

// Stored students reach the disk before the program next waits for an answer; answers that have
// already arrived (a piped batch) share one sync, and their writes share a lock, up to
// kWritesPerKeptLock at a time. The lock is released before the console sends output or waits,
// both of which can block, so that another copy never waits on this one's user or terminal.
class FormHooks {
  public:
    explicit FormHooks(Tally& tally) {
        formTally = &tally;
        consoleSetWaitHook(syncBeforeWait);
        consoleSetSendHook(releaseKeptLock);
    }
    ~FormHooks() {
        releaseKeptLock();
        consoleSetSendHook(nullptr);
        consoleSetWaitHook(nullptr);
        formTally = nullptr;
    }
    FormHooks(const FormHooks&) = delete;
    FormHooks& operator=(const FormHooks&) = delete;
};

// Stores the student just answered when its ID lies in the register.
void storeStudent(std::int32_t slotCount, std::int32_t firstId, Tally& tally) {
    const std::int64_t slot = std::int64_t{currentRecord.id} - firstId;
    if (slot < 0 || slot >= slotCount) {
        writeText(kOutOfRange);
        return;
    }
    bool damaged = false;
    const int error = writeRecordAt(slot * kRecordSize, damaged, AfterWrite::kKeepLock);
    if (error != 0) {
        writeFailure(damaged ? kSlotDamaged : kNotSaved, error);
        return;
    }
    ++tally.stored;
    ++tally.unsynced;
}

// The form itself on the open dataFile; returns the number of students stored and on the disk.
std::int32_t runForm(std::int32_t slotCount, std::int32_t firstId) {
    writeFormHeading();
    const std::int32_t wanted = readInteger(kCountPrompt);
    Tally tally;
    const FormHooks hooks(tally);
    // A wider counter, so that a count of the largest 32-bit value cannot overflow it.
    for (std::int64_t number = 1; number <= wanted; ++number) {
        reportSyncFailure(tally);
        writeInteger(static_cast<std::int32_t>(number));
        writeText(kNumberSuffix);
        writeLineEnd();
        askStudent();
        writeLineEnd();
        currentRecord.inUse = kUsedSlot;
        storeStudent(slotCount, firstId, tally);
    }
    syncStored(tally);
    reportSyncFailure(tally);
    return tally.stored;
}

void showCount(std::int32_t stored) {
    writeLineEnd();
    writeInteger(stored);
    writeText(kCountSuffix);
    getch();
}

}  // namespace

void enterStudents(const char* path, std::int32_t slotCount, std::int32_t firstId) {
    // The blank-register dialog only when there is no register at all.
    {
        const DataFileGuard probe(path, RegisterAccess::kRead);
        if (probe.error() == ENOENT) {
            resetDataFile(path, slotCount);
        } else if (!probe.isOpen()) {
            reportNotUsable(path, kCannotBeRead, probe.error());
            return;
        }
    }
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) {
        reportNotUsable(path, kCannotBeWritten, file.error());
        return;
    }
    showCount(runForm(slotCount, firstId));
}
