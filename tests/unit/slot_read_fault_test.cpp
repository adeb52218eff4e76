// A write of a slot first reads what the slot holds, so that a write that fails part-way can be
// put back; when that read fails, nothing is written and the write fails with the read's reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "in_process_run.h"
#include "register_bytes.h"
#include "store/file_calls.h"
#include "store/register_file.h"
#include "store/student_record.h"

namespace {

// Every read of the file fails, as on a disk with a bad sector, while it is set.
bool readsFail = false;

// The store's file calls, with reads that fail while readsFail is set; set back when it ends.
class FailingReads {
  public:
    FailingReads() {
        fileCalls.pread = [](int fd, void* buffer, std::size_t count, off_t offset) {
            if (readsFail) {
                errno = EIO;
                return ssize_t{-1};
            }
            return kSystemFileCalls.pread(fd, buffer, count, offset);
        };
    }
    ~FailingReads() {
        readsFail = false;
        fileCalls = kSystemFileCalls;
    }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

TEST(SlotWrite, WritesNothingWhenTheSlotCannotBeReadFirst) {
    const PrivateDirectory directory;
    const std::string before =
        withSlot(kBlank, 3, recordOf(kFirstStudentId + 3, "Mina", "EE", "Tabriz", 15.0f));
    writeRegisterFile(before);
    const FailingReads calls;
    {
        const DataFileGuard file(kDataFileName, RegisterAccess::kUpdate);
        ASSERT_TRUE(file.isOpen());
        const std::string record = recordOf(kFirstStudentId + 3, "Sara", "CS", "Rasht", 8.5f);
        std::memcpy(&currentRecord, record.data(), sizeof currentRecord);
        readsFail = true;
        bool damaged = false;
        EXPECT_EQ(writeRecordAt(offsetOfSlot(3), damaged), EIO);
        EXPECT_FALSE(damaged);
        readsFail = false;
    }
    EXPECT_EQ(readRegisterFile(), std::optional<std::string>(before));
}

}  // namespace
