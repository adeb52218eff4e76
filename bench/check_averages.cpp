// Walks every single-precision float, bit pattern by bit pattern, and checks that each value the
// fast average path claims comes out exactly as snprintf's "%g" writes it:
//
//   check_averages [THREADS]
//
// Prints the number of values claimed and of mismatches (the first few shown) and fails on any.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "console/average_text.h"

namespace {

// 2^32 does not fit in 32 bits, so patterns are counted in 64.
constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
// Divides kPatterns exactly into 4096 chunks, so the last one ends at 2^32 and no pattern is
// visited twice.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
constexpr std::size_t kPrintfSize = 64;
constexpr int kShownMismatches = 10;
constexpr int kDecimal = 10;

struct Totals {
    // The first bit pattern not yet handed out, not a chunk index: it goes 0, 1048576, 2097152 and
    // so on.
    std::atomic<std::uint64_t> nextChunk{0};
    std::atomic<std::uint64_t> claimed{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::mutex printing;
};

void report(Totals& totals, float value, std::string_view fast, const char* expected) {
    const std::lock_guard<std::mutex> lock(totals.printing);
    // fetch_add gives the count before this mismatch, so counts 0 to 9 are printed and later ones
    // are only counted.
    if (totals.mismatches.fetch_add(1) < kShownMismatches) {
        std::printf("MISMATCH 0x%08x: fast \"%.*s\", %%g \"%s\"\n",
                    std::bit_cast<std::uint32_t>(value), static_cast<int>(fast.size()), fast.data(),
                    expected);
    }
}

// Claims are tallied locally and added once per chunk, which keeps the threads from contending for
// the shared counter at every value.
void checkChunk(Totals& totals, std::uint64_t first) {
    std::uint64_t claimed = 0;
    for (std::uint64_t bits = first; bits < first + kChunk; ++bits) {
        const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        char fast[kFastAverageTextSize];
        const std::size_t length = fastAverageText(value, fast);
        // Length 0 means the fast path declined the value, so there is no text to compare.
        if (length == 0) continue;
        ++claimed;
        char expected[kPrintfSize];
        const int written =
            std::snprintf(expected, sizeof expected, "%g", static_cast<double>(value));
        // Lengths are compared first, so memcmp reads only bytes that both texts have.
        if (written != static_cast<int>(length) || std::memcmp(fast, expected, length) != 0)
            report(totals, value, std::string_view(fast, length), expected);
    }
    totals.claimed += claimed;
}

void work(Totals& totals) {
    for (;;) {
        // Each worker takes one start beyond the end before it stops; 64 bits leave room for that.
        const std::uint64_t first = totals.nextChunk.fetch_add(kChunk);
        if (first >= kPatterns) return;
        checkChunk(totals, first);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned available = std::max(1U, std::thread::hardware_concurrency());
    const unsigned threads =
        argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, kDecimal)) : available;
    Totals totals;
    std::vector<std::thread> workers;
    // A THREADS of 0, or one that is not a number, parses to 0 and still gets one worker.
    for (unsigned i = 0; i < std::max(1U, threads); ++i)
        workers.emplace_back(work, std::ref(totals));
    for (std::thread& worker : workers)
        worker.join();
    std::printf("Fast average path: %llu of %llu floats claimed, %llu differ from %%g\n",
                static_cast<unsigned long long>(totals.claimed.load()),
                static_cast<unsigned long long>(kPatterns),
                static_cast<unsigned long long>(totals.mismatches.load()));
    // Claiming nothing also fails, since zero mismatches would then prove nothing.
    return totals.mismatches.load() == 0 && totals.claimed.load() > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
