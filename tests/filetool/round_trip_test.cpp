// export then import --replace gives back every listed field byte for byte, and the exports are
// read by the programs a user would hand them to: Python's csv and json modules, sqlite3.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/csv.h"
#include "tables/tool_support.h"
#include "tool_run.h"

namespace {

// Must not exceed kSlotCount: generatedStudents draws until it has this many distinct ids, and
// with fewer slots than that its loop would never end.
constexpr int kStudentsPerRegister = 300;

// Texts as the form can store them: UTF-8, quotes and commas, exactly 19 bytes, cut ones.
const char* const kTexts[] = {
    "Ann",
    "Émile",
    "Zoë Ångström",
    "李小龍",
    "O'Brien",
    "Lee, Ann",
    "Say \"hi\"",
    " lead",
    "trail ",
    "🙂 smile",
    "",
    "Abcdefghijklmnopqrs",
    "ÆØÅæøåÆØÅæøåÆØÅæøåX",
    "a;b\\c",
    "#1",
};

// Edges of the float range that shortened or rounded text would lose: both zeros, the largest
// finite value, the smallest normal one, the smallest subnormal one (1e-45F) and values that need
// eight or nine digits.
const float kAverages[] = {
    16.666666F, 17.5F,           0.0F,       -0.0F, -3.25F, 3.4028235e38F, -1e30F,
    1e-45F,     1.17549435e-38F, 123456.79F, 20.0F, 19.75F, 0.1F,
};

// Takes 32 random bits as a float, so tiny and huge magnitudes come up as often as everyday ones.
// Infinities and NaNs, 1 pattern in 256, are drawn again.
float randomFiniteFloat(std::mt19937& random) {
    for (;;) {
        const std::uint32_t bits = random();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) return value;
    }
}

std::vector<StudentRecord> generatedStudents(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t count) { return random() % count; };
    // The set drops repeated ids and hands them back in ascending order, so the students come out
    // sorted by id, one per slot.
    std::set<std::int32_t> ids;
    while (ids.size() < static_cast<std::size_t>(kStudentsPerRegister))
        ids.insert(kFirstStudentId + static_cast<std::int32_t>(pick(kSlotCount)));
    std::vector<StudentRecord> students;
    for (const std::int32_t id : ids) {
        // About one average in three is a random bit pattern; the others come from the table of
        // edge values.
        const float average =
            pick(3) == 0 ? randomFiniteFloat(random) : kAverages[pick(std::size(kAverages))];
        students.push_back(student(id, kTexts[pick(std::size(kTexts))],
                                   kTexts[pick(std::size(kTexts))], kTexts[pick(std::size(kTexts))],
                                   average));
    }
    return students;
}

// The fields a listing shows, and whether the slot is used.
void expectSameListedFields(const std::vector<StudentRecord>& expected,
                            const std::vector<StudentRecord>& actual) {
    // Guards the indexing below. A failed ASSERT leaves only this function, not the test that
    // called it.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t slot = 0; slot < expected.size(); ++slot) {
        const StudentRecord& want = expected[slot];
        const StudentRecord& got = actual[slot];
        // Any value other than 1 counts as unused, so two unused slots match even if their inUse
        // values differ. Their other fields are not compared.
        ASSERT_EQ(got.inUse == 1, want.inUse == 1) << "slot " << slot;
        if (want.inUse != 1) continue;
        EXPECT_EQ(got.id, want.id) << "slot " << slot;
        // Blanks at a text's ends are dropped by the import, as a spreadsheet shows the cell.
        EXPECT_EQ(fieldText(got.name), withoutOuterBlanks(fieldText(want.name))) << "slot " << slot;
        EXPECT_EQ(fieldText(got.major), withoutOuterBlanks(fieldText(want.major)))
            << "slot " << slot;
        EXPECT_EQ(fieldText(got.city), withoutOuterBlanks(fieldText(want.city))) << "slot " << slot;
        // A negative zero is written as zero, and comes back so.
        const float average = want.average == 0 ? 0.0F : want.average;
        // Compared as bits because 0.0F == -0.0F holds for floats: a negative zero that came back
        // would otherwise pass.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.average), std::bit_cast<std::uint32_t>(average))
            << "slot " << slot << ": " << got.average << " instead of " << want.average;
    }
}

// One case of the round trip. The cases list their values by position, so the order of the members
// matters; the last two have defaults and may be left out.
struct RoundTrip {
    unsigned seed;
    // Changes only the order of the exported rows. The result is compared slot by slot, so the
    // import must put each row back by its id, whatever its place in the file.
    const char* order;
    bool throughPipe;                          // standard output into standard input, or a file
    std::vector<std::string> csvOptions = {};  // the export's separator and decimal comma
    const char* format = "csv";
};

class RoundTripTest : public ToolTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, ImportOfTheExportGivesTheSameStudents) {
    const std::vector<StudentRecord> original = registerOf(generatedStudents(GetParam().seed));
    writeRegister(original);
    RunResult exported;
    RunResult imported;
    // The options come first and the output name, if there is one, last. Seed 5 gives: export
    // --format csv --order id --separator ; --decimal-comma out.
    std::vector<std::string> exportArgs = {"export", "--format", GetParam().format, "--order",
                                           GetParam().order};
    exportArgs.insert(exportArgs.end(), GetParam().csvOptions.begin(), GetParam().csvOptions.end());
    if (GetParam().throughPipe) {
        // With no output name the export goes to standard output. It is captured whole and then
        // fed to the import, where "-" stands for standard input.
        exported = tool(exportArgs);
        imported =
            tool({"--register", "back.dat", "import", "--replace", "-"}, {.input = exported.out});
    } else {
        // The name has no extension and the import is told neither format nor separator, so it has
        // to find both from the content.
        exportArgs.emplace_back("out");
        exported = tool(exportArgs);
        // The import goes to a second register, so the students left in the first cannot make the
        // comparison pass. The pipe branch puts --register before the command, this one after it,
        // so both spellings are exercised.
        imported = tool({"import", "--replace", "--register=back.dat", "out"});
    }
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(imported.status, 0);
    expectSameListedFields(original, recordsOf(readFile(path("back.dat"))));
}

// Each case has its own seed and so its own register. Both csv and xlsx go once through a file and
// once through a pipe at least.
INSTANTIATE_TEST_SUITE_P(
    GeneratedRegisters, RoundTripTest,
    ::testing::Values(RoundTrip{1, "id", false}, RoundTrip{2, "name", true},
                      RoundTrip{3, "average", false}, RoundTrip{4, "id", true},
                      RoundTrip{5, "id", false, {"--separator", ";", "--decimal-comma"}},
                      RoundTrip{6, "name", true, {"--separator", "tab"}},
                      RoundTrip{7, "average", true, {"--decimal-comma"}},
                      RoundTrip{8, "name", false, {}, "xlsx"},
                      RoundTrip{9, "id", true, {}, "xlsx"}));

// ---- real consumers -------------------------------------------------------------------------

// Prints each student read from the export as id|name|major|city|bits of the float average.
constexpr const char* kPythonReader = R"(
import csv, json, struct, sys
def line(row):
    bits = struct.unpack('<I', struct.pack('<f', float(row['average'])))[0]
    return '%s|%s|%s|%s|%08x\n' % (row['id'], row['name'], row['major'], row['city'], bits)
if sys.argv[1] == 'csv':
    with open(sys.argv[2], newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
else:
    with open(sys.argv[2], encoding='utf-8') as f:
        rows = json.load(f)
sys.stdout.buffer.write(''.join(line(row) for row in rows).encode('utf-8'))
)";

// Builds the text kPythonReader should print, in slot order, which the export without --order must
// therefore follow. Blanks at the ends stay, unlike in the round trip: " lead" is expected with
// its blank, since no import has trimmed it.
std::string pythonLines(const std::vector<StudentRecord>& records) {
    std::string lines;
    for (const StudentRecord& record : records) {
        if (record.inUse != 1) continue;
        std::uint32_t bits = 0;
        // A negative zero is written as zero.
        const float average = record.average == 0 ? 0.0F : record.average;
        std::memcpy(&bits, &average, sizeof bits);
        // Eight digits and the closing zero byte. The padding matters for small patterns: 1e-45F
        // gives 00000001, and 20.0F gives 41a00000.
        char hex[9];
        (void)std::snprintf(hex, sizeof hex, "%08x", bits);
        lines += std::to_string(record.id) + "|" + std::string(fieldText(record.name)) + "|" +
                 std::string(fieldText(record.major)) + "|" + std::string(fieldText(record.city)) +
                 "|" + hex + "\n";
    }
    return lines;
}

class ConsumersTest : public ToolTest {};

TEST_F(ConsumersTest, PythonReadsTheCsvAndTheJsonExport) {
    if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::vector<StudentRecord> records = registerOf(generatedStudents(5));
    writeRegister(records);
    ASSERT_EQ(tool({"export", "out.csv"}).status, 0);
    ASSERT_EQ(tool({"export", "--format", "json", "out.json"}).status, 0);
    for (const char* format : {"csv", "json"}) {
        const std::string file = std::string("out.") + format;
        // With -c, Python sets sys.argv[0] to "-c", so the format arrives as argv[1] and the file
        // as argv[2].
        const RunResult read = run({"python3", "-c", kPythonReader, format, file});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, pythonLines(records)) << format;
    }
}

// Writes its rows with Python's csv module (quotes, commas and line ends inside fields).
constexpr const char* kPythonWriter = R"(
import csv, sys
rows = [['id', 'name', 'major', 'city', 'average']] + [r.split('|') for r in sys.argv[2:]]
with open(sys.argv[1], 'w', newline='', encoding='utf-8') as f:
    csv.writer(f).writerows(rows)
)";

TEST_F(ConsumersTest, ImportReadsACsvWrittenByPython) {
    if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    // The script splits each argument at '|' into a row, so no field may hold that character.
    // Python's writer quotes where needed: Say "hi" goes into the file as "Say ""hi""".
    ASSERT_EQ(
        run({"python3", "-c", kPythonWriter, "py.csv", "8343001|Lee, Ann|Say \"hi\"|Oslo|16.666666",
             "8343799|\"Quoted\"|a,b,c|Zoë|-2.5"})
            .status,
        0);
    const RunResult result = tool({"import", "py.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Compares the whole register, unused slots and bytes after the texts included, which is
    // stricter than comparing the listed fields.
    EXPECT_EQ(registerBytes(),
              bytesOf(registerOf({student(8343001, "Lee, Ann", "Say \"hi\"", "Oslo", 16.666666F),
                                  student(8343799, "\"Quoted\"", "a,b,c", "Zoë", -2.5F)})));
}

// Line ends inside quoted fields are read as part of the field (and so refused as control
// characters), and the lines after them are still counted right.
TEST_F(ConsumersTest, LineEndsInsidePythonsQuotedFieldsAreRefused) {
    if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(run({"python3", "-c", kPythonWriter, "py.csv", "8343001|Ann\nLee|Math|x\r\ny|1",
                   "8343002|Bob|Art|Rome|abc"})
                  .status,
              0);
    const RunResult result = tool({"import", "py.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "py.csv:2: name holds a control character\n"
              "py.csv:2: city holds a control character\n"
              "py.csv:5: average \"abc\" is not a decimal number\n"
              "py.csv: nothing imported\n");
    // The test wrote no register beforehand, so a file here could only come from the refused
    // import.
    EXPECT_FALSE(std::filesystem::exists(path(kDataFileName)));
}

// ASCII names only: sqlite's NOCASE folds to lower case, the listing to upper case, and the two
// differ only for the six characters between 'Z' and 'a'.
std::vector<StudentRecord> asciiStudents() {
    // Several names differ only in case, and names repeat among the students, so ties must be
    // settled by id. Others are prefixes of one another, empty, or start with a blank or a digit.
    const char* const names[] = {"ann",   "ANN",  "Bob",      "bob b", "Bo", "zed",
                                 "Zed 2", "a-1",  "a.2",      "10",    "9",  "",
                                 "Ann",   "carl", "CARLOTTA", "Carl",  " x", "X"};
    std::mt19937 random(7);
    std::vector<StudentRecord> students;
    // Steps of 1 to 4 slots leave gaps and keep the ids distinct and ascending.
    for (std::int32_t slot = 0; slot < kSlotCount;
         slot += 1 + static_cast<std::int32_t>(random() % 4)) {
        students.push_back(student(kFirstStudentId + slot, names[random() % std::size(names)], "M",
                                   "C", static_cast<float>(random() % 20)));
    }
    return students;
}

TEST_F(ConsumersTest, SqliteOrdersTheImportedExportAsTheExportByName) {
    if (!haveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    writeRegister(registerOf(asciiStudents()));
    ASSERT_EQ(tool({"export", "--order", "name", "out.csv"}).status, 0);
    // The .import creates the table with the heading row as column names and every column as text,
    // hence the CAST to sort ids as numbers. The query prints its columns joined by '|', the form
    // built below.
    const RunResult query =
        run({"sqlite3", "db.sqlite", ".import --csv out.csv students",
             "SELECT id, name FROM students ORDER BY name COLLATE NOCASE, CAST(id AS INTEGER);"});
    ASSERT_EQ(query.status, 0) << query.err;
    const CsvDocument exported = parseCsv(readFile(path("out.csv")));
    std::string expected;
    // Record 0 is the heading.
    for (std::size_t k = 1; k < exported.records.size(); ++k)
        expected += exported.records[k].fields[0] + "|" + exported.records[k].fields[1] + "\n";
    // Without this, an export with no students could match an empty query result and pass.
    EXPECT_GT(exported.records.size(), 100U);
    EXPECT_EQ(query.out, expected);
}

}  // namespace
