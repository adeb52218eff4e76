// The sorted table must give exactly the order of the plain insertion that walks from the end of
// the table, whatever the input: equal keys, case variants, NaN, signed zeros and infinities.
#include "commands/sorted_table.h"

#include <ostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "commands/name_compare.h"

namespace {

using Records = std::vector<StudentRecord>;
using ComesAfter = bool (*)(const StudentRecord& entry, const StudentRecord& record);

bool nameComesAfter(const StudentRecord& entry, const StudentRecord& record) {
    return compareNames(entry.name, record.name) > 0;
}

bool averageComesAfter(const StudentRecord& entry, const StudentRecord& record) {
    return !(entry.average >= record.average);
}

// The reference: the walk from the end, moving one entry at a time, on a bounded table.
Records walkInsertion(const Records& input, ComesAfter comesAfter) {
    Records table;
    for (const StudentRecord& record : input) {
        if (table.size() == static_cast<std::size_t>(kSlotCount)) continue;
        table.push_back(record);
        std::size_t j = table.size() - 1;
        while (j > 0 && comesAfter(table[j - 1], record)) {
            table[j] = table[j - 1];
            --j;
        }
        table[j] = record;
    }
    return table;
}

// The table is large: keep it off the stack.
std::unique_ptr<SortedTable> tableOf(const Records& input,
                                     bool (*insert)(SortedTable&, const StudentRecord&)) {
    auto table = std::make_unique<SortedTable>();
    for (const StudentRecord& record : input)
        insert(*table, record);
    return table;
}

// A record's bytes as they lie in the file.
std::string_view recordText(const StudentRecord& record) {
    return {reinterpret_cast<const char*>(&record), sizeof record};
}

// Compares whole records byte for byte, so that equal keys must also keep their order.
void expectSameOrder(const SortedTable& table, const Records& expected) {
    ASSERT_EQ(std::size_t(table.count), expected.size());
    for (std::int32_t k = 0; k < table.count; ++k) {
        const StudentRecord& want = expected[static_cast<std::size_t>(k)];
        ASSERT_EQ(recordText(sortedEntry(table, k)), recordText(want))
            << "entry " << k << ": id " << sortedEntry(table, k).id << ", expected id " << want.id;
    }
}

StudentRecord makeRecord(std::int32_t id, const std::string& name, float average) {
    StudentRecord record{};
    record.id = id;
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name));
    record.average = average;
    record.inUse = 1;
    return record;
}

// Few distinct names, in many case variants, some sharing beginnings, some with high bytes or
// filling the whole field without a terminator.
std::string randomName(std::mt19937& random) {
    static const char* const kStems[] = {"ali",
                                         "alireza",
                                         "al",
                                         "sara",
                                         "sarah",
                                         "",
                                         "a-b",
                                         "a b",
                                         "zed",
                                         "[x",
                                         "ali\x80",
                                         "ALI\xc3\xa9",
                                         "abcdefghijklmnopqrst"};
    std::string name = kStems[random() % std::size(kStems)];
    for (char& c : name) {
        if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2 == 0) c ^= 0x20;
    }
    return name;
}

float randomAverage(std::mt19937& random) {
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     0.0f,
                                     -0.0f,
                                     20.0f,
                                     19.75f,
                                     -1.5f,
                                     std::numeric_limits<float>::denorm_min()};
    if (random() % 3 == 0) return kSpecial[random() % std::size(kSpecial)];
    return static_cast<float>(random() % 9) * 2.5f - 5.0f;  // many equal values
}

struct Scenario {
    const char* label;
    int records;
    int nanPercent;  // chance that an average is drawn from the special values at all
};

void PrintTo(const Scenario& c, std::ostream* out) { *out << c.label; }

const Scenario kScenarios[] = {
    {"Small", 12, 100},
    {"FullRegister", 800, 100},
    {"MoreUsedRecordsThanSlots", 1000, 100},
    {"NoSpecialAverages", 800, 0},
};

std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    return info.param.label;
}

Records randomRecords(std::mt19937& random, const Scenario& scenario) {
    Records records;
    for (int i = 0; i < scenario.records; ++i) {
        float average = randomAverage(random);
        if (static_cast<int>(random() % 100) >= scenario.nanPercent) {
            average = static_cast<float>(random() % 9) * 2.5f - 5.0f;
        }
        records.push_back(makeRecord(kFirstStudentId + i, randomName(random), average));
    }
    return records;
}

class InsertionOrder : public ::testing::TestWithParam<Scenario> {};

TEST_P(InsertionOrder, ByNameMatchesTheWalk) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const Records input = randomRecords(random, GetParam());
        expectSameOrder(*tableOf(input, insertByName), walkInsertion(input, nameComesAfter));
    }
}

TEST_P(InsertionOrder, ByAverageMatchesTheWalk) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        const Records input = randomRecords(random, GetParam());
        expectSameOrder(*tableOf(input, insertByAverage), walkInsertion(input, averageComesAfter));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, InsertionOrder, ::testing::ValuesIn(kScenarios), scenarioName);

// Hand-checked orders that the random rounds could only confirm by agreement.
TEST(InsertionOrderExamples, NaNArrivingLateJumpsToTheFrontAndStaysThere) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Records input = {makeRecord(1, "a", 10), makeRecord(2, "b", 20), makeRecord(3, "c", nan),
                           makeRecord(4, "d", 15), makeRecord(5, "e", 30)};
    // Nothing is >= NaN, so the NaN passes every entry to the front; 15 then stops behind 20;
    // 30 passes every number and the NaN as well, since NaN >= 30 is false too.
    auto table = tableOf(input, insertByAverage);
    const std::int32_t expected[] = {5, 3, 2, 4, 1};
    ASSERT_EQ(table->count, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(sortedEntry(*table, k).id, expected[k]) << "entry " << k;
}

TEST(InsertionOrderExamples, EqualKeysKeepArrivalOrder) {
    const Records input = {makeRecord(1, "ANN", 19.75f), makeRecord(2, "bob", 0.0f),
                           makeRecord(3, "ann", 19.75f), makeRecord(4, "Ann", -0.0f),
                           makeRecord(5, "al", 20.0f),   makeRecord(6, "zed", -2.0f)};
    auto byName = tableOf(input, insertByName);
    const std::int32_t nameOrder[] = {5, 1, 3, 4, 2, 6};
    auto byAverage = tableOf(input, insertByAverage);
    const std::int32_t averageOrder[] = {5, 1, 3, 2, 4, 6};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(sortedEntry(*byName, k).id, nameOrder[k]) << "by name, entry " << k;
        EXPECT_EQ(sortedEntry(*byAverage, k).id, averageOrder[k]) << "by average, entry " << k;
    }
}

TEST(InsertionOrderExamples, FullTableIgnoresFurtherRecords) {
    auto table = std::make_unique<SortedTable>();
    for (std::int32_t i = 0; i < kSlotCount; ++i) {
        ASSERT_TRUE(insertByName(*table, makeRecord(i, "b", 1.0f)));
    }
    EXPECT_FALSE(insertByName(*table, makeRecord(kSlotCount, "a", 1.0f)));
    EXPECT_FALSE(insertByAverage(*table, makeRecord(kSlotCount, "a", 1.0f)));
    EXPECT_EQ(table->count, kSlotCount);
    EXPECT_EQ(sortedEntry(*table, 0).id, 0);
}

}  // namespace
