// kill -9 at random moments of a piped batch that rewrites only the slots crossing a 4 KB page
// of the register, again and again: after each kill, every slot the listings read holds one
// whole record it was given, and so does every slot of the file once the next program has
// written. The batch runs under strace, which holds the program for a while after the first of
// the two writes of each guarded rewrite, so that most kills land while a slot is torn: the test
// asserts that they did, so it cannot pass without the recovery having been at work.
// STUDENTDB_KILL_ROUNDS sets the number of kills (CI runs a long series).
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "store/register_file.h"
#include "store/slot_guard.h"

namespace {

constexpr int kDefaultRounds = 8;
// Each crossing slot is rewritten this many times in one batch, each time with another name
// (before the page's end) and another average (after it).
constexpr int kRewrites = 60;
// How long strace holds the program after each first write of a guarded rewrite. The batch's
// first two writes are the copy of the register it keeps as a version (its bytes, its header);
// then each guarded rewrite writes its lead and then the rest of the slot: the odd writes from
// the third on are the leads. Were that order to change, the share of torn kills drops and the
// test says so. strace and the program share a standard error, which goes to kTracedErrors in
// the program's folder: strace notes there a kill that comes during a hold, and the test drops
// its lines and fails on any other (a sanitizer's report, say). LeakSanitizer cannot work
// under strace, so it is off.
constexpr const char* kTracedErrors = "traced-errors";
std::string slowLeads() {
    return "sh -c 'exec env ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null "
           "-e trace=pwrite64 -e inject=pwrite64:delay_exit=5000:when=3+2 \"$@\" 2>>" +
           std::string(kTracedErrors) + "' sh";
}
// Once the register's first slot has changed, the kill comes within this window: about twenty
// rewrites of the batch's 840, slowed as above.
constexpr auto kKillWindow = std::chrono::microseconds(100000);
// Of the kills, at least one in this many must leave a torn slot (nearly every one does).
constexpr int kTornShare = 2;
// On a slow machine (a sanitizer build under load) fewer kills land while a slot is torn: the
// rounds go on, up to this many times the number asked for, until enough of them have landed.
constexpr int kMostRoundsFactor = 4;
constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);

int killRounds() {
    const char* rounds = std::getenv("STUDENTDB_KILL_ROUNDS");
    const long given = rounds != nullptr ? std::strtol(rounds, nullptr, 10) : 0;
    return given > 0 && given < 100000 ? static_cast<int>(given) : kDefaultRounds;
}

std::vector<int> crossingSlots() {
    std::vector<int> slots;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (bytesBeforePageEnd(slot) > 0) slots.push_back(slot);
    return slots;
}

std::string oldRecord(int slot) { return recordBytes(8343000 + slot, "Old", "Art", "Tabriz", 1); }

std::string rewrite(int slot, int round) {
    return recordBytes(8343000 + slot, "Name" + std::to_string(round), "CS", "Rasht",
                       static_cast<float>(round) + 0.5f);
}

// The register before each run: a student in every slot.
std::string fullRegister() {
    std::vector<std::pair<int, std::string>> placed;
    for (int slot = 0; slot < kSlotCount; ++slot)
        placed.emplace_back(slot, oldRecord(slot));
    return registerBytes(kSlotCount, placed);
}

std::string batchKeys() {
    const std::vector<int> slots = crossingSlots();
    std::string keys = "1" + std::to_string(kRewrites * static_cast<int>(slots.size())) + "\n";
    for (int round = 0; round < kRewrites; ++round) {
        for (const int slot : slots) {
            keys += "Name" + std::to_string(round) + "\n" + std::to_string(8343000 + slot) +
                    "\nCS\nRasht\n" + std::to_string(round) + ".5\n";
        }
    }
    return keys;
}

// What each slot may hold whole: its old record, or any that the batch writes there.
std::vector<std::set<std::string>> allowedRecords() {
    std::vector<std::set<std::string>> allowed(kSlotCount);
    for (int slot = 0; slot < kSlotCount; ++slot)
        allowed[static_cast<std::size_t>(slot)].insert(oldRecord(slot));
    for (const int slot : crossingSlots())
        for (int round = 0; round < kRewrites; ++round)
            allowed[static_cast<std::size_t>(slot)].insert(rewrite(slot, round));
    return allowed;
}

// The first slot of these bytes that holds none of its allowed records; -1 when there is none.
int firstMixedSlot(const std::string& bytes, const std::vector<std::set<std::string>>& allowed) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string record =
            bytes.substr(static_cast<std::size_t>(slot) * kRecordBytes, kRecordBytes);
        if (allowed[static_cast<std::size_t>(slot)].count(record) == 0) return slot;
    }
    return -1;
}

// The register as the listings read it.
std::string scannedRegister(const std::string& path) {
    std::vector<StudentRecord> records;
    std::size_t trailing = 0;
    if (readRegister(path.c_str(), records, trailing) != 0) return {};
    return {reinterpret_cast<const char*>(records.data()), records.size() * kRecordBytes};
}

bool undoLeft(const MultiplexerSession& session) {
    const std::string path = session.path(kDataFileName);
    return getxattr(path.c_str(), kUndoAttribute, nullptr, 0) >= 0 ||
           access(session.path(std::string(kDataFileName) + kUndoFileSuffix).c_str(), F_OK) == 0;
}

// The program that strace (the launcher) runs: its one child; 0 when it has none yet.
pid_t tracedProgram(pid_t tracer) {
    const std::string self = std::to_string(tracer);
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

// The lines of this text that strace did not write.
std::string notFromStrace(const std::string& text) {
    std::istringstream lines(text);
    std::string others;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("strace: ", 0) != 0) others += line + "\n";
    return others;
}

// Waits until the file at path no longer holds these bytes (the batch has begun to write).
bool waitUntilChanged(const std::string& path, const std::string& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFileBytes(path) == before) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

TEST(KilledDuringCrossingRewrites, NoSlotIsLeftMixed) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    SessionOptions options;
    options.stdinPath = "keys";
    options.launcher = slowLeads();
    MultiplexerSession session(options);
    const std::string path = session.path(kDataFileName);
    const std::string keys = batchKeys();
    const std::string before = fullRegister();
    const auto allowed = allowedRecords();
    // The next program to write: one student into slot 0, which crosses no page.
    const std::string nextWriter = "11\nOld\n8343000\nArt\nTabriz\n1\n";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, kKillWindow.count());
    int torn = 0;
    const int rounds = killRounds();
    int round = 0;
    for (; round < rounds || (torn * kTornShare < rounds && round < rounds * kMostRoundsFactor);
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeFileBytes(path, before);
        writeFileBytes(session.path("keys"), keys);
        session.start();
        ASSERT_TRUE(waitUntilChanged(path, before)) << "the batch wrote nothing";
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        const pid_t program = tracedProgram(session.pid());
        const bool killed = program > 0 && kill(program, SIGKILL) == 0;
        const int status = session.waitForExit();
        ASSERT_TRUE(status == 0 || (killed && status == 128 + SIGKILL)) << status;
        const std::string onDisk = readFileBytes(path);
        ASSERT_EQ(onDisk.size(), before.size());
        if (firstMixedSlot(onDisk, allowed) >= 0) {
            ++torn;
            EXPECT_TRUE(undoLeft(session)) << "a torn slot without its undo";
        }
        EXPECT_EQ(firstMixedSlot(scannedRegister(path), allowed), -1) << "as a listing reads it";

        writeFileBytes(session.path("keys"), nextWriter);
        session.start();
        ASSERT_EQ(session.waitForExit(), 0);
        const std::string written = readFileBytes(path);
        ASSERT_EQ(written.size(), before.size());
        EXPECT_EQ(firstMixedSlot(written, allowed), -1) << "after the next program wrote";
        EXPECT_FALSE(undoLeft(session));
        EXPECT_EQ(notFromStrace(readFileBytes(session.path(kTracedErrors))), "");
        if (HasFailure()) return;
    }
    std::cout << round << " kills, " << torn << " left a torn slot for the next program\n";
    EXPECT_GE(torn * kTornShare, rounds) << "too few kills landed inside a guarded rewrite";
}

}  // namespace
