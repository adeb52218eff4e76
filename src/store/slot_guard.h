// The undo of a slot rewrite that a kill could tear. A write of a slot that crosses a 4 KB page
// of the file goes into the page cache one page at a time, so a kill -9 between the two pages
// leaves part of the new record over the rest of the old one. Before such a rewrite what is
// needed to undo it is kept beside the register, with the slot's number and a checksum: as an
// extended attribute of the register, or, where the filesystem has none, in a file beside it
// (REGISTER.undo). The entry is created exclusively, so that a dead
// writer's entry is never overwritten, and dropped once the write is whole. Whoever takes the
// register's lock next and finds an entry puts the earlier bytes back, but only when the slot
// holds exactly the torn shape; a slot another writer completed is never touched.
//
// Every function that can fail returns 0 or the errno value of the call that failed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "store/student_record.h"

// The page size a write is cut at by a kill.
inline constexpr std::int64_t kPageBytes = 4096;

// The extended attribute of the register that holds the entry.
inline constexpr const char* kUndoAttribute = "user.studentdb.undo";
// The name of the file beside the register that holds it where there are no such attributes.
inline constexpr const char* kUndoFileSuffix = ".undo";
std::string undoFilePath(const std::string& registerPath);

using RecordBytes = std::array<char, static_cast<std::size_t>(kRecordSize)>;

// A run of bytes within a slot.
struct SlotPart {
    std::size_t from = 0;
    std::size_t length = 0;
};

// The bytes of the slot that lie before the page boundary it crosses; 0 when it crosses none.
std::size_t bytesBeforePageEnd(std::int32_t slot);

// A guarded rewrite writes the shorter side of the page boundary first (the lead, at most
// kMaxLeadBytes), then the other side, each within one page: a kill between them leaves the new
// lead over the earlier rest, and only the earlier lead need be kept to undo it.
inline constexpr std::size_t kMaxLeadBytes = 32;
SlotPart leadPart(std::int32_t slot);
SlotPart otherPart(std::int32_t slot);

// Whether a kill can leave the slot holding neither record: it crosses a page, and the records
// differ on both sides of the boundary.
bool canTear(std::int32_t slot, std::span<const char> earlier, std::span<const char> written);

// The undo of one guarded rewrite of a slot: the earlier bytes of its lead, and checksums of
// the lead written and of the earlier record whole, which tell the torn shape exactly. The
// device and inode name the register an entry in a file beside it belongs to (0 in an
// attribute, which belongs to its file).
struct SlotUndo {
    std::int32_t slot = 0;
    std::array<char, kMaxLeadBytes> earlierLead{};
    std::uint32_t writtenLeadSum = 0;
    std::uint32_t earlierSum = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

SlotUndo undoOf(std::int32_t slot, std::span<const char> earlier, std::span<const char> written);

// The recovery rule: whether `slot` holds exactly the written lead over the earlier record's
// rest (and so neither record whole).
bool isTorn(const SlotUndo& undo, std::span<const char> slot);

// Puts the earlier lead back into the slot's bytes.
void untear(const SlotUndo& undo, std::span<char> slot);

// The entry as it is kept: small enough to stay within the inode of the usual filesystems (a
// larger attribute costs a block of its own, about 80 microseconds a rewrite on ext4). Read
// back, false when it is not an entry of this program whole (its length, mark, checksum, slot).
inline constexpr std::size_t kUndoEntryBytes = 2 + 2 + kMaxLeadBytes + 4 + 4 + 4;
using UndoEntry = std::array<char, kUndoEntryBytes>;
UndoEntry encodeUndo(const SlotUndo& undo);
bool decodeUndo(std::span<const char> bytes, SlotUndo& undo);

// The entry in a file beside the register: the entry, then the register's device and inode.
inline constexpr std::size_t kUndoFileBytes = kUndoEntryBytes + 2 * sizeof(std::uint64_t);
using UndoFileEntry = std::array<char, kUndoFileBytes>;
UndoFileEntry encodeUndoFile(const SlotUndo& undo);

// The register at fd, opened from path, under the exclusive lock of the caller for keepUndo and
// dropUndo, under any lock for findUndo.

// Keeps the entry before the write; EEXIST when an entry (or a file not trusted) is there already.
int keepUndo(int fd, const std::string& path, SlotUndo undo);

// Drops the entry once the slot is whole again.
int dropUndo(int fd, const std::string& path);

// What findUndo found.
enum class UndoFound {
    kNone,
    kEntry,    // a whole entry of this register, in `undo`
    kForeign,  // something that is not one: a damaged entry, one for another file
    // a file beside the register that is not trusted (new_file.h): never read, never removed
    kUntrusted,
};

// Looks for an entry left by a writer that was killed between keepUndo and dropUndo. A file
// beside the register counts only when it is trusted: a regular file owned by this user, the
// register's owner or root.
int findUndo(int fd, const std::string& path, SlotUndo& undo, UndoFound& found);
