// A scan of the register hands over every whole record in file order, however many blocks the
// file takes, and never the fragment after the last whole record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "in_process_run.h"
#include "register_bytes.h"
#include "store/register_file.h"

namespace {

struct ScanCase {
    const char* label;
    int records;
    std::size_t fragment;  // bytes after the last whole record
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

const ScanCase kScanCases[] = {
    {"Empty", 0, 0},
    {"FragmentOnly", 0, 30},
    {"OneRecord", 1, 0},
    {"FullRegisterAndFragment", kSlotCount, 71},
    // Far more records than one block read holds, so that the scan reads many blocks.
    {"ManyBlocks", 20000, 0},
    {"ManyBlocksAndFragment", 20001, 1},
};

class RegisterScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(RegisterScanTest, HandsOverEveryWholeRecordInOrder) {
    const ScanCase& c = GetParam();
    const PrivateDirectory directory;
    std::string bytes;
    for (int k = 0; k < c.records; ++k)
        bytes += recordOf(kFirstStudentId + k, "Student", "CS", "Rasht", 1.0f);
    bytes += std::string(c.fragment, 'x');
    writeRegisterFile(bytes);

    const DataFileGuard file(kDataFileName, RegisterAccess::kRead);
    ASSERT_TRUE(file.isOpen());
    RegisterScan scan;
    std::vector<std::int32_t> ids;
    while (scan.next())
        ids.push_back(currentRecord.id);
    EXPECT_EQ(scan.error(), 0);
    EXPECT_EQ(scan.trailingBytes(), c.fragment);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(c.records));
    for (int k = 0; k < c.records; ++k) {
        ASSERT_EQ(ids[static_cast<std::size_t>(k)], kFirstStudentId + k) << "record " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RegisterScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
