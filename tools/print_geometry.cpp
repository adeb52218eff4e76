// Writes the register's geometry, from the store's own constants, as shell assignments that the
// scripts of bench/ and fuzz/ read (the build writes them to geometry.env in its directory), so
// that no script types the numbers again. Python reads the same lines.
#include <cstdint>
#include <cstdio>

#include "store/slot_guard.h"
#include "store/student_record.h"

namespace {

// The slots that a kill could tear: those crossing a page of the file.
int crossingSlots() {
    int count = 0;
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (bytesBeforePageEnd(slot) != 0) ++count;
    }
    return count;
}

}  // namespace

// print_geometry FILE: the assignments written to FILE; status 1 with the reason when it cannot be.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_geometry FILE\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "STUDENTDB_SLOTS=%d\n", static_cast<int>(kSlotCount));
    std::fprintf(out, "STUDENTDB_RECORD_BYTES=%d\n", static_cast<int>(kRecordSize));
    std::fprintf(out, "STUDENTDB_FIRST_ID=%d\n", static_cast<int>(kFirstStudentId));
    std::fprintf(out, "STUDENTDB_PAGE_BYTES=%lld\n", static_cast<long long>(kPageBytes));
    std::fprintf(out, "STUDENTDB_REGISTER_BYTES=%lld\n", static_cast<long long>(kRegisterBytes));
    std::fprintf(out, "STUDENTDB_CROSSING_SLOTS=%d\n", crossingSlots());
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
