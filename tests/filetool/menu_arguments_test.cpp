// The menu program's arguments: --help and --version answer, anything else is refused with the
// usage line, before the register is opened or the terminal is touched.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr const char* kUsageLine =
    "Usage: studentdb (no arguments: the register is stud.dat in the current directory; "
    "studentdb-file --register PATH works on another)\n";

struct ArgumentCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output; "help" stands for the help text
    std::string err;
};

const ArgumentCase kCases[] = {
    {{"--register", "x"}, 2, "", kUsageLine},
    {{"x"}, 2, "", kUsageLine},
    {{"-h"}, 2, "", kUsageLine},
    {{"--help"}, 0, "help", ""},
    {{"--version"}, 0, "studentdb 1.0\n", ""},
    {{"--help", "extra"}, 2, "", kUsageLine},
    {{"--version", "--help"}, 2, "", kUsageLine},
};

std::string describe(const ArgumentCase& entry) {
    std::string words;
    for (const std::string& arg : entry.args)
        words += (words.empty() ? "" : " ") + arg;
    return words;
}

void PrintTo(const ArgumentCase& entry, std::ostream* out) { *out << describe(entry); }

// The program run with its standard input, output and error on a fresh pseudo-terminal of its
// own: what it wrote there, and whether the terminal's modes are as they were.
struct TerminalRun {
    std::string sent;
    bool modesKept = false;
};

TerminalRun runAtTerminal(const std::vector<std::string>& args, const std::string& directory) {
    TerminalRun result;
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return result;
    const std::string terminalName = ptsname(controller);
    const int terminal = open(terminalName.c_str(), O_RDWR | O_NOCTTY);
    termios before{};
    if (terminal < 0 || tcgetattr(terminal, &before) != 0) return result;
    // A key that ends the menu, typed ahead: a program that went on to the menu leaves at once
    // (its screen fails the test) instead of waiting for the keyboard.
    if (write(controller, "7", 1) != 1) return result;
    std::vector<std::string> argv{STUDENTDB_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = startAtTerminal(argv, terminalName, directory);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    termios after{};
    result.modesKept = tcgetattr(terminal, &after) == 0 && after.c_lflag == before.c_lflag &&
                       after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag;
    (void)fcntl(controller, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(controller, chunk, sizeof chunk)) > 0)
        result.sent.append(chunk, static_cast<std::size_t>(got));
    close(terminal);
    close(controller);
    return result;
}

class MenuArgumentsTest : public ToolTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(MenuArgumentsTest, AnswersOrRefusesWithoutOpeningTheRegister) {
    const ArgumentCase& entry = GetParam();
    std::vector<std::string> argv{STUDENTDB_PROGRAM};
    argv.insert(argv.end(), entry.args.begin(), entry.args.end());
    const RunResult result = run(argv);
    EXPECT_EQ(result.status, entry.status);
    if (entry.out == "help") {
        EXPECT_EQ(result.out.rfind("Usage: studentdb\n", 0), 0U) << result.out;
        EXPECT_NE(result.out.find("studentdb-file --register PATH"), std::string::npos);
        EXPECT_NE(result.out.find("\n  --help "), std::string::npos);
        EXPECT_NE(result.out.find("\n  --version "), std::string::npos);
    } else {
        EXPECT_EQ(result.out, entry.out);
    }
    EXPECT_EQ(result.err, entry.err);
    EXPECT_FALSE(std::filesystem::exists(path(kDataFileName)));
}

TEST_P(MenuArgumentsTest, LeavesTheTerminalAsItWas) {
    const TerminalRun result = runAtTerminal(GetParam().args, dir);
    EXPECT_TRUE(result.modesKept);
    EXPECT_FALSE(result.sent.empty());
    EXPECT_EQ(result.sent.find('\x1b'), std::string::npos) << result.sent;
    EXPECT_FALSE(std::filesystem::exists(path(kDataFileName)));
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuArgumentsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ArgumentCase>& info) {
                             return testNameOf(describe(info.param));
                         });

// The help and the version are worded as the companion's: the same version, the same layout of
// the options.
class MenuVersionTest : public ToolTest {};

TEST_F(MenuVersionTest, HelpAndVersionMatchTheCompanions) {
    const RunResult ours = run({STUDENTDB_PROGRAM, "--version"});
    const RunResult theirs = tool({"--version"});
    ASSERT_EQ(theirs.out.rfind("studentdb-file ", 0), 0U) << theirs.out;
    EXPECT_EQ(ours.out, "studentdb " + theirs.out.substr(std::string("studentdb-file ").size()));
    const RunResult ourHelp = run({STUDENTDB_PROGRAM, "--help"});
    const RunResult theirHelp = tool({"--help"});
    for (const char* line : {"\n  --help             ",
                             "\n  --version          the program's "
                             "version\n"}) {
        EXPECT_NE(ourHelp.out.find(line), std::string::npos) << line;
        EXPECT_NE(theirHelp.out.find(line), std::string::npos) << line;
    }
}

}  // namespace
