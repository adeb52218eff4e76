// Files of hostile sizes end with a clear message within a few megabytes of memory, never with an
// abort: a 4 GB register (a sparse file) for check, export and import, a CSV with a 50 MB line;
// and a large CSV of harmless rows is still read, in bounded pieces.
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Whether the programs under test are built with AddressSanitizer.
constexpr bool kSanitizerBuild = STUDENTDB_SANITIZED != 0;

// The address space the program may take beyond its own image: a few megabytes beyond what its
// stack, heap and start take by themselves.
constexpr rlim_t kMemoryRoom = rlim_t{12} << 20;
constexpr off_t kHugeRegister = off_t{4} << 30;
constexpr std::size_t kHugeLine = std::size_t{50} << 20;
constexpr const char* kHeader = "id,name,major,city,average\n";
constexpr const char* kTooLong =
    "studentdb-file: stud.dat: Too long for a register (over 16 times the length of one)\n";

// The address space of a program's loadable segments, as exec maps them: about 4 MB of code,
// and the ICU data linked into studentdb-file (about 30 MB, read only where a text is ordered or
// folded).
rlim_t imageBytes(const char* program) {
    std::ifstream in(program, std::ios::binary);
    Elf64_Ehdr header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    rlim_t bytes = 0;
    for (std::size_t k = 0; in && k < header.e_phnum; ++k) {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + k * header.e_phentsize));
        in.read(reinterpret_cast<char*>(&segment), sizeof segment);
        if (segment.p_type == PT_LOAD) bytes += segment.p_memsz;
    }
    EXPECT_TRUE(in) << program << ": its program headers could not be read";
    return bytes;
}

class HostileSizeTest : public ToolTest {
  protected:
    // Under AddressSanitizer, whose shadow memory needs terabytes of address space, the limit
    // cannot be set; the messages are still checked.
    RunOptions limited() const {
        RunOptions options;
        if (!kSanitizerBuild)
            options.memoryLimit = imageBytes(STUDENTDB_FILE_PROGRAM) + kMemoryRoom;
        return options;
    }

    // A file of `lines` copies of `row` after the header, written piece by piece.
    void writeRows(const std::string& name, const std::string& first, const std::string& row,
                   std::size_t lines) const {
        std::FILE* out = std::fopen(path(name).c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::string text = kHeader + first;
        for (std::size_t k = 0; k < lines; ++k) {
            text += row;
            if (text.size() > (1U << 16U)) {
                ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
                text.clear();
            }
        }
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
        ASSERT_EQ(std::fclose(out), 0);
    }
};

TEST_F(HostileSizeTest, HugeRegisterIsRefusedByEveryCommandThatReadsItWhole) {
    {
        std::FILE* out = std::fopen(path(kDataFileName).c_str(), "w");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(ftruncate(fileno(out), kHugeRegister), 0);
        ASSERT_EQ(std::fclose(out), 0);
    }
    writeFile(path("in.csv"), std::string(kHeader) + "8343001,Ann,Math,Oslo,1\n");
    const std::vector<std::vector<std::string>> commands = {
        {"check"}, {"export"}, {"export", "--order", "name", "out.csv"}, {"import", "in.csv"}};
    for (const std::vector<std::string>& command : commands) {
        const RunResult result = tool(command, limited());
        EXPECT_EQ(result.status, 2) << command.front();
        EXPECT_EQ(result.err, kTooLong) << command.front();
        EXPECT_EQ(result.out, "") << command.front();
    }
    EXPECT_EQ(std::filesystem::file_size(path(kDataFileName)), kHugeRegister);
    EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
    // --replace would replace it whole, but no copy of a file that long is kept (it could fill
    // the disk), so it is refused as any whole change without its copy is, and the file stays.
    const RunResult replaced = tool({"import", "--replace", "in.csv"}, limited());
    EXPECT_EQ(replaced.status, 2) << replaced.err;
    EXPECT_EQ(replaced.err,
              "studentdb-file: stud.dat: No copy of the register could be kept (Too long for a "
              "register (over 16 times the length of one))\n");
    EXPECT_EQ(std::filesystem::file_size(path(kDataFileName)), kHugeRegister);
    EXPECT_FALSE(std::filesystem::exists(path(std::string(kDataFileName) + ".versions")) &&
                 !std::filesystem::is_empty(path(std::string(kDataFileName) + ".versions")));
}

// The longest file still read as a register, and one record more.
TEST_F(HostileSizeTest, RegisterLengthLimitFallsAfterSixteenRegisters) {
    std::vector<StudentRecord> records(std::size_t{16} * kSlotCount);
    writeRegister(records);
    RunResult result = tool({"check"}, limited());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out.substr(0, 36), "stud.dat: 921600 bytes, not 57600 (8");
    records.emplace_back();
    writeRegister(records);
    result = tool({"check"}, limited());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kTooLong);
}

TEST_F(HostileSizeTest, FiftyMegabyteLineStopsTheImport) {
    writeRegister(registerOf({}));
    const std::string before = registerBytes();
    writeRows("in.csv", "8343001," + std::string(kHugeLine, 'x') + ",Math,Oslo,1\n",
              "8343002,Bob,Art,Rome,2\n", 1);
    const RunResult result = tool({"import", "in.csv"}, limited());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "in.csv:2: a line longer than 1048576 bytes (the file was read no further)\n"
              "in.csv: nothing imported\n");
    EXPECT_TRUE(registerBytes() == before);
    // A quoted field that never closes is as long.
    writeRows("open.csv", "8343001,\"" + std::string(kHugeLine, 'x'), "", 0);
    EXPECT_EQ(tool({"import", "open.csv"}, limited()).err,
              "open.csv:2: a line longer than 1048576 bytes (the file was read no further)\n"
              "open.csv: nothing imported\n");
}

// 50 MB of cleared rows, and a row with a note of almost the longest line: read in pieces.
TEST_F(HostileSizeTest, LargeFileOfHarmlessRowsIsRead) {
    writeRows("in.csv", "", ",,,,\n", kHugeLine / 5);
    {
        std::FILE* out = std::fopen(path("in.csv").c_str(), "a");
        ASSERT_NE(out, nullptr);
        ASSERT_GT(std::fputs("8343001,Ann,Math,Oslo,1\n", out), 0);
        ASSERT_EQ(std::fclose(out), 0);
    }
    RunResult result = tool({"import", "in.csv"}, limited());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "stud.dat: 1 added, 0 changed, 0 unchanged\n");
    writeFile(path("note.csv"), "id,name,major,city,average,note\n8343002,Bob,Art,Rome,2," +
                                    std::string(1000000, 'n') + "\n");
    result = tool({"import", "note.csv"}, limited());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "note.csv:1: column \"note\" ignored\n");
    EXPECT_TRUE(registerBytes() ==
                bytesOf(registerOf({student(8343001, "Ann", "Math", "Oslo", 1),
                                    student(8343002, "Bob", "Art", "Rome", 2)})));
}

}  // namespace
