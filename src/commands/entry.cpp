#include "commands/entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/form_version.h"
#include "commands/id_answer.h"
#include "console/console.h"
#include "store/register_file.h"
#include "store/reset.h"
#include "store/slot_guard.h"
#include "store/student_record.h"
#include "text/display_units.h"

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
// Beside the ID typed at a keyboard when its slot holds a student, before that student's name.
constexpr const char* kReplaces = "replaces ";
constexpr const char* kCountSuffix = " New entry.";
constexpr const char* kNotSaved = "\nThis student was not saved: ";
constexpr const char* kSlotDamaged = "\nThis student was not saved, and its slot may be damaged: ";
// A failed sync: the IDs of the students it concerns, then the reason.
constexpr const char* kNotSynced = "\nThese students may be lost, the disk did not confirm them: ";
constexpr const char* kIdSeparator = ", ";
constexpr const char* kIdRunJoin = " to ";
constexpr const char* kReasonStart = " (";
constexpr const char* kReasonEnd = ")\n";
constexpr const char* kMessageEnd = "\n";
// Students whose slot rewrite went without its undo: a file that is not trusted holds its name.
constexpr const char* kUnguarded =
    " is not trusted, left alone: written without the undo that guards a slot against a kill.";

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

// At a keyboard, when the slot of the ID just typed holds a student: "replaces" and that
// student's name beside the ID, until the student is done. The slot is read under a shared lock
// of its own (the form's kept lock let go first); a slot that cannot be read gets no note.
void noteReplacedStudent(std::int32_t slotCount, std::int32_t firstId) {
    const std::int64_t slot = slotOfId(currentRecord.id, firstId);
    if (!consoleAtKeyboard() || slot < 0 || slot >= slotCount) return;
    const StudentRecord answered = currentRecord;
    releaseKeptLock();
    bool found = false;
    const bool holds =
        readRecordAt(offsetOfSlot(slot), found) == 0 && found && holdsStudent(currentRecord);
    const std::string name(fieldText(currentRecord.name));
    currentRecord = answered;
    if (holds) showAnswerNote(kReplaces, name);
}

// Asks for a text and keeps it in the field as its row shows it: a control character or a byte
// that is not UTF-8 is stored as the '?' that is shown for it. Ctrl-D on an empty answer
// withdraws the student (AnswerWithdrawn).
void askText(char (&field)[kTextFieldSize], const char* prompt) {
    writeText(prompt);
    keepFieldText(field, screenText(readLine(prompt, kTextAnswerLength, Withdrawal::kAllowed)));
}

// Takes one student's five answers into currentRecord; Ctrl-D on an empty answer withdraws the
// student (AnswerWithdrawn).
void askStudent(const IdAnswerRule& idRule, std::int32_t slotCount, std::int32_t firstId) {
    constexpr Withdrawal kMay = Withdrawal::kAllowed;
    askText(currentRecord.name, kNamePrompt);
    writeText(kIdPrompt);
    currentRecord.id = readInteger(kIdPrompt, idRule.rule(), kMay);
    noteReplacedStudent(slotCount, firstId);
    askText(currentRecord.major, kMajorPrompt);
    askText(currentRecord.city, kCityPrompt);
    writeText(kAveragePrompt);
    currentRecord.average = readAverage(kAveragePrompt, numberRule(), kMay);
}

// The count of students asked for; 0 when Ctrl-D withdrew it.
std::int32_t askCount() {
    try {
        return readInteger(kCountPrompt, wholeNumberRule(), Withdrawal::kAllowed);
    } catch (const AnswerWithdrawn&) {
        return 0;
    }
}

// As askStudent; false when the student was withdrawn.
bool answeredStudent(const IdAnswerRule& idRule, std::int32_t slotCount, std::int32_t firstId) {
    try {
        askStudent(idRule, slotCount, firstId);
        return true;
    } catch (const AnswerWithdrawn&) {
        return false;
    }
}

void writeFailure(const char* message, int error) {
    writeMessage(std::string(message) + registerErrorText(error) + kMessageEnd);
}

// The count of the batch: students stored, and of those the ones not yet synced to the disk
// with their slots; the error of a failed sync and the slots it concerns until the user is told.
struct Tally {
    explicit Tally(std::int32_t slotCount, std::int32_t firstId)
        : firstId(firstId),
          unsyncedSlots(static_cast<std::size_t>(slotCount)),
          lostSlots(static_cast<std::size_t>(slotCount)) {}
    std::int32_t firstId;
    std::int32_t stored = 0;
    std::int32_t unsynced = 0;
    std::vector<bool> unsyncedSlots;
    int syncError = 0;
    std::vector<bool> lostSlots;
    FormVersion version;
};

// Puts the students stored so far on the disk (the sync lets go of the kept lock first). When
// that fails they are no longer counted as stored, and their slots are kept for the message.
void syncStored(Tally& tally) {
    if (tally.unsynced == 0) return;
    const int error = syncDataFile();
    if (error != 0) {
        tally.syncError = error;
        tally.stored -= tally.unsynced;
        for (std::size_t slot = 0; slot < tally.unsyncedSlots.size(); ++slot) {
            if (tally.unsyncedSlots[slot]) tally.lostSlots[slot] = true;
        }
    }
    tally.unsynced = 0;
    std::fill(tally.unsyncedSlots.begin(), tally.unsyncedSlots.end(), false);
}

// "8343000, 8343002 to 8343005": the IDs of the slots set, runs of neighbours as their ends.
std::string idList(const std::vector<bool>& slots, std::int32_t firstId) {
    const auto idOf = [firstId](std::size_t slot) {
        return std::to_string(idOfSlot(static_cast<std::int64_t>(slot), firstId));
    };
    std::string list;
    std::size_t slot = 0;
    while (slot < slots.size()) {
        if (!slots[slot]) {
            ++slot;
            continue;
        }
        std::size_t last = slot;
        while (last + 1 < slots.size() && slots[last + 1])
            ++last;
        if (!list.empty()) list += kIdSeparator;
        list += idOf(slot);
        if (last > slot) list += kIdRunJoin + idOf(last);
        slot = last + 1;
    }
    return list;
}

// Tells the user of a failed sync and which students it concerns, between students rather than
// inside an answer being typed.
void reportSyncFailure(Tally& tally) {
    if (tally.syncError == 0) return;
    writeMessage(kNotSynced + idList(tally.lostSlots, tally.firstId) + kReasonStart +
                 registerErrorText(tally.syncError) + kReasonEnd);
    tally.syncError = 0;
    std::fill(tally.lostSlots.begin(), tally.lostSlots.end(), false);
}

// Before the next question: when its answer has not arrived yet, the students stored are synced
// now, so that the question is shown only once they are on the disk and a failure is told before
// it. Answers that have already arrived (a piped batch) share a sync, made before any output is
// sent.
void syncBeforeQuestion(Tally& tally) {
    if (tally.unsynced > 0 && !consoleInputArrived()) syncStored(tally);
    reportSyncFailure(tally);
}

// The console's hook, whose context is the tally of the form being filled in.
void syncStoredStudents(void* tally) { syncStored(*static_cast<Tally*>(tally)); }

// Stored students reach the disk before the console sends output or waits for an answer. Their
// writes share a lock, up to kWritesPerKeptLock at a time, which the console lets go of before it
// waits (registerBeforeWait); the batch's end lets go of it too.
class FormHooks {
  public:
    explicit FormHooks(Tally& tally) {
        const ConsoleHook sync{syncStoredStudents, &tally};
        consoleSetWaitHook(sync);
        consoleSetSendHook(sync);
    }
    ~FormHooks() {
        releaseKeptLock();
        consoleSetSendHook({});
        consoleSetWaitHook({});
    }
    FormHooks(const FormHooks&) = delete;
    FormHooks& operator=(const FormHooks&) = delete;
};

// Stores the student just answered when its ID lies in the register.
void storeStudent(std::int32_t slotCount, std::int32_t firstId, Tally& tally) {
    const std::int64_t slot = slotOfId(currentRecord.id, firstId);
    if (slot < 0 || slot >= slotCount) {
        writeText(kOutOfRange);
        return;
    }
    bool damaged = false;
    const int error = writeRecordAt(offsetOfSlot(slot), damaged, AfterWrite::kKeepLock);
    if (error != 0) {
        writeFailure(damaged ? kSlotDamaged : kNotSaved, error);
        return;
    }
    ++tally.stored;
    ++tally.unsynced;
    tally.unsyncedSlots[static_cast<std::size_t>(slot)] = true;
    tally.version.studentStored();
}

// The form itself on the open dataFile; returns the number of students stored and on the disk.
// Ctrl-D on an empty answer ends the batch there: the student being answered is not stored.
std::int32_t runForm(std::int32_t slotCount, std::int32_t firstId) {
    writeFormHeading();
    const std::int32_t wanted = askCount();
    const IdAnswerRule idRule(firstId, slotCount);
    Tally tally(slotCount, firstId);
    const FormHooks hooks(tally);
    // A wider counter, so that a count of the largest 32-bit value cannot overflow it.
    for (std::int64_t number = 1; number <= wanted; ++number) {
        syncBeforeQuestion(tally);
        writeInteger(static_cast<std::int32_t>(number));
        writeText(kNumberSuffix);
        writeLineEnd();
        const bool answered = answeredStudent(idRule, slotCount, firstId);
        writeLineEnd();
        if (answered) {
            currentRecord.inUse = kSlotInUse;
            storeStudent(slotCount, firstId, tally);
        }
        clearNote();
        if (!answered) break;
    }
    syncStored(tally);
    reportSyncFailure(tally);
    tally.version.formEnded(tally.stored);
    return tally.stored;
}

// Warns once for the form when students were written without their undo.
void warnUnguarded(const char* path) {
    if (takeUnguardedWrites() == 0) return;
    writeMessage(std::string(kMessageEnd) + undoFilePath(path) + kUnguarded + kMessageEnd);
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
    const std::int32_t stored = runForm(slotCount, firstId);
    warnUnguarded(path);
    showCount(stored);
}
