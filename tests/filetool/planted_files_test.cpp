// Files that someone else put where studentdb-file writes: links planted by another user in a
// sticky world-writable directory (as /tmp is), a temporary file planted under the name an
// export will use, leftovers of writers killed with kill -9, and what check and the commands
// that lock the register do about those.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protected_links.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobodyId = 65534;
constexpr const char* kVictimBytes = "only root may write this\n";
constexpr const char* kCsv = "id,name,major,city,average\n8343001,Mina,EE,Qom,9.5\n";

const StudentRecord kSara = student(8343000, "Sara", "CS", "Rasht", 17.5F);

// The file names in the directory, sorted.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- links and files planted by another user --------------------------------------------

// Root runs the commands in a sticky directory that anyone may write, with the kernel's
// protection of links in such directories on.
class PlantedByAnotherUser : public ToolTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
        if (!protectLinks()) GTEST_SKIP() << "needs fs.protected_symlinks";
        ToolTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        std::string pattern = (fs::temp_directory_path() / "victim-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        victimDir = pattern;
        writeFile(victim(), kVictimBytes);
        ASSERT_EQ(chmod(victim().c_str(), 0644), 0);
        writeFile(path("in.csv"), kCsv);
    }
    void TearDown() override {
        if (!victimDir.empty()) fs::remove_all(victimDir);
        if (!dir.empty()) ToolTest::TearDown();
    }
    std::string victim() const { return victimDir + "/victim"; }
    std::string missing() const { return victimDir + "/created"; }
    // Runs a shell command as nobody in the directory.
    void asNobody(const std::string& command) const {
        RunOptions options;
        options.unprivileged = true;
        const RunResult result = run({"sh", "-c", command}, options);
        ASSERT_EQ(result.status, 0) << command << ": " << result.err;
    }

    std::string victimDir;
};

struct PlantedLinkCase {
    const char* label;
    std::vector<std::string> args;
    const char* linkName;
    bool dangling;       // the link leads to a file that does not exist
    const char* reason;  // what the command says
};

void PrintTo(const PlantedLinkCase& c, std::ostream* out) { *out << c.label; }

constexpr const char* kRefused = "Permission denied";
constexpr const char* kLinkToNothing = "A symbolic link to no file";

const PlantedLinkCase kPlantedLinks[] = {
    {"Import", {"import", "in.csv"}, kDataFileName, false, kRefused},
    {"ImportDangling", {"import", "in.csv"}, kDataFileName, true, kLinkToNothing},
    {"ImportReplace", {"import", "--replace", "in.csv"}, kDataFileName, false, kRefused},
    {"ImportReplaceDangling",
     {"import", "--replace", "in.csv"},
     kDataFileName,
     true,
     kLinkToNothing},
    {"Export", {"export", "class.csv"}, "class.csv", false, kRefused},
    {"ExportDangling", {"export", "class.csv"}, "class.csv", true, kLinkToNothing},
};

class PlantedLink : public PlantedByAnotherUser,
                    public ::testing::WithParamInterface<PlantedLinkCase> {};

// The link is refused with its reason; the file it leads to stays as it was, or is not made.
TEST_P(PlantedLink, IsRefusedAndItsTargetUntouched) {
    const PlantedLinkCase& c = GetParam();
    if (std::string(c.linkName) != kDataFileName) writeRegister(registerOf({kSara}));
    asNobody("ln -s " + (c.dangling ? missing() : victim()) + " " + c.linkName);
    const RunResult result = tool(c.args);
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(readFile(victim()), kVictimBytes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing())));
    EXPECT_TRUE(fs::is_symlink(path(c.linkName)));
}

INSTANTIATE_TEST_SUITE_P(Commands, PlantedLink, ::testing::ValuesIn(kPlantedLinks),
                         [](const auto& info) { return std::string(info.param.label); });

// A link root made itself in the same directory is followed as before.
TEST_F(PlantedByAnotherUser, OwnLinkIsStillFollowed) {
    writeFile(victimDir + "/real.dat", bytesOf(registerOf({kSara})));
    fs::create_symlink(victimDir + "/real.dat", path(kDataFileName));
    const RunResult result = tool({"import", "in.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(path(kDataFileName)));
    EXPECT_EQ(readFile(victimDir + "/real.dat"),
              bytesOf(registerOf({kSara, student(8343001, "Mina", "EE", "Qom", 9.5F)})));
}

// Another user makes the export's temporary file first, under the name of the export's own
// process number, readable and writable by all, while the export waits for the register's lock.
// The export must neither write into it nor make it the FILE.
TEST_F(PlantedByAnotherUser, ExportNeverWritesIntoAPlantedTemporaryFile) {
    writeRegister(registerOf({kSara}));
    const int held = open(path(kDataFileName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    StartedProgram exporter = startTool({"export", "class.csv"});
    ASSERT_TRUE(waitUntilInCall(exporter.pid, SYS_clock_nanosleep));
    const std::string planted = "class.csv.part-" + std::to_string(exporter.pid);
    asNobody("umask 0; : > " + planted);
    close(held);
    const RunResult result = finishProgram(exporter);
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(stat(path("class.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "the export is the planted file";
    EXPECT_EQ(readFile(path("class.csv")),
              "id,name,major,city,average\r\n8343000,Sara,CS,Rasht,17.5\r\n");
    ASSERT_EQ(stat(path(planted).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobodyId);
    EXPECT_EQ(info.st_size, 0) << "the export was written into the planted file";
}

// ---- leftovers -----------------------------------------------------------------------------

class Leftovers : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        std::vector<StudentRecord> students;
        for (std::int32_t k = 0; k < kSlotCount; ++k)
            students.push_back(
                student(kFirstStudentId + k, "S" + std::to_string(k), "CS", "Qom", 1));
        writeRegister(registerOf(students));
    }
    // Only the register and the export beside it.
    void expectNothingLeft() const {
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"class.csv", kDataFileName}));
    }
    void exportWhole() const {
        const RunResult result = tool({"export", "class.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
    }
};

// An export killed while it syncs its new file (it exists then under its own name or none)
// leaves nothing that the next export does not remove.
TEST_F(Leftovers, ExportKilledWhileItSyncsLeavesNothing) {
    constexpr int kKills = 5;
    // An export that ends before it is seen in its sync is run again.
    constexpr int kMaxTries = 50;
    int landed = 0;
    for (int tries = 0; landed < kKills && tries < kMaxTries && !HasFailure(); ++tries) {
        StartedProgram exporter = startTool({"export", "class.csv"});
        const std::string fsync = std::to_string(SYS_fsync);
        std::string call;
        (void)pollUntil(
            [&] {
                call = systemCallOf(exporter.pid);
                return call == fsync || hasEnded(exporter.pid);
            },
            "the export never ended", true);
        kill(exporter.pid, SIGKILL);
        const RunResult killed = finishProgram(exporter);
        if (call != fsync || killed.status != -1) continue;
        ++landed;
        exportWhole();
        expectNothingLeft();
    }
    EXPECT_EQ(landed, kKills) << "too few kills landed in the sync";
}

// Kills at any moment of an export, each followed by a whole export.
TEST_F(Leftovers, ExportKilledAtAnyMomentLeavesNothing) {
    constexpr int kKills = 30;
    // An export of 800 students takes about a millisecond or two; kills land before, inside and
    // after it.
    constexpr int kLatestKillMicroseconds = 4000;
    std::mt19937 random(18);
    std::uniform_int_distribution<int> moment(0, kLatestKillMicroseconds);
    for (int k = 0; k < kKills && !HasFailure(); ++k) {
        StartedProgram exporter = startTool({"export", "class.csv"});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(exporter.pid, SIGKILL);
        (void)finishProgram(exporter);
        exportWhole();
        expectNothingLeft();
    }
}

constexpr const char* kDeadWriters = "stud.dat.new-4000001";
constexpr const char* kLiveWriters = "stud.dat.new-4000002";

// check names a temporary file of the register that no process holds, and only that one.
TEST_F(Leftovers, CheckReportsADeadWritersFile) {
    writeFile(path(kDeadWriters), "partial");
    writeFile(path(kLiveWriters), "partial");
    const int live = open(path(kLiveWriters).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    const RunResult result = tool({"check"});
    close(live);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, std::string(kDeadWriters) +
                              ": a temporary file of stud.dat left by a program that has gone\n"
                              "stud.dat: 800 slots, 800 students, 1 problem\n");
    EXPECT_TRUE(fs::exists(path(kDeadWriters))) << "check changes nothing";
}

struct LockingCommand {
    const char* label;
    std::vector<std::string> argv;
    std::string input;
};

void PrintTo(const LockingCommand& c, std::ostream* out) { *out << c.label; }

const LockingCommand kLockingCommands[] = {
    {"Remove", {STUDENTDB_FILE_PROGRAM, "remove", "8343000"}, ""},
    {"Import", {STUDENTDB_FILE_PROGRAM, "import", "in.csv"}, ""},
    {"ImportReplace", {STUDENTDB_FILE_PROGRAM, "import", "--replace", "in.csv"}, ""},
    // The menu's entry, storing one student.
    {"Entry", {STUDENTDB_PROGRAM}, "11\nMina\n8343001\nEE\nQom\n9.5\nk7"},
    // The menu's reset of the register.
    {"Reset", {STUDENTDB_PROGRAM}, "0yk7"},
};

class LockingCommandRemovesLeftovers : public Leftovers,
                                       public ::testing::WithParamInterface<LockingCommand> {};

// A command that takes the register's exclusive lock removes the file of a dead writer of this
// user; the one of a writer still at work stays, and so does one of another user, and the user's
// own files whose names only look like a temporary file's.
TEST_P(LockingCommandRemovesLeftovers, RemovesOnlyADeadWritersFile) {
    constexpr const char* kOtherUsers = "stud.dat.new-4000003";
    const char* const lookAlikes[] = {"stud.dat.old-4000004", "stud.dat.new-4000005x",
                                      "stud.dat.new-"};
    writeFile(path("in.csv"), kCsv);
    for (const char* name : {kDeadWriters, kLiveWriters, kOtherUsers})
        writeFile(path(name), "partial");
    for (const char* name : lookAlikes)
        writeFile(path(name), "the user's own");
    const bool otherUser =
        geteuid() == 0 && chown(path(kOtherUsers).c_str(), kNobodyId, kNobodyId) == 0;
    const int live = open(path(kLiveWriters).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    RunOptions options;
    options.input = GetParam().input;
    const RunResult result = run(GetParam().argv, options);
    close(live);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(path(kDeadWriters)));
    EXPECT_TRUE(fs::exists(path(kLiveWriters)));
    for (const char* name : lookAlikes)
        EXPECT_TRUE(fs::exists(path(name))) << name;
    if (otherUser) {
        EXPECT_TRUE(fs::exists(path(kOtherUsers)));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LockingCommandRemovesLeftovers,
                         ::testing::ValuesIn(kLockingCommands),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
