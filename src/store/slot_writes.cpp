// The slot writes of the open register, each with its undo: the slot's earlier bytes read first
// and put back when a write fails part-way, a rewrite that a kill could tear guarded by an entry
// beside the register (slot_guard.h) that the next lock puts right; and the commands that free
// or change slots in place.
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/open_register.h"
#include "store/store_errors.h"

namespace {

// Rewrites of a slot that a kill could tear made without their undo, until a caller takes them.
int unguardedWrites = 0;

// Under the exclusive lock: puts the earlier bytes back into the slot that a killed writer left
// torn, then drops its entry (or anything else of its own found in its place); a file that is not
// trusted is left as it is (`found` says what was found).
int recoverTornSlot(OpenRegister& opened, UndoFound& found) {
    SlotUndo undo;
    found = UndoFound::kNone;
    int error = findUndo(dataFile, opened.path, undo, found);
    if (error != 0 || found == UndoFound::kNone || found == UndoFound::kUntrusted) return error;
    if (found == UndoFound::kEntry) {
        RecordBytes slot{};
        std::size_t got = 0;
        const std::int64_t offset = offsetOfSlot(undo.slot);
        error = readFully(dataFile, slot.data(), slot.size(), offset, got);
        if (error != 0) return error;
        if (isTorn(undo, std::span(slot.data(), got))) {
            const SlotPart lead = leadPart(undo.slot);
            std::size_t put = 0;
            error = writeFully(dataFile, undo.earlierLead.data(), lead.length,
                               offset + static_cast<std::int64_t>(lead.from), put);
            if (error != 0) return error;
            opened.unsyncedWrites = true;
        }
    }
    return dropUndo(dataFile, opened.path);
}

// Keeps the undo of this rewrite. An entry already there can only be one of this process whose
// drop failed: it is dealt with as a killed writer's would be, and the undo kept after it. A file
// that is not trusted in its place is kUndoInTheWay.
int keepSlotUndo(OpenRegister& opened, const SlotUndo& undo) {
    int error = keepUndo(dataFile, opened.path, undo);
    if (error != EEXIST) return error;
    UndoFound found = UndoFound::kNone;
    error = recoverTornSlot(opened, found);
    if (error != 0) return error;
    if (found == UndoFound::kUntrusted) return kUndoInTheWay;
    return keepUndo(dataFile, opened.path, undo);
}

// Puts back the slot as it was before a write that put `written` bytes of a new record there:
// its earlier bytes, and the file's earlier length when the write made it longer.
bool restoreSlot(std::int64_t offset, std::span<const char> earlier, std::size_t written,
                 std::int64_t earlierSize) {
    const std::size_t back = std::min(written, earlier.size());
    std::size_t put = 0;
    if (back > 0 && writeFully(dataFile, earlier.data(), back, offset, put) != 0) return false;
    if (offset + static_cast<std::int64_t>(written) > earlierSize &&
        fileCalls.ftruncate(dataFile, static_cast<off_t>(earlierSize)) != 0) {
        return false;
    }
    return true;
}

// The file's length before a write at offset, when the slot's read found `earlierLength` of its
// bytes there: a slot read whole says only that the file reaches past it, which is all a restore
// needs; a slot cut off or missing needs the length itself.
int earlierFileSize(std::int64_t offset, std::size_t earlierLength, std::int64_t& size) {
    size = offset + static_cast<std::int64_t>(earlierLength);
    if (earlierLength == kRecordBytes) return 0;
    struct stat info {};
    if (fileCalls.fstat(dataFile, &info) != 0) return errno;
    size = info.st_size;
    return 0;
}

// Writes these bytes of currentRecord into the slot at offset.
int writePart(std::int64_t offset, SlotPart part, const char* record) {
    std::size_t put = 0;
    return writeFully(dataFile, record + part.from, part.length,
                      offset + static_cast<std::int64_t>(part.from), put);
}

// The guarded rewrite of the slot at offset, which held `earlier`, once its undo is kept: the lead
// written, then the rest. When a write fails, the rest and then the lead get their earlier bytes
// back, so that a kill on the way leaves only the shape the undo puts right; `damaged` when that
// fails.
int writeGuardedSlot(OpenRegister& opened, std::int64_t offset, const SlotUndo& undo,
                     std::span<const char> earlier, bool& damaged) {
    const auto* written = reinterpret_cast<const char*>(&currentRecord);
    const SlotPart lead = leadPart(undo.slot);
    const SlotPart other = otherPart(undo.slot);
    int error = writePart(offset, lead, written);
    if (error == 0) error = writePart(offset, other, written);
    if (error == 0) {
        opened.unsyncedWrites = true;
    } else {
        damaged = writePart(offset, other, earlier.data()) != 0 ||
                  writePart(offset, lead, earlier.data()) != 0;
    }
    // An entry whose drop fails is dropped by the next lock taken, as the slot is not torn.
    if (!damaged) (void)dropUndo(dataFile, opened.path);
    return error;
}

// Writes currentRecord at offset under the exclusive lock the caller holds, first reading what
// the slot holds, so that a write that fails part-way can be undone. A rewrite that a kill could
// tear (a whole slot across a page, changed on both sides of it) is guarded by an undo, unless a
// file that is not trusted holds the undo's name: then it is written as any other, and counted.
int writeSlot(OpenRegister& opened, std::int64_t offset, bool& damaged) {
    std::array<char, kRecordBytes> earlier{};
    std::size_t earlierLength = 0;
    int error = readFully(dataFile, earlier.data(), earlier.size(), offset, earlierLength);
    if (error != 0) return error;
    const auto* written = reinterpret_cast<const char*>(&currentRecord);
    const auto slot = static_cast<std::int32_t>(offset / kRecordSize);
    if (earlierLength == kRecordBytes && offset % kRecordSize == 0 &&
        canTear(slot, earlier, std::span(written, kRecordBytes))) {
        const SlotUndo undo = undoOf(slot, earlier, std::span(written, kRecordBytes));
        error = keepSlotUndo(opened, undo);
        if (error == 0) return writeGuardedSlot(opened, offset, undo, earlier, damaged);
        if (error != kUndoInTheWay) return error;
        ++unguardedWrites;
    }
    std::int64_t earlierSize = 0;
    error = earlierFileSize(offset, earlierLength, earlierSize);
    if (error != 0) return error;
    std::size_t put = 0;
    error = writeFully(dataFile, written, kRecordBytes, offset, put);
    if (error == 0) {
        opened.unsyncedWrites = true;
        return 0;
    }
    if (put > 0) {
        damaged = !restoreSlot(offset, std::span(earlier.data(), earlierLength), put, earlierSize);
    }
    return error;
}

}  // namespace

int takeUnguardedWrites() {
    const int count = unguardedWrites;
    unguardedWrites = 0;
    return count;
}

int checkUndo(OpenRegister& opened, int operation) {
    opened.tornUndoFound = false;
    if (operation == LOCK_EX) {
        UndoFound found = UndoFound::kNone;
        return recoverTornSlot(opened, found);
    }
    UndoFound found = UndoFound::kNone;
    const int error = findUndo(dataFile, opened.path, opened.tornUndo, found);
    opened.tornUndoFound = error == 0 && found == UndoFound::kEntry;
    return error;
}

void showUntorn(const OpenRegister& opened, char* bytes, std::size_t held,
                std::int64_t blockOffset) {
    if (!opened.tornUndoFound) return;
    const std::int64_t at = offsetOfSlot(opened.tornUndo.slot) - blockOffset;
    if (at < 0 || at + kRecordSize > static_cast<std::int64_t>(held)) return;
    const std::span slot(bytes + at, kRecordBytes);
    if (isTorn(opened.tornUndo, slot)) untear(opened.tornUndo, slot);
}

namespace {

// Keeps the version that this opening's first write keeps first, under its exclusive lock; a
// version that cannot be kept leaves its reason in the version and stops no write.
void keepPendingVersion(OpenRegister& opened) {
    ChangeVersion* const version = opened.version;
    if (version == nullptr || version->tried) return;
    std::string target;
    const int error = followLinks(opened.path.c_str(), target);
    if (error != 0) {
        version->tried = true;
        version->notKept = error;
        return;
    }
    (void)keepVersion(dataFile, target, *version);
}

}  // namespace

void keepVersionBeforeFirstWrite(OpenRegister& opened, ChangeVersion& version) {
    opened.version = &version;
}

int writeRecordAt(OpenRegister& opened, std::int64_t offset, bool& damaged, AfterWrite after) {
    damaged = false;
    bool taken = false;
    const int lockError = lockDataFile(opened, LOCK_EX, taken);
    if (lockError != 0) return lockError;
    keepPendingVersion(opened);
    const int error = writeSlot(opened, offset, damaged);
    // The lock is this call's to keep or release when it took it or an earlier write kept it;
    // otherwise it belongs to an edit of several slots around this write.
    const bool ours = taken || opened.keptLockWrites > 0;
    // The last write a kept lock may cover releases it at once, so that another copy can take
    // it while this one takes its next answers.
    if (ours && error == 0 && after == AfterWrite::kKeepLock &&
        ++opened.keptLockWrites < kWritesPerKeptLock) {
        return 0;
    }
    if (ours) releaseHeldLock(opened);
    return error;
}

namespace {

// Frees the slot at `slot` of dataFile when it holds a student; its earlier record goes into
// `earlier`.
int freeSlot(OpenRegister& opened, std::int32_t slot, StudentRecord& earlier, bool& freed,
             bool& damaged) {
    freed = false;
    bool found = false;
    const std::int64_t offset = offsetOfSlot(slot);
    int error = readRecordAt(opened, offset, found);
    if (error != 0 || !found || !holdsStudent(currentRecord)) return error;
    earlier = currentRecord;
    currentRecord.inUse = kSlotFree;
    error = writeRecordAt(opened, offset, damaged, AfterWrite::kUnlock);
    freed = error == 0;
    return error;
}

// Puts back the records of the slots freed before a failure; `damaged` when that fails.
void restoreFreedSlots(OpenRegister& opened, std::span<const std::int32_t> slots,
                       std::span<const StudentRecord> earlier, std::vector<bool>& freed,
                       bool& damaged) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (!freed[k]) continue;
        currentRecord = earlier[k];
        bool slotDamaged = false;
        if (writeRecordAt(opened, offsetOfSlot(slots[k]), slotDamaged, AfterWrite::kUnlock) != 0)
            damaged = true;
        freed[k] = false;
    }
    (void)syncDataFile(opened);
}

}  // namespace

int freeSlots(const char* path, std::span<const std::int32_t> slots, std::vector<bool>& freed,
              std::vector<StudentRecord>& earlier, bool& damaged, ChangeVersion* version) {
    freed.assign(slots.size(), false);
    earlier.assign(slots.size(), StudentRecord{});
    damaged = false;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    OpenRegister& opened = file.opened();
    opened.version = version;
    const DataFileLock lock(opened, LOCK_EX);
    if (lock.error != 0) return lock.error;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        bool slotFreed = false;
        const int error = freeSlot(opened, slots[k], earlier[k], slotFreed, damaged);
        freed[k] = slotFreed;
        if (error != 0) {
            restoreFreedSlots(opened, slots, earlier, freed, damaged);
            return error;
        }
    }
    return syncDataFile(opened);
}

int changeSlot(const char* path, std::int32_t slot, const SlotChange& change,
               StudentRecord& earlier, bool& found, bool& damaged, ChangeVersion* version) {
    found = false;
    damaged = false;
    const DataFileGuard file(path, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    OpenRegister& opened = file.opened();
    opened.version = version;
    const DataFileLock lock(opened, LOCK_EX);
    if (lock.error != 0) return lock.error;
    const std::int64_t offset = offsetOfSlot(slot);
    bool whole = false;
    int error = readRecordAt(opened, offset, whole);
    if (error != 0 || !whole || !holdsStudent(currentRecord)) return error;
    found = true;
    earlier = currentRecord;
    change(currentRecord);
    error = writeRecordAt(opened, offset, damaged, AfterWrite::kUnlock);
    if (error != 0) return error;
    return syncDataFile(opened);
}
