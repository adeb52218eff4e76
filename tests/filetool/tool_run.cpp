/*
 * Runs programs in child processes whose standard streams are files, and builds the registers the
 * tests compare as raw bytes. startProgram opens the files and forks, startChild redirects and
 * limits the child before its exec, and finishProgram waits and only then reads the files back;
 * runProgram does both halves in turn. Because the streams are files and not pipes, a child can
 * write a lot before anyone reads without blocking. The polling helpers watch a process through
 * /proc, and the ToolTest fixture ties these runs to one temporary directory.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// The status a shell gives for a command it cannot find; a program that itself exits with 127
// looks the same to a test.
constexpr int kExecFailed = 127;
constexpr auto kPollDeadline = std::chrono::seconds(10);
constexpr auto kPollPause = std::chrono::milliseconds(1);
// setpriv changes the ids and then execs the rest of its arguments in the same process, so the pid
// from fork stays that of the program under test.
constexpr const char* kNobody[] = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

std::FILE* tempWith(const std::string& contents) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    if (!contents.empty()) (void)std::fwrite(contents.data(), 1, contents.size(), file);
    (void)std::fflush(file);
    // The child inherits this descriptor together with its file offset, so without the rewind it
    // would start reading at the end of its input.
    std::rewind(file);
    return file;
}

// Takes over the file and closes it. The child's writes moved the shared offset, hence the rewind.
// A stream opened with "w" cannot be read, so with an outputPath the text comes back empty.
std::string contentsOf(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    (void)std::fclose(file);
    return text;
}

// Runs in the forked child and leaves only by exec or _exit; exit would run the test process's own
// exit handlers and flush its streams a second time.
[[noreturn]] void startChild(std::vector<char*>& argv, const std::string& directory,
                             const RunOptions& options, int in, int out, int err) {
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0 || chdir(directory.c_str()) != 0)
        _exit(kExecFailed);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        // Soft and hard limit are the same, so an unprivileged program cannot raise it again;
        // limits survive the exec.
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        // The signal as a fresh process has it, whatever this one inherited: the program itself
        // must keep the limit from ending it.
        (void)std::signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kExecFailed);
    }
    if (options.memoryLimit != RLIM_INFINITY) {
        const rlimit limit{options.memoryLimit, options.memoryLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kExecFailed);
    }
    execvp(argv[0], argv.data());
    _exit(kExecFailed);
}

}  // namespace

pid_t startAtTerminal(const std::vector<std::string>& argv, const std::string& terminalName,
                      const std::string& directory, int errorFd) {
    std::vector<std::string> words = argv;
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    (void)setsid();
    // After setsid the child leads a session with no terminal, so on Linux the first terminal it
    // opens becomes the controlling one. Opened before setsid, it would not.
    const int own = open(terminalName.c_str(), O_RDWR);
    if (own < 0 || dup2(own, 0) < 0 || dup2(own, 1) < 0 ||
        dup2(errorFd < 0 ? own : errorFd, 2) < 0 || chdir(directory.c_str()) != 0)
        _exit(127);
    execv(pointers[0], pointers.data());
    _exit(127);
}

StartedProgram startProgram(const std::vector<std::string>& argv, const std::string& directory,
                            const RunOptions& options) {
    std::vector<std::string> words;
    if (options.unprivileged) words.assign(std::begin(kNobody), std::end(kNobody));
    words.insert(words.end(), argv.begin(), argv.end());
    // The pointers lead into the strings of words, so they are taken once words is complete; a
    // later insertion could move the strings.
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);

    std::FILE* out =
        options.outputPath.empty() ? tempWith("") : std::fopen(options.outputPath.c_str(), "w");
    StartedProgram program{-1, tempWith(options.input), out, tempWith("")};
    // pid is still -1 here, and finishProgram answers the missing file with a default result,
    // status -1.
    if (program.in == nullptr || program.out == nullptr || program.err == nullptr) {
        ADD_FAILURE() << "no temporary files";
        return program;
    }
    (void)std::fflush(nullptr);
    // All output streams are flushed before the fork, or the child would start with a copy of text
    // still waiting to be written.
    program.pid = fork();
    if (program.pid == 0) {
        startChild(pointers, directory, options, fileno(program.in), fileno(program.out),
                   fileno(program.err));
    }
    if (program.pid < 0) ADD_FAILURE() << "cannot run";
    return program;
}

RunResult finishProgram(StartedProgram& program) {
    RunResult result;
    if (program.in == nullptr || program.out == nullptr || program.err == nullptr) return result;
    int status = 0;
    // The pid is tested first because waitpid with -1 would wait for any child, perhaps one
    // another test helper started.
    if (program.pid < 0 || waitpid(program.pid, &status, 0) != program.pid)
        ADD_FAILURE() << "cannot wait";
    (void)std::fclose(program.in);
    result.out = contentsOf(program.out);
    result.err = contentsOf(program.err);
    // With the pointers null again, a second call returns at once instead of closing the files
    // twice.
    program = {};
    // An exit with 2 gives 2; a death by signal, such as SIGKILL, leaves the -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

RunResult runProgram(const std::vector<std::string>& argv, const std::string& directory,
                     const RunOptions& options) {
    StartedProgram program = startProgram(argv, directory, options);
    return finishProgram(program);
}

testing::AssertionResult pollUntil(const std::function<bool()>& done, const std::string& what,
                                   bool spin) {
    const auto deadline = std::chrono::steady_clock::now() + kPollDeadline;
    // The condition is tried before the clock, so one that already holds succeeds at once. The
    // deadline is checked only between calls and cannot interrupt a `done` that blocks.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return testing::AssertionFailure() << what;
        if (!spin) std::this_thread::sleep_for(kPollPause);
    }
    return testing::AssertionSuccess();
}

std::string testNameOf(std::string description) {
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast. "in
    // its bytes" becomes "in_its_bytes".
    for (char& c : description)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    return description;
}

// The field is a word, "running", when the process is not blocked, and the text is empty when the
// file cannot be read; neither matches a number in waitUntilInCall.
std::string systemCallOf(pid_t pid) {
    std::ifstream current("/proc/" + std::to_string(pid) + "/syscall");
    std::string call;
    current >> call;
    return call;
}

bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may hold some itself, so the last ')' ends it:
    // "42 (a) b) Z 1" is compared from ") Z". A process that is gone gives empty text and counts
    // as ended.
    const std::size_t nameEnd = text.rfind(')');
    return nameEnd == std::string::npos || text.compare(nameEnd, 3, ") Z") == 0;
}

testing::AssertionResult waitUntilInCall(pid_t pid, long call, bool spin) {
    return pollUntil([&] { return systemCallOf(pid) == std::to_string(call); },
                     "never in system call " + std::to_string(call), spin);
}

bool haveProgram(const std::string& name) {
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool haveOpenpyxl() {
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// A missing file and an empty one both give an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(out.good()) << path;
}

StudentRecord student(std::int32_t id, const std::string& name, const std::string& major,
                      const std::string& city, float average) {
    StudentRecord record{};
    record.id = id;
    keepFieldText(record.name, name);
    keepFieldText(record.major, major);
    keepFieldText(record.city, city);
    record.average = average;
    record.inUse = 1;
    return record;
}

std::vector<StudentRecord> studentsInEverySlot() {
    std::vector<StudentRecord> students;
    for (std::int32_t id = kFirstStudentId; id < kFirstStudentId + kSlotCount; ++id)
        students.push_back(student(id, "Student " + std::to_string(id), "Math", "Oslo", 1));
    return students;
}

// The slot is the id less kFirstStudentId, so kFirstStudentId + 5 lands at index 5. Ids must lie
// within the kSlotCount slots, as nothing checks them here; of two records with one id, the later
// stays.
std::vector<StudentRecord> registerOf(const std::vector<StudentRecord>& students) {
    std::vector<StudentRecord> records(kSlotCount);
    for (const StudentRecord& record : students)
        records[static_cast<std::size_t>(record.id - kFirstStudentId)] = record;
    return records;
}

std::string bytesOf(const std::vector<StudentRecord>& records) {
    std::string bytes(records.size() * kRecordSize, '\0');
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

// The division drops an incomplete record at the end: two records and 5 bytes more give two
// records.
std::vector<StudentRecord> recordsOf(const std::string& bytes) {
    std::vector<StudentRecord> records(bytes.size() / kRecordSize);
    std::memcpy(records.data(), bytes.data(), records.size() * kRecordSize);
    return records;
}

void ToolTest::SetUp() {
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards. It makes the
    // directory with mode 0700, which is why the mode is widened below.
    std::string pattern = (std::filesystem::temp_directory_path() / "filetool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Readable by the unprivileged user of the permission tests, writable by nobody else.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
}

void ToolTest::TearDown() { std::filesystem::remove_all(dir); }

StartedProgram ToolTest::startTool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{STUDENTDB_FILE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return startProgram(argv, dir);
}

RunResult ToolTest::tool(const std::vector<std::string>& args, const RunOptions& options) const {
    std::vector<std::string> argv{STUDENTDB_FILE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, options);
}
