// Register files for the in-process tests: records built field by field, and the data file of
// the working directory read and written whole.
#pragma once

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "store/student_record.h"

inline std::string recordOf(std::int32_t id, const char* name, const char* major, const char* city,
                            float average, std::int32_t inUse = 1) {
    StudentRecord record{};
    record.id = id;
    std::strncpy(record.name, name, kTextFieldSize - 1);
    std::strncpy(record.major, major, kTextFieldSize - 1);
    std::strncpy(record.city, city, kTextFieldSize - 1);
    record.average = average;
    record.inUse = inUse;
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

inline const std::string kBlank(static_cast<std::size_t>(kRegisterBytes), '\0');

inline std::string withSlot(std::string bytes, int slot, const std::string& record) {
    bytes.replace(static_cast<std::size_t>(slot) * kRecordSize, kRecordSize, record);
    return bytes;
}

// Two students of the scripted sessions, in slots 0 and 5, and the register holding both.
inline const std::string kSara = recordOf(kFirstStudentId, "Sara", "CS", "Rasht", 8.5f);
inline const std::string kMina = recordOf(kFirstStudentId + 5, "Mina", "EE", "Qom", 9.25f);
inline const std::string kTwoStudents = withSlot(withSlot(kBlank, 0, kSara), 5, kMina);

inline std::optional<std::string> readRegisterFile() {
    std::ifstream in(kDataFileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeRegisterFile(const std::string& bytes) {
    std::ofstream(kDataFileName, std::ios::binary) << bytes;
}
