// Fuzz target: arbitrary bytes through the key decoder alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RunFault fault = runKeyDecoding(data, size);
    if (!fault.empty()) {
        (void)std::fprintf(stderr, "key decoding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
