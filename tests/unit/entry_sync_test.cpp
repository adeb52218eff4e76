// When the entry form syncs and locks the register: the students stored reach the disk before the
// program waits for more answers, answers that have already arrived share one sync, and their
// writes share locks that another copy still finds free every few dozen writes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

// The syncs of the register, each noted with how many pieces of the input had been given then.
struct SyncLog {
    std::mutex lock;
    std::condition_variable synced;
    int piecesGiven = 0;
    std::vector<int> piecesAtSync;
};
SyncLog syncLog;

FileCalls notingSyncs() {
    FileCalls calls = kSystemFileCalls;
    calls.fsync = [](int fd) {
        {
            const std::lock_guard<std::mutex> held(syncLog.lock);
            syncLog.piecesAtSync.push_back(syncLog.piecesGiven);
        }
        syncLog.synced.notify_all();
        return kSystemFileCalls.fsync(fd);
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
        writeRegisterFile(kBlank);
        syncLog.piecesGiven = 0;
        syncLog.piecesAtSync.clear();
        int keys[2];
        ASSERT_EQ(pipe(keys), 0);
        const int screen = memfd_create("screen", 0);
        give(keys[1], c.pieces[0]);
        fileCalls = notingSyncs();
        int status = -1;
        std::thread program([&] { status = runStudentDb(keys[0], screen); });
        for (std::size_t k = 1; k < c.pieces.size(); ++k) {
            {
                std::unique_lock<std::mutex> held(syncLog.lock);
                syncLog.synced.wait_for(held, kSyncDeadline,
                                        [] { return !syncLog.piecesAtSync.empty(); });
            }
            give(keys[1], c.pieces[k]);
        }
        close(keys[1]);
        program.join();
        fileCalls = kSystemFileCalls;
        close(keys[0]);
        close(screen);
        EXPECT_EQ(status, 0) << c.label;
        EXPECT_EQ(syncLog.piecesAtSync, c.piecesAtSync) << c.label;
        EXPECT_EQ(readRegisterFile(), kTwoStudents) << c.label;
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
        if (offset % kRecordSize == 0) registerCalls += 'W';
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
