// The one record type of the register and the fixed values that go with it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr const char* kDataFileName = "stud.dat";
inline constexpr std::int32_t kSlotCount = 800;
inline constexpr std::int32_t kFirstStudentId = 8343000;
inline constexpr std::int32_t kRecordSize = 72;
// The same, as a byte count for buffers and spans.
inline constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);
// A text field holds at most 19 bytes and its terminator.
inline constexpr std::size_t kTextFieldSize = 20;
// The most bytes of text a field keeps: all but its terminator.
inline constexpr std::size_t kMaxTextBytes = kTextFieldSize - 1;
// The ID of the last slot.
inline constexpr std::int32_t kLastStudentId = kFirstStudentId + kSlotCount - 1;
// The bytes of a whole register: kSlotCount records, nothing after them.
inline constexpr std::int64_t kRegisterBytes = std::int64_t{kSlotCount} * kRecordSize;

// Identical in memory and in the file, byte for byte.
struct StudentRecord {
    std::int32_t id;
    char name[kTextFieldSize];
    char major[kTextFieldSize];
    char city[kTextFieldSize];
    float average;
    std::int32_t inUse;  // the slot holds a student only when this is exactly 1
};

static_assert(sizeof(StudentRecord) == kRecordSize);
static_assert(offsetof(StudentRecord, id) == 0);
static_assert(offsetof(StudentRecord, name) == 4);
static_assert(offsetof(StudentRecord, major) == 24);
static_assert(offsetof(StudentRecord, city) == 44);
static_assert(offsetof(StudentRecord, average) == 64);
static_assert(offsetof(StudentRecord, inUse) == 68);
static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4);
static_assert(std::endian::native == std::endian::little, "the file is little-endian");

// inUse of a slot that holds a student; any other value is a free slot.
inline constexpr std::int32_t kSlotInUse = 1;
// inUse of a slot that is freed.
inline constexpr std::int32_t kSlotFree = 0;

// Only a slot whose inUse is exactly 1 holds a student.
constexpr bool holdsStudent(const StudentRecord& record) { return record.inUse == kSlotInUse; }

// The slot of an ID in a register whose first slot holds firstId; outside 0 to kSlotCount - 1
// when the ID names no slot of the register.
constexpr std::int64_t slotOfId(std::int64_t id, std::int32_t firstId = kFirstStudentId) {
    return id - firstId;
}

// The ID that a slot holds in a register whose first slot holds firstId.
constexpr std::int64_t idOfSlot(std::int64_t slot, std::int32_t firstId = kFirstStudentId) {
    return std::int64_t{firstId} + slot;
}

// Where a slot starts in the file.
constexpr std::int64_t offsetOfSlot(std::int64_t slot) { return slot * kRecordSize; }

// True when the ID names a slot of the register.
constexpr bool idInRegister(std::int64_t id) {
    return id >= kFirstStudentId && id <= kLastStudentId;
}

// The program-wide record buffer: every record read lands here, every record written is built here.
extern StudentRecord currentRecord;
// dataFile while no command has the register open.
inline constexpr int kNoDataFile = -1;
// The program-wide descriptor of the open data file; kNoDataFile while no command has it open.
// Opened and closed only through DataFileGuard (store/register_file.h).
extern int dataFile;

// Zeroes currentRecord and forgets dataFile, as at program start.
void resetStoreState();

// Stores the first 19 bytes of text in field, never splitting a UTF-8 character, and zero-fills
// the rest of the field.
void keepFieldText(char (&field)[kTextFieldSize], std::string_view text);

// The text of a field: up to its terminator or its 20th byte, never further.
std::string_view fieldText(const char (&field)[kTextFieldSize]);
