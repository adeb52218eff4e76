// The slots a kill can tear and their undo: which slots cross a page, the rule that puts a torn
// slot right (and only a torn one), the entry kept beside the register, a real kill -9 in the
// middle of each page-crossing rewrite, and every file call of the recovery failed in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "register_bytes.h"
#include "store/register_file.h"
#include "store/slot_guard.h"

namespace {

constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);
constexpr int kCrossingSlot = 56;  // 64 bytes before its page ends, 8 after
constexpr std::string_view kUndoFile = "stud.dat.undo";

// Every slot whose 72 bytes do not lie within one 4 KB page, worked out from the offsets alone.
std::vector<int> slotsCrossingAPage() {
    std::vector<int> slots;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int first = slot * kRecordSize;
        if (first / 4096 != (first + kRecordSize - 1) / 4096) slots.push_back(slot);
    }
    return slots;
}

TEST(PageCrossing, ThirteenSlotsCrossAPageAndTheirFirstPartNeverReachesInUse) {
    const std::vector<int> expected = {56,  113, 170, 227, 284, 341, 398,
                                       455, 568, 625, 682, 739, 796};
    EXPECT_EQ(slotsCrossingAPage(), expected);
    std::vector<int> guarded;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::size_t first = bytesBeforePageEnd(slot);
        if (first == 0) continue;
        guarded.push_back(slot);
        EXPECT_EQ((slot * kRecordSize + first) % 4096, 0u) << slot;
        EXPECT_LE(first, offsetof(StudentRecord, inUse)) << slot;
    }
    EXPECT_EQ(guarded, expected);
}

// ---- the recovery rule ---------------------------------------------------------------------

RecordBytes bytesOf(const std::string& record) {
    RecordBytes bytes{};
    std::memcpy(bytes.data(), record.data(), bytes.size());
    return bytes;
}

void writeBytes(std::string_view path, const UndoEntry& entry) {
    std::ofstream(std::string(path), std::ios::binary)
        .write(entry.data(), static_cast<std::streamsize>(entry.size()));
}

// The first `first` bytes of one record over the rest of another.
std::string tornOf(const std::string& front, const std::string& back, std::size_t first) {
    return front.substr(0, first) + back.substr(first);
}

const std::string kOldRecord =
    recordOf(kFirstStudentId + kCrossingSlot, "Old", "Art", "Tabriz", 2.5f);
const std::string kNewRecord =
    recordOf(kFirstStudentId + kCrossingSlot, "New", "CS", "Rasht", 8.5f);
// Another writer's record, completed after the one of the entry: same start, another rest.
const std::string kOtherRecord =
    recordOf(kFirstStudentId + kCrossingSlot, "New", "EE", "Qom", 9.0f);
const std::size_t kFirstPart = bytesBeforePageEnd(kCrossingSlot);

SlotUndo undoOf(const std::string& earlier, const std::string& written, int slot = kCrossingSlot) {
    SlotUndo undo;
    undo.slot = slot;
    undo.earlier = bytesOf(earlier);
    undo.written = bytesOf(written);
    return undo;
}

struct TornCase {
    const char* label;
    std::string slot;  // what the slot holds when the entry is found
    bool torn;
};

const TornCase kTornCases[] = {
    {"NewFirstPartOverOldRest", tornOf(kNewRecord, kOldRecord, kFirstPart), true},
    {"OldWhole", kOldRecord, false},
    {"NewWhole", kNewRecord, false},
    {"AnotherWritersRecord", kOtherRecord, false},
    {"AnotherWritersFirstPartOverOldRest", tornOf(kOtherRecord, kOldRecord, kFirstPart), false},
    // The start of the first part the earlier record's again: a restore cut part-way.
    {"RestoreCutPartWay", tornOf(kOldRecord, tornOf(kNewRecord, kOldRecord, kFirstPart), 8), true},
    {"CutPastThePageEnd", tornOf(kNewRecord, kOldRecord, kFirstPart + 4), false},
    {"OldFirstPartOverNewRest", tornOf(kOldRecord, kNewRecord, kFirstPart), false},
};

TEST(TornSlot, OnlyTheExactTornShapeIsTakenForTorn) {
    const SlotUndo undo = undoOf(kOldRecord, kNewRecord);
    for (const TornCase& c : kTornCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(isTorn(undo, std::span(c.slot.data(), c.slot.size())), c.torn);
    }
    const std::string shortOfARecord = kNewRecord.substr(0, kFirstPart);
    EXPECT_FALSE(isTorn(undo, std::span(shortOfARecord.data(), shortOfARecord.size())));
}

TEST(TornSlot, AWriteThatCannotMixTwoRecordsNeedsNoUndo) {
    // The same bytes before the page's end, or after it: a cut write leaves one of the records.
    EXPECT_FALSE(canTear(undoOf(kOldRecord, tornOf(kOldRecord, kNewRecord, kFirstPart))));
    EXPECT_FALSE(canTear(undoOf(kOldRecord, tornOf(kNewRecord, kOldRecord, kFirstPart))));
    // A slot within one page.
    EXPECT_FALSE(canTear(undoOf(kOldRecord, kNewRecord, kCrossingSlot + 1)));
    EXPECT_TRUE(canTear(undoOf(kOldRecord, kNewRecord)));
    // A free slot written over: its first part changes, and so does its inUse.
    EXPECT_TRUE(canTear(undoOf(std::string(kRecordBytes, '\0'), kNewRecord)));
}

TEST(UndoEntry, ReadsBackWholeAndNeverWhenAnyByteIsWrong) {
    SlotUndo undo = undoOf(kOldRecord, kNewRecord);
    undo.device = 7;
    undo.inode = 12345;
    const UndoEntry entry = encodeUndo(undo);
    SlotUndo read;
    ASSERT_TRUE(decodeUndo(entry, read));
    EXPECT_EQ(read.slot, undo.slot);
    EXPECT_EQ(read.earlier, undo.earlier);
    EXPECT_EQ(read.written, undo.written);
    EXPECT_EQ(read.device, undo.device);
    EXPECT_EQ(read.inode, undo.inode);
    for (std::size_t at = 0; at < entry.size(); ++at) {
        UndoEntry damaged = entry;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_FALSE(decodeUndo(damaged, read)) << "byte " << at << " changed";
    }
    EXPECT_FALSE(decodeUndo(std::span(entry).first(entry.size() - 1), read));
    std::string longer(entry.begin(), entry.end());
    longer += '\0';
    EXPECT_FALSE(decodeUndo(longer, read));
    // A whole entry for a slot that crosses no page was not written by the program.
    EXPECT_FALSE(decodeUndo(encodeUndo(undoOf(kOldRecord, kNewRecord, 0)), read));
}

// ---- recovery through the store ---------------------------------------------------------

// Where the entry is kept: the register's attribute, or the file beside it where there are no
// attributes.
enum class Place { kAttribute, kFile };

void PrintTo(Place place, std::ostream* out) {
    *out << (place == Place::kAttribute ? "attribute" : "file");
}

// The store's calls as on a filesystem with or without attributes.
void useCallsFor(Place place) {
    injection = Injection{};
    attributesMissing = place == Place::kFile;
    fileCalls = place == Place::kFile ? kInjectedCalls : kSystemFileCalls;
}

bool undoAttributeThere() {
    const int fd = open(kDataFileName, O_RDONLY | O_CLOEXEC);
    const ssize_t size = fgetxattr(fd, kUndoAttribute, nullptr, 0);
    close(fd);
    return size >= 0;
}

bool undoFileThere() { return access(std::string(kUndoFile).c_str(), F_OK) == 0; }

// An entry left by a writer killed between keeping it and dropping it.
void plantUndo(Place place, SlotUndo undo) {
    const int fd = open(kDataFileName, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    if (place == Place::kAttribute) {
        const UndoEntry entry = encodeUndo(undo);
        ASSERT_EQ(fsetxattr(fd, kUndoAttribute, entry.data(), entry.size(), XATTR_CREATE), 0);
    } else {
        undo.device = info.st_dev;
        undo.inode = info.st_ino;
        writeBytes(kUndoFile, encodeUndo(undo));
    }
    close(fd);
}

std::string slotOf(const std::string& bytes, int slot) {
    return bytes.substr(static_cast<std::size_t>(slot) * kRecordBytes, kRecordBytes);
}

// What every reader shows of the slot: a scan, and a read of that record alone.
void expectShown(int slot, const std::string& record) {
    std::vector<StudentRecord> records;
    std::size_t trailing = 0;
    ASSERT_EQ(readRegister(kDataFileName, records, trailing), 0);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kSlotCount));
    const auto* bytes = reinterpret_cast<const char*>(&records[static_cast<std::size_t>(slot)]);
    EXPECT_EQ(std::string(bytes, kRecordBytes), record) << "in a scan";
    const DataFileGuard file(kDataFileName, RegisterAccess::kRead);
    ASSERT_TRUE(file.isOpen());
    bool found = false;
    ASSERT_EQ(readRecordAt(std::int64_t{slot} * kRecordSize, found), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&currentRecord), kRecordBytes), record)
        << "in a read of the slot";
}

const std::string kSaraAtZero = recordOf(kFirstStudentId, "Sara", "CS", "Rasht", 8.5f);

// Stores Sara in slot 0, which crosses no page: the write takes the exclusive lock.
int storeInFirstSlot() {
    const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
    if (!file.isOpen()) return file.error();
    std::memcpy(&currentRecord, kSaraAtZero.data(), kRecordBytes);
    bool damaged = false;
    return writeRecordAt(0, damaged);
}

class Recovery : public ::testing::TestWithParam<std::tuple<Place, TornCase>> {
  protected:
    PrivateDirectory directory;
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
    }
};

// A listing shows the slot as the recovery will leave it and changes nothing; the next writer
// puts the earlier record back only into a torn slot, and drops the entry either way.
TEST_P(Recovery, TheNextLockPutsBackOnlyATornSlot) {
    const auto& [place, c] = GetParam();
    const std::string before = withSlot(kBlank, kCrossingSlot, c.slot);
    writeRegisterFile(before);
    plantUndo(place, undoOf(kOldRecord, kNewRecord));
    useCallsFor(place);
    const std::string recovered = c.torn ? kOldRecord : c.slot;
    expectShown(kCrossingSlot, recovered);
    EXPECT_EQ(readRegisterFile(), before) << "a reader changed the register";

    ASSERT_EQ(storeInFirstSlot(), 0);
    EXPECT_EQ(readRegisterFile(),
              withSlot(withSlot(before, kCrossingSlot, recovered), 0, kSaraAtZero));
    EXPECT_FALSE(undoAttributeThere());
    EXPECT_FALSE(undoFileThere());
}

INSTANTIATE_TEST_SUITE_P(SlotStates, Recovery,
                         ::testing::Combine(::testing::Values(Place::kAttribute, Place::kFile),
                                            ::testing::ValuesIn(kTornCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Place::kAttribute
                                                    ? "Attribute"
                                                    : "File") +
                                    std::get<1>(info.param).label;
                         });

// An entry that is not one of this register is never applied: a damaged one, and one left
// beside a register that has since been replaced by another file.
TEST(RecoveryRefuses, ADamagedEntryOrOneForAnotherFile) {
    PrivateDirectory directory;
    const std::string torn =
        withSlot(kBlank, kCrossingSlot, tornOf(kNewRecord, kOldRecord, kFirstPart));
    writeRegisterFile(torn);
    const int fd = open(kDataFileName, O_RDONLY | O_CLOEXEC);
    UndoEntry damaged = encodeUndo(undoOf(kOldRecord, kNewRecord));
    damaged[10] = static_cast<char>(damaged[10] ^ 1);
    ASSERT_EQ(fsetxattr(fd, kUndoAttribute, damaged.data(), damaged.size(), XATTR_CREATE), 0);
    close(fd);
    expectShown(kCrossingSlot, slotOf(torn, kCrossingSlot));
    ASSERT_EQ(storeInFirstSlot(), 0);
    EXPECT_EQ(readRegisterFile(), withSlot(torn, 0, kSaraAtZero));
    EXPECT_FALSE(undoAttributeThere()) << "the damaged entry stays in the way of the next one";

    SlotUndo elsewhere = undoOf(kOldRecord, kNewRecord);
    elsewhere.device = 1;
    elsewhere.inode = 1;
    writeRegisterFile(torn);
    writeBytes(kUndoFile, encodeUndo(elsewhere));
    useCallsFor(Place::kFile);
    expectShown(kCrossingSlot, slotOf(torn, kCrossingSlot));
    ASSERT_EQ(storeInFirstSlot(), 0);
    fileCalls = kSystemFileCalls;
    attributesMissing = false;
    EXPECT_EQ(readRegisterFile(), withSlot(torn, 0, kSaraAtZero));
    EXPECT_FALSE(undoFileThere());
}

// ---- a real kill in the middle of each page-crossing rewrite ------------------------------

// The pwrite of the slot under test writes the part before the page's end, and the process is
// killed there, as a kill between the two pages of the write would leave it.
int killedSlot = -1;

ssize_t writeThenDie(int fd, const void* buffer, std::size_t count, off_t offset) {
    if (fd == dataFile && count == kRecordBytes && offset == off_t{killedSlot} * kRecordSize) {
        const std::size_t first = bytesBeforePageEnd(killedSlot);
        (void)kSystemFileCalls.pwrite(fd, buffer, first, offset);
        raise(SIGKILL);
    }
    return kSystemFileCalls.pwrite(fd, buffer, count, offset);
}

std::string entryKeys(int slot, const char* name) {
    return "11\n" + std::string(name) + "\n" + std::to_string(kFirstStudentId + slot) +
           "\nCS\nRasht\n8.5\n";
}

// Runs the program in a child whose write of the slot is cut at the page's end by a kill -9.
void runKilledInSlotWrite(Place place, int slot) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        useCallsFor(place);
        killedSlot = slot;
        fileCalls.pwrite = writeThenDie;
        (void)runWithKeys(entryKeys(slot, "New"));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the kill never came";
}

struct KilledCase {
    Place place;
    bool overStudent;  // the slot held a student before, or was free
};

void PrintTo(const KilledCase& c, std::ostream* out) {
    PrintTo(c.place, out);
    *out << (c.overStudent ? ", over a student" : ", over a free slot");
}

class KilledInAWrite : public ::testing::TestWithParam<KilledCase> {
  protected:
    PrivateDirectory directory;
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
    }
};

// For every slot that crosses a page: the kill leaves the slot torn on the disk, every reader
// shows the earlier record, and the next program that writes puts it back; every other slot is
// untouched and the file keeps its length.
TEST_P(KilledInAWrite, EverySlotHoldsItsOldRecordOrItsNewOne) {
    const KilledCase c = GetParam();
    for (const int slot : slotsCrossingAPage()) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        directory.clear();
        const std::string earlier =
            c.overStudent ? recordOf(kFirstStudentId + slot, "Old", "Art", "Tabriz", 2.5f)
                          : std::string(kRecordBytes, '\0');
        const std::string before = withSlot(kBlank, slot, earlier);
        writeRegisterFile(before);
        runKilledInSlotWrite(c.place, slot);
        const std::optional<std::string> killed = readRegisterFile();
        ASSERT_TRUE(killed);
        ASSERT_EQ(killed->size(), kBlank.size());
        ASSERT_NE(slotOf(*killed, slot), earlier) << "the kill came before the write";
        EXPECT_EQ(withSlot(*killed, slot, earlier), before) << "another slot changed";

        useCallsFor(c.place);
        expectShown(slot, earlier);
        const ProgramRun next = runWithKeys(entryKeys(0, "Sara"));
        EXPECT_EQ(next.status, 0);
        const std::string sara = recordOf(kFirstStudentId, "Sara", "CS", "Rasht", 8.5f);
        EXPECT_EQ(readRegisterFile(), withSlot(before, 0, sara));
        EXPECT_FALSE(undoAttributeThere());
        EXPECT_FALSE(undoFileThere());
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledInAWrite,
    ::testing::Values(KilledCase{Place::kAttribute, true}, KilledCase{Place::kAttribute, false},
                      KilledCase{Place::kFile, true}, KilledCase{Place::kFile, false}),
    [](const auto& info) {
        return std::string(info.param.place == Place::kAttribute ? "Attribute" : "File") +
               (info.param.overStudent ? "OverAStudent" : "OverAFreeSlot");
    });

// ---- the recovery's file calls failed in turn ----------------------------------------------

class RecoveryFaults : public ::testing::TestWithParam<Place> {
  protected:
    PrivateDirectory directory;
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
    }
};

// A writer finds a torn slot and its entry while one of its calls fails: the write is reported
// failed or made, and the torn slot is put back, or stays torn with its entry still there for
// the next writer, which then puts it back. Never is the entry lost while the slot is torn.
TEST_P(RecoveryFaults, ATornSlotIsPutBackOrKeepsItsEntry) {
    const Place place = GetParam();
    const std::string torn =
        withSlot(kBlank, kCrossingSlot, tornOf(kNewRecord, kOldRecord, kFirstPart));
    failEveryCallInTurn([&](const Injection& chosen) {
        directory.clear();
        writeRegisterFile(torn);
        plantUndo(place, undoOf(kOldRecord, kNewRecord));
        callCounts = {};
        injection = chosen;
        attributesMissing = place == Place::kFile;
        fileCalls = kInjectedCalls;
        const int error = storeInFirstSlot();
        fileCalls = kSystemFileCalls;
        injection.active = false;
        const std::string after = *readRegisterFile();
        const std::string now = slotOf(after, kCrossingSlot);
        // Torn as before, or as a restore cut part-way left it: the next writer's to put back.
        EXPECT_TRUE(now == kOldRecord || isTorn(undoOf(kOldRecord, kNewRecord), now));
        if (now != kOldRecord) {
            EXPECT_NE(error, 0) << "a write reported made beside a torn slot";
            EXPECT_TRUE(place == Place::kAttribute ? undoAttributeThere() : undoFileThere())
                << "the entry went while the slot is torn";
        }
        if (error == 0) {
            EXPECT_EQ(slotOf(after, 0), kSaraAtZero);
        }
        useCallsFor(place);
        ASSERT_EQ(storeInFirstSlot(), 0);
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
        EXPECT_EQ(slotOf(*readRegisterFile(), kCrossingSlot), kOldRecord);
    });
}

INSTANTIATE_TEST_SUITE_P(Places, RecoveryFaults, ::testing::Values(Place::kAttribute, Place::kFile),
                         [](const auto& info) {
                             return info.param == Place::kAttribute ? "Attribute" : "File";
                         });

}  // namespace
