/*
 * Splits a record that crosses a page end into two parts at that boundary, and keeps enough of the
 * earlier record to recognise and reverse a write of which just the lead part arrived. undoOf
 * builds the entry, keepUndo stores it with the register, and findUndo brings it back so that
 * isTorn can judge the slot and untear can restore it. The entry lives in an extended attribute of
 * the register, or in a file beside it where such attributes are not supported. keepUndo, dropUndo
 * and findUndo choose between the two by the same errno, so they agree on the place.
 */
#include "store/slot_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/file_calls.h"
#include "store/file_steps.h"
#include "store/new_file.h"

namespace {

// The first two bytes of every entry: "SU" read as a little-endian word.
constexpr std::uint16_t kUndoMark = 0x5553;
constexpr std::size_t kChecksumBytes = sizeof(std::uint32_t);
// A file beside the register is never followed through a link, and opening it never waits.
constexpr int kUndoFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

std::span<const char> partOf(std::span<const char> record, SlotPart part) {
    return record.subspan(part.from, part.length);
}

bool sameBytes(std::span<const char> a, std::span<const char> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The register's device, inode and owner.
int identify(int fd, SlotUndo& undo, uid_t& owner) {
    struct stat info {};
    if (fileCalls.fstat(fd, &info) != 0) return errno;
    undo.device = info.st_dev;
    undo.inode = info.st_ino;
    owner = info.st_uid;
    return 0;
}

int keepInFile(int fd, const std::string& path, SlotUndo& undo) {
    uid_t owner = 0;
    // Must come before the encoding: the device and inode it fills in tie the separate file to
    // this very register.
    int error = identify(fd, undo, owner);
    if (error != 0) return error;
    const UndoFileEntry entry = encodeUndoFile(undo);
    const std::string name = undoFilePath(path);
    Descriptor file;
    // O_EXCL turns an undo file that is already there into an error (EEXIST), so an entry still
    // kept in it is not overwritten.
    file.fd =
        fileCalls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kUndoFileFlags, kNewFileMode);
    if (file.fd < 0) return errno;
    std::size_t written = 0;
    error = writeFully(file.fd, entry.data(), entry.size(), 0, written);
    // A partly written entry must not stay: its name alone would make the next O_EXCL open fail.
    if (error != 0) (void)fileCalls.unlink(name.c_str());
    return error;
}

int findInFile(int fd, const std::string& path, SlotUndo& undo, UndoFound& found) {
    SlotUndo own;
    uid_t owner = 0;
    int error = identify(fd, own, owner);
    FileBeside file;
    if (error == 0) error = openBeside(undoFilePath(path), BesideUse::kRead, owner, file);
    if (error != 0 || file.trust == Trust::kNoFile) return error;
    if (file.trust == Trust::kUntrusted) {
        found = UndoFound::kUntrusted;
        return 0;
    }
    // Set before the content is checked, so that a wrong length, a bad checksum or another file's
    // inode all end as kForeign. By then undo may have been filled in; it counts only with kEntry.
    found = UndoFound::kForeign;
    // One byte more than an entry, to tell a longer file from an entry.
    std::array<char, kUndoFileBytes + 1> bytes{};
    const ssize_t got = fileCalls.pread(file.file.fd, bytes.data(), bytes.size(), 0);
    if (got < 0) return errno;
    if (static_cast<std::size_t>(got) != kUndoFileBytes ||
        !decodeUndo(std::span(bytes.data(), kUndoEntryBytes), undo)) {
        return 0;
    }
    const char* at = bytes.data() + kUndoEntryBytes;
    takeValue(at, undo.device);
    takeValue(at, undo.inode);
    // A register put in place by a rename has another inode, so an entry left from the file before
    // it does not match.
    if (undo.device == own.device && undo.inode == own.inode) found = UndoFound::kEntry;
    return 0;
}

}  // namespace

std::string undoFilePath(const std::string& registerPath) { return registerPath + kUndoFileSuffix; }

// How many of the slot's bytes lie before the page end it crosses, or 0 when it crosses none. A
// record that starts 10 bytes before a page end and is longer than that gives 10; one that ends
// exactly on the page end gives 0.
std::size_t bytesBeforePageEnd(std::int32_t slot) {
    const std::int64_t start = offsetOfSlot(slot);
    const std::int64_t pageEnd = (start / kPageBytes + 1) * kPageBytes;
    return pageEnd < start + kRecordSize ? static_cast<std::size_t>(pageEnd - start) : 0;
}

// The shorter side of the page end, so that an entry needs to hold at most half a record; the
// first side wins a tie. For a slot that crosses no page end the length is 0, which the callers
// test for.
SlotPart leadPart(std::int32_t slot) {
    const std::size_t first = bytesBeforePageEnd(slot);
    if (first <= kRecordBytes - first) return {0, first};
    return {first, kRecordBytes - first};
}

SlotPart otherPart(std::int32_t slot) {
    const SlotPart lead = leadPart(slot);
    if (lead.length == 0) return {0, kRecordBytes};
    return lead.from == 0 ? SlotPart{lead.length, kRecordBytes - lead.length}
                          : SlotPart{0, lead.from};
}

// Both sides must change: if one is the same before and after, a write that reaches a single page
// leaves either the earlier record or the new one, whole.
bool canTear(std::int32_t slot, std::span<const char> earlier, std::span<const char> written) {
    const SlotPart lead = leadPart(slot);
    if (lead.length == 0) return false;
    const SlotPart other = otherPart(slot);
    return !sameBytes(partOf(earlier, lead), partOf(written, lead)) &&
           !sameBytes(partOf(earlier, other), partOf(written, other));
}

// The earlier lead is kept as bytes because it has to be put back; for the rest checksums are
// enough to recognise the state. Device and inode are left to keepInFile.
SlotUndo undoOf(std::int32_t slot, std::span<const char> earlier, std::span<const char> written) {
    SlotUndo undo;
    undo.slot = slot;
    const SlotPart lead = leadPart(slot);
    std::copy_n(earlier.begin() + static_cast<std::ptrdiff_t>(lead.from), lead.length,
                undo.earlierLead.begin());
    undo.writtenLeadSum = checksumOf(partOf(written, lead));
    undo.earlierSum = checksumOf(earlier);
    return undo;
}

// True for one state only: the lead is the written one and the rest is still the earlier one. An
// untouched slot fails on its lead, and a fully written one on the last checksum, since its other
// part has changed too.
bool isTorn(const SlotUndo& undo, std::span<const char> slot) {
    const SlotPart lead = leadPart(undo.slot);
    if (slot.size() != kRecordBytes || lead.length == 0) return false;
    const std::span<const char> earlierLead(undo.earlierLead.data(), lead.length);
    if (sameBytes(partOf(slot, lead), earlierLead) ||
        checksumOf(partOf(slot, lead)) != undo.writtenLeadSum) {
        return false;
    }
    // The repair is tried on a copy, so the caller's slot stays as it is whatever the answer.
    RecordBytes earlier{};
    std::copy(slot.begin(), slot.end(), earlier.begin());
    untear(undo, earlier);
    return checksumOf(earlier) == undo.earlierSum;
}

void untear(const SlotUndo& undo, std::span<char> slot) {
    const SlotPart lead = leadPart(undo.slot);
    std::copy_n(undo.earlierLead.begin(), lead.length,
                slot.begin() + static_cast<std::ptrdiff_t>(lead.from));
}

UndoEntry encodeUndo(const SlotUndo& undo) {
    UndoEntry entry{};
    char* at = entry.data();
    putValue(at, kUndoMark);
    putValue(at, static_cast<std::uint16_t>(undo.slot));
    putValue(at, undo.earlierLead);
    putValue(at, undo.writtenLeadSum);
    putValue(at, undo.earlierSum);
    // Comes last because it covers the bytes put before it, from the mark to earlierSum;
    // decodeUndo takes the fields in this same order.
    putValue(at, checksumOf(std::span(entry.data(), kUndoEntryBytes - kChecksumBytes)));
    return entry;
}

UndoFileEntry encodeUndoFile(const SlotUndo& undo) {
    UndoFileEntry entry{};
    char* at = entry.data();
    putValue(at, encodeUndo(undo));
    putValue(at, undo.device);
    putValue(at, undo.inode);
    return entry;
}

// Leaves undo untouched unless the entry passes every check.
bool decodeUndo(std::span<const char> bytes, SlotUndo& undo) {
    if (bytes.size() != kUndoEntryBytes) return false;
    const char* at = bytes.data();
    std::uint16_t mark = 0;
    std::uint16_t slot = 0;
    SlotUndo read;
    takeValue(at, mark);
    takeValue(at, slot);
    takeValue(at, read.earlierLead);
    takeValue(at, read.writtenLeadSum);
    takeValue(at, read.earlierSum);
    std::uint32_t checksum = 0;
    takeValue(at, checksum);
    if (mark != kUndoMark || checksum != checksumOf(bytes.first(kUndoEntryBytes - kChecksumBytes)))
        return false;
    read.slot = slot;
    // The slot was read as unsigned, so only the upper bound needs a test. A slot that crosses no
    // page end has an empty lead and nothing to restore.
    if (read.slot >= kSlotCount || bytesBeforePageEnd(read.slot) == 0) return false;
    undo = read;
    return true;
}

int keepUndo(int fd, const std::string& path, SlotUndo undo) {
    undo.device = 0;
    undo.inode = 0;
    const UndoEntry entry = encodeUndo(undo);
    // XATTR_CREATE makes an attribute that already exists an error, as O_EXCL does for the file.
    if (fileCalls.fsetxattr(fd, kUndoAttribute, entry.data(), entry.size(), XATTR_CREATE) == 0)
        return 0;
    if (errno != EOPNOTSUPP) return errno;
    return keepInFile(fd, path, undo);
}

// An entry that is already gone counts as dropped, so a repeated call succeeds.
int dropUndo(int fd, const std::string& path) {
    if (fileCalls.fremovexattr(fd, kUndoAttribute) == 0 || errno == ENODATA) return 0;
    if (errno != EOPNOTSUPP) return errno;
    if (fileCalls.unlink(undoFilePath(path).c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

int findUndo(int fd, const std::string& path, SlotUndo& undo, UndoFound& found) {
    found = UndoFound::kNone;
    // One byte more than an entry, to tell a longer value from an entry.
    std::array<char, kUndoEntryBytes + 1> bytes{};
    const ssize_t got = fileCalls.fgetxattr(fd, kUndoAttribute, bytes.data(), bytes.size());
    if (got < 0 && errno == EOPNOTSUPP) return findInFile(fd, path, undo, found);
    if (got < 0 && errno == ENODATA) return 0;
    if (got < 0 && errno != ERANGE) return errno;
    // A value too long for the buffer arrives here as ERANGE with got at -1; testing got first
    // keeps that from becoming a huge span length, and the value is reported as kForeign.
    const bool whole =
        got >= 0 && decodeUndo(std::span(bytes.data(), static_cast<std::size_t>(got)), undo);
    found = whole ? UndoFound::kEntry : UndoFound::kForeign;
    return 0;
}
