// The harness's own road for bytes, in both emulators: what a test types reaches the program byte
// for byte, and what the program writes reaches output() byte for byte, whatever the bytes mean
// to the emulator's command language on the way (quotes, $, ;, backslashes, control bytes).
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

// Every byte a raw terminal passes on as it is, from both ends.
std::string everyByte() {
    std::string bytes;
    constexpr int kByteValues = 256;
    for (int value = 1; value < kByteValues; ++value)
        bytes += static_cast<char>(value);
    return bytes;
}

SessionOptions through(Emulator emulator, const char* launcher) {
    SessionOptions options;
    options.emulator = emulator;
    options.launcher = launcher;
    return options;
}

// Whether the session's program is by now the command of that name (its launcher has run what
// came before it).
bool runs(const MultiplexerSession& session, const std::string& command) {
    return readFileBytes("/proc/" + std::to_string(session.pid()) + "/comm") == command + "\n";
}

class BytesOnTheWay : public ::testing::TestWithParam<Emulator> {};

// In place of the program, a cat that writes what the terminal gives it to a file.
TEST_P(BytesOnTheWay, TypedTextReachesTheProgramAsTyped) {
    MultiplexerSession session(through(GetParam(), "sh -c 'stty raw -echo; exec cat > typed' sh"));
    session.start();
    // Typed before the terminal is raw, the bytes would meet its line editing.
    ASSERT_TRUE(session.waitFor([&](const Rows&) { return runs(session, "cat"); }));
    const std::string text =
        "plain words, then ;'\"$HOME~#{x}\\\\n\\ \t\r\n and UTF-8: \xc3\xa9\xe2\x82\xac";
    const std::string path = session.path("typed");
    session.type(text);
    session.type(";");
    EXPECT_TRUE(session.waitFor([&](const Rows&) { return readFileBytes(path) == text + ";"; }))
        << readFileBytes(path);
}

// In place of the program, a cat that writes every byte to the terminal as it is.
TEST_P(BytesOnTheWay, WrittenBytesReachOutputAsWritten) {
    MultiplexerSession session(through(GetParam(), "sh -c 'stty raw; cat bytes; exec cat' sh"));
    writeFileBytes(session.path("bytes"), everyByte());
    session.start();
    EXPECT_TRUE(session.waitForOutput([](const std::string& output) {
        return output == everyByte();
    })) << session.output().size()
        << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Emulators, BytesOnTheWay,
                         ::testing::Values(Emulator::Tmux, Emulator::Screen),
                         [](const auto& info) { return std::string(emulatorName(info.param)); });

}  // namespace
