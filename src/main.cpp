// studentdb: the class register stud.dat of the current directory, from a one-key menu.
//
//   studentdb [--help | --version]
//
// The program takes no arguments: the register is always stud.dat of the current directory, and
// studentdb-file --register works on another. Any argument is looked at before the register is
// opened or the terminal is touched, so a refused one leaves both as they were.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "menu.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr std::string_view kVersionText = "studentdb 1.0\n";

constexpr std::string_view kHelpText =
    "Usage: studentdb\n"
    "Keeps the class register stud.dat of the current directory, from a one-key menu.\n"
    "It takes no arguments: studentdb-file --register PATH works on another register.\n"
    "From a pipe or a file, standard input is read in order, so a script can drive it.\n"
    "\n"
    "Options:\n"
    "  --help             this help\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 when the menu ends, 2 for an argument it does not take.\n";

constexpr std::string_view kUsageLine =
    "Usage: studentdb (no arguments: the register is stud.dat in the current directory; "
    "studentdb-file --register PATH works on another)\n";

// Writes text to the stream; false when it did not all get there.
bool writeAll(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// The help or the version on standard output: 0, or 2 when it could not be written.
int printText(std::string_view text) {
    if (writeAll(stdout, text)) return 0;
    std::perror("studentdb: cannot write to standard output");
    return kUsageStatus;
}

// What the arguments ask for when they ask for anything: the help, the version, or the usage
// line for anything else.
int answerArguments(std::string_view argument, int count) {
    if (count == 1 && argument == "--help") return printText(kHelpText);
    if (count == 1 && argument == "--version") return printText(kVersionText);
    (void)writeAll(stderr, kUsageLine);
    return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return answerArguments(argv[1], argc - 1);
    return runStudentDb(STDIN_FILENO, STDOUT_FILENO);
}
