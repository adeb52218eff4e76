// Fuzz target: arbitrary bytes as "stud.dat", shown by every listing and lookup.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_runs.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    enterPrivateDirectoryUntilExit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RunFault fault = runRegisterBytes(data, size);
    if (!fault.empty()) {
        (void)std::fprintf(stderr, "register run: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
