// When the entry form syncs and locks the register: the students stored reach the disk before the
// program sends the next question or waits for more answers, answers that have already arrived
// share one sync, a failed sync is told before the next question with the students it concerns,
// and their writes share locks that another copy still finds free every few dozen writes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "in_process_run.h"
#include "menu.h"
#include "register_bytes.h"
#include "store/file_calls.h"
#include "store/register_file.h"

namespace {

// How long the test waits for a sync that must come before the program waits for input; only a
// program that never makes it waits this long.
constexpr std::chrono::seconds kSyncDeadline{10};
// Blank lines before an ID are skipped; they make Sara's answers end where one read of the
// console's input (4096 bytes) does, so that what follows them is still in the pipe when she is
// stored.
constexpr std::size_t kConsoleReadSize = 4096;
// A slot across the end of the register's first page: its rewrite goes out in two writes.
constexpr int kCrossingSlot = 56;

// What happened to the register while the program ran, in order: 'W' a record written, 'S' a
// sync, each with how much the program had sent to its screen by then and how many pieces of
// its input had been given.
struct Event {
    char call;
    off_t screenSent;
    int piecesGiven;
};

struct SyncLog {
    std::mutex lock;
    std::condition_variable synced;
    int piecesGiven = 0;
    int screen = -1;
    int syncs = 0;
    int failingSync = 0;  // the sync that fails with EIO, counted from 1; 0 for none
    std::vector<Event> events;
};
SyncLog syncLog;

off_t screenSent() {
    struct stat info {};
    return fstat(syncLog.screen, &info) == 0 ? info.st_size : -1;
}

void note(char call) {
    const std::lock_guard<std::mutex> held(syncLog.lock);
    syncLog.events.push_back({call, screenSent(), syncLog.piecesGiven});
}

FileCalls notingSyncs() {
    FileCalls calls = kSystemFileCalls;
    calls.pwrite = [](int fd, const void* buffer, std::size_t count, off_t offset) {
        // A slot that crosses a page goes out in two writes; the one at its start counts. The
        // writes of the register's version before the first student go to another file.
        if (fd == dataFile && offset % kRecordSize == 0) note('W');
        return kSystemFileCalls.pwrite(fd, buffer, count, offset);
    };
    calls.fsync = [](int fd) {
        note('S');
        const bool fail = ++syncLog.syncs == syncLog.failingSync;
        syncLog.synced.notify_all();
        if (!fail) return kSystemFileCalls.fsync(fd);
        errno = EIO;
        return -1;
    };
    return calls;
}

void give(int keys, const std::string& piece) {
    {
        const std::lock_guard<std::mutex> held(syncLog.lock);
        ++syncLog.piecesGiven;
    }
    ASSERT_EQ(write(keys, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
}

// Runs the program on a blank register with its keys given piece by piece, each later piece once
// the register has synced as often as pieces were given; the screen gets what a terminal would,
// or with `plain` what a file would. Sync number failingSync fails with EIO.
ProgramRun runInPieces(const std::vector<std::string>& pieces, int failingSync = 0,
                       bool plain = false) {
    writeRegisterFile(kBlank);
    syncLog.piecesGiven = 0;
    syncLog.syncs = 0;
    syncLog.failingSync = failingSync;
    syncLog.events.clear();
    int keys[2];
    EXPECT_EQ(pipe(keys), 0);
    syncLog.screen = memfd_create("screen", 0);
    give(keys[1], pieces[0]);
    fileCalls = notingSyncs();
    consoleSendTerminalSequences(!plain);
    ProgramRun run;
    std::thread program([&] { run.status = runStudentDb(keys[0], syncLog.screen); });
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        {
            std::unique_lock<std::mutex> held(syncLog.lock);
            syncLog.synced.wait_for(held, kSyncDeadline,
                                    [k] { return syncLog.syncs >= static_cast<int>(k); });
        }
        give(keys[1], pieces[k]);
    }
    close(keys[1]);
    program.join();
    consoleSendTerminalSequences(false);
    fileCalls = kSystemFileCalls;
    close(keys[0]);
    const off_t size = lseek(syncLog.screen, 0, SEEK_END);
    run.screen.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(pread(syncLog.screen, run.screen.data(), run.screen.size(), 0), size);
    close(syncLog.screen);
    return run;
}

// How many syncs were made, each noted with the pieces given by then.
std::vector<int> piecesAtSyncs() {
    std::vector<int> pieces;
    for (const Event& event : syncLog.events) {
        if (event.call == 'S') pieces.push_back(event.piecesGiven);
    }
    return pieces;
}

struct SyncCase {
    const char* label;
    std::vector<std::string> pieces;  // each later piece arrives once the register has synced
    std::vector<int> piecesAtSync;
};

TEST(EntrySync, StoredStudentsAreSyncedBeforeTheProgramWaitsForMoreAnswers) {
    const std::string tail = "8343000\nCS\nRasht\n8.5\n";
    std::string first =
        "1"
        "2\nSara\n";
    first += std::string(kConsoleReadSize - first.size() - tail.size(), '\n') + tail;
    const std::string second =
        "Mina\n8343005\nEE\nQom\n9.25\n"
        "k7";
    const SyncCase cases[] = {
        {"every answer at once", {first + second}, {1}},
        // Sara is stored, then the next answer is cut short: she is synced before the wait,
        // though part of that answer has arrived.
        {"an answer in two pieces", {first + "Mi", second.substr(2)}, {1, 2}},
    };
    for (const SyncCase& c : cases) {
        const PrivateDirectory directory;
        const ProgramRun run = runInPieces(c.pieces);
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(piecesAtSyncs(), c.piecesAtSync) << c.label;
        EXPECT_EQ(readRegisterFile(), kTwoStudents) << c.label;
    }
}

// A batch whose input ends after a student is stored, while the next one is asked for: the
// program ends there, and the student reaches the disk before it does. A slot within a page, and
// one across a page's end, whose rewrite is guarded by an undo.
TEST(EntrySync, AStudentStoredBeforeTheInputEndsIsSynced) {
    struct EndCase {
        const char* label;
        int slot;
        const char* after;  // the keys after the student's answers
    };
    const EndCase cases[] = {
        {"at the next name", 0, ""},
        {"inside the next name", 0, "Mi"},
        {"a slot across a page, at the next name", kCrossingSlot, ""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.label);
        const PrivateDirectory directory;
        const std::int32_t id = kFirstStudentId + c.slot;
        const std::string keys = "12\nSara\n" + std::to_string(id) + "\nCS\nRasht\n8.5\n" + c.after;
        const ProgramRun run = runInPieces({keys});
        EXPECT_EQ(run.status, 0);
        std::string calls;
        for (const Event& event : syncLog.events)
            calls += event.call;
        EXPECT_EQ(calls, "WS") << "the write, then its sync";
        EXPECT_EQ(readRegisterFile(),
                  withSlot(kBlank, c.slot, recordOf(id, "Sara", "CS", "Rasht", 8.5f)));
    }
}

// The form's first question, before the students' own.
constexpr std::string_view kCountQuestion = " How many student? ";

// The answers of `count` students, the k-th with the ID of slot ids[k].
std::vector<std::string> studentAnswers(const std::vector<int>& slots) {
    std::vector<std::string> answers;
    for (const int slot : slots)
        answers.push_back("Student\n" + std::to_string(kFirstStudentId + slot) +
                          "\nCS\nRasht\n12.5\n");
    return answers;
}

// Every question "N) " after the first is sent only once the student before it is synced: a
// sync comes after that student's write and before the screen held the question. Students typed
// one at a time, and a long piped batch whose screen goes out in several sends.
TEST(EntrySync, EachQuestionIsSentOnlyOnceTheStudentBeforeItIsOnTheDisk) {
    constexpr int kLongBatch = 2000;
    std::vector<int> slots;
    for (int k = 0; k < kLongBatch; ++k)
        slots.push_back(k % kSlotCount);
    std::string batch = "1" + std::to_string(kLongBatch) + "\n";
    for (const std::string& answers : studentAnswers(slots))
        batch += answers;
    std::vector<std::string> typed = studentAnswers({0, 1, 2});
    typed.front() = "13\n" + typed.front();
    typed.back() += "k7";
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"typed one at a time", typed},
        {"a long piped batch", {batch + "k7"}},
    };
    for (const auto& [label, pieces] : cases) {
        SCOPED_TRACE(label);
        const PrivateDirectory directory;
        const ProgramRun run = runInPieces(pieces);
        ASSERT_EQ(run.status, 0);
        std::vector<std::size_t> writes;  // the events' indexes of the record writes
        for (std::size_t e = 0; e < syncLog.events.size(); ++e) {
            if (syncLog.events[e].call == 'W') writes.push_back(e);
        }
        // The questions are looked for after the count's prompt, past the menu's "2) " and "3) ".
        std::size_t question = run.screen.find(kCountQuestion);
        ASSERT_NE(question, std::string::npos);
        for (std::size_t number = 2; number <= writes.size(); ++number) {
            question = run.screen.find(std::to_string(number) + ") ", question);
            ASSERT_NE(question, std::string::npos) << "question " << number;
            const auto syncedFirst = std::any_of(
                syncLog.events.begin() + static_cast<std::ptrdiff_t>(writes[number - 2]),
                syncLog.events.end(), [&](const Event& event) {
                    return event.call == 'S' && event.screenSent <= static_cast<off_t>(question);
                });
            ASSERT_TRUE(syncedFirst) << "question " << number << " was sent before a sync";
        }
    }
}

std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

// A failed sync is told before the next question (or the count line after the last student),
// naming the students it concerns by ID, and the count line counts only the students synced.
TEST(EntrySync, AFailedSyncNamesItsStudentsBeforeTheNextQuestion) {
    struct FailureCase {
        const char* label;
        std::vector<std::string> pieces;
        int failingSync;
        std::string named;  // the IDs the message names
        int answered;       // the message comes after this student's last answer
        const char* next;   // and before this
        int counted;
    };
    std::vector<std::string> typed = studentAnswers({0, 1, 5});
    typed.front() = "13\n" + typed.front();
    typed.back() += "k7";
    std::string atOnce;
    for (const std::string& piece : typed)
        atOnce += piece;
    const FailureCase cases[] = {
        {"the first sync", typed, 1, "8343000", 1, "2) ", 2},
        {"a middle sync", typed, 2, "8343001", 2, "3) ", 2},
        {"the last sync", typed, 3, "8343005", 3, "2 New entry.", 2},
        {"the one sync of answers that arrived at once",
         {atOnce},
         1,
         "8343000 to 8343001, 8343005",
         3,
         "0 New entry.",
         0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        const PrivateDirectory directory;
        const ProgramRun run = runInPieces(c.pieces, c.failingSync, true);
        EXPECT_EQ(run.status, 0);
        // The message continues on the next row where it does not fit: the screen is read
        // without its line ends and blanks.
        const std::string screen = withoutBlanks(run.screen);
        const std::string message =
            withoutBlanks("These students may be lost, the disk did not confirm them: " + c.named +
                          " (Input/output error)");
        std::size_t answered = 0;
        for (int k = 0; k < c.answered; ++k)
            answered = screen.find("Avrage:", answered + 1);
        const std::size_t told = screen.find(message);
        ASSERT_NE(told, std::string::npos) << run.screen;
        EXPECT_EQ(screen.find(message, told + 1), std::string::npos) << "told twice";
        EXPECT_EQ(screen.find(withoutBlanks("These students may be lost"), told + 1),
                  std::string::npos)
            << "a second message, once the failure was told";
        EXPECT_LT(answered, told) << "told before the student's answers end";
        EXPECT_LT(told, screen.find(withoutBlanks(c.next), answered)) << "told after " << c.next;
        EXPECT_NE(run.screen.find(std::to_string(c.counted) + " New entry."), std::string::npos);
    }
}

// ---- the locks of a batch ------------------------------------------------------------------

// The register calls of a run, in order: 'E' lock, 'U' unlock, 'W' write of a record, 'S' sync.
// A record that crosses a page goes out in two writes, one of them at the slot's start.
std::string registerCalls;

FileCalls notingLocks() {
    FileCalls calls = kSystemFileCalls;
    calls.flock = [](int fd, int operation) {
        registerCalls += (operation & LOCK_UN) != 0 ? 'U' : 'E';
        return kSystemFileCalls.flock(fd, operation);
    };
    calls.pwrite = [](int fd, const void* buffer, std::size_t count, off_t offset) {
        if (fd == dataFile && offset % kRecordSize == 0) registerCalls += 'W';
        return kSystemFileCalls.pwrite(fd, buffer, count, offset);
    };
    calls.fsync = [](int fd) {
        registerCalls += 'S';
        return kSystemFileCalls.fsync(fd);
    };
    return calls;
}

// A batch whose answers have all arrived: each lock covers at most kWritesPerKeptLock writes, no
// sync is made under a lock, and every lock is released by the end.
TEST(EntryLocks, ABatchReleasesItsLockEveryFewDozenWritesAndSyncsUnlocked) {
    constexpr int kStudents = 200;
    const PrivateDirectory directory;
    writeRegisterFile(kBlank);
    registerCalls.clear();
    fileCalls = notingLocks();
    const ProgramRun run = runWithKeys(entryBatchKeys(kStudents) + "k7");
    fileCalls = kSystemFileCalls;
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find(std::to_string(kStudents) + " New entry."), std::string::npos);
    bool locked = false;
    int writesUnderLock = 0;
    int writes = 0;
    for (const char call : registerCalls) {
        if (call == 'E') {
            EXPECT_FALSE(locked) << registerCalls;
            locked = true;
            writesUnderLock = 0;
        } else if (call == 'U') {
            locked = false;
        } else if (call == 'W') {
            EXPECT_TRUE(locked) << registerCalls;
            ++writes;
            EXPECT_LE(++writesUnderLock, kWritesPerKeptLock) << registerCalls;
        } else {
            EXPECT_FALSE(locked) << "a sync under the lock: " << registerCalls;
        }
    }
    EXPECT_FALSE(locked) << registerCalls;
    EXPECT_EQ(writes, kStudents);
}

}  // namespace
