// The registers and inputs of make bench:
//
//   make_worst_register DIRECTORY             the worst-order register in DIRECTORY/stud.dat, and
//                                             on standard output the SQL that builds an sqlite3
//                                             table `students` of the same rows in slot order
//   make_worst_register --keys                the keys of one piped batch that enters those 800
//                                             students through the entry form, then leaves
//   make_worst_register --mixed DIRECTORY     a full register of names, majors and cities of
//                                             mixed lengths, UTF-8 among them
//   make_worst_register --long DIRECTORY      a full register of names of every length (UTF-8
//                                             among them), majors that run into the city, long
//                                             cities
//   make_worst_register --records N DIRECTORY a foreign file of N used records, the worst-order
//                                             register over and over

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "worst_order_register.h"

namespace {

constexpr const char* kSchema =
    "DROP TABLE IF EXISTS students;\n"
    "CREATE TABLE students(id INTEGER PRIMARY KEY, name TEXT, average REAL, major TEXT, "
    "city TEXT);\n";
// The entry command's key, the answers of each student end with a line end, then the key for the
// final wait and the key that leaves.
constexpr const char* kEntryKey = "1";
constexpr const char* kClosingKeys = "k7";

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

// The answers of the entry form for one student, in its order: name, ID, major, city, average.
void printAnswers(const StudentRecord& record) {
    const std::string name(fieldText(record.name));
    const std::string major(fieldText(record.major));
    const std::string city(fieldText(record.city));
    std::printf("%s\n%d\n%s\n%s\n%.9g\n", name.c_str(), record.id, major.c_str(), city.c_str(),
                static_cast<double>(record.average));
}

std::string dataPath(const char* directory) { return std::string(directory) + "/" + kDataFileName; }

// The printing above is checked once, here: a failed write leaves the stream's error flag set.
int outputWritten() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

int failedOn(const std::string& path) {
    std::perror(path.c_str());
    return EXIT_FAILURE;
}

int worstRegisterAndSql(const char* directory) {
    const std::string path = dataPath(directory);
    if (!writeWorstOrderRegister(path)) return failedOn(path);
    (void)std::fputs(kSchema, stdout);
    std::puts("BEGIN;");
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
        printInsert(worstOrderStudent(slot));
    std::puts("COMMIT;");
    return outputWritten();
}

int entryKeys() {
    std::printf("%s%d\n", kEntryKey, kSlotCount);
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
        printAnswers(worstOrderStudent(slot));
    (void)std::fputs(kClosingKeys, stdout);
    return outputWritten();
}

int usage(const char* program) {
    (void)std::fprintf(stderr,
                       "usage: %s DIRECTORY | --keys | --mixed DIRECTORY | --long DIRECTORY | "
                       "--records N DIRECTORY\n",
                       program);
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kOneArgument = 2;
    constexpr int kTwoArguments = 3;
    constexpr int kThreeArguments = 4;
    if (argc < kOneArgument) return usage(argv[0]);
    const std::string_view first = argv[1];
    if (first == "--keys" && argc == kOneArgument) return entryKeys();
    if (first == "--mixed" && argc == kTwoArguments) {
        const std::string path = dataPath(argv[2]);
        return writeMixedRegister(path) ? EXIT_SUCCESS : failedOn(path);
    }
    if (first == "--long" && argc == kTwoArguments) {
        const std::string path = dataPath(argv[2]);
        return writeLongFieldRegister(path) ? EXIT_SUCCESS : failedOn(path);
    }
    if (first == "--records" && argc == kThreeArguments) {
        const std::string path = dataPath(argv[3]);
        const long records = std::strtol(argv[2], nullptr, 10);
        return records > 0 && writeRepeatedRegister(path, records) ? EXIT_SUCCESS : failedOn(path);
    }
    if (argc == kOneArgument && !first.starts_with("--")) return worstRegisterAndSql(argv[1]);
    return usage(argv[0]);
}
