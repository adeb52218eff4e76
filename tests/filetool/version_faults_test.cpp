// Versions that cannot be kept, for real: a full disk (RLIMIT_FSIZE), a folder of versions that
// refuses them (an unprivileged user, setpriv), another user's folder planted in a sticky
// directory that anyone may write; and kill -9 in the middle of a version and of an undo.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filetool/file_commands.h"
#include "in_process_run.h"
#include "store/file_calls.h"
#include "store/version_folder.h"
#include "store/versions.h"
#include "tool_run.h"
#include "version_run.h"

namespace {

namespace fs = std::filesystem;

const std::vector<StudentRecord> kTwo = {kVersionSara, kVersionMina};
constexpr uid_t kNobody = 65534;
// The user who planted a folder: neither the one who runs the command nor the register's owner.
constexpr uid_t kPlanter = 4243;

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (!fs::exists(directory)) return names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A command, and whether it changes the register in place (it goes ahead without a version) or
// whole (it is refused).
struct ChangeCase {
    const char* name;
    std::vector<std::string> args;
    bool inPlace;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

const ChangeCase kChanges[] = {
    {"Edit", {"edit", "8343005", "--average", "17.5"}, true},
    {"Remove", {"remove", "8343000"}, true},
    {"Import", {"import", kVersionCsvName}, true},
    {"ImportReplacing", {"import", "--replace", kVersionCsvName}, false},
    {"Undo", {"undo"}, false},
};

// Where no version can be kept: a change in place goes ahead and says so once, with the
// reason; a change of the register whole is refused with the reason, and nothing changes.
class NoVersionKept : public ToolTest, public ::testing::WithParamInterface<ChangeCase> {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        writeRegister(registerOf(kTwo));
        writeFile(path(kVersionCsvName), kVersionCsv);
        // A version for the undo to put back, kept while versions can still be kept.
        ASSERT_EQ(tool({"edit", "8343000", "--average", "3"}).status, 0);
    }

    void expectOutcome(const RunResult& result, const std::string& before,
                       const std::string& reason, std::size_t versionsBefore) {
        if (GetParam().inPlace) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, kNotKeptInPlace + reason + "\n");
            EXPECT_NE(registerBytes(), before) << "the change did not go ahead";
        } else {
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, kNotKeptWhole + reason + ")\n");
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(registerBytes() == before) << "refused, yet the register changed";
        }
        // Nothing is left of the version that could not be kept.
        EXPECT_EQ(namesIn(path(kVersionsFolder)).size(), versionsBefore);
        EXPECT_EQ(namesIn(dir),
                  (std::vector<std::string>{kVersionCsvName, kDataFileName, kVersionsFolder}));
    }
};

// A full disk: the version's file may grow no longer than the register (RLIMIT_FSIZE).
TEST_P(NoVersionKept, ForAFullDisk) {
    const std::string before = registerBytes();
    RunOptions options;
    options.fileSizeLimit = kRegisterBytes + 100;
    const RunResult result = tool(GetParam().args, options);
    expectOutcome(result, before, "File too large", 1);
}

// A folder of versions that refuses a new file: read-only for the unprivileged user who owns it
// and the register.
TEST_P(NoVersionKept, ForAFolderThatRefusesIt) {
    if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    for (const std::string& name :
         {std::string(kDataFileName), kVersionsFolder, std::string(kVersionCsvName)})
        ASSERT_EQ(chown(path(name).c_str(), kNobody, kNobody), 0);
    for (const std::string& name : namesIn(path(kVersionsFolder)))
        ASSERT_EQ(chown(path(kVersionsFolder + "/" + name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(path(kVersionsFolder).c_str(), 0500), 0);
    const std::string before = registerBytes();
    RunOptions options;
    options.unprivileged = true;
    const RunResult result = tool(GetParam().args, options);
    expectOutcome(result, before, "Permission denied", 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, NoVersionKept, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs `check` on the screen of the keys as nobody, in a child, with a folder of versions that
// refuses a new file; the child's exit status says whether the screen passed.
testing::AssertionResult asNobodyWithRefusingFolder(const std::string& keys,
                                                    bool (*check)(const std::string& screen)) {
    if (mkdir(kVersionsFolder.c_str(), 0500) != 0 ||
        chown(kVersionsFolder.c_str(), kNobody, kNobody) != 0 ||
        chown(kDataFileName, kNobody, kNobody) != 0 || chmod(".", 0777) != 0)
        return testing::AssertionFailure() << "no set-up";
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        _exit(check(runWithKeys(keys, true).screen) ? 0 : 1);
    }
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "the screen was not as it should be";
    return testing::AssertionSuccess();
}

// The menu's reset, as an unprivileged user whose folder of versions refuses a new file: refused
// with the reason, and the register as it was. Run in a child as that user.
TEST(NoVersionKeptForTheReset, IsRefusedAndTheRegisterKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const PrivateDirectory directory;
    const std::string before = bytesOf(registerOf(kTwo));
    writeFile(kDataFileName, before);
    const auto refused = [](const std::string& screen) {
        return screen.find("The blank data file could not be created: No copy of the register") !=
                   std::string::npos &&
               screen.find("(Permission denied).") != std::string::npos &&
               screen.find("New data file created.") == std::string::npos;
    };
    EXPECT_TRUE(asNobodyWithRefusingFolder("0y", refused));
    EXPECT_TRUE(readFile(kDataFileName) == before) << "the register changed";
}

// The entry form, a change in place, goes ahead and says once that no copy could be kept.
TEST(NoVersionKeptForTheEntryForm, GoesAheadAndSaysSoOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const PrivateDirectory directory;
    writeFile(kDataFileName, bytesOf(registerOf(kTwo)));
    const auto saidOnce = [](const std::string& screen) {
        const std::string words =
            "No copy of the register could be kept before this change: Permission denied";
        const std::size_t first = screen.find(words);
        return first != std::string::npos && screen.find(words, first + 1) == std::string::npos &&
               screen.find("3 New entry.") != std::string::npos;
    };
    EXPECT_TRUE(asNobodyWithRefusingFolder(
        "13\nAna\n8343001\nCS\nOslo\n17\nBo\n8343002\nEE\nRome\n12\nCy\n8343003\nCS\nQom\n9\n",
        saidOnce));
    const std::vector<StudentRecord> stored = recordsOf(readFile(kDataFileName));
    EXPECT_TRUE(holdsStudent(stored[1]) && holdsStudent(stored[2]) && holdsStudent(stored[3]));
}

// ---- another user's folder in a sticky directory -------------------------------------------

// Root plants, as another user, a folder of versions with a file in it in a sticky directory
// that anyone may write; nobody owns the register and runs the commands.
class PlantedFolder : public ToolTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || !haveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
        ToolTest::SetUp();
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        writeRegister(registerOf(kTwo));
        writeFile(path(kVersionCsvName), kVersionCsv);
        ASSERT_EQ(chown(path(kDataFileName).c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(mkdir(path(kVersionsFolder).c_str(), 0755), 0);
        writeFile(path(kVersionsFolder + "/" + kPlanted), "planted");
        for (const std::string& name : {kVersionsFolder, kVersionsFolder + "/" + kPlanted})
            ASSERT_EQ(chown(path(name).c_str(), kPlanter, kPlanter), 0);
    }
    RunResult asNobody(const std::vector<std::string>& args) const {
        RunOptions options;
        options.unprivileged = true;
        return tool(args, options);
    }
    void expectUntouched() const {
        EXPECT_EQ(namesIn(path(kVersionsFolder)), std::vector<std::string>{kPlanted});
        EXPECT_EQ(readFile(path(kVersionsFolder + "/" + kPlanted)), "planted");
        struct stat info {};
        ASSERT_EQ(lstat(path(kVersionsFolder).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, kPlanter);
    }
    static constexpr const char* kPlanted = "0000000001.version";
};

constexpr const char* kUntrusted =
    "its versions folder, or a file in it, was made by another user or is a link";

TEST_F(PlantedFolder, IsIgnoredUntouchedAndNamedByCheck) {
    const std::string before = registerBytes();
    const RunResult edit = asNobody({"edit", "8343005", "--average", "17.5"});
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(edit.err, kNotKeptInPlace + std::string(kUntrusted) + "\n");
    EXPECT_NE(registerBytes(), before);
    const std::string edited = registerBytes();
    const RunResult replace = asNobody({"import", "--replace", kVersionCsvName});
    EXPECT_EQ(replace.status, 2);
    EXPECT_EQ(replace.err, kNotKeptWhole + std::string(kUntrusted) + ")\n");
    EXPECT_TRUE(registerBytes() == edited);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history"}, {"undo"}, {"history", "--forget"}}) {
        const RunResult refused = asNobody(args);
        EXPECT_EQ(refused.status, 2) << args.front();
        EXPECT_EQ(refused.err, "studentdb-file: stud.dat: " + std::string(kUntrusted) + "\n");
    }
    const RunResult check = asNobody({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("stud.dat.versions: made by another user (or a link); no versions of "
                             "stud.dat are kept while it is there\n"),
              std::string::npos)
        << check.out;
    expectUntouched();
}

// A link planted as the folder is never followed: nothing is made where it leads.
TEST_F(PlantedFolder, LinkIsNeverFollowed) {
    fs::remove_all(path(kVersionsFolder));
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0777), 0);
    fs::create_directory_symlink("elsewhere", path(kVersionsFolder));
    ASSERT_EQ(lchown(path(kVersionsFolder).c_str(), kPlanter, kPlanter), 0);
    const RunResult edit = asNobody({"edit", "8343005", "--average", "17.5"});
    EXPECT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(edit.err, kNotKeptInPlace + std::string(kUntrusted) + "\n");
    EXPECT_TRUE(namesIn(path("elsewhere")).empty());
    EXPECT_TRUE(fs::is_symlink(path(kVersionsFolder)));
}

// ---- kill -9 in the middle of a version and of an undo -------------------------------------

// The call at which the child stops, to be killed there.
enum class StopAt { kVersionBytes, kVersionHeader, kRenameOfUndo, kSyncOfUndo };
int stopSignal = -1;
StopAt stopAt = StopAt::kVersionBytes;

void stopHere() {
    const char byte = 's';
    (void)!write(stopSignal, &byte, 1);
    for (;;)
        pause();
}

FileCalls stoppingCalls() {
    FileCalls calls = kSystemFileCalls;
    calls.pwrite = [](int fd, const void* bytes, std::size_t count, off_t offset) {
        const bool version = fd != dataFile;
        if (version && stopAt == StopAt::kVersionBytes &&
            offset == static_cast<off_t>(kVersionBytesStart))
            stopHere();
        if (version && stopAt == StopAt::kVersionHeader && offset == 0) stopHere();
        return kSystemFileCalls.pwrite(fd, bytes, count, offset);
    };
    calls.rename = [](const char* from, const char* to) {
        if (stopAt == StopAt::kRenameOfUndo) stopHere();
        return kSystemFileCalls.rename(from, to);
    };
    calls.fsync = [](int fd) {
        if (stopAt == StopAt::kSyncOfUndo) stopHere();
        return kSystemFileCalls.fsync(fd);
    };
    return calls;
}

// Runs `command` in a child that stops at `at`, and kills it there with SIGKILL.
testing::AssertionResult killedAt(StopAt at, int (*command)()) {
    int signal[2];
    if (pipe(signal) != 0) return testing::AssertionFailure() << "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(signal[0]);
        stopSignal = signal[1];
        stopAt = at;
        fileCalls = stoppingCalls();
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
        (void)command();
        _exit(1);  // it did not stop
    }
    close(signal[1]);
    char byte = 0;
    const bool stopped = read(signal[0], &byte, 1) == 1;
    close(signal[0]);
    kill(child, SIGKILL);
    int status = 0;
    (void)waitpid(child, &status, 0);
    if (!stopped) return testing::AssertionFailure() << "it never stopped there";
    return testing::AssertionSuccess();
}

int editMina() { return editStudent({kDataFileName, kVersionMina.id, {}, "17.5"}); }
int undoLast() { return putBackVersion(kDataFileName, 1, true); }

int quietly(int (*command)()) {
    testing::internal::CaptureStdout();
    const int status = command();
    (void)testing::internal::GetCapturedStdout();
    return status;
}

// A version cut short by a kill (in its bytes, or before its header) leaves the register whole
// and is never offered; the next change removes it.
TEST(KilledVersion, LeavesTheRegisterWholeAndIsNeverOffered) {
    for (const StopAt at : {StopAt::kVersionBytes, StopAt::kVersionHeader}) {
        SCOPED_TRACE(at == StopAt::kVersionBytes ? "in its bytes" : "before its header");
        const PrivateDirectory directory;
        const std::string before = bytesOf(registerOf(kTwo));
        writeFile(kDataFileName, before);
        ASSERT_TRUE(killedAt(at, editMina));
        EXPECT_TRUE(readFile(kDataFileName) == before) << "the register changed";
        EXPECT_EQ(namesIn(kVersionsFolder).size(), 1u);
        std::vector<VersionInfo> versions;
        ASSERT_EQ(listVersions(kDataFileName, versions), 0);
        EXPECT_TRUE(versions.empty()) << "a version cut short is offered";
        EXPECT_EQ(quietly(undoLast), kExitDataProblem);
        EXPECT_TRUE(readFile(kDataFileName) == before);
        ASSERT_EQ(quietly(editMina), kExitSuccess);
        ASSERT_EQ(listVersions(kDataFileName, versions), 0);
        EXPECT_EQ(versions.size(), 1u);
        EXPECT_EQ(namesIn(kVersionsFolder).size(), 1u) << "the version cut short is still there";
    }
}

// A version whose bytes changed after it was kept (a byte of a student's name, the header left
// as it was) fails its check: it is never offered, and an undo leaves the register alone.
TEST(ChangedVersion, IsNeverOffered) {
    const PrivateDirectory directory;
    const std::string before = bytesOf(registerOf(kTwo));
    writeFile(kDataFileName, before);
    ASSERT_EQ(quietly(editMina), kExitSuccess);
    const std::string edited = readFile(kDataFileName);
    const std::vector<std::string> names = namesIn(kVersionsFolder);
    ASSERT_EQ(names.size(), 1u);
    const std::string version = kVersionsFolder + "/" + names.front();
    std::string bytes = readFile(version);
    const std::size_t name = bytes.size() - before.size() + offsetof(StudentRecord, name);
    bytes[name] = static_cast<char>(bytes[name] ^ 0x20);
    writeFile(version, bytes);
    std::vector<VersionInfo> versions;
    ASSERT_EQ(listVersions(kDataFileName, versions), 0);
    EXPECT_TRUE(versions.empty()) << "a changed version is offered";
    EXPECT_EQ(quietly(undoLast), kExitDataProblem);
    EXPECT_TRUE(readFile(kDataFileName) == edited) << "the register changed";
}

// An undo killed before its new register is in place leaves the register as it was, whole; the
// next undo puts the version back, and nothing stray is left.
TEST(KilledUndo, LeavesTheRegisterWholeAndNothingStray) {
    for (const StopAt at : {StopAt::kSyncOfUndo, StopAt::kRenameOfUndo}) {
        SCOPED_TRACE(at == StopAt::kSyncOfUndo ? "in its sync" : "at its rename");
        const PrivateDirectory directory;
        const std::string first = bytesOf(registerOf(kTwo));
        writeFile(kDataFileName, first);
        ASSERT_EQ(quietly(editMina), kExitSuccess);
        const std::string edited = readFile(kDataFileName);
        ASSERT_TRUE(killedAt(at, undoLast));
        EXPECT_TRUE(readFile(kDataFileName) == edited) << "the register is not as it was";
        // The undo's own version may be kept; the version it was to put back is still offered.
        std::vector<VersionInfo> versions;
        ASSERT_EQ(listVersions(kDataFileName, versions), 0);
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(versions.back().label, "edit 8343005");
        testing::internal::CaptureStdout();
        EXPECT_EQ(putBackVersion(kDataFileName, versions.size(), false), kExitSuccess);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_TRUE(readFile(kDataFileName) == first) << "not the register before the edit";
        const std::vector<std::string> names = namesIn(".");
        EXPECT_EQ(names, (std::vector<std::string>{kDataFileName, kVersionsFolder}));
    }
}

}  // namespace
