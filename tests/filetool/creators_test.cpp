// Programs that create the register at the same moment, where there is none: imports of
// different files, and the menu's entry after Y to the blank-register question (its keys from a
// pipe). Every student that any of them reports stored must be in the register afterwards,
// round after round.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr int kRounds = 50;
constexpr int kStudentsEach = 20;
// Creator k stores the IDs from kFirstStudentId + k * kIdsApart on.
constexpr int kIdsApart = 100;
constexpr auto kEntryOffsetStep = std::chrono::microseconds(250);
constexpr int kEntryOffsets = 10;

enum class Creator { kImport, kEntry };

std::vector<StudentRecord> studentsOf(int creator) {
    std::vector<StudentRecord> students;
    for (int k = 0; k < kStudentsEach; ++k) {
        const std::int32_t id = kFirstStudentId + creator * kIdsApart + k;
        students.push_back(student(id, "S" + std::to_string(id), "CS", "Qom", 10));
    }
    return students;
}

std::string csvOf(const std::vector<StudentRecord>& students) {
    std::string csv = "id,name,major,city,average\n";
    for (const StudentRecord& s : students)
        csv += std::to_string(s.id) + "," + s.name + ",CS,Qom,10\n";
    return csv;
}

// The IDs of the used slots, for short messages.
std::vector<std::int32_t> studentIds(const std::string& bytes) {
    std::vector<std::int32_t> ids;
    for (const StudentRecord& record : recordsOf(bytes)) {
        if (record.inUse == 1) ids.push_back(record.id);
    }
    return ids;
}

// The keys of the entry after its '1': Y to the question, a key after its answer, the batch,
// a key after the count, and 7.
std::string entryKeys(const std::vector<StudentRecord>& students) {
    std::string keys = "yk" + std::to_string(students.size()) + "\n";
    for (const StudentRecord& s : students)
        keys += std::string(s.name) + "\n" + std::to_string(s.id) + "\nCS\nQom\n10\n";
    return keys + "k7";
}

// The menu program with its keys from a pipe that the test writes, its output to a file.
struct PipedMenu {
    pid_t pid = -1;
    int keys = -1;
    std::string outputPath;
};

PipedMenu startMenu(const std::string& directory, const std::string& outputPath) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    PipedMenu menu{fork(), ends[1], outputPath};
    if (menu.pid == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(ends[0], STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(127);
        execl(STUDENTDB_PROGRAM, STUDENTDB_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    return menu;
}

void send(const PipedMenu& menu, const std::string& keys) {
    ASSERT_EQ(write(menu.keys, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// True once the program has taken every key sent and waits in poll or read for the next one.
bool waitsForKeys(const PipedMenu& menu) {
    int pending = 0;
    if (ioctl(menu.keys, FIONREAD, &pending) != 0 || pending != 0) return false;
    std::ifstream current("/proc/" + std::to_string(menu.pid) + "/syscall");
    std::string call;
    current >> call;
#ifdef SYS_poll
    if (call == std::to_string(SYS_poll)) return true;
#endif
    return call == std::to_string(SYS_ppoll) || call == std::to_string(SYS_read);
}

testing::AssertionResult waitUntilWaitingForKeys(const PipedMenu& menu) {
    return pollUntil([&] { return waitsForKeys(menu); }, "the menu never waited for a key");
}

// Closes the keys, waits for the program and hands back what it wrote.
std::string finishMenu(PipedMenu& menu) {
    close(menu.keys);
    int status = 0;
    EXPECT_EQ(waitpid(menu.pid, &status, 0), menu.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return readFile(menu.outputPath);
}

struct CreatorsCase {
    const char* label;
    std::vector<Creator> creators;
};

void PrintTo(const CreatorsCase& c, std::ostream* out) { *out << c.label; }

const CreatorsCase kCreatorsCases[] = {
    {"TwoImports", {Creator::kImport, Creator::kImport}},
    {"ThreeImports", {Creator::kImport, Creator::kImport, Creator::kImport}},
    {"EntryAndImport", {Creator::kEntry, Creator::kImport}},
    {"EntryAndTwoImports", {Creator::kEntry, Creator::kImport, Creator::kImport}},
    {"TwoEntries", {Creator::kEntry, Creator::kEntry}},
};

class ConcurrentCreators : public ToolTest, public ::testing::WithParamInterface<CreatorsCase> {
  protected:
    // One round on a missing register: the entries first reach the blank-register question
    // (so each has found no register), then every creator is let go at once.
    void runRound(int round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(path(kDataFileName));
        const std::vector<Creator>& creators = GetParam().creators;
        std::vector<PipedMenu> menus;
        std::vector<StudentRecord> everyone;
        for (std::size_t c = 0; c < creators.size(); ++c) {
            const auto students = studentsOf(static_cast<int>(c));
            everyone.insert(everyone.end(), students.begin(), students.end());
            if (creators[c] == Creator::kImport) {
                writeFile(path("in" + std::to_string(c) + ".csv"), csvOf(students));
                continue;
            }
            menus.push_back(startMenu(dir, path("screen" + std::to_string(c))));
            send(menus.back(), "1");
            ASSERT_TRUE(waitUntilWaitingForKeys(menus.back()));
        }
        std::vector<StartedProgram> imports;
        for (std::size_t c = 0; c < creators.size(); ++c) {
            if (creators[c] == Creator::kImport)
                imports.push_back(startTool({"import", "in" + std::to_string(c) + ".csv"}));
        }
        // The entries are let go a little later from round to round, so that the rounds between
        // them meet each moment of the imports' work: reading, writing, putting in place.
        std::this_thread::sleep_for(kEntryOffsetStep * (round % kEntryOffsets));
        for (std::size_t c = 0, m = 0; c < creators.size(); ++c) {
            if (creators[c] == Creator::kEntry)
                send(menus[m++], entryKeys(studentsOf(static_cast<int>(c))));
        }
        const std::string count = std::to_string(kStudentsEach);
        for (StartedProgram& import : imports) {
            const RunResult result = finishProgram(import);
            EXPECT_EQ(result.status, 0) << result.err;
            // The students of the other creators that were stored first are told after it.
            EXPECT_EQ(
                result.out.rfind("stud.dat: " + count + " added, 0 changed, 0 unchanged\n", 0), 0U)
                << result.out;
        }
        for (PipedMenu& menu : menus) {
            const std::string screens = finishMenu(menu);
            EXPECT_NE(screens.find("\n" + count + " New entry."), std::string::npos) << screens;
        }
        const std::string expected = bytesOf(registerOf(everyone));
        ASSERT_EQ(studentIds(registerBytes()), studentIds(expected));
        EXPECT_TRUE(registerBytes() == expected) << "the students' records differ";
    }
};

TEST_P(ConcurrentCreators, NoStudentReportedStoredIsLost) {
    for (int round = 1; round <= kRounds && !HasFailure(); ++round)
        runRound(round);
}

INSTANTIATE_TEST_SUITE_P(Creators, ConcurrentCreators, ::testing::ValuesIn(kCreatorsCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
