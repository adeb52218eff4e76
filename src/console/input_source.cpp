#include "console/input_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/terminal.h"

namespace {

constexpr int kKeyWaitMs = 100;  // a lone Esc is told from a key sequence by this pause
constexpr int kNoWait = 0;
constexpr std::size_t kReadChunk = 4096;

// Polls the input: at once, and when nothing is there yet, after beforeWait for at most
// timeoutMs (forever when negative).
int pollInput(InputSource& input, int timeoutMs) {
    pollfd ready{input.fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kNoWait);
    if (polled != 0 || timeoutMs == kNoWait) return polled;
    if (input.beforeWait != nullptr) input.beforeWait();
    // Where a signal's event is taken (onInterrupt), one that comes after beforeWait looked for
    // it ends the wait instead of waiting for the next key.
    if (input.onInterrupt != nullptr) return terminalPoll(ready, timeoutMs);
    return poll(&ready, 1, timeoutMs);
}

// Reads more bytes onto the end of those not yet taken, waiting at most timeoutMs (forever when
// negative). False on time-out or at the end of the input.
bool readMore(InputSource& input, int timeoutMs) {
    input.bytes.erase(0, input.next);
    input.next = 0;
    for (;;) {
        if (input.atEnd) return false;
        const int polled = pollInput(input, timeoutMs);
        if (polled < 0 && errno == EINTR) {
            if (input.onInterrupt != nullptr) input.onInterrupt();
            continue;
        }
        if (polled == 0) return false;
        char chunk[kReadChunk];
        const ssize_t n = read(input.fd, chunk, sizeof chunk);
        if (n > 0) {
            input.bytes.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (input.onInterrupt != nullptr) input.onInterrupt();
        } else {
            input.atEnd = true;  // end of file, or a terminal that has gone away
        }
    }
}

Key takeKey(InputSource& input, KeyKind kind, std::size_t length) {
    const std::string_view key = std::string_view(input.bytes).substr(input.next, length);
    input.next += length;
    return {false, kind, key};
}

}  // namespace

std::string_view waitingBytes(InputSource& input) {
    if (input.next >= input.bytes.size() && !readMore(input, kWaitForever)) return {};
    return std::string_view(input.bytes).substr(input.next);
}

void takeBytes(InputSource& input, std::size_t count) { input.next += count; }

bool inputArrived(const InputSource& input) {
    if (input.next < input.bytes.size() || input.atEnd) return true;
    pollfd ready{input.fd, POLLIN, 0};
    return poll(&ready, 1, kNoWait) > 0;
}

Key readKey(InputSource& input) {
    if (waitingBytes(input).empty()) return {true, KeyKind::kByte, {}};
    if (!input.decodeKeys) return takeKey(input, KeyKind::kByte, 1);
    bool paused = false;
    for (;;) {
        const KeyScan scan = scanKey(std::string_view(input.bytes).substr(input.next), paused);
        if (scan.length > 0) return takeKey(input, scan.kind, scan.length);
        paused = !readMore(input, kKeyWaitMs);
    }
}
