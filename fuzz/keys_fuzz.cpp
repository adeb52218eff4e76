// Fuzz target: arbitrary bytes as the keyboard of the whole program, over a small valid register.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_runs.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    enterPrivateDirectoryUntilExit();
    prepareKeyboardRuns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RunFault fault = runKeyboardBytes(data, size);
    if (!fault.empty()) {
        (void)std::fprintf(stderr, "keyboard run: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
