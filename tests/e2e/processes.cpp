#include "processes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// The environment of a command: the test's own without TMUX (a tmux client inside tmux refuses
// to attach), changed by the words of a leading `env` (-u NAME, NAME=VALUE), which are taken off
// argv. Done here instead of by env itself, it saves starting a process for every command.
std::vector<std::string> commandEnvironment(std::vector<std::string>& argv) {
    std::vector<std::string> unset = {"TMUX"};
    std::vector<std::string> set;
    std::size_t words = 0;
    if (!argv.empty() && argv[0] == "env") {
        for (words = 1; words < argv.size(); ++words) {
            if (argv[words] == "-u" && words + 1 < argv.size()) {
                unset.push_back(argv[++words]);
            } else if (argv[words].find('=') != std::string::npos) {
                set.push_back(argv[words]);
                unset.push_back(argv[words].substr(0, argv[words].find('=')));
            } else {
                break;
            }
        }
    }
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(words));
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (std::find(unset.begin(), unset.end(), name) == unset.end())
            environment.emplace_back(variable);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

// The text of a file of /proc/PID; empty when it cannot be read (a process that has ended, or
// is ending, refuses some of them with ESRCH, which a stream would throw for).
std::string procFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}

}  // namespace

std::pair<int, std::string> runCommand(std::vector<std::string> argv, bool keepErrors) {
    // Made before the fork: the child of a process with threads (the tmux control client's
    // reader) allocates nothing.
    std::vector<std::string> environment = commandEnvironment(argv);
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> variables;
    for (auto& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (keepErrors) {
            dup2(fds[1], STDERR_FILENO);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
        }
        const int nullIn = open("/dev/null", O_RDONLY);
        dup2(nullIn, STDIN_FILENO);
        execvpe(args[0], args.data(), variables.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ProcessStat processStat(pid_t pid) {
    const std::string text = procFile(pid, "stat");
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return {};
    // After the name: state, parent, group, session, terminal, terminal's foreground group.
    std::istringstream fields(text.substr(nameEnd + 2));
    ProcessStat parsed;
    long parent = 0, session = 0, terminal = 0;
    fields >> parsed.state >> parent >> parsed.group >> session >> terminal >> parsed.terminalGroup;
    return parsed;
}

char stateLetter(pid_t pid) { return processStat(pid).state; }

std::vector<std::string> systemCallOf(pid_t pid) {
    std::istringstream file(procFile(pid, "syscall"));
    std::vector<std::string> fields;
    for (std::string field; file >> field;)
        fields.push_back(field);
    return fields;
}

bool waitsWithoutLimit(const std::vector<std::string>& call) {
    constexpr std::size_t kTimeoutArgument = 3;
    if (call.size() <= kTimeoutArgument) return false;
    const std::string& timeout = call[kTimeoutArgument];
    if (call[0] == std::to_string(SYS_poll)) {
        return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
    }
    return call[0] == std::to_string(SYS_ppoll) && timeout == "0x0";
}

int unreadInput(pid_t pid) {
    const std::string input = "/proc/" + std::to_string(pid) + "/fd/0";
    const int fd = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int unread = -1;
    const bool terminal = isatty(fd) != 0;
    if (terminal && ioctl(fd, FIONREAD, &unread) != 0) unread = -1;
    close(fd);
    return terminal ? unread : -1;
}

long long bytesRead(pid_t pid) {
    std::istringstream io(procFile(pid, "io"));
    for (std::string key; io >> key;) {
        long long value = -1;
        io >> value;
        if (key == "rchar:") return value;
    }
    return -1;
}
