#include "worst_order_register.h"

#include <array>
#include <cstdio>
#include <string>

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

bool writeWorstOrderRegister(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot) {
        const StudentRecord record = worstOrderStudent(slot);
        written = written && std::fwrite(&record, kRecordSize, 1, file) == 1;
    }
    return std::fclose(file) == 0 && written;
}
