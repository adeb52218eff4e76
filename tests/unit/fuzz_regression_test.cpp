// Replays every saved fuzz input (the seeds, and each input that once found a fault) through the
// very run the fuzz targets make, so that what fuzzing found stays fixed in the ordinary build.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "fuzz_runs.h"

namespace {

namespace fs = std::filesystem;

using InputRun = RunFault (*)(const std::uint8_t*, std::size_t);

// The saved inputs of one target: fuzz/seeds/<target> and fuzz/regressions/<target>.
std::vector<fs::path> savedInputs(const char* target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"seeds", "regressions"}) {
        const fs::path directory = fs::path(STUDENTDB_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(directory))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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

TEST_F(FuzzRegressionTest, SavedKeyboardInputsEndTheProgramCleanly) {
    prepareKeyboardRuns();
    replay("keys", runKeyboardBytes);
}

}  // namespace
