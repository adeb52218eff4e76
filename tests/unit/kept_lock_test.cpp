// The exclusive lock that a batch of writes keeps: another copy of the program finds it taken
// within a group of kWritesPerKeptLock writes, free after the group's last write, taken again by
// the next group, and free once the batch releases it or a sync lets go of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "in_process_run.h"
#include "kept_lock.h"
#include "register_bytes.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

TEST(KeptLock, IsFreeBetweenGroupsOfWritesAndAfterTheBatch) {
    PrivateDirectory directory;
    writeRegisterFile(kBlank);
    {
        const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
        ASSERT_TRUE(file.isOpen());
        for (int write = 1; write <= 2 * kWritesPerKeptLock + 1; ++write) {
            ASSERT_EQ(writeKeptStudent(write), 0);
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
    ASSERT_EQ(writeKeptStudent(0), 0);
    ASSERT_FALSE(lockFree());
    EXPECT_EQ(syncDataFile(), 0);
    EXPECT_TRUE(lockFree());
}

}  // namespace
