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

#include <algorithm>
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
// 64 bytes before its page ends, 8 after: the 8 go first.
constexpr int kCrossingSlot = 56;
// 32 bytes before its page ends, 40 after: the 32 go first.
constexpr int kLeadFirstSlot = 284;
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

int pageOf(int slot, std::size_t byte) {
    return (slot * kRecordSize + static_cast<int>(byte)) / 4096;
}

// Each part of a guarded rewrite lies within one page, the lead is the shorter one, and the two
// make up the slot.
TEST(PageCrossing, ThirteenSlotsCrossAPageEachWrittenInTwoPartsOfOnePage) {
    const std::vector<int> expected = {56,  113, 170, 227, 284, 341, 398,
                                       455, 568, 625, 682, 739, 796};
    EXPECT_EQ(slotsCrossingAPage(), expected);
    std::vector<int> guarded;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::size_t first = bytesBeforePageEnd(slot);
        if (first == 0) continue;
        guarded.push_back(slot);
        EXPECT_EQ((std::size_t(slot) * kRecordSize + first) % 4096, 0u) << slot;
        const SlotPart lead = leadPart(slot);
        const SlotPart other = otherPart(slot);
        EXPECT_LE(lead.length, kMaxLeadBytes) << slot;
        EXPECT_LE(lead.length, other.length) << slot;
        EXPECT_EQ(lead.length + other.length, kRecordBytes) << slot;
        EXPECT_TRUE(lead.from == other.length || other.from == lead.length) << slot;
        for (const SlotPart part : {lead, other})
            EXPECT_EQ(pageOf(slot, part.from), pageOf(slot, part.from + part.length - 1)) << slot;
    }
    EXPECT_EQ(guarded, expected);
}

// ---- the recovery rule ---------------------------------------------------------------------

std::string oldRecordOf(int slot) {
    return recordOf(kFirstStudentId + slot, "Old", "Art", "Tabriz", 2.5f);
}
std::string newRecordOf(int slot) {
    return recordOf(kFirstStudentId + slot, "New", "CS", "Rasht", 8.5f);
}
// Another writer's record: another name and another average than the new one.
std::string otherRecordOf(int slot) {
    return recordOf(kFirstStudentId + slot, "Other", "CS", "Rasht", 9.0f);
}

// The lead of one record over the rest of another.
std::string leadOver(int slot, const std::string& lead, const std::string& rest) {
    const SlotPart part = leadPart(slot);
    std::string bytes = rest;
    bytes.replace(part.from, part.length, lead.substr(part.from, part.length));
    return bytes;
}

// The first bytes up to the page's end of one record over the rest of another: what a single
// write of the whole slot, cut by a kill, leaves.
std::string firstPartOver(int slot, const std::string& first, const std::string& rest) {
    const std::size_t length = bytesBeforePageEnd(slot);
    return first.substr(0, length) + rest.substr(length);
}

SlotUndo undoOf(int slot, const std::string& earlier, const std::string& written) {
    return ::undoOf(slot, std::span(earlier.data(), earlier.size()),
                    std::span(written.data(), written.size()));
}

struct TornCase {
    const char* label;
    std::string (*slotHolds)(int slot);  // what the slot holds when the entry is found
    bool torn;
};

const TornCase kTornCases[] = {
    {"NewLeadOverOldRest",
     [](int slot) { return leadOver(slot, newRecordOf(slot), oldRecordOf(slot)); }, true},
    {"OldWhole", oldRecordOf, false},
    {"NewWhole", newRecordOf, false},
    {"AnotherWritersRecord", otherRecordOf, false},
    {"AnotherWritersLeadOverOldRest",
     [](int slot) { return leadOver(slot, otherRecordOf(slot), oldRecordOf(slot)); }, false},
    {"NewLeadOverAnotherRest",
     [](int slot) { return leadOver(slot, newRecordOf(slot), otherRecordOf(slot)); }, false},
    {"OldLeadOverNewRest",
     [](int slot) { return leadOver(slot, oldRecordOf(slot), newRecordOf(slot)); }, false},
    {"OneWriteCutAtThePageEnd",
     [](int slot) { return firstPartOver(slot, newRecordOf(slot), oldRecordOf(slot)); }, false},
};

TEST(TornSlot, OnlyTheExactTornShapeIsTakenForTorn) {
    for (const int slot : {kCrossingSlot, kLeadFirstSlot}) {
        const SlotUndo undo = undoOf(slot, oldRecordOf(slot), newRecordOf(slot));
        for (const TornCase& c : kTornCases) {
            SCOPED_TRACE(std::string(c.label) + " in slot " + std::to_string(slot));
            const std::string holds = c.slotHolds(slot);
            if (std::string(c.label) == "OneWriteCutAtThePageEnd" && slot == kLeadFirstSlot) {
                // The lead is the first part here: a cut single write leaves the torn shape.
                EXPECT_TRUE(isTorn(undo, holds));
                continue;
            }
            EXPECT_EQ(isTorn(undo, holds), c.torn);
        }
        const std::string shortOfARecord = newRecordOf(slot).substr(0, kRecordBytes - 1);
        EXPECT_FALSE(isTorn(undo, shortOfARecord));
    }
}

TEST(TornSlot, AWriteThatCannotMixTwoRecordsNeedsNoUndo) {
    const int slot = kCrossingSlot;
    const std::string earlier = oldRecordOf(slot);
    // The same bytes on one side of the page's end: a cut write leaves one of the records.
    const std::string sameLead = leadOver(slot, earlier, newRecordOf(slot));
    const std::string sameRest = leadOver(slot, newRecordOf(slot), earlier);
    EXPECT_FALSE(canTear(slot, earlier, sameLead));
    EXPECT_FALSE(canTear(slot, earlier, sameRest));
    // A slot within one page.
    EXPECT_FALSE(canTear(slot + 1, oldRecordOf(slot + 1), newRecordOf(slot + 1)));
    EXPECT_TRUE(canTear(slot, earlier, newRecordOf(slot)));
    // A free slot written over: both sides change.
    EXPECT_TRUE(canTear(slot, std::string(kRecordBytes, '\0'), newRecordOf(slot)));
}

TEST(UndoEntry, ReadsBackWholeAndNeverWhenAnyByteIsWrong) {
    const SlotUndo undo =
        undoOf(kCrossingSlot, oldRecordOf(kCrossingSlot), newRecordOf(kCrossingSlot));
    const UndoEntry entry = encodeUndo(undo);
    SlotUndo read;
    ASSERT_TRUE(decodeUndo(entry, read));
    EXPECT_EQ(read.slot, undo.slot);
    EXPECT_EQ(read.earlierLead, undo.earlierLead);
    EXPECT_EQ(read.writtenLeadSum, undo.writtenLeadSum);
    EXPECT_EQ(read.earlierSum, undo.earlierSum);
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
    EXPECT_FALSE(decodeUndo(encodeUndo(undoOf(0, oldRecordOf(0), newRecordOf(0))), read));
}

void writeBytes(std::string_view path, std::span<const char> bytes) {
    std::ofstream(std::string(path), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- recovery through the store ---------------------------------------------------------

// Where the entry is kept: the register's attribute, or the file beside it where there are no
// attributes.
enum class Place { kAttribute, kFile };

void PrintTo(Place place, std::ostream* out) {
    *out << (place == Place::kAttribute ? "attribute" : "file");
}

std::string placeName(Place place) { return place == Place::kAttribute ? "Attribute" : "File"; }

void useSystemCalls() {
    fileCalls = kSystemFileCalls;
    attributesMissing = false;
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
        writeBytes(kUndoFile, encodeUndoFile(undo));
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

// The rewrite of kCrossingSlot from its old record to its new one.
const SlotUndo kCrossingUndo =
    undoOf(kCrossingSlot, oldRecordOf(kCrossingSlot), newRecordOf(kCrossingSlot));
const std::string kTornRegister =
    withSlot(kBlank, kCrossingSlot,
             leadOver(kCrossingSlot, newRecordOf(kCrossingSlot), oldRecordOf(kCrossingSlot)));

// A test of its own directory, with the system's file calls again at its end.
template <typename Param>
class InPrivateDirectory : public ::testing::TestWithParam<Param> {
  protected:
    PrivateDirectory directory;
    void TearDown() override { useSystemCalls(); }
};

class Recovery : public InPrivateDirectory<std::tuple<Place, TornCase>> {};

// A listing shows the slot as the recovery will leave it and changes nothing; the next writer
// puts the earlier record back only into a torn slot, and drops the entry either way.
TEST_P(Recovery, TheNextLockPutsBackOnlyATornSlot) {
    const auto& [place, c] = GetParam();
    const std::string holds = c.slotHolds(kCrossingSlot);
    const std::string before = withSlot(kBlank, kCrossingSlot, holds);
    writeRegisterFile(before);
    plantUndo(place, kCrossingUndo);
    useCallsFor(place);
    const std::string recovered = c.torn ? oldRecordOf(kCrossingSlot) : holds;
    expectShown(kCrossingSlot, recovered);
    // A read of another slot shows it as it is: the torn slot lies outside the bytes it read.
    expectShown(0, slotOf(before, 0));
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
                             return placeName(std::get<0>(info.param)) +
                                    std::get<1>(info.param).label;
                         });

// An entry that is not one of this register is never applied: a damaged one, and one left
// beside a register that has since been replaced by another file.
TEST(RecoveryRefuses, ADamagedEntryOrOneForAnotherFile) {
    PrivateDirectory directory;
    const std::string& torn = kTornRegister;
    writeRegisterFile(torn);
    const int fd = open(kDataFileName, O_RDONLY | O_CLOEXEC);
    UndoEntry damaged = encodeUndo(kCrossingUndo);
    damaged[10] = static_cast<char>(damaged[10] ^ 1);
    ASSERT_EQ(fsetxattr(fd, kUndoAttribute, damaged.data(), damaged.size(), XATTR_CREATE), 0);
    close(fd);
    expectShown(kCrossingSlot, slotOf(torn, kCrossingSlot));
    ASSERT_EQ(storeInFirstSlot(), 0);
    EXPECT_EQ(readRegisterFile(), withSlot(torn, 0, kSaraAtZero));
    EXPECT_FALSE(undoAttributeThere()) << "the damaged entry stays in the way of the next one";

    SlotUndo elsewhere = kCrossingUndo;
    elsewhere.device = 1;
    elsewhere.inode = 1;
    writeRegisterFile(torn);
    writeBytes(kUndoFile, encodeUndoFile(elsewhere));
    useCallsFor(Place::kFile);
    expectShown(kCrossingSlot, slotOf(torn, kCrossingSlot));
    ASSERT_EQ(storeInFirstSlot(), 0);
    useSystemCalls();
    EXPECT_EQ(readRegisterFile(), withSlot(torn, 0, kSaraAtZero));
    EXPECT_FALSE(undoFileThere());
}

// An undo file is trusted from this user, the register's owner or root, and from nobody else:
// root putting right the register of another user applies that user's undo, and never one that
// a third user left beside it.
TEST(RecoveryTrusts, TheRegistersOwnerButNoStranger) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files other owners";
    constexpr uid_t kOwner = 65534;
    constexpr uid_t kStranger = 65533;
    struct OwnerCase {
        uid_t undoOwner;
        bool applied;
    };
    for (const OwnerCase c : {OwnerCase{kOwner, true}, OwnerCase{kStranger, false}}) {
        SCOPED_TRACE(c.undoOwner);
        const PrivateDirectory directory;
        writeRegisterFile(kTornRegister);
        ASSERT_EQ(chown(kDataFileName, kOwner, kOwner), 0);
        plantUndo(Place::kFile, kCrossingUndo);
        ASSERT_EQ(chown(std::string(kUndoFile).c_str(), c.undoOwner, c.undoOwner), 0);
        useCallsFor(Place::kFile);
        expectShown(kCrossingSlot,
                    c.applied ? oldRecordOf(kCrossingSlot) : slotOf(kTornRegister, kCrossingSlot));
        useSystemCalls();
    }
}

// ---- a real kill in the middle of each page-crossing rewrite ------------------------------

// The first write into the slot under test is made up to the page's end at most, and the
// process is killed there: the worst moment a kill can find, between the pages of a write or
// between two writes.
int killedSlot = -1;

ssize_t writeThenDie(int fd, const void* buffer, std::size_t count, off_t offset) {
    const off_t slotStart = off_t{killedSlot} * kRecordSize;
    if (fd == dataFile && offset >= slotStart && offset < slotStart + kRecordSize) {
        const off_t pageEnd = (offset / 4096 + 1) * 4096;
        const auto upToPageEnd = static_cast<std::size_t>(pageEnd - offset);
        (void)kSystemFileCalls.pwrite(fd, buffer, std::min(count, upToPageEnd), offset);
        (void)raise(SIGKILL);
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

class KilledInAWrite : public InPrivateDirectory<KilledCase> {};

// For every slot that crosses a page: the kill leaves the slot torn on the disk, every reader
// shows the earlier record, and the next program that writes puts it back; every other slot is
// untouched and the file keeps its length.
TEST_P(KilledInAWrite, EverySlotHoldsItsOldRecordOrItsNewOne) {
    const KilledCase c = GetParam();
    for (const int slot : slotsCrossingAPage()) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        directory.clear();
        const std::string earlier =
            c.overStudent ? oldRecordOf(slot) : std::string(kRecordBytes, '\0');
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
        useSystemCalls();
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledInAWrite,
                         ::testing::Values(KilledCase{Place::kAttribute, true},
                                           KilledCase{Place::kAttribute, false},
                                           KilledCase{Place::kFile, true},
                                           KilledCase{Place::kFile, false}),
                         [](const auto& info) {
                             return placeName(info.param.place) +
                                    (info.param.overStudent ? "OverAStudent" : "OverAFreeSlot");
                         });

// ---- the recovery's file calls failed in turn ----------------------------------------------

class RecoveryFaults : public InPrivateDirectory<Place> {};

// A writer finds a torn slot and its entry while one of its calls fails: the write is reported
// failed or made, and the torn slot is put back (and synced once its entry is gone), or stays
// torn with its entry still there for the next writer, which then puts it back. Never is the
// entry lost while the slot is torn.
TEST_P(RecoveryFaults, ATornSlotIsPutBackOrKeepsItsEntry) {
    const Place place = GetParam();
    failEveryCallInTurn([&](const Injection& chosen) {
        directory.clear();
        writeRegisterFile(kTornRegister);
        plantUndo(place, kCrossingUndo);
        callCounts = {};
        injection = chosen;
        attributesMissing = place == Place::kFile;
        fileCalls = kInjectedCalls;
        const int error = storeInFirstSlot();
        fileCalls = kSystemFileCalls;
        injection.active = false;
        const std::string after = *readRegisterFile();
        const std::string now = slotOf(after, kCrossingSlot);
        EXPECT_TRUE(now == oldRecordOf(kCrossingSlot) || isTorn(kCrossingUndo, now));
        // A slot put back whose entry is gone reaches the disk, though the write after it failed.
        const bool entryThere = place == Place::kAttribute ? undoAttributeThere() : undoFileThere();
        if (now == oldRecordOf(kCrossingSlot) && !entryThere) {
            EXPECT_GT(callCounts[kFsync], 0) << "the slot put back was never synced";
        }
        if (now != oldRecordOf(kCrossingSlot)) {
            EXPECT_NE(error, 0) << "a write reported made beside a torn slot";
            EXPECT_TRUE(place == Place::kAttribute ? undoAttributeThere() : undoFileThere())
                << "the entry went while the slot is torn";
        }
        if (error == 0) {
            EXPECT_EQ(slotOf(after, 0), kSaraAtZero);
        }
        useCallsFor(place);
        ASSERT_EQ(storeInFirstSlot(), 0);
        useSystemCalls();
        EXPECT_EQ(slotOf(*readRegisterFile(), kCrossingSlot), oldRecordOf(kCrossingSlot));
    });
}

INSTANTIATE_TEST_SUITE_P(Places, RecoveryFaults, ::testing::Values(Place::kAttribute, Place::kFile),
                         [](const auto& info) { return placeName(info.param); });

}  // namespace
