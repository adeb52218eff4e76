// The entry form from a pipe, `import` and `edit` read an average by one grammar: the same text
// stores the same value in the register, whichever of the three reads it.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

constexpr std::int32_t kId = 8343001;

struct AverageCase {
    const char* text;
    float stored;
};

void PrintTo(const AverageCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

const AverageCase kAverages[] = {
    {",5", 0.5F},  // a comma before digits is the point, with no digit before it too
    {"-,25", -0.25F}, {"14,5", 14.5F}, {"14.5", 14.5F}, {".5", 0.5F}, {"1,5e1", 15.0F},
};

class OneAverageGrammar : public ToolTest, public ::testing::WithParamInterface<AverageCase> {
  protected:
    float storedAverage() const {
        return recordsOf(registerBytes())[kId - kFirstStudentId].average;
    }
};

TEST_P(OneAverageGrammar, FormImportAndEditStoreTheSameValue) {
    const std::string text = GetParam().text;

    writeRegister(registerOf({}));
    const RunResult entry = run({STUDENTDB_PROGRAM}, {.input = "11\nMina\n" + std::to_string(kId) +
                                                               "\nEE\nQom\n" + text + "\nk7"});
    ASSERT_EQ(entry.status, 0) << entry.err;
    EXPECT_EQ(storedAverage(), GetParam().stored) << "the entry form";

    writeRegister(registerOf({}));
    writeFile(path("in.csv"),
              "id;name;major;city;average\n" + std::to_string(kId) + ";Mina;EE;Qom;" + text + "\n");
    const RunResult import = tool({"import", "in.csv"});
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(storedAverage(), GetParam().stored) << "import";

    writeRegister(registerOf({student(kId, "Mina", "EE", "Qom", 1)}));
    const RunResult edit = tool({"edit", std::to_string(kId), "--average=" + text});
    ASSERT_EQ(edit.status, 0) << edit.err;
    EXPECT_EQ(storedAverage(), GetParam().stored) << "edit";
}

INSTANTIATE_TEST_SUITE_P(Averages, OneAverageGrammar, ::testing::ValuesIn(kAverages));

// What the form at a keyboard refuses, import and edit refuse too: a comma that no digit
// follows is no point.
TEST_F(OneAverageGrammar, ACommaThatNoDigitFollowsIsRefused) {
    for (const std::string text : {"5,", "5,e3"}) {
        writeRegister(registerOf({student(kId, "Mina", "EE", "Qom", 1)}));
        const RunResult edit = tool({"edit", std::to_string(kId), "--average=" + text});
        EXPECT_EQ(edit.status, 2) << text;
        EXPECT_EQ(edit.err,
                  "studentdb-file: edit: average \"" + text + "\" is not a decimal number\n");
    }
}

}  // namespace
