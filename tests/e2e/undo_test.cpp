// The menu's reset at a terminal (tmux), then `studentdb-file undo`: the register is back byte for
// byte, a trailing fragment of a foreign file too, and the menu's screens are as without versions.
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

TEST(ResetThenUndo, GivesBackTheRegisterByteForByte) {
    MultiplexerSession session;
    writeFileBytes(session.path(kDataFileName), kTwoAndAFragment);
    ASSERT_TRUE(startAtMenu(session));
    session.type("0y");
    EXPECT_TRUE(session.waitForText("New data file created."));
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

}  // namespace
