// The menu's reset at a terminal (tmux and GNU screen), which says under its question what it
// erases, then `studentdb-file undo`: the register is back byte for byte, a trailing fragment of
// a foreign file too, and once answered the menu's screens are as without versions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "table_screen.h"

namespace {

const std::string kSaraRecord = recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f);
const std::string kMinaRecord = recordBytes(8343005, "Mina", "EE", "Qom", 9.25f);
const std::string kTwoAndAFragment =
    registerBytes(kSlotCount, {{0, kSaraRecord}, {5, kMinaRecord}}) + "a fragment";

// Runs studentdb-file with these words in the session's directory; its standard output.
std::string fileTool(const MultiplexerSession& session, const std::string& words) {
    const std::string out = session.path("tool.out");
    const std::string command = "cd '" + session.dir() + "' && '" STUDENTDB_FILE_PROGRAM "' " +
                                words + " > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFileBytes(out);
    const std::string said = readFileBytes(out);
    std::filesystem::remove(out);
    return said;
}

const Rows kQuestion = {"Student's DataBase", "------------------", "",
                        "         Do you want to create blank data file ? (Y/N)"};

class ResetThenUndo : public ::testing::TestWithParam<Emulator> {};

TEST_P(ResetThenUndo, GivesBackTheRegisterByteForByte) {
    SessionOptions options;
    options.emulator = GetParam();
    MultiplexerSession session(options);
    writeFileBytes(session.path(kDataFileName), kTwoAndAFragment);
    ASSERT_TRUE(startAtMenu(session));
    session.type("0");
    Rows noted = kQuestion;
    noted.emplace_back("It holds 2 students; studentdb-file undo brings them back.");
    ASSERT_TRUE(session.waitForScreen(noted));
    session.type("y");
    Rows created = kQuestion;
    created.back() += " Y";
    created.emplace_back("         New data file created.");
    EXPECT_TRUE(session.waitForScreen(created));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
    const std::string blank = readFileBytes(session.path(kDataFileName));
    EXPECT_EQ(blank, registerBytes(kSlotCount, {}));
    const std::string said = fileTool(session, "undo");
    EXPECT_EQ(said.rfind("Put back the register as it was before reset (", 0), 0u) << said;
    EXPECT_NE(said.find("), 2 students.\n"), std::string::npos) << said;
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)), kTwoAndAFragment);
    // The undo kept the blank register first: a second undo gives it back.
    (void)fileTool(session, "undo");
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)), blank);
}

INSTANTIATE_TEST_SUITE_P(Emulators, ResetThenUndo,
                         ::testing::Values(Emulator::Tmux, Emulator::Screen),
                         [](const auto& info) { return std::string(emulatorName(info.param)); });

}  // namespace
