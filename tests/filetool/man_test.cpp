// The manual pages are installed beside the programs and man shows them from there; the bash
// completion goes where bash-completion looks for it by the command's name.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Each test runs CMake's install step from the existing build tree into a prefix under the test's
// own path, then examines what landed there. One test reads the pages through man itself, and the
// other compares the installed files with their sources byte for byte.
class ManualTest : public ToolTest {};

TEST_F(ManualTest, InstalledPagesAreShownByMan) {
    if (!haveProgram("man")) GTEST_SKIP() << "man is not installed";
    const RunResult install =
        run({CMAKE_COMMAND_PATH, "--install", STUDENTDB_BUILD_DIR, "--prefix", path("prefix")});
    // Everything below reads the installed tree, so a failed install ends the test here.
    ASSERT_EQ(install.status, 0) << install.err;
    const struct {
        const char* page;
        const char* line;
    } pages[] = {{"studentdb", "studentdb - keep a class register"},
                 {"studentdb-file", "studentdb-file - export, import, report on, check and edit"}};
    for (const auto& page : pages) {
        // The wide MANWIDTH keeps the searched line from being wrapped, which would break the
        // match; cat as pager prints without waiting for a key.
        const RunResult shown = run({"env", "MANWIDTH=200", "MANPAGER=cat", "man", "--manpath",
                                     path("prefix/share/man"), page.page});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_NE(shown.out.find(page.line), std::string::npos) << shown.out;
    }
}

TEST_F(ManualTest, InstallPutsTheCompressedPagesAndTheCompletionInShare) {
    const RunResult install =
        run({CMAKE_COMMAND_PATH, "--install", STUDENTDB_BUILD_DIR, "--prefix", path("prefix")});
    ASSERT_EQ(install.status, 0) << install.err;
    for (const char* page : {"studentdb.1", "studentdb-file.1"}) {
        // With -dc the text goes to standard output and the .gz stays in place.
        const RunResult shown = run({"gzip", "-dc", path("prefix/share/man/man1/") + page + ".gz"});
        EXPECT_EQ(shown.status, 0) << page << ": " << shown.err;
        EXPECT_EQ(shown.out, readFile(std::string(STUDENTDB_SOURCE_DIR "/man/") + page)) << page;
        // A plain studentdb.1 beside studentdb.1.gz fails here.
        EXPECT_FALSE(std::filesystem::exists(path("prefix/share/man/man1/") + page)) << page;
    }
    EXPECT_EQ(readFile(path("prefix/share/bash-completion/completions/studentdb-file")),
              readFile(STUDENTDB_SOURCE_DIR "/completion/studentdb-file.bash"));
}

}  // namespace
