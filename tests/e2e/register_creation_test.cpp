// What the reset and the entry meet where they create the register: links that another user
// planted as stud.dat in a sticky directory that anyone may write (as /tmp is), with the
// kernel's protection of such links on, where root's reset and entry must neither write the
// file a link leads to nor create one where a link to nothing points; and a register that
// another program creates while the blank-register question waits for its answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../unit/protected_links.h"
#include "harness.h"
#include "table_screen.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kVictimBytes = "only root may write this\n";

struct PlantedCase {
    const char* label;
    const char* keys;  // from the menu to the message
    bool dangling;     // the link leads to no file
    const char* message;
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.label; }

const PlantedCase kPlantedCases[] = {
    {"Reset", "0y", false, "The blank data file could not be created: Permission denied."},
    {"ResetDangling", "0y", true,
     "The blank data file could not be created: A symbolic link to no file."},
    {"Entry", "1", false, "The register stud.dat cannot be read: Permission denied"},
    // The kernel refuses to follow the link before it looks for the file it names.
    {"EntryDangling", "1", true, "The register stud.dat cannot be read: Permission denied"},
};

class PlantedLink : public ::testing::TestWithParam<PlantedCase> {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "needs root and setpriv";
        if (!protectLinks()) GTEST_SKIP() << "needs fs.protected_symlinks";
        std::string pattern = (fs::temp_directory_path() / "victim-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        victimDir_ = pattern;
    }
    void TearDown() override {
        if (!victimDir_.empty()) fs::remove_all(victimDir_);
    }
    std::string victim() const { return victimDir_ + "/victim"; }
    std::string missing() const { return victimDir_ + "/created"; }

  private:
    std::string victimDir_;
};

TEST_P(PlantedLink, IsRefusedAndItsTargetUntouched) {
    MultiplexerSession session;
    ASSERT_EQ(chmod(session.dir().c_str(), 01777), 0);
    writeFileBytes(victim(), kVictimBytes);
    const std::string target = GetParam().dangling ? missing() : victim();
    const std::string plant = "cd " + session.dir() +
                              " && setpriv --reuid=65534 --regid=65534 --clear-groups ln -s " +
                              target + " " + kDataFileName;
    ASSERT_EQ(std::system(plant.c_str()), 0);
    ASSERT_TRUE(startAtMenu(session));
    session.type(GetParam().keys);
    EXPECT_TRUE(session.waitForText(GetParam().message));
    EXPECT_EQ(readFileBytes(victim()), kVictimBytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing())));
    EXPECT_TRUE(fs::is_symlink(session.path(kDataFileName)));
}

INSTANTIATE_TEST_SUITE_P(Commands, PlantedLink, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

const std::string kSaraRecord = recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f);
const std::string kMinaRecord = recordBytes(8343001, "Mina", "EE", "Qom", 9.5f);

// The entry found no register and asks whether to create one; before the answer another program
// creates it with a student. The Y then keeps that register, says so, and the form stores into
// it, so that both students are there.
TEST(CreatedMeanwhile, TheBlankRegisterQuestionKeepsIt) {
    MultiplexerSession session;
    ASSERT_TRUE(startAtMenu(session));
    session.type("1");
    ASSERT_TRUE(session.waitForText("Do you want to create blank data file ? (Y/N)"));
    writeFileBytes(session.path(kDataFileName), registerBytes(kSlotCount, {{0, kSaraRecord}}));
    session.type("y");
    EXPECT_TRUE(session.waitForText(
        "The blank data file could not be created: Another program was first."));
    session.type("k");
    ASSERT_TRUE(session.waitForText("How many student?"));
    session.type("1\nMina\n8343001\nEE\nQom\n9.5\n");
    EXPECT_TRUE(session.waitForText("1 New entry."));
    EXPECT_EQ(readFileBytes(session.path(kDataFileName)),
              registerBytes(kSlotCount, {{0, kSaraRecord}, {1, kMinaRecord}}));
    session.type("k7");
    EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace
