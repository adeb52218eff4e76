// Files that another user planted under the names the program looks for beside the register (its
// undo file, its temporary files), on a filesystem without extended attributes (ramfs), where the
// undo of a slot rewrite is kept in a file: every command of the register's user goes on as if
// they were not there, leaves them as they are, and check names them.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/slot_guard.h"
#include "tool_run.h"

namespace {

const std::string kVersionsName = std::string(kDataFileName) + ".versions";

namespace fs = std::filesystem;

constexpr uid_t kUserId = 65534;      // the register's user: nobody, as RunOptions::unprivileged
constexpr uid_t kStrangerId = 65533;  // who plants the files; check names this user
constexpr const char* kUndoName = "stud.dat.undo";
constexpr const char* kTemporaryName = "stud.dat.new-4000001";
// An export's temporary file, which the next export of that file removes when it is trusted.
constexpr const char* kPartName = "class.csv.part-4000001";
constexpr const char* kCsv = "id,name,major,city,average\n8343001,Mina,EE,Qom,9.5\n";

// Slot 56 crosses a page: a rewrite that changes both sides of it is guarded by an undo.
const StudentRecord kOld = student(8343056, "Old", "Art", "Tabriz", 2.5F);
const StudentRecord kSara = student(8343000, "Sara", "CS", "Rasht", 17.5F);

// What the stranger plants, as a shell command run in the directory; NAME stands for the name.
struct PlantedCase {
    const char* label;
    const char* command;
    const char* distrust;  // what check says of it
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.label; }

const PlantedCase kPlantedCases[] = {
    {"File", "echo planted > NAME", "owned by user 65533"},
    {"ModeZero", "echo planted > NAME && chmod 000 NAME", "owned by user 65533"},
    {"Link", "ln -s stud.dat NAME", "a symbolic link"},
};

std::string withName(std::string command, const std::string& name) {
    for (std::size_t at = command.find("NAME"); at != std::string::npos;
         at = command.find("NAME", at))
        command.replace(at, 4, name);
    return command;
}

// What lstat says of a file: its owner, mode and (for a link) where it leads.
std::string describe(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return "missing";
    std::string text = std::to_string(info.st_uid) + " " + std::to_string(info.st_mode);
    if (S_ISLNK(info.st_mode)) return text + " -> " + fs::read_symlink(path).string();
    return text + " " + readFile(path);
}

// A ramfs, which keeps no extended attributes, mounted over the test's directory and open to
// anyone as /tmp is (sticky, mode 1777); the register belongs to nobody.
class PlantedBeside : public ToolTest, public ::testing::WithParamInterface<PlantedCase> {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
        ToolTest::SetUp();
        if (mount("ramfs", dir.c_str(), "ramfs", 0, nullptr) != 0)
            GTEST_SKIP() << "a ramfs cannot be mounted here";
        mounted = true;
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        writeRegister(registerOf({kSara, kOld}));
        writeFile(path("in.csv"), kCsv);
        for (const char* name : {kDataFileName, "in.csv"})
            ASSERT_EQ(chown(path(name).c_str(), kUserId, kUserId), 0);
        const char* value = "x";
        if (setxattr(path(kDataFileName).c_str(), kUndoAttribute, value, 1, 0) == 0 ||
            errno != EOPNOTSUPP)
            GTEST_SKIP() << "this ramfs keeps user attributes";
        for (const char* name : {kUndoName, kTemporaryName, kPartName}) {
            const RunResult planted =
                run({"setpriv", "--reuid=" + std::to_string(kStrangerId),
                     "--regid=" + std::to_string(kStrangerId), "--clear-groups", "sh", "-c",
                     withName(GetParam().command, name)});
            ASSERT_EQ(planted.status, 0) << planted.err;
            planted_.push_back(describe(path(name)));
        }
    }
    void TearDown() override {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (!dir.empty()) ToolTest::TearDown();
    }
    RunResult asUser(const std::vector<std::string>& argv, const std::string& input = {}) const {
        RunOptions options;
        options.unprivileged = true;
        options.input = input;
        return run(argv, options);
    }
    // The planted files are there as they were planted, and nothing else is left beside them
    // but, after changes, the user's own versions of the register.
    void expectPlantedUntouched(bool changed) const {
        EXPECT_EQ(describe(path(kUndoName)), planted_[0]);
        EXPECT_EQ(describe(path(kTemporaryName)), planted_[1]);
        EXPECT_EQ(describe(path(kPartName)), planted_[2]);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {kPartName, "in.csv", kDataFileName, kTemporaryName,
                                             kUndoName};
        if (changed) {
            expected.insert(expected.begin(), "class.csv");
            expected.push_back(kVersionsName);
        }
        EXPECT_EQ(names, expected);
    }

    bool mounted = false;
    std::vector<std::string> planted_;
};

TEST_P(PlantedBeside, CheckNamesEachAsNotTrusted) {
    const RunResult result = asUser({STUDENTDB_FILE_PROGRAM, "check"});
    const std::string said =
        std::string(": not trusted (") + GetParam().distrust + "), left alone\n";
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, kTemporaryName + said + kUndoName + said +
                              "stud.dat: 800 slots, 2 students, 2 problems\n");
    expectPlantedUntouched(false);
}

// Every reader and writer goes on; a rewrite that only the undo could guard is made without it,
// with one warning.
TEST_P(PlantedBeside, NeverStopsAReadOrAWriteOfTheRegistersUser) {
    const std::string warning = std::string(kUndoName) +
                                ": not trusted, left alone; written without the undo that guards a "
                                "slot against a kill\n";
    RunResult result = asUser({STUDENTDB_FILE_PROGRAM, "edit", "8343056", "--name", "New"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // one side of the page only: no undo needed
    result = asUser({STUDENTDB_FILE_PROGRAM, "edit", "8343056", "--major", "CS", "--average", "8"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, warning);
    result = asUser({STUDENTDB_PROGRAM}, "11\nNew\n8343056\nMath\nRasht\n9.5\nk7");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("stud.dat.undo is not trusted, left alone: written without the"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("1 New entry."), std::string::npos) << result.out;
    result = asUser({STUDENTDB_FILE_PROGRAM, "remove", "8343000"});
    EXPECT_EQ(result.status, 0) << result.err;
    result = asUser({STUDENTDB_FILE_PROGRAM, "import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    result = asUser({STUDENTDB_FILE_PROGRAM, "export", "class.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(path("class.csv")),
              "id,name,major,city,average\r\n8343001,Mina,EE,Qom,9.5\r\n"
              "8343056,New,Math,Rasht,9.5\r\n");
    result = asUser({STUDENTDB_PROGRAM}, "2k7");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("8343056        New"), std::string::npos) << result.out;
    expectPlantedUntouched(true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedBeside, ::testing::ValuesIn(kPlantedCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
