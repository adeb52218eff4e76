// Times two commands as whole processes, alternating them run by run so that both see the same
// state of the machine, and prints the median and the fastest run of each in microseconds:
//
//   whole_process_timer RUNS DIRECTORY KEYS -- FIRST_COMMAND... -- SECOND_COMMAND...
//
//   whole_process_timer RUNS DIRECTORY KEYS --second-keys SECOND_KEYS -- FIRST... -- SECOND...
//
// Both run in DIRECTORY with their output on /dev/null. The first reads KEYS from a pipe (as
// `printf KEYS | FIRST_COMMAND` would give them); the second reads /dev/null, or SECOND_KEYS
// from a pipe when they are given. Each time runs from
// just before the process is created to just after it has been waited for. Prints one line:
// "FIRST_MEDIAN SECOND_MEDIAN FIRST_MIN SECOND_MIN".

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWarmUpRuns = 5;
constexpr int kExecFailed = 127;
constexpr int kDecimal = 10;
constexpr std::size_t kDefaultPipeCapacity = 65536;
constexpr const char* kNullDevice = "/dev/null";
constexpr std::string_view kSeparator = "--";
constexpr std::string_view kSecondKeysOption = "--second-keys";

using Clock = std::chrono::steady_clock;

struct Command {
    std::vector<char*> argv;  // ends with a null pointer
    bool keysFromPipe = false;
};

[[noreturn]] void failWith(const char* what) {
    std::perror(what);
    std::exit(EXIT_FAILURE);
}

// In the child: the descriptors and directory of the run, then the command.
[[noreturn]] void startChild(const Command& command, const char* directory, int input) {
    const int nothing = open(kNullDevice, O_WRONLY);
    if (nothing < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(nothing, STDOUT_FILENO) < 0 ||
        chdir(directory) != 0)
        _exit(kExecFailed);
    execvp(command.argv[0], command.argv.data());
    _exit(kExecFailed);
}

// The input of one run: a pipe already holding the keys and closed for writing, or /dev/null.
int inputFor(const Command& command, std::string_view keys) {
    if (!command.keysFromPipe) {
        const int nothing = open(kNullDevice, O_RDONLY);
        if (nothing < 0) failWith(kNullDevice);
        return nothing;
    }
    int ends[2];
    if (pipe(ends) != 0) failWith("pipe");
    // A batch longer than the pipe's default capacity must still fit before the command starts.
    if (keys.size() > kDefaultPipeCapacity &&
        fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(keys.size())) < 0)
        failWith("F_SETPIPE_SZ");
    if (write(ends[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        failWith("write");
    close(ends[1]);
    return ends[0];
}

// One run, in microseconds; ends the timer when the command fails.
double timeRun(const Command& command, const char* directory, std::string_view keys) {
    const int input = inputFor(command, keys);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) failWith("fork");
    if (child == 0) startChild(command, directory, input);
    int status = 0;
    if (waitpid(child, &status, 0) != child) failWith("waitpid");
    const Clock::time_point end = Clock::now();
    close(input);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        (void)std::fprintf(stderr, "%s failed (status %d)\n", command.argv[0], status);
        std::exit(EXIT_FAILURE);
    }
    return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// Splits "A... -- B..." into the two commands.
bool parseCommands(int argc, char** argv, int first, Command& a, Command& b) {
    Command* filling = nullptr;
    for (int i = first; i < argc; ++i) {
        if (argv[i] == kSeparator) {
            filling = filling == nullptr ? &a : (filling == &a ? &b : nullptr);
            if (filling == nullptr) return false;
            continue;
        }
        if (filling == nullptr) return false;
        filling->argv.push_back(argv[i]);
    }
    a.argv.push_back(nullptr);
    b.argv.push_back(nullptr);
    return a.argv.size() > 1 && b.argv.size() > 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kKeysArgument = 3;
    int commandsFrom = kKeysArgument + 1;
    Command first{{}, true};
    Command second{{}, false};
    std::string_view secondKeys;
    if (argc > commandsFrom + 1 && argv[commandsFrom] == kSecondKeysOption) {
        secondKeys = argv[commandsFrom + 1];
        second.keysFromPipe = true;
        commandsFrom += 2;
    }
    if (argc <= commandsFrom || !parseCommands(argc, argv, commandsFrom, first, second)) {
        (void)std::fprintf(stderr,
                           "usage: %s RUNS DIRECTORY KEYS [--second-keys KEYS] -- FIRST... -- "
                           "SECOND...\n",
                           argv[0]);
        return EXIT_FAILURE;
    }
    const auto runs = static_cast<int>(std::strtol(argv[1], nullptr, kDecimal));
    const char* directory = argv[2];
    const std::string_view keys = argv[kKeysArgument];
    if (runs <= 0) failWith("RUNS");

    for (int i = 0; i < kWarmUpRuns; ++i) {
        timeRun(first, directory, keys);
        timeRun(second, directory, secondKeys);
    }
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    // Each takes the lead in every other pair, so neither always runs right after the other.
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            firstTimes.push_back(timeRun(first, directory, keys));
            secondTimes.push_back(timeRun(second, directory, secondKeys));
        } else {
            secondTimes.push_back(timeRun(second, directory, secondKeys));
            firstTimes.push_back(timeRun(first, directory, keys));
        }
    }
    std::printf("%.1f %.1f %.1f %.1f\n", median(firstTimes), median(secondTimes),
                fastest(firstTimes), fastest(secondTimes));
    return EXIT_SUCCESS;
}
