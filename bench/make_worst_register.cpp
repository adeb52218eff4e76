// Writes the worst-order register to DIRECTORY/stud.dat and prints, on standard output, the SQL
// that builds an sqlite3 table `students` holding the same rows in the same (slot) order.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "worst_order_register.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE students(id INTEGER PRIMARY KEY, name TEXT, average REAL, major TEXT, "
    "city TEXT);\n";

// An SQL string literal: quotes doubled.
std::string quoted(std::string_view text) {
    std::string literal = "'";
    for (const char c : text) {
        literal.push_back(c);
        if (c == '\'') literal.push_back('\'');
    }
    return literal + "'";
}

void printInsert(const StudentRecord& record) {
    std::printf("INSERT INTO students VALUES(%d,%s,%.9g,%s,%s);\n", record.id,
                quoted(fieldText(record.name)).c_str(), static_cast<double>(record.average),
                quoted(fieldText(record.major)).c_str(), quoted(fieldText(record.city)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return EXIT_FAILURE;
    }
    const std::string path = std::string(argv[1]) + "/" + kDataFileName;
    if (!writeWorstOrderRegister(path)) {
        std::perror(path.c_str());
        return EXIT_FAILURE;
    }
    std::fputs(kSchema, stdout);
    std::puts("BEGIN;");
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
        printInsert(worstOrderStudent(slot));
    std::puts("COMMIT;");
    return EXIT_SUCCESS;
}
