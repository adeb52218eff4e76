// The signals the program is started with or sent from outside: a stop (Ctrl-Z) in the middle of
// a long piped batch never leaves another copy waiting for the lock, and a signal that the
// program's parent ignored (nohup, `trap '' INT`) does not end it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "harness.h"
#include "store/student_record.h"

namespace {

constexpr mode_t kFifoMode = 0600;
const std::string kDataFile = kDataFileName;
const std::string kBlankRegister = registerBytes(kSlotCount, {});
// The most the count of a batch can be: the batch goes on for as long as the input does.
const std::string kEndlessCount = "2147483647\n";
const std::string kStudentAnswers = "Student\n8343000\nCS\nRasht\n12.5\n";
const std::string kStoredStudent = recordBytes(8343000, "Student", "CS", "Rasht", 12.5f);

// ---- a stop during a piped batch -----------------------------------------------------------

// Feeds the batch's answers into a FIFO for as long as the program reads them, faster than it
// stores them, so that the program is never waiting for input.
class EndlessBatch {
  public:
    explicit EndlessBatch(std::string fifo) : fifo_(std::move(fifo)) {
        if (mkfifo(fifo_.c_str(), kFifoMode) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([this] { feed(); });
    }
    ~EndlessBatch() {
        stop_ = true;
        writer_.join();
    }
    EndlessBatch(const EndlessBatch&) = delete;
    EndlessBatch& operator=(const EndlessBatch&) = delete;

  private:
    void feed() {
        // A program that has gone makes the write fail (EPIPE) instead of ending the tests.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = openOnceRead();
        if (fd < 0) return;
        const std::string head = "1" + kEndlessCount;
        std::string answers;
        while (answers.size() < kPipeChunk)
            answers += kStudentAnswers;
        bool ok = write(fd, head.data(), head.size()) > 0;
        while (ok && !stop_)
            ok = write(fd, answers.data(), answers.size()) > 0 || errno == EINTR;
        close(fd);
    }

    // The FIFO opened for writing once the program's shell has opened it for reading; -1 when
    // the test ends first.
    int openOnceRead() const {
        while (!stop_) {
            const int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            std::this_thread::yield();
        }
        return -1;
    }

    static constexpr std::size_t kPipeChunk = std::size_t{64} * 1024;
    std::string fifo_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// A second copy that stores one student in the last slot, input piped, while the first is
// stopped; its screen as plain text.
std::string storeWithSecondCopy(const MultiplexerSession& session) {
    const std::string out = session.path("second.out");
    const std::string command = "cd '" + session.dir() +
                                "' && printf '11\\nLast\\n8343799\\nLaw\\nYazd\\n19.75\\nk7' | '" +
                                STUDENTDB_PROGRAM + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFileBytes(out);
}

// Ctrl-Z in the middle of a long batch: the program stops only once it has let go of its lock,
// so a second copy stores at once, every time (no "In use by another program" after 5 seconds).
TEST(StopDuringABatch, NeverKeepsTheLockFromAnotherCopy) {
    constexpr int kStops = 8;
    SessionOptions options;
    options.stdinPath = "keys";
    MultiplexerSession session(options);
    writeFileBytes(session.path(kDataFile), kBlankRegister);
    const EndlessBatch batch(session.path("keys"));
    session.start();
    // The batch is under way once its first student is in the file.
    ASSERT_TRUE(session.waitFor([&](const Rows&) {
        return readFileBytes(session.path(kDataFile)).substr(0, kRecordSize) == kStoredStudent;
    }));
    for (int stop = 1; stop <= kStops; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        session.key("C-z");
        ASSERT_TRUE(session.waitForStop());
        const std::string second = storeWithSecondCopy(session);
        EXPECT_NE(second.find("1 New entry."), std::string::npos) << second;
        EXPECT_EQ(second.find("In use"), std::string::npos) << second;
        session.resume();
        if (HasFailure()) break;
    }
    const std::string last = recordBytes(8343799, "Last", "Law", "Yazd", 19.75f);
    EXPECT_EQ(readFileBytes(session.path(kDataFile)).substr(std::size_t{799} * kRecordSize), last);
    session.sendSignal(SIGTERM);
    EXPECT_NE(session.waitForExit(), -1);
}

// ---- signals ignored at start --------------------------------------------------------------

struct IgnoredSignal {
    const char* label;
    // Run with the program as its arguments: starts it with the signal ignored.
    const char* launcher;
    int signal;
    const char* key;  // the key that sends it at the terminal; nullptr to send it with kill
};

void PrintTo(const IgnoredSignal& c, std::ostream* out) { *out << c.label; }

// Launchers that start the program given after them with a signal ignored. nohup would take the
// terminal away from the program's input and output; it gets them back on descriptors of its own.
const IgnoredSignal kIgnoredSignals[] = {
    {"TrapInt", "sh -c 'trap \"\" INT; exec \"$@\"' sh", SIGINT, "C-c"},
    {"TrapQuit", "sh -c 'trap \"\" QUIT; exec \"$@\"' sh", SIGQUIT, "C-\\"},
    {"TrapTerm", "sh -c 'trap \"\" TERM; exec \"$@\"' sh", SIGTERM, nullptr},
    {"Nohup",
     "sh -c 'exec 4<&0 5>&1 </dev/null >/dev/null; "
     "exec nohup sh -c \"exec \\\"\\$@\\\" <&4 >&5 4<&- 5>&-\" sh \"$@\"' sh",
     SIGHUP, nullptr},
};

class SignalIgnoredAtStart : public ::testing::TestWithParam<IgnoredSignal> {};

// The signal arrives at the menu and in the middle of an answer: the program goes on as if
// nothing had come, and still ends on 7 with the terminal as it found it.
TEST_P(SignalIgnoredAtStart, StaysIgnored) {
    const IgnoredSignal& c = GetParam();
    SessionOptions options;
    options.launcher = c.launcher;
    MultiplexerSession session(options);
    session.start();
    ASSERT_TRUE(session.waitForScreen(menuScreen()));
    const auto sendIt = [&] {
        if (c.key != nullptr) {
            session.key(c.key);
        } else {
            session.sendSignal(c.signal);
        }
    };
    sendIt();
    EXPECT_TRUE(session.staysUnchanged());
    ASSERT_EQ(session.waitForExit(std::chrono::milliseconds(0)), -1) << "the signal ended it";
    session.type("2");
    ASSERT_TRUE(session.waitForText("file not found."));
    sendIt();
    EXPECT_TRUE(session.staysUnchanged());
    session.type("k");
    ASSERT_TRUE(session.waitForScreen(menuScreen()));
    session.type("7");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.ttyAfter(), session.ttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnoredAtStart, ::testing::ValuesIn(kIgnoredSignals),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
