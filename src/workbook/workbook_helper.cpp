// The helper runs with posix_spawn, its standard streams on three pipes; this process feeds its
// input and gathers its output and its words at once (poll), so that neither side waits on a
// full pipe, and waits for it to end. How it ended decides: a signal, an unexpected status, input
// left untaken or output cut short is a failure of the helper, never taken as a success.
#include "workbook/workbook_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "tables/read_chunk.h"

extern char** environ;

namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kOle2Signature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
// The record that ends an archive, all that an empty one holds; 22 bytes long without a comment,
// as the helper writes it.
constexpr std::string_view kArchiveEndSignature = "PK\x05\x06";
constexpr std::size_t kArchiveEndLength = 22;
constexpr std::size_t kMaxWords = 4096;  // of the helper's standard error; the rest is dropped
constexpr int kPipeEnds = 2;

struct Pipe {
    std::array<int, kPipeEnds> ends{-1, -1};
    int& read() { return ends[0]; }
    int& write() { return ends[1]; }
};

void closeEnd(int& fd) {
    if (fd >= 0) (void)close(fd);
    fd = -1;
}

struct HelperPipes {
    Pipe input;
    Pipe output;
    Pipe words;

    HelperPipes() = default;
    HelperPipes(const HelperPipes&) = delete;
    HelperPipes& operator=(const HelperPipes&) = delete;
    ~HelperPipes() {
        for (Pipe* pipe : {&input, &output, &words}) {
            closeEnd(pipe->read());
            closeEnd(pipe->write());
        }
    }
    bool open() {
        return pipe2(input.ends.data(), O_CLOEXEC) == 0 &&
               pipe2(output.ends.data(), O_CLOEXEC) == 0 &&
               pipe2(words.ends.data(), O_CLOEXEC) == 0;
    }
};

struct HelperRun {
    int spawnError = 0;  // errno of the start; 0 when the helper ran
    int waitStatus = 0;
    bool inputTaken = false;  // all of the input went into the helper's pipe
    bool inputTooLong = false;
    int readError = 0;  // errno of a failed read of the input
    std::string words;
};

// What the helper is given, a piece at a time, and where its output goes.
struct HelperFeed {
    HelperFeed(const WorkbookInput& given, std::function<void(std::string_view)> into)
        : input(given), output(std::move(into)) {}

    const WorkbookInput& input;
    std::function<void(std::string_view)> output;
    std::string piece;  // what is being written into the pipe
    std::size_t sent = 0;
    std::size_t total = 0;
    bool startSent = false;
};

// Starts the helper on the pipes' far ends, SIGPIPE back to its default; 0 or an errno value.
int spawnHelper(const std::string& path, const std::vector<std::string>& args, int input,
                HelperPipes& pipes, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    (void)posix_spawn_file_actions_init(&actions);
    (void)posix_spawnattr_init(&attributes);
    (void)posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    (void)posix_spawn_file_actions_adddup2(&actions, pipes.output.write(), STDOUT_FILENO);
    (void)posix_spawn_file_actions_adddup2(&actions, pipes.words.write(), STDERR_FILENO);
    sigset_t defaults;
    sigset_t none;
    (void)sigemptyset(&defaults);
    (void)sigaddset(&defaults, SIGPIPE);
    (void)sigemptyset(&none);
    (void)posix_spawnattr_setsigdefault(&attributes, &defaults);
    (void)posix_spawnattr_setsigmask(&attributes, &none);
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    (void)posix_spawnattr_destroy(&attributes);
    (void)posix_spawn_file_actions_destroy(&actions);
    return error;
}

// The next piece of the input into feed.piece: the start, then what `more` reads. Empty at the
// input's end, or when it cannot be read or is too long (said in run).
void nextPiece(HelperFeed& feed, HelperRun& run) {
    feed.sent = 0;
    feed.piece.clear();
    while (feed.piece.empty()) {
        if (!feed.startSent) {
            feed.startSent = true;
            feed.piece.assign(feed.input.start);
            continue;
        }
        if (!feed.input.more) return;
        feed.piece.resize(kReadChunk);
        const ssize_t got = feed.input.more(feed.piece.data(), feed.piece.size());
        if (got < 0) run.readError = errno;
        if (got <= 0) {
            feed.piece.clear();
            return;
        }
        feed.piece.resize(static_cast<std::size_t>(got));
    }
    feed.total += feed.piece.size();
    if (feed.total > feed.input.limit) {
        run.inputTooLong = true;
        feed.piece.clear();
    }
}

// Writes what the pipe takes now, reading the next piece of the input when one is written;
// closes the pipe when all is written, the input failed, or the helper closed its end.
void feed(int& fd, HelperFeed& feed, HelperRun& run) {
    if (feed.sent == feed.piece.size()) {
        nextPiece(feed, run);
        if (feed.piece.empty()) {
            run.inputTaken = run.readError == 0 && !run.inputTooLong;
            closeEnd(fd);
            return;
        }
    }
    const ssize_t put = write(fd, feed.piece.data() + feed.sent, feed.piece.size() - feed.sent);
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (put < 0) {
        closeEnd(fd);
        return;
    }
    feed.sent += static_cast<std::size_t>(put);
}

// Appends what can be read now from fd to the output; closes it at its end or on a failure.
void drainOutput(int& fd, const std::function<void(std::string_view)>& output) {
    char chunk[kReadChunk];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
        closeEnd(fd);
        return;
    }
    output(std::string_view(chunk, static_cast<std::size_t>(got)));
}

// Appends what can be read now from fd, up to limit bytes in all; closes it at its end or on a
// failure.
void drain(int& fd, std::string& into, std::size_t limit) {
    drainOutput(fd, [&into, limit](std::string_view piece) {
        if (into.size() < limit) into.append(piece.substr(0, limit - into.size()));
    });
}

// Feeds the input and gathers both outputs until the helper has closed them, or the input could
// not be read whole.
void exchange(HelperPipes& pipes, HelperFeed& fed, HelperRun& run) {
    int& in = pipes.input.write();
    int& out = pipes.output.read();
    int& err = pipes.words.read();
    (void)fcntl(in, F_SETFL, O_NONBLOCK);
    while ((out >= 0 || err >= 0) && run.readError == 0 && !run.inputTooLong) {
        std::array<pollfd, 3> watched{{{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (in >= 0 && watched[0].revents != 0) feed(in, fed, run);
        if (out >= 0 && watched[1].revents != 0) drainOutput(out, fed.output);
        if (err >= 0 && watched[2].revents != 0) drain(err, run.words, kMaxWords);
    }
}

// Runs the helper in that mode on the input. SIGPIPE is ignored meanwhile, so that a helper that
// ends before taking all of its input fails a write instead of ending this program. A helper whose
// input could not be read whole is killed: it must not read what it got.
HelperRun runHelper(std::vector<std::string> args, HelperFeed& fed) {
    HelperRun run;
    const std::string path = workbookHelperPath();
    HelperPipes pipes;
    if (path.empty() || !pipes.open()) {
        run.spawnError = path.empty() ? ENOENT : errno;
        return run;
    }
    pid_t pid = -1;
    args.insert(args.begin() + 1, std::to_string(getpid()));
    const bool givenFile = fed.input.file >= 0;
    run.spawnError =
        spawnHelper(path, args, givenFile ? fed.input.file : pipes.input.read(), pipes, pid);
    closeEnd(pipes.input.read());
    if (givenFile) {
        run.inputTaken = true;
        closeEnd(pipes.input.write());
    }
    closeEnd(pipes.output.write());
    closeEnd(pipes.words.write());
    if (run.spawnError != 0) return run;
    struct sigaction ignore {};
    struct sigaction earlier {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGPIPE, &ignore, &earlier);
    exchange(pipes, fed, run);
    if (run.readError != 0 || run.inputTooLong) (void)kill(pid, SIGKILL);
    // Closed before the wait, so that a helper still writing after a failed poll ends.
    closeEnd(pipes.input.write());
    closeEnd(pipes.output.read());
    closeEnd(pipes.words.read());
    while (waitpid(pid, &run.waitStatus, 0) < 0 && errno == EINTR) {
    }
    (void)sigaction(SIGPIPE, &earlier, nullptr);
    return run;
}

std::string withoutLineEnd(std::string words) {
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
        words.pop_back();
    return words;
}

WorkbookResult broken(const std::string& words) {
    return {WorkbookOutcome::broken, "the workbook helper " + workbookHelperPath() + " " + words};
}

// How the run ended, as a result; `wholeOutput` tells whether a successful run's output is whole.
WorkbookResult resultOf(const HelperRun& run, bool wholeOutput) {
    if (run.spawnError != 0)
        return broken("cannot be run: " + std::string(std::strerror(run.spawnError)) +
                      " (it belongs beside studentdb-file)");
    if (WIFSIGNALED(run.waitStatus))
        return broken("was killed by signal " + std::to_string(WTERMSIG(run.waitStatus)) + " (" +
                      strsignal(WTERMSIG(run.waitStatus)) + ")");
    const int status = WEXITSTATUS(run.waitStatus);
    if (status == kHelperRefused) return {WorkbookOutcome::refused, withoutLineEnd(run.words)};
    if (status != 0)
        return broken("failed with status " + std::to_string(status) + ": " +
                      withoutLineEnd(run.words));
    if (!run.inputTaken) return broken("ended before taking all of its input");
    if (!wholeOutput) return broken("ended before writing all of its output");
    return {WorkbookOutcome::done, {}};
}

}  // namespace

bool looksLikeZip(std::string_view bytes) {
    return bytes.starts_with(kZipSignature) || bytes.starts_with(kArchiveEndSignature);
}

bool looksLikeOldExcel(std::string_view bytes) { return bytes.starts_with(kOle2Signature); }

WorkbookResult readWorkbook(const WorkbookInput& input, const std::vector<std::string>& wanted,
                            SheetSink& sink) {
    SheetReceiver receiver(sink);
    HelperFeed fed{input, [&](std::string_view piece) { receiver.take(piece); }};
    std::vector<std::string> args{kReadMode};
    args.insert(args.end(), wanted.begin(), wanted.end());
    const HelperRun run = runHelper(args, fed);
    if (run.readError != 0) return {WorkbookOutcome::unreadable, {}, run.readError};
    if (run.inputTooLong) return {WorkbookOutcome::tooLong, {}};
    const bool ended = WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0;
    return resultOf(run, receiver.finish() && ended);
}

WorkbookResult makeWorkbook(const WorkbookTable& table, WorkbookFormat format, std::string& bytes) {
    const std::string text = tableText(table);
    const WorkbookInput input{text, {}, text.size()};
    std::string output;
    HelperFeed fed{input, [&](std::string_view piece) { output += piece; }};
    const HelperRun run =
        runHelper({format == WorkbookFormat::ods ? kWriteOdsMode : kWriteMode}, fed);
    const std::string_view made = output;
    const bool whole =
        made.size() >= kArchiveEndLength &&
        made.substr(made.size() - kArchiveEndLength).starts_with(kArchiveEndSignature);
    bytes = std::move(output);
    return resultOf(run, whole);
}
