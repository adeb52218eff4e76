// The exclusive lock that a batch of writes keeps: another copy of the program finds it taken
// within a group of kWritesPerKeptLock writes, free after the group's last write, taken again by
// the next group, and free once the batch releases it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "in_process_run.h"
#include "register_bytes.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

// Whether another open of the register can take its exclusive lock now.
bool lockFree() {
    const int other = open(kDataFileName, O_RDWR | O_CLOEXEC);
    if (other < 0) return false;
    const bool free = flock(other, LOCK_EX | LOCK_NB) == 0;
    close(other);
    return free;
}

TEST(KeptLock, IsFreeBetweenGroupsOfWritesAndAfterTheBatch) {
    PrivateDirectory directory;
    writeRegisterFile(kBlank);
    {
        const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
        ASSERT_TRUE(file.isOpen());
        const std::string record = recordOf(kFirstStudentId, "Sara", "CS", "Rasht", 8.5f);
        for (int write = 1; write <= 2 * kWritesPerKeptLock + 1; ++write) {
            std::memcpy(&currentRecord, record.data(), sizeof currentRecord);
            currentRecord.id = kFirstStudentId + write;
            bool damaged = false;
            ASSERT_EQ(
                writeRecordAt(std::int64_t{write} * kRecordSize, damaged, AfterWrite::kKeepLock),
                0);
            EXPECT_EQ(lockFree(), write % kWritesPerKeptLock == 0) << "after write " << write;
        }
        releaseKeptLock();
        EXPECT_TRUE(lockFree()) << "after the batch";
        EXPECT_EQ(syncDataFile(), 0);
    }
    const std::optional<std::string> after = readRegisterFile();
    ASSERT_TRUE(after);
    for (int write = 1; write <= 2 * kWritesPerKeptLock + 1; ++write) {
        StudentRecord stored{};
        std::memcpy(&stored, after->data() + static_cast<std::size_t>(write) * kRecordSize,
                    sizeof stored);
        EXPECT_EQ(stored.id, kFirstStudentId + write);
    }
}

// A sync can take long: the lock kept for the batch is let go of before it.
TEST(KeptLock, IsLetGoOfBeforeASync) {
    PrivateDirectory directory;
    writeRegisterFile(kBlank);
    const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
    ASSERT_TRUE(file.isOpen());
    const std::string record = recordOf(kFirstStudentId, "Sara", "CS", "Rasht", 8.5f);
    std::memcpy(&currentRecord, record.data(), sizeof currentRecord);
    bool damaged = false;
    ASSERT_EQ(writeRecordAt(0, damaged, AfterWrite::kKeepLock), 0);
    ASSERT_FALSE(lockFree());
    EXPECT_EQ(syncDataFile(), 0);
    EXPECT_TRUE(lockFree());
}

}  // namespace
