#include "worst_order_register.h"

#include <array>
#include <cstdio>
#include <string>

#include "text/utf8.h"

namespace {

constexpr int kLetters = 26;
constexpr int kNameLetters = 3;  // 26^3 names, more than the slots
constexpr float kHighestAverage = 20.0F;
constexpr std::array<const char*, 4> kMajors{"Computer", "Physics", "Mathematics", "Chemistry"};
constexpr std::array<const char*, 4> kCities{"Rasht", "Tehran", "Tabriz", "Shiraz"};
static_assert(kSlotCount <= kLetters * kLetters * kLetters);

// Names that fall as the slot rises, in mixed case so that the comparison has letters to fold
// and a common beginning to walk over: "Student Zzz", ..., "Student Aaa".
std::string fallingName(std::int32_t slot) {
    int rank = kSlotCount - 1 - slot;
    std::string letters(kNameLetters, 'a');
    for (int i = kNameLetters - 1; i >= 0; --i) {
        letters[static_cast<std::size_t>(i)] = static_cast<char>('a' + rank % kLetters);
        rank /= kLetters;
    }
    letters[0] = static_cast<char>(letters[0] - 'a' + 'A');
    return "Student " + letters;
}

}  // namespace

StudentRecord worstOrderStudent(std::int32_t slot) {
    StudentRecord record{};
    record.id = kFirstStudentId + slot;
    keepFieldText(record.name, fallingName(slot));
    const auto pick = static_cast<std::size_t>(slot) % kMajors.size();
    keepFieldText(record.major, kMajors[pick]);
    keepFieldText(record.city, kCities[pick]);
    // Rising from 0 in steps of 1/40, all different: 0, 0.025, ..., 19.975.
    record.average = kHighestAverage * static_cast<float>(slot) / static_cast<float>(kSlotCount);
    record.inUse = 1;
    return record;
}

namespace {

using StudentOfRecord = StudentRecord (*)(long record);

// Writes `records` records, record k being student(k); false when the file cannot be written.
bool writeRecords(const std::string& path, long records, StudentOfRecord student) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (long k = 0; k < records && written; ++k) {
        const StudentRecord record = student(k);
        written = std::fwrite(&record, kRecordSize, 1, file) == 1;
    }
    return std::fclose(file) == 0 && written;
}

// Texts of every length class, ASCII and UTF-8 (two-byte Latin and Persian, three-byte Chinese
// shown two columns wide), cut to 19 bytes by the store's own rule.
constexpr std::array<const char*, 12> kMixedNames{"Al",
                                                  "Bob Smith",
                                                  "Zoë Ångström",
                                                  "Li",
                                                  "Maryam Rezaei",
                                                  "رضا محمدی",
                                                  "李小龙",
                                                  "Jean-François D",
                                                  "O",
                                                  "Alexandra Konstan",
                                                  "Nguyễn Văn An",
                                                  "Sara"};
constexpr std::array<const char*, 6> kMixedMajors{
    "CS", "Physics", "Mathématiques", "Electrical Enginee", "علوم", "化学"};
constexpr std::array<const char*, 7> kMixedCities{
    "Rasht", "NY", "São Paulo", "تهران", "北京", "Kuala Lumpur City", "Z"};
constexpr std::array<float, 8> kMixedAverages{17.5F,      12.0F, 19.75F, 8.25F,
                                              15.333333F, 20.0F, 0.0F,   11.125F};
constexpr long kNameVariety = 997;  // a prime, so that names and slots do not line up

StudentRecord mixedStudent(long slot) {
    StudentRecord record{};
    record.id = kFirstStudentId + static_cast<std::int32_t>(slot);
    const auto pick = [slot](std::size_t count, long stride) {
        return static_cast<std::size_t>((slot * stride) % kNameVariety) % count;
    };
    keepFieldText(record.name, kMixedNames[pick(kMixedNames.size(), 7)]);
    keepFieldText(record.major, kMixedMajors[pick(kMixedMajors.size(), 11)]);
    keepFieldText(record.city, kMixedCities[pick(kMixedCities.size(), 13)]);
    record.average = kMixedAverages[pick(kMixedAverages.size(), 17)];
    record.inUse = 1;
    return record;
}

// Names that run to the full 19 bytes, cut to every length from 1 on; majors that run into the
// city, and long cities.
constexpr std::array<const char*, 6> kLongNames{
    "Alexandra Konstantinova", "Zoë Ångström-Lindqvist", "Nguyễn Văn Anh Tuấn",
    "李小龙李小龙李",          "رضا محمدی رضایی",        "Jean-François Dupont-Moreau"};
constexpr std::array<const char*, 7> kLongMajors{
    "Electrical Engineering", "Computer Science",  "Mechanical Engineer", "Mathematics",
    "Chemistry and Biology",  "Civil Engineering", "Philosophy"};
constexpr std::array<const char*, 7> kLongCities{"Kuala Lumpur City",
                                                 "San Francisco",
                                                 "Rio de Janeiro",
                                                 "Bandar Anzali",
                                                 "São Paulo",
                                                 "Saint Petersburg",
                                                 "Qom"};
constexpr std::size_t kLongestName = kTextFieldSize - 1;

StudentRecord longStudent(long slot) {
    StudentRecord record = mixedStudent(slot);
    const auto at = static_cast<std::size_t>(slot);
    const std::string name = kLongNames[at % kLongNames.size()];
    keepFieldText(record.name, name.substr(0, utf8CutLength(name, at % kLongestName + 1)));
    keepFieldText(record.major, kLongMajors[at % kLongMajors.size()]);
    keepFieldText(record.city, kLongCities[(at / kLongMajors.size()) % kLongCities.size()]);
    return record;
}

StudentRecord repeatedStudent(long record) {
    return worstOrderStudent(static_cast<std::int32_t>(record % kSlotCount));
}

}  // namespace

bool writeWorstOrderRegister(const std::string& path) {
    return writeRecords(path, kSlotCount, repeatedStudent);
}

bool writeMixedRegister(const std::string& path) {
    return writeRecords(path, kSlotCount, mixedStudent);
}

bool writeLongFieldRegister(const std::string& path) {
    return writeRecords(path, kSlotCount, longStudent);
}

bool writeRepeatedRegister(const std::string& path, long records) {
    return writeRecords(path, records, repeatedStudent);
}
