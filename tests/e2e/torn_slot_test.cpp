// kill -9 at random moments of a piped batch that rewrites only the slots crossing a 4 KB page
// of the register, again and again: after each kill, every slot the listings read holds one
// whole record it was given, and so does every slot of the file once the next program has
// written. STUDENTDB_KILL_ROUNDS sets the number of kills (CI runs a long series).
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <set>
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
// The batch takes a few milliseconds once started: the kills fall within this window.
constexpr auto kKillWindow = std::chrono::microseconds(40000);
constexpr auto kRecordBytes = static_cast<std::size_t>(kRecordSize);

int killRounds() {
    const char* rounds = std::getenv("STUDENTDB_KILL_ROUNDS");
    return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : kDefaultRounds;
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

TEST(KilledDuringCrossingRewrites, NoSlotIsLeftMixed) {
    SessionOptions options;
    options.stdinPath = "keys";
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
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeFileBytes(path, before);
        writeFileBytes(session.path("keys"), keys);
        session.start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        const bool killed = session.signalIfRunning(SIGKILL);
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
        if (HasFailure()) return;
    }
    std::cout << rounds << " kills, " << torn << " left a torn slot for the next program\n";
}

}  // namespace
