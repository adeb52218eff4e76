// A binary export is never written to a terminal: with no FILE (or -) and a terminal as standard
// output, export --format xlsx refuses before it reads the register; a FILE, a pipe or a text
// format at the terminal are written as before.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr const char* kRefusal =
    "studentdb-file: export: a workbook is not written to a terminal; give a FILE or redirect "
    "standard output\n";
// The bytes a ZIP archive, and so an xlsx workbook, starts with.
const std::string kZipStart("PK\x03\x04", 4);

struct TerminalRun {
    int status = -1;
    std::string sent;  // what reached the terminal
    std::string err;   // standard error, a pipe
};

std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(got));
    return bytes;
}

// studentdb-file run in directory with its standard output on a fresh pseudo-terminal of its own
// (its controlling terminal) and its standard error on a pipe.
TerminalRun exportAtTerminal(const std::vector<std::string>& args, const std::string& directory) {
    TerminalRun result;
    const int controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return result;
    const std::string terminalName = ptsname(controller);
    int errors[2];
    if (pipe(errors) != 0) return result;
    std::vector<std::string> argv{STUDENTDB_FILE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = startAtTerminal(argv, terminalName, directory, errors[1]);
    close(errors[1]);
    result.err = readAll(errors[0]);
    close(errors[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    (void)fcntl(controller, F_SETFL, O_NONBLOCK);
    result.sent = readAll(controller);
    close(controller);
    return result;
}

class ExportAtTerminalTest : public ToolTest, public ::testing::WithParamInterface<const char*> {};

// With no register at all: the refusal comes before the register is read, for each binary
// format.
TEST_P(ExportAtTerminalTest, AWorkbookIsRefusedNamingFile) {
    for (const char* format : {"xlsx", "ods"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args{"export", "--format", format};
        if (GetParam()[0] != '\0') args.emplace_back(GetParam());
        const TerminalRun run = exportAtTerminal(args, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, kRefusal);
        EXPECT_EQ(run.sent, "");
    }
}

INSTANTIATE_TEST_SUITE_P(NoFile, ExportAtTerminalTest, ::testing::Values("", "-"),
                         [](const auto& info) {
                             return std::string(info.param[0] == '\0' ? "None" : "Dash");
                         });

TEST_F(ExportAtTerminalTest, AFileAPipeAndACsvAreWrittenAsBefore) {
    writeRegister(registerOf({student(8343001, "Sara", "CS", "Rasht", 18.5F)}));
    TerminalRun run = exportAtTerminal({"export", "--format", "xlsx", "class.xlsx"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.sent, "");
    EXPECT_EQ(readFile(path("class.xlsx")).substr(0, 4), kZipStart);
    // A pipe gets the workbook too: the same students (its bytes hold the time it was made).
    const RunResult piped = tool({"export", "--format", "xlsx"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    writeFile(path("piped.xlsx"), piped.out);
    for (const char* workbook : {"class.xlsx", "piped.xlsx"}) {
        const RunResult back = tool({"--register", "back.dat", "import", "--replace", workbook});
        EXPECT_EQ(back.status, 0) << workbook << ": " << back.err;
        EXPECT_TRUE(readFile(path("back.dat")) == registerBytes()) << workbook;
    }
    run = exportAtTerminal({"export"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    // The terminal turns each line end into CR LF, and the CSV's own CR LF into CR CR LF.
    EXPECT_EQ(run.sent, "id,name,major,city,average\r\r\n8343001,Sara,CS,Rasht,18.5\r\r\n");
}

}  // namespace
