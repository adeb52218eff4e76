// Every file call of every scripted session failed in turn: the program must end normally,
// claim no false success, count no lost student, close every file and leave the register as it
// was or with exactly the stored students changed; and keep a version of the register as it was
// before a change, or say that it could not (a reset is then refused), with no stray file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "in_process_run.h"
#include "register_bytes.h"
#include "store/student_record.h"
#include "store/versions.h"

namespace {

// ---- registers -------------------------------------------------------------------------

// The answers avoid the menu's keys 0 and 1 after a digit and every Y, so that keys left over
// after a failure only draw listings and lookups, which change nothing.
const std::string kOld = recordOf(kFirstStudentId + 5, "Old", "Art", "Tabriz", 2.5f);
constexpr const char* kBatch = "2\nSara\n8343000\nCS\nRasht\n8.5\nMina\n8343005\nEE\nQom\n9.25\n";
const std::string kOldStudent = withSlot(kBlank, 5, kOld);

// The students a batch stores, by slot.
using BatchStudents = std::array<std::pair<int, const std::string*>, 2>;
const BatchStudents kBatchStudents = {std::pair{0, &kSara}, std::pair{5, &kMina}};

// A batch that rewrites two slots crossing a page of the file, the first over a student: the
// writes whose undo is kept beside the register.
constexpr int kCrossingSlot = 56;
constexpr int kOtherCrossingSlot = 113;
constexpr const char* kCrossingBatch =
    "2\nSara\n8343056\nCS\nRasht\n8.5\nMina\n8343113\nEE\nQom\n9.25\n";
const std::string kCrossingSara =
    recordOf(kFirstStudentId + kCrossingSlot, "Sara", "CS", "Rasht", 8.5f);
const std::string kCrossingMina =
    recordOf(kFirstStudentId + kOtherCrossingSlot, "Mina", "EE", "Qom", 9.25f);
const BatchStudents kCrossingStudents = {std::pair{kCrossingSlot, &kCrossingSara},
                                         std::pair{kOtherCrossingSlot, &kCrossingMina}};
const std::string kOldCrossing = withSlot(
    kBlank, kCrossingSlot, recordOf(kFirstStudentId + kCrossingSlot, "Old", "Art", "Tabriz", 2.5f));

// Two registers (or absences) alike; a failure names the first slot that differs.
testing::AssertionResult same(const std::optional<std::string>& got,
                              const std::optional<std::string>& want) {
    if (got == want) return testing::AssertionSuccess();
    if (!got || !want)
        return testing::AssertionFailure() << (got ? "a file is there" : "no file is there");
    if (got->size() != want->size())
        return testing::AssertionFailure() << got->size() << " bytes, not " << want->size();
    std::size_t at = 0;
    while ((*got)[at] == (*want)[at])
        ++at;
    return testing::AssertionFailure() << "slot " << at / kRecordSize << " differs";
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---- the sessions and what each must show ------------------------------------------------

struct Outcome {
    const std::optional<std::string>& before;
    const std::optional<std::string>& after;
    const std::string& screen;
    Call failed;
    bool failedRenamed;  // the failure came after the new register was renamed into place
    const BatchStudents& students;
};

constexpr std::string_view kCreated = "New data file created.";
constexpr std::string_view kCannotRead = "cannot be read: ";
constexpr std::string_view kNotCreated = "could not be created";
constexpr std::string_view kNotOnDisk =
    "The blank data file was created, but may not be on the disk yet: ";
// The start of what a reset and the entry form say when no copy of the register could be kept
// (it fits on the first row of either message).
constexpr std::string_view kNoCopy = "No copy of the register could";

// A reset claims success only with the blank register in place; otherwise the earlier file is
// as it was, except after a failure that comes after the rename (the sync of the directory),
// which says that the new file is there but may not be on the disk yet.
void checkReset(const Outcome& o) {
    if (contains(o.screen, kCreated)) {
        EXPECT_TRUE(same(o.after, kBlank));
        EXPECT_NE(o.failed, kPwrite) << "a failed write reported as success";
        EXPECT_NE(o.failed, kRename) << "a failed rename reported as success";
        EXPECT_NE(o.failed, kFsync) << "a failed sync reported as success";
        return;
    }
    EXPECT_TRUE(same(o.after, o.failedRenamed ? kBlank : o.before));
    EXPECT_EQ(contains(o.screen, kNotOnDisk), o.failedRenamed) << o.screen;
    EXPECT_EQ(contains(o.screen, kNotCreated), !o.failedRenamed) << o.screen;
}

// Whether the form's version kept the label it had before its count was known: the write of the
// label failed, which changes nothing the user relies on, and is not told.
bool versionUnlabelled() {
    std::vector<VersionInfo> versions;
    return listVersions(kDataFileName, versions) == 0 && !versions.empty() &&
           versions.front().label == "entry of ";
}

// The entry form: each student is stored, reported not saved (its slot as it was), or reported
// damaged; the count is the number of students stored and synced.
void checkEntry(const Outcome& o) {
    // A failed write or sync always reaches the user, as whichever failure it caused.
    if (o.failed == kPwrite || o.failed == kFsync) {
        EXPECT_TRUE(contains(o.screen, kNotCreated) || contains(o.screen, kNotOnDisk) ||
                    contains(o.screen, "not saved") || contains(o.screen, "may be lost") ||
                    contains(o.screen, kNoCopy) || versionUnlabelled())
            << "a failed " << kCalls[o.failed].name << " went unreported";
    }
    std::optional<std::string> base = o.before;
    if (contains(o.screen, kCreated)) base = kBlank;
    const auto counted = o.screen.find(" New entry.");
    if (o.failedRenamed) base = kBlank;
    if (counted == std::string::npos) {
        EXPECT_TRUE(same(o.after, base)) << "no count line, yet the register changed";
        return;
    }
    ASSERT_TRUE(base && o.after);
    const std::size_t lineStart = o.screen.rfind('\n', counted) + 1;
    const int count = std::stoi(o.screen.substr(lineStart, counted - lineStart));
    const auto notSaved = static_cast<int>(occurrences(o.screen, "This student was not saved"));
    const bool lost = contains(o.screen, "may be lost");
    EXPECT_EQ(count, lost ? 0 : 2 - notSaved) << "the count of stored students";
    // Student k's answers end at the k-th "Avrage: "; its message follows.
    const BatchStudents& students = o.students;
    std::size_t from = 0;
    std::string expected = *base;
    for (std::size_t k = 0; k < students.size(); ++k) {
        from = o.screen.find("Avrage: ", from) + 1;
        const auto next = k + 1 < students.size() ? o.screen.find("Avrage: ", from) : counted;
        const std::string part = o.screen.substr(from, next - from);
        const auto [slot, record] = students[k];
        const std::string got =
            o.after->substr(static_cast<std::size_t>(slot) * kRecordSize, kRecordSize);
        const std::string earlier =
            base->substr(static_cast<std::size_t>(slot) * kRecordSize, kRecordSize);
        if (contains(part, "may be damaged")) {
            expected = withSlot(expected, slot, got);
        } else if (contains(part, "not saved")) {
            EXPECT_EQ(got, earlier) << "slot " << slot << " of a student not saved";
        } else if (lost && got == earlier) {
        } else {
            EXPECT_EQ(got, *record) << "slot " << slot << " of a student stored";
            expected = withSlot(expected, slot, *record);
        }
    }
    EXPECT_TRUE(same(o.after, expected)) << "slots other than the students' changed";
}

// A listing shows every student, or says that the register cannot be read.
void checkListing(const Outcome& o) {
    EXPECT_TRUE(same(o.after, o.before));
    EXPECT_FALSE(contains(o.screen, "file not found."));
    if (contains(o.screen, kCannotRead)) return;
    EXPECT_TRUE(contains(o.screen, "Sara") && contains(o.screen, "Mina")) << o.screen;
}

// A lookup of Mina finds her, or says that the register cannot be read: never "Not found.".
void checkLookup(const Outcome& o) {
    EXPECT_TRUE(same(o.after, o.before));
    EXPECT_FALSE(contains(o.screen, "file not found."));
    EXPECT_FALSE(contains(o.screen, "Not found."));
    if (contains(o.screen, kCannotRead)) return;
    EXPECT_TRUE(contains(o.screen, "Mina"));
    if (contains(o.screen, "item(s) found.")) {
        EXPECT_TRUE(contains(o.screen, "1 item(s) found."));
    }
}

constexpr std::string_view kUndoFile = "stud.dat.undo";

// The file that the register's name leads to in a session whose register is a symbolic link;
// its folder of versions lies beside it.
constexpr const char* kLinkTarget = "linked.dat";
// The file the register's name leads to in the session under way, and its folder of versions.
std::string registerTarget = kDataFileName;
std::string versionsFolder() { return registerTarget + kVersionsSuffix; }

std::vector<std::string> versionFiles() {
    std::vector<std::string> names;
    if (!std::filesystem::exists(versionsFolder())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(versionsFolder()))
        names.push_back(entry.path().filename().string());
    return names;
}

// The versions a session leaves: none for a listing or a lookup (not even the folder); at most
// one file for a change, and no stray one beside it; when the register changed from one that was
// there (`base`), a whole version of exactly it, or the words, once, that none could be kept.
void checkVersions(bool changes, const std::optional<std::string>& base,
                   const std::optional<std::string>& after, const std::string& screen) {
    const std::vector<std::string> files = versionFiles();
    if (!changes) {
        EXPECT_FALSE(std::filesystem::exists(versionsFolder())) << "a listing made a version";
        return;
    }
    EXPECT_LE(files.size(), 1u) << "a stray version file: " << files.back();
    EXPECT_LE(occurrences(screen, kNoCopy), 1u) << screen;
    std::vector<VersionInfo> versions;
    ASSERT_EQ(listVersions(kDataFileName, versions), 0);
    if (!versions.empty()) {
        std::string bytes;
        VersionInfo info;
        ASSERT_EQ(readVersion(kDataFileName, versions.front().number, bytes, info), 0);
        EXPECT_TRUE(base && bytes == *base) << "the version is not the register as it was";
        EXPECT_FALSE(contains(screen, kNoCopy)) << screen;
    } else if (base && after != base) {
        EXPECT_TRUE(contains(screen, kNoCopy)) << "changed without a version, and not told";
    }
}

bool undoMayStay(const std::string& screen, Call failed) {
    return contains(screen, "may be damaged") || failed == kUnlink || failed == kFremovexattr;
}

struct Session {
    const char* label;
    std::optional<std::string> before;
    std::string keys;  // the input ends at the session's last key wait
    void (*check)(const Outcome&);
    const BatchStudents* students = &kBatchStudents;
    // Run as on a filesystem without extended attributes.
    bool noAttributes = false;
    // The register's name is a symbolic link to kLinkTarget.
    bool linked = false;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.label; }

const Session kSessions[] = {
    {"ResetOverStudents", kTwoStudents, "0y", checkReset},
    {"ResetWithoutRegister", std::nullopt, "0y", checkReset},
    {"EntryWithRegister", kOldStudent, std::string("1") + kBatch, checkEntry},
    {"EntryWithoutRegister", std::nullopt, std::string("1yk") + kBatch, checkEntry},
    {"EntryOverCrossingSlots", kOldCrossing, std::string("1") + kCrossingBatch, checkEntry,
     &kCrossingStudents},
    {"EntryOverCrossingSlotsWithoutAttributes", kOldCrossing, std::string("1") + kCrossingBatch,
     checkEntry, &kCrossingStudents, true},
    {"ResetOverALinkedRegister", kTwoStudents, "0y", checkReset, &kBatchStudents, false, true},
    {"EntryWithALinkedRegister", kOldStudent, std::string("1") + kBatch, checkEntry,
     &kBatchStudents, false, true},
    {"ListById", kTwoStudents, "2", checkListing},
    {"ListByName", kTwoStudents, "3", checkListing},
    {"ListByAverage", kTwoStudents, "4", checkListing},
    {"FindById", kTwoStudents, "58343005\n", checkLookup},
    {"FindByName", kTwoStudents, "6Mi\n", checkLookup},
};

class FileFaults : public ::testing::TestWithParam<Session> {
  protected:
    PrivateDirectory directory;

    void TearDown() override {
        fileCalls = kSystemFileCalls;
        attributesMissing = false;
    }

    // One run with the injection given; checks what every run must hold.
    void runOnce(const Injection& chosen) {
        directory.clear();
        registerTarget = GetParam().linked ? kLinkTarget : kDataFileName;
        if (GetParam().linked) {
            ASSERT_EQ(symlink(kLinkTarget, kDataFileName), 0);
        }
        if (GetParam().before) writeRegisterFile(*GetParam().before);
        const int descriptors = openDescriptorCount();
        callCounts = {};
        injection = chosen;
        attributesMissing = GetParam().noAttributes;
        fileCalls = kInjectedCalls;
        const ProgramRun run = runWithKeys(GetParam().keys);
        fileCalls = kSystemFileCalls;
        injection.active = false;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dataFile, kNoDataFile);
        EXPECT_EQ(openDescriptorCount(), descriptors) << "a file was left open";
        std::vector<std::string> entries = directory.entries();
        // The undo of a slot rewrite stays for the next writer only when the slot could not be
        // put right or the undo's own removal failed.
        if (undoMayStay(run.screen, chosen.call)) std::erase(entries, std::string(kUndoFile));
        std::erase(entries, versionsFolder());
        if (GetParam().linked) std::erase(entries, std::string(kDataFileName));
        EXPECT_LE(entries.size(), 1u) << "a temporary file was left: " << entries.back();
        const std::optional<std::string> after = readRegisterFile();
        // The register as the change found it: the blank one a reset before the form created.
        std::optional<std::string> base = GetParam().before;
        if (!base && (contains(run.screen, kCreated) || injection.failedRenamed)) base = kBlank;
        const bool changes = GetParam().check == checkReset || GetParam().check == checkEntry;
        checkVersions(changes, base, after, run.screen);
        GetParam().check({GetParam().before, after, run.screen, chosen.call,
                          injection.failedRenamed, *GetParam().students});
    }
};

TEST_P(FileFaults, EveryCallFailedInTurn) {
    failEveryCallInTurn([this](const Injection& chosen) { runOnce(chosen); });
}

INSTANTIATE_TEST_SUITE_P(Sessions, FileFaults, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
