// A register created where there was none, while another program puts its own register in
// place at the last moment (just before the new one is linked into place): on a filesystem with
// unnamed files and on one without; and a new file that a later run takes for a leftover before
// it is locked. Nothing that other program stored may be lost, and nothing may be left beside the
// register.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "in_process_run.h"
#include "store/file_calls.h"
#include "store/register_file.h"

namespace {

// The other program's register, and the one this program writes.
StudentRecord studentWithId(std::int32_t id) {
    StudentRecord record{};
    record.id = id;
    std::strcpy(record.name, "Sara");
    record.inUse = 1;
    return record;
}

std::vector<StudentRecord> registerWith(std::int32_t id) {
    std::vector<StudentRecord> records(kSlotCount);
    records[static_cast<std::size_t>(id - kFirstStudentId)] = studentWithId(id);
    return records;
}

const std::vector<StudentRecord> kOthers = registerWith(kFirstStudentId);
const std::vector<StudentRecord> kOwn = registerWith(kFirstStudentId + 1);

std::string bytesOf(const std::vector<StudentRecord>& records) {
    return {reinterpret_cast<const char*>(records.data()), records.size() * sizeof(StudentRecord)};
}

std::string registerBytes() {
    std::ifstream in(kDataFileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Set by the test: the filesystem refuses unnamed files; the other program is about to be first.
bool refuseUnnamed = false;
bool otherComesFirst = false;

int openFile(const char* path, int flags, mode_t mode) {
    if (refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return kSystemFileCalls.open(path, flags, mode);
}

// Just before a link under the register's own name, the other program's register appears.
int linkFile(int fromDir, const char* from, int toDir, const char* to, int flags) {
    if (otherComesFirst && std::string(to) == kDataFileName) {
        otherComesFirst = false;
        std::ofstream(kDataFileName, std::ios::binary) << bytesOf(kOthers);
    }
    return kSystemFileCalls.linkat(fromDir, from, toDir, to, flags);
}

struct CreationCase {
    const char* label;
    bool refuseUnnamed;
};

void PrintTo(const CreationCase& c, std::ostream* out) { *out << c.label; }

const CreationCase kFilesystems[] = {{"Unnamed", false}, {"Named", true}};

class CreatedMeanwhile : public ::testing::TestWithParam<CreationCase> {
  protected:
    void SetUp() override {
        refuseUnnamed = GetParam().refuseUnnamed;
        otherComesFirst = true;
        fileCalls.open = openFile;
        fileCalls.linkat = linkFile;
    }
    void TearDown() override {
        fileCalls = kSystemFileCalls;
        otherComesFirst = false;
    }
    void expectOnlyTheRegister() const {
        EXPECT_EQ(directory.entries(), std::vector<std::string>{kDataFileName});
    }
    PrivateDirectory directory;
};

// A reset that found no register keeps the one that appeared.
TEST_P(CreatedMeanwhile, AResetThatFoundNoneKeepsIt) {
    bool inPlace = false;
    EXPECT_EQ(replaceRegister(kDataFileName, kOwn, inPlace, Replacing::kNoRegister),
              kCreatedMeanwhile);
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(registerBytes(), bytesOf(kOthers));
    expectOnlyTheRegister();
}

// A replacement of any register replaces that one in turn.
TEST_P(CreatedMeanwhile, AReplacementReplacesItInTurn) {
    bool inPlace = false;
    EXPECT_EQ(replaceRegister(kDataFileName, kOwn, inPlace), 0);
    EXPECT_EQ(registerBytes(), bytesOf(kOwn));
    expectOnlyTheRegister();
}

// An update makes its change on that register.
TEST_P(CreatedMeanwhile, AnUpdateChangesIt) {
    bool inPlace = false;
    const auto addOwn = [](std::vector<StudentRecord>& records) {
        records.resize(kSlotCount);
        records[1] = kOwn[1];
    };
    EXPECT_EQ(updateRegister(kDataFileName, addOwn, inPlace), 0);
    std::vector<StudentRecord> both = kOthers;
    both[1] = kOwn[1];
    EXPECT_EQ(registerBytes(), bytesOf(both));
    expectOnlyTheRegister();
}

INSTANTIATE_TEST_SUITE_P(Filesystems, CreatedMeanwhile, ::testing::ValuesIn(kFilesystems),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- a new file taken for a leftover ----------------------------------------------------

// The later run that takes the new file, on a filesystem without unnamed files, for a leftover
// in the moment after it is created and before it is locked: it locks the file and removes its
// name, and still holds the lock when the new file's own lock is tried. -1 until it comes.
int laterRunsHold = -1;

int openTakenForALeftover(const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = kSystemFileCalls.open(path, flags, mode);
    if (fd >= 0 && laterRunsHold < 0 && (flags & O_EXCL) != 0) {
        laterRunsHold = kSystemFileCalls.open(path, O_RDONLY | O_CLOEXEC, 0);
        EXPECT_EQ(flock(laterRunsHold, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(unlink(path), 0);
    }
    return fd;
}

// The file that lost its name is let go of, and the register made under the next name.
TEST(NewFileTakenForALeftover, IsPassedByForTheNextName) {
    const PrivateDirectory directory;
    fileCalls.open = openTakenForALeftover;
    bool inPlace = false;
    const int error = replaceRegister(kDataFileName, kOwn, inPlace);
    fileCalls = kSystemFileCalls;
    EXPECT_GE(laterRunsHold, 0) << "the later run never came";
    close(laterRunsHold);
    laterRunsHold = -1;
    EXPECT_EQ(error, 0) << registerErrorText(error);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(registerBytes(), bytesOf(kOwn));
    EXPECT_EQ(directory.entries(), std::vector<std::string>{kDataFileName});
}

}  // namespace
