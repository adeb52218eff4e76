// Replays every saved fuzz input (the seeds, and each input that once found a fault) through the
// very run the fuzz targets make, so that what fuzzing found stays fixed in the ordinary build.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/command_support.h"
#include "console/console.h"
#include "fuzz_runs.h"
#include "menu.h"
#include "store/student_record.h"

namespace {

namespace fs = std::filesystem;

using InputRun = RunFault (*)(const std::uint8_t*, std::size_t);

// The saved inputs of one target: fuzz/seeds/<target> and fuzz/regressions/<target>.
std::vector<fs::path> savedInputs(const char* target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path directory = fs::path(STUDENTDB_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(directory)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What the whole program sends to the screen when `keys` is its keyboard.
std::string screenOfRun(const std::string& keys) {
    const int keyboard = memfd_create("keyboard", MFD_CLOEXEC);
    const int screen = memfd_create("screen", MFD_CLOEXEC);
    EXPECT_EQ(write(keyboard, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    lseek(keyboard, 0, SEEK_SET);
    EXPECT_EQ(runStudentDb(keyboard, screen), 0);
    std::string shown(static_cast<std::size_t>(lseek(screen, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(screen, shown.data(), shown.size(), 0), static_cast<ssize_t>(shown.size()));
    close(keyboard);
    close(screen);
    return shown;
}

// Each test runs in a private directory of its own and returns to where it started.
class FuzzRegressionTest : public testing::Test {
  protected:
    void SetUp() override {
        home_ = fs::current_path();
        directory_ = enterPrivateDirectory();
        ASSERT_FALSE(directory_.empty());
    }

    void TearDown() override {
        consoleDecodeKeySequences(false);
        fs::current_path(home_);
        removePrivateDirectory(directory_);
    }

    static void replay(const char* target, InputRun run) {
        const std::vector<fs::path> inputs = savedInputs(target);
        ASSERT_FALSE(inputs.empty()) << "no saved inputs under " << STUDENTDB_FUZZ_DIR;
        for (const fs::path& input : inputs) {
            const std::string bytes = bytesOf(input);
            EXPECT_EQ(run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
                << input;
        }
    }

  private:
    fs::path home_;
    std::string directory_;
};

TEST_F(FuzzRegressionTest, SavedRegistersAreShownSafelyByEveryListingAndLookup) {
    replay("file", runRegisterBytes);
}

// The keyboard runs stand for a real terminal's keyboard: the Delete key's sequence ESC [ 3 ~ is
// one special key that only redraws the menu, and its digit never runs key '3' (which, with no
// register in the directory, would say that the file is not found).
TEST_F(FuzzRegressionTest, KeyboardRunsDecodeKeySequencesAsFromATerminal) {
    prepareKeyboardRuns();
    const std::string screen = screenOfRun("\x1b[3~7");
    EXPECT_EQ(screen.find(kFileNotFound), std::string::npos)
        << "the digit of ESC [ 3 ~ ran menu key 3: key sequences were not decoded";
}

// Found by the register fuzzer (an empty view written to the screen): a name that ends in the
// lead byte of a UTF-8 character shows that byte as '?', in its own column, like any other byte
// that is not part of a whole character; the average after it stays in its column.
TEST_F(FuzzRegressionTest, LoneLeadByteAtTheEndOfANameShowsAsQuestionMark) {
    constexpr char kName[] = "ABCDEFGHIJKLMNOPQ\xc3";
    StudentRecord record{};
    record.id = kFirstStudentId;
    std::memcpy(record.name, kName, sizeof kName);
    record.average = 18.5F;
    record.inUse = 1;
    std::ofstream(kDataFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
    // Row 6 of the listing by ID: the name from column 16, its '?' in column 33, the average
    // from column 34.
    EXPECT_NE(screenOfRun("2k7").find("ABCDEFGHIJKLMNOPQ?18.5"), std::string::npos);
}

TEST_F(FuzzRegressionTest, SavedKeyboardInputsEndTheProgramCleanly) {
    prepareKeyboardRuns();
    replay("keys", runKeyboardBytes);
}

TEST_F(FuzzRegressionTest, SavedKeyboardBytesSplitIntoWellFormedKeys) {
    replay("key_decoder", runKeyDecoding);
}

}  // namespace
