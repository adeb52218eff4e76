// What the tests of the register's versions share: their students, the CSV they import, the
// folder of versions, the words said when no version could be kept, and the checks of what a
// change leaves of the versions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "store/student_record.h"
#include "store/versions.h"
#include "tool_run.h"

inline const StudentRecord kVersionSara = student(8343000, "Sara", "CS", "Rasht", 8.5F);
inline const StudentRecord kVersionMina = student(8343005, "Mina", "EE", "Qom", 9.25F);
inline constexpr const char* kVersionCsvName = "class.csv";
inline constexpr const char* kVersionCsv = "id,name,major,city,average\n8343020,Reza,Math,Ilam,3\n";
inline const std::string kVersionsFolder = std::string(kDataFileName) + kVersionsSuffix;
inline constexpr const char* kNotKeptInPlace =
    "studentdb-file: stud.dat: no copy of the register could be kept before this change: ";
inline constexpr const char* kNotKeptWhole =
    "studentdb-file: stud.dat: No copy of the register could be kept (";

// The time a message names, as "(TIME)".
inline std::string withoutTime(const std::string& text) {
    static const std::regex kTime(R"(\(\d{4}-\d\d-\d\d \d\d:\d\d\))");
    return std::regex_replace(text, kTime, "(TIME)");
}

// The newest version's number (0 for none) and how many there are.
inline std::pair<std::uint64_t, std::size_t> versionsNow() {
    std::vector<VersionInfo> versions;
    EXPECT_EQ(listVersions(kDataFileName, versions), 0);
    return {versions.empty() ? 0 : versions.front().number, versions.size()};
}

inline std::size_t versionFileCount() {
    if (!std::filesystem::exists(kVersionsFolder)) return 0;
    const auto entries = std::filesystem::directory_iterator(kVersionsFolder);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// What a command leaves of the register's versions: none for an export (not even the folder);
// for a change, at most one file more than the versions before it (`earlier`: the newest's number
// and their count) and no stray one; a whole version of the register as it was whenever it
// changed, unless the command said that none could be kept.
inline void checkVersions(bool changes, std::pair<std::uint64_t, std::size_t> earlier,
                          const std::optional<std::string>& before,
                          const std::optional<std::string>& after, const std::string& err,
                          const std::string& reason) {
    if (!changes) {
        EXPECT_FALSE(std::filesystem::exists(kVersionsFolder)) << "an export made a version";
        return;
    }
    EXPECT_LE(versionFileCount(), earlier.second + 1) << "a stray version file";
    std::vector<VersionInfo> versions;
    ASSERT_EQ(listVersions(kDataFileName, versions), 0);
    const bool told = err.find(kNotKeptInPlace) != std::string::npos ||
                      err.find(kNotKeptWhole) != std::string::npos;
    if (!versions.empty() && versions.front().number > earlier.first) {
        std::string bytes;
        VersionInfo info;
        ASSERT_EQ(readVersion(kDataFileName, versions.front().number, bytes, info), 0);
        EXPECT_TRUE(before && bytes == *before) << "the version is not the register as it was";
        EXPECT_FALSE(told) << err;
    } else if (before && after != before) {
        EXPECT_TRUE(told) << "changed without a version, and not told: " << err;
    }
    if (told) {
        EXPECT_NE(err.find(reason), std::string::npos) << err;
    }
}
