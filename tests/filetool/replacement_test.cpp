// A replacement of the register (the menu's reset, studentdb-file's import) killed with kill -9
// at its slowest moments: a child process runs it and stops for good at the sync of the new
// file or at the rename, the test kills it there. The file it leaves, if any, is removed by the
// next replacement, which keeps every other file and the file of a writer still alive. The new
// register keeps the earlier one's owner, group and permissions.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filetool/file_commands.h"
#include "in_process_run.h"
#include "store/file_calls.h"
#include "store/versions.h"
#include "tool_run.h"

namespace {

constexpr int kDeadlineMs = 10000;
constexpr const char* kCsvName = "in.csv";
constexpr const char* kCsv = "id,name,major,city,average\n8343020,Reza,Math,Ilam,3\n";
constexpr const char* kResetKeys = "0y";
constexpr const char* kCreated = "New data file created.";
// The reset refused for want of a copy, as far as its first row goes.
constexpr const char* kNoCopyRefusal = "could not be created: No copy of the register could";
// Files beside the register that are not its temporary files.
const std::vector<std::string> kOtherFiles = {"other.dat.new-12", "stud.dat.new-",
                                              "stud.dat.new-1x", "stud.dat.newer-12"};
const StudentRecord kSara = student(8343000, "Sara", "CS", "Rasht", 8.5F);

enum class Operation { kReset, kImport };
enum class StopAt { kSync, kRename };

struct KillCase {
    const char* label;
    Operation operation;
    bool unnamedRefused;  // the filesystem has no unnamed files
    StopAt stopAt;
    bool leavesFile;  // a temporary file is there when the writer is killed
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.label; }

const KillCase kKillCases[] = {
    {"ResetUnnamedAtSync", Operation::kReset, false, StopAt::kSync, false},
    {"ResetUnnamedAtRename", Operation::kReset, false, StopAt::kRename, true},
    {"ResetNamedAtSync", Operation::kReset, true, StopAt::kSync, true},
    {"ImportUnnamedAtSync", Operation::kImport, false, StopAt::kSync, false},
    {"ImportUnnamedAtRename", Operation::kImport, false, StopAt::kRename, true},
    {"ImportNamedAtSync", Operation::kImport, true, StopAt::kSync, true},
};

// What the child's calls do: where it stops, and whether unnamed files are refused.
int stoppedSignal = -1;  // written when the child has stopped
StopAt stopAt = StopAt::kSync;
bool unnamedRefused = false;

[[noreturn]] void stopForGood() {
    const char byte = 1;
    (void)write(stoppedSignal, &byte, 1);
    for (;;)
        pause();
}

FileCalls stoppingCalls() {
    FileCalls calls = kSystemFileCalls;
    calls.open = [](const char* path, int flags, mode_t mode) {
        if (unnamedRefused && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return kSystemFileCalls.open(path, flags, mode);
    };
    calls.fsync = [](int fd) {
        if (stopAt == StopAt::kSync) stopForGood();
        return kSystemFileCalls.fsync(fd);
    };
    calls.rename = [](const char* from, const char* to) {
        if (stopAt == StopAt::kRename) stopForGood();
        return kSystemFileCalls.rename(from, to);
    };
    return calls;
}

// Runs the operation in this process; true when it reports success.
bool runOperation(Operation operation) {
    if (operation == Operation::kReset)
        return runWithKeys(kResetKeys).screen.find(kCreated) != std::string::npos;
    testing::internal::CaptureStdout();
    const int status = importRegister({kDataFileName, kCsvName, false});
    (void)testing::internal::GetCapturedStdout();
    return status == kExitSuccess;
}

// A child running the operation until it stops; killed when this ends.
class StoppedWriter {
  public:
    StoppedWriter(Operation operation, StopAt at, bool refuseUnnamed) {
        int signal[2];
        if (pipe(signal) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(signal[0]);
            stoppedSignal = signal[1];
            stopAt = at;
            unnamedRefused = refuseUnnamed;
            fileCalls = stoppingCalls();
            (void)runOperation(operation);
            _exit(1);  // it did not stop
        }
        close(signal[1]);
        pollfd stopped{signal[0], POLLIN, 0};
        char byte = 0;
        stopped_ = poll(&stopped, 1, kDeadlineMs) == 1 && read(signal[0], &byte, 1) == 1;
        close(signal[0]);
    }
    ~StoppedWriter() { kill9(); }
    StoppedWriter(const StoppedWriter&) = delete;
    StoppedWriter& operator=(const StoppedWriter&) = delete;

    bool stopped() const { return stopped_; }
    pid_t pid() const { return pid_; }
    void kill9() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

class KilledReplacement : public ::testing::TestWithParam<KillCase> {
  protected:
    void SetUp() override {
        writeFile(kDataFileName, bytesOf(registerOf({kSara})));
        writeFile(kCsvName, kCsv);
        for (const std::string& name : kOtherFiles)
            writeFile(name, name);
    }
    // Every file the directory should hold: the register, the input and the others.
    static std::vector<std::string> expectedFiles() {
        std::vector<std::string> names = kOtherFiles;
        names.emplace_back(kCsvName);
        names.emplace_back(kDataFileName);
        names.emplace_back(std::string(kDataFileName) + kVersionsSuffix);
        std::sort(names.begin(), names.end());
        return names;
    }
    PrivateDirectory directory;
};

TEST_P(KilledReplacement, TheNextReplacementRemovesWhatItLeft) {
    const KillCase& c = GetParam();
    const std::string before = readFile(kDataFileName);
    StoppedWriter writer(c.operation, c.stopAt, c.unnamedRefused);
    ASSERT_TRUE(writer.stopped());
    const std::string left = std::string(kDataFileName) + ".new-" + std::to_string(writer.pid());
    writer.kill9();
    EXPECT_EQ(std::filesystem::exists(left), c.leavesFile);
    EXPECT_EQ(readFile(kDataFileName), before) << "killed before its rename";
    const int descriptors = openDescriptorCount();
    ASSERT_TRUE(runOperation(c.operation));
    EXPECT_EQ(directory.entries(), expectedFiles());
    EXPECT_EQ(openDescriptorCount(), descriptors) << "a file was left open";
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledReplacement, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A reset while another one is writing its named new file: that file is not taken for one left
// behind; once its writer is killed, the next reset removes it.
TEST_F(KilledReplacement, AWriterStillAliveKeepsItsFile) {
    StoppedWriter writer(Operation::kReset, StopAt::kSync, true);
    ASSERT_TRUE(writer.stopped());
    const std::string left = std::string(kDataFileName) + ".new-" + std::to_string(writer.pid());
    ASSERT_TRUE(runOperation(Operation::kReset));
    EXPECT_TRUE(std::filesystem::exists(left));
    writer.kill9();
    ASSERT_TRUE(runOperation(Operation::kReset));
    EXPECT_EQ(directory.entries(), expectedFiles());
}

// ---- what the new register keeps of the old one ---------------------------------------------

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
constexpr mode_t kOddMode = 0640;

struct KeptCase {
    const char* label;
    Operation operation;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.label; }

class KeptOwner : public ::testing::TestWithParam<KeptCase> {
  protected:
    PrivateDirectory directory;
};

TEST_P(KeptOwner, TheNewRegisterHasTheOldOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    writeFile(kDataFileName, bytesOf(registerOf({kSara})));
    writeFile(kCsvName, kCsv);
    ASSERT_EQ(chown(kDataFileName, kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(kDataFileName, kOddMode), 0);
    ASSERT_TRUE(runOperation(GetParam().operation));
    struct stat info {};
    ASSERT_EQ(stat(kDataFileName, &info), 0);
    EXPECT_EQ(info.st_uid, kOtherUser);
    EXPECT_EQ(info.st_gid, kOtherGroup);
    EXPECT_EQ(info.st_mode & 07777, kOddMode);
}

const KeptCase kKeptCases[] = {{"Reset", Operation::kReset}, {"Import", Operation::kImport}};

INSTANTIATE_TEST_SUITE_P(Operations, KeptOwner, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

// ---- a register its user may write but not read ------------------------------------------

// A write-only register (mode 0200) leaves, when its replacement is killed, a file of the same
// mode: the next reset by that user, who may not read it, still takes its lock and removes it.
// That reset itself is refused, as no copy can be kept of a register its user may not read, and
// the register stays as it was. Run in a child as an ordinary user, for whom the mode counts
// (root's opens ignore it).
TEST(WriteOnlyRegister, TheNextResetRemovesTheFileLeftBeside) {
    PrivateDirectory directory;
    const std::string left = std::string(kDataFileName) + ".new-4194304";
    writeFile(kDataFileName, bytesOf(registerOf({kSara})));
    writeFile(left, "left by a replacement that was killed");
    for (const std::string& name : {std::string(kDataFileName), left}) {
        ASSERT_EQ(chmod(name.c_str(), 0200), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(name.c_str(), kOtherUser, kOtherGroup), 0);
        }
    }
    ASSERT_EQ(chmod(".", 0777), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)) _exit(3);
        const std::string screen = runWithKeys(kResetKeys).screen;
        _exit(screen.find(kNoCopyRefusal) != std::string::npos ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the reset was not refused for want of a copy";
    EXPECT_EQ(directory.entries(), std::vector<std::string>{kDataFileName});
    EXPECT_EQ(readFile(kDataFileName + std::string()), bytesOf(registerOf({kSara})));
    struct stat info {};
    ASSERT_EQ(stat(kDataFileName, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0200u);
}
