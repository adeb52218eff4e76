// In-process cost of the listings on a full register in the worst order for the insertion: the
// real commands on a register file, with the console reading the final key from memory and
// writing to /dev/null, and the insertions alone against the plain walk that moves whole records.
//
// The executable is linked with --wrap for compareNames and write (see bench/CMakeLists.txt), so
// each benchmark also reports the comparisons and the write calls and bytes of one listing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/listings.h"
#include "commands/name_compare.h"
#include "commands/sorted_table.h"
#include "console/console.h"
#include "menu.h"
#include "store/student_record.h"
#include "worst_order_register.h"

// ---- counting through the linker's --wrap ----------------------------------------------------

namespace {

std::int64_t comparisonCount = 0;
std::int64_t writeCalls = 0;
std::int64_t writeBytes = 0;
int countedWriteFd = -1;

}  // namespace

// Every comparison of names and every write (from the console) reaches these first.
extern "C" int __real__Z12compareNamesPKcS0_(const char* first, const char* second);
extern "C" int __wrap__Z12compareNamesPKcS0_(const char* first, const char* second) {
    ++comparisonCount;
    return __real__Z12compareNamesPKcS0_(first, second);
}
extern "C" ssize_t __real_write(int fd, const void* bytes, std::size_t size);
extern "C" ssize_t __wrap_write(int fd, const void* bytes, std::size_t size) {
    const ssize_t written = __real_write(fd, bytes, size);
    if (fd == countedWriteFd) {
        ++writeCalls;
        writeBytes += written > 0 ? written : 0;
    }
    return written;
}

namespace {

// ---- the register, the keyboard and the screen -----------------------------------------------

constexpr const char* kListingKeys = "k";    // the key for the final key wait
constexpr const char* kSessionKeys = "3k7";  // list by name, any key, exit
constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kTempTemplate = "/tmp/studentdb-bench-XXXXXX";

void failWith(const char* what) {
    std::perror(what);
    std::exit(EXIT_FAILURE);
}

// A file in memory holding `keys`, read from its start at every use.
int keyboardFrom(std::string_view keys) {
    const int fd = memfd_create("keys", 0);
    if (fd < 0 || write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        failWith("memfd_create");
    return fd;
}

// The worst-order register in a directory of its own, removed at exit.
struct BenchRegister {
    std::string directory;
    std::string path;
    int listingKeys = -1;
    int sessionKeys = -1;
    int screen = -1;

    BenchRegister() {
        std::string name = kTempTemplate;
        if (mkdtemp(name.data()) == nullptr) failWith("mkdtemp");
        directory = name;
        path = directory + "/" + kDataFileName;
        if (!writeWorstOrderRegister(path)) failWith(path.c_str());
        listingKeys = keyboardFrom(kListingKeys);
        sessionKeys = keyboardFrom(kSessionKeys);
        screen = open(kNullDevice, O_WRONLY);
        if (screen < 0) failWith(kNullDevice);
        countedWriteFd = screen;
    }
    ~BenchRegister() {
        std::remove(path.c_str());
        rmdir(directory.c_str());
    }
    BenchRegister(const BenchRegister&) = delete;
    BenchRegister& operator=(const BenchRegister&) = delete;
};

const BenchRegister& benchRegister() {
    static const BenchRegister made;
    return made;
}

void rewind(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0) failWith("lseek");
}

void resetCounts() {
    comparisonCount = 0;
    writeCalls = 0;
    writeBytes = 0;
}

void reportCounts(benchmark::State& state) {
    const auto perListing = benchmark::Counter::kAvgIterations;
    state.counters["comparisons"] =
        benchmark::Counter(static_cast<double>(comparisonCount), perListing);
    state.counters["writes"] = benchmark::Counter(static_cast<double>(writeCalls), perListing);
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(writeBytes), perListing);
}

// ---- the real commands -----------------------------------------------------------------------

using Listing = void (*)(const char*);

// As the menu runs a listing: a cleared screen, the command, then the console is closed.
void runListing(benchmark::State& state, Listing listing) {
    const BenchRegister& made = benchRegister();
    resetCounts();
    for (auto _ : state) {
        rewind(made.listingKeys);
        consoleSendTerminalSequences(true);  // a terminal's bytes, though the screen is a file
        consoleOpen(made.listingKeys, made.screen);
        clrscr();
        listing(made.path.c_str());
        consoleClose();
    }
    reportCounts(state);
}

void BM_ListByName(benchmark::State& state) { runListing(state, listByName); }
BENCHMARK(BM_ListByName)->Unit(benchmark::kMicrosecond);

void BM_ListByAverage(benchmark::State& state) { runListing(state, listByAverage); }
BENCHMARK(BM_ListByAverage)->Unit(benchmark::kMicrosecond);

// The same file and drawing without any sorting: what the table's order costs on top.
void BM_ListById(benchmark::State& state) { runListing(state, listById); }
BENCHMARK(BM_ListById)->Unit(benchmark::kMicrosecond);

// The whole program as `printf '3k7' | studentdb` runs it, less the process start and exit:
// the menu twice and the listing by name.
void BM_SessionListByName(benchmark::State& state) {
    const BenchRegister& made = benchRegister();
    if (chdir(made.directory.c_str()) != 0) failWith(made.directory.c_str());
    resetCounts();
    for (auto _ : state) {
        rewind(made.sessionKeys);
        runStudentDb(made.sessionKeys, made.screen);
    }
    reportCounts(state);
}
BENCHMARK(BM_SessionListByName)->Unit(benchmark::kMicrosecond);

// ---- the insertions alone, on the records in memory ------------------------------------------

using Records = std::array<StudentRecord, kSlotCount>;

const Records& worstOrderRecords() {
    static const Records records = [] {
        Records made{};
        for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
            made[static_cast<std::size_t>(slot)] = worstOrderStudent(slot);
        return made;
    }();
    return records;
}

bool nameComesAfter(const StudentRecord& entry, const StudentRecord& record) {
    return compareNames(entry.name, record.name) > 0;
}

bool averageComesAfter(const StudentRecord& entry, const StudentRecord& record) {
    return !(entry.average >= record.average);
}

using ComesAfter = bool (*)(const StudentRecord&, const StudentRecord&);

// The plain reading of the insertion: walk from the end, moving whole records one place on.
void plainInsertion(Records& table, const Records& arriving, ComesAfter comesAfter) {
    std::int32_t count = 0;
    for (const StudentRecord& record : arriving) {
        std::int32_t j = count;
        while (j > 0 && comesAfter(table[static_cast<std::size_t>(j - 1)], record)) {
            table[static_cast<std::size_t>(j)] = table[static_cast<std::size_t>(j - 1)];
            --j;
        }
        table[static_cast<std::size_t>(j)] = record;
        ++count;
    }
}

void runPlainInsertion(benchmark::State& state, ComesAfter comesAfter) {
    const Records& arriving = worstOrderRecords();
    Records table;
    resetCounts();
    for (auto _ : state) {
        plainInsertion(table, arriving, comesAfter);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    reportCounts(state);
}

using Insertion = bool (*)(SortedTable&, const StudentRecord&);

// True when the table's insertion gives exactly the order of the plain walk.
bool samePlaceAsPlainWalk(Insertion insert, ComesAfter comesAfter) {
    const Records& arriving = worstOrderRecords();
    Records plain;
    plainInsertion(plain, arriving, comesAfter);
    SortedTable table;
    for (const StudentRecord& record : arriving)
        insert(table, record);
    for (std::int32_t k = 0; k < kSlotCount; ++k) {
        if (sortedEntry(table, k).id != plain[static_cast<std::size_t>(k)].id) return false;
    }
    return table.count == kSlotCount;
}

void runTableInsertion(benchmark::State& state, Insertion insert, ComesAfter comesAfter) {
    if (!samePlaceAsPlainWalk(insert, comesAfter)) {
        state.SkipWithError("the insertion's order differs from the plain walk's");
        return;
    }
    const Records& arriving = worstOrderRecords();
    resetCounts();
    for (auto _ : state) {
        SortedTable table;
        for (const StudentRecord& record : arriving)
            insert(table, record);
        benchmark::DoNotOptimize(table.order.data());
        benchmark::ClobberMemory();
    }
    reportCounts(state);
}

void BM_PlainInsertionByName(benchmark::State& state) { runPlainInsertion(state, nameComesAfter); }
BENCHMARK(BM_PlainInsertionByName)->Unit(benchmark::kMicrosecond);

void BM_InsertByName(benchmark::State& state) {
    runTableInsertion(state, insertByName, nameComesAfter);
}
BENCHMARK(BM_InsertByName)->Unit(benchmark::kMicrosecond);

void BM_PlainInsertionByAverage(benchmark::State& state) {
    runPlainInsertion(state, averageComesAfter);
}
BENCHMARK(BM_PlainInsertionByAverage)->Unit(benchmark::kMicrosecond);

void BM_InsertByAverage(benchmark::State& state) {
    runTableInsertion(state, insertByAverage, averageComesAfter);
}
BENCHMARK(BM_InsertByAverage)->Unit(benchmark::kMicrosecond);

}  // namespace
