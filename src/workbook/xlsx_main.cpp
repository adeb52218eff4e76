// studentdb-file-xlsx: the workbook reader and writer of studentdb-file (xlsx and OpenDocument),
// in a program of their own so that studentdb-file stays static while these libraries are shared
// ones. It knows nothing of the register: it turns a workbook into rows and rows into a workbook,
// over its standard streams (workbook_protocol.h). It ends with studentdb-file, whichever way that
// ends, and within a bound of processor time whatever the workbook holds. A workbook to read is
// read in place: the file given as standard input, or a copy of a stream in an unnamed file.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tables/read_chunk.h"
#include "workbook/ods_write.h"
#include "workbook/workbook_protocol.h"
#include "workbook/xlsx_read.h"
#include "workbook/xlsx_scratch.h"
#include "workbook/xlsx_write.h"

namespace {

// The rows' output is written as it grows, a read chunk at a time.
constexpr std::size_t kWriteChunk = kReadChunk;
constexpr rlim_t kCpuSeconds = 10;
constexpr const char* kMemoryFileName = "studentdb-workbook";
constexpr const char* kUsage =
    "usage: studentdb-file-xlsx read|write|write-ods PARENT-PID [COLUMN...] (run by "
    "studentdb-file)";
constexpr const char* kReadTooLong =
    "not a readable xlsx workbook: it takes more than 10 seconds of processor time to read\n";
constexpr const char* kWriteTooLong =
    "cannot make the workbook: it takes more than 10 seconds of processor time\n";

const char* cpuWords = kReadTooLong;

int fail(int status, std::string_view words) {
    (void)std::fprintf(stderr, "%.*s\n", static_cast<int>(words.size()), words.data());
    return status;
}

// The limit of processor time reached: the reason, then the end (only calls safe in a handler).
void onCpuLimit(int /*signal*/) {
    const std::string_view words = cpuWords;
    (void)!write(STDERR_FILENO, words.data(), words.size());
    _exit(kHelperRefused);
}

// The bound of processor time, kept below a lower limit that this process was given.
void limitCpuTime() {
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0) return;
    const rlim_t soft = std::min(kCpuSeconds, limit.rlim_max);
    const rlim_t hard = limit.rlim_max == RLIM_INFINITY ? kCpuSeconds + 1 : limit.rlim_max;
    limit = {soft, hard};
    (void)std::signal(SIGXCPU, onCpuLimit);
    (void)setrlimit(RLIMIT_CPU, &limit);
}

// Ends this process with its parent. The parent may have ended before the request was made,
// which getppid then tells: this process has another parent by now.
bool endWithParent(std::string_view parentText) {
    pid_t parent = 0;
    const char* end = parentText.data() + parentText.size();
    if (std::from_chars(parentText.data(), end, parent).ptr != end || parent <= 0) return false;
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent;
}

bool readAll(std::string& bytes) {
    char chunk[kReadChunk];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        bytes.append(chunk, got);
    return std::ferror(stdin) == 0;
}

// Copies standard input into the file; false with `failure` when a read or write fails.
bool copyInput(int fd, std::string& failure) {
    char chunk[kReadChunk];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, chunk, sizeof chunk)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || write(fd, chunk, static_cast<std::size_t>(got)) != got) {
            failure = std::string("cannot keep the workbook to read it: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Writes each row to standard output as soon as a chunk of them is ready.
class OutputSink : public SheetSink {
  public:
    void row(const CsvRecord& record) override {
        appendSheetRow(out_, record);
        if (out_.size() >= kWriteChunk) flush();
    }
    void error(const CsvError& error) override { appendSheetError(out_, error); }
    void cellError(const CsvError& error, const std::string& cell) override {
        appendCellError(out_, error, cell);
    }
    // The end record written, and everything flushed; false when a write failed.
    bool end() {
        appendSheetEnd(out_);
        flush();
        return good_ && std::fflush(stdout) == 0;
    }

  private:
    void flush() {
        if (std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size()) good_ = false;
        out_.clear();
    }

    std::string out_;
    bool good_ = true;
};

// The workbook to read in a file: standard input when it is a regular file, otherwise a copy of
// it in an unnamed file (in memory, or in the scratch directory where there is no such file); -1
// with `failure` when it cannot be kept.
int workbookFile(ScratchDirectory& scratch, std::string& failure) {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) return STDIN_FILENO;
    int fd = memfd_create(kMemoryFileName, MFD_CLOEXEC);
    if (fd < 0 && scratch.make(failure)) fd = unnamedFile(scratch.path(), failure);
    return fd >= 0 && copyInput(fd, failure) ? fd : -1;
}

// The read mode; its exit status.
int readMode(const std::vector<std::string>& wanted) {
    std::string failure;
    ScratchDirectory scratch;
    const int fd = workbookFile(scratch, failure);
    if (fd < 0) return fail(kHelperBroken, failure);
    OutputSink sink;
    failure = readXlsxSheet(fd, wanted, sink);
    if (!failure.empty()) return fail(kHelperRefused, failure);
    return sink.end() ? 0 : fail(kHelperBroken, "cannot write standard output");
}

// A write mode, xlsx or OpenDocument; its exit status.
int writeMode(bool openDocument) {
    cpuWords = kWriteTooLong;
    std::string input;
    if (!readAll(input)) return fail(kHelperBroken, "cannot read standard input");
    WorkbookTable table;
    if (!tableOfText(input, table))
        return fail(kHelperRefused, "the rows to write are not in the expected form");
    std::string output;
    std::string failure;
    const auto write = openDocument ? odsWorkbook : xlsxWorkbook;
    if (!write(table.rows, table.columns, output, failure)) return fail(kHelperRefused, failure);
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
        std::fflush(stdout) != 0)
        return fail(kHelperBroken, "cannot write standard output");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes the workbook's temporary file fail in words, not kill the helper.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const std::string_view mode = argc >= 3 ? argv[1] : "";
    if (mode != kReadMode && mode != kWriteMode && mode != kWriteOdsMode)
        return fail(kHelperBroken, kUsage);
    if (!endWithParent(argv[2])) return fail(kHelperBroken, "studentdb-file has ended");
    limitCpuTime();
    if (mode != kReadMode) return writeMode(mode == kWriteOdsMode);
    return readMode(std::vector<std::string>(argv + 3, argv + argc));
}
