// edit: only the named fields of one student change, as the entry form would store them; the
// rest of the slot, and every other slot, keeps its bytes; the user is told what changed.
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Ends the messages about a command line put together wrongly, and the one for an empty name.
// Refusals of a value's text (abc, a tab, a stray byte) and of a missing student come without it.
constexpr const char* kTryHelp = "Try 'studentdb-file --help'.\n";

// Hugo's slot with bytes after the name's terminator, which an edit of other fields keeps.
StudentRecord hugo() {
    StudentRecord record = student(8343007, "Hugo Petit", "Math", "Lyon", 12);
    // "Hugo Petit" takes bytes 0 to 9 and its terminator byte 10, so these three start right after
    // it. The name still reads the same, but an edit that rewrote or cleared the name field would
    // lose them and fail the byte comparison.
    std::memcpy(record.name + 11, "old", 3);
    return record;
}

// The options follow "edit 8343007" on the command line; out and err are compared whole, and after
// is the slot expected in the register.
struct EditCase {
    const char* what;
    std::vector<std::string> options;
    std::string out;
    std::string err;
    StudentRecord after;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

// Starts from hugo(), so the expected record carries the leftover bytes too. The parameter is a
// plain function pointer, so the lambdas given to it can't capture anything.
StudentRecord changed(void (*change)(StudentRecord&)) {
    StudentRecord record = hugo();
    change(record);
    return record;
}

// Changes are told as major, then city, even where the options name the city first.
const EditCase kEdits[] = {
    {"average",
     {"--average", "13.5"},
     "8343007 Hugo Petit: average 12 -> 13.5\n",
     "",
     changed([](StudentRecord& r) { r.average = 13.5F; })},
    {"average with a decimal comma",
     {"--average=13,5"},
     "8343007 Hugo Petit: average 12 -> 13.5\n",
     "",
     changed([](StudentRecord& r) { r.average = 13.5F; })},
    {"city and major, a text cut at 19 bytes before a split character",
     {"--city", "Saint-Rémy-de-Proéx", "--major", "Law"},
     "8343007 Hugo Petit: major \"Math\" -> \"Law\"\n"
     "8343007 Hugo Petit: city \"Lyon\" -> \"Saint-Rémy-de-Pro\"\n",
     "8343007: city cut to 18 bytes\n",
     changed([](StudentRecord& r) {
         keepFieldText(r.major, "Law");
         // Here "Saint-Rémy-de-Pro" is 18 bytes, as the first é takes two, and the next é would
         // fill bytes 19 and 20. A cut at 19 would keep half of it, so the text ends at 18.
         keepFieldText(r.city, "Saint-Rémy-de-Proéx");
     })},
    {"major, to an empty one",
     {"--major", ""},
     "8343007 Hugo Petit: major \"Math\" -> \"\"\n",
     "",
     changed([](StudentRecord& r) { keepFieldText(r.major, ""); })},
    {"the same value",
     {"--city", "Lyon"},
     "8343007 Hugo Petit: nothing changed\n",
     "",
     changed([](StudentRecord& r) { keepFieldText(r.city, "Lyon"); })},
};

class EditTest : public ToolTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, ChangesOnlyTheNamedFields) {
    // Takes the slot right after Hugo's, so that a write running past his record shows up.
    const StudentRecord other = student(8343008, "Ann", "Art", "Rome", 3);
    writeRegister(registerOf({hugo(), other}));
    std::vector<std::string> args = {"edit", "8343007"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const RunResult result = tool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
    // Compares the whole register, as a plain truth value so that a failure doesn't print the
    // binary bytes.
    EXPECT_TRUE(registerBytes() == bytesOf(registerOf({GetParam().after, other})));
}

INSTANTIATE_TEST_SUITE_P(Fields, EditTest, ::testing::ValuesIn(kEdits));

// Status 1 means that no such student is stored, 2 that the command line or a value was refused.
struct RefusedEdit {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
};

void PrintTo(const RefusedEdit& c, std::ostream* out) { *out << c.what; }

// The register holds only Hugo, so 8343008 is a free slot. The empty name comes with a valid
// --major, which must not be stored either.
const RefusedEdit kRefused[] = {
    {"a free slot", {"edit", "8343008", "--average", "1"}, 1, "8343008: no such student\n"},
    {"an ID outside the register",
     {"edit", "8343800", "--name", "X"},
     1,
     "8343800: no such student\n"},
    {"an average that is no number",
     {"edit", "8343007", "--average", "abc"},
     2,
     "studentdb-file: edit: average \"abc\" is not a decimal number\n"},
    {"a control character",
     {"edit", "8343007", "--name", "a\tb"},
     2,
     "studentdb-file: edit: name holds a control character\n"},
    {"text that is not UTF-8",
     {"edit", "8343007", "--city", "Zo\xE9"},
     2,
     "studentdb-file: edit: city is not valid UTF-8\n"},
    {"an empty name",
     {"edit", "8343007", "--major", "Art", "--name="},
     2,
     std::string("studentdb-file: edit: --name needs a name; a student's name is never empty\n") +
         kTryHelp},
    {"no field",
     {"edit", "8343007"},
     2,
     std::string("studentdb-file: edit: at least one of --name, --major, --city and --average\n") +
         kTryHelp},
    {"no ID", {"edit", "--name", "X"}, 2, std::string("studentdb-file: edit: one ID\n") + kTryHelp},
    {"an ID that is no number",
     {"edit", "83x", "--name", "X"},
     2,
     std::string("studentdb-file: edit: '83x' is not a student ID\n") + kTryHelp},
    {"a field option on another command",
     {"remove", "8343007", "--name", "X"},
     2,
     std::string("studentdb-file: remove does not take --name\n") + kTryHelp},
    {"an option of export",
     {"edit", "8343007", "--separator", ";"},
     2,
     std::string("studentdb-file: edit does not take --separator\n") + kTryHelp},
};

class RefusedEditTest : public ToolTest, public ::testing::WithParamInterface<RefusedEdit> {};

TEST_P(RefusedEditTest, ChangesNothing) {
    writeRegister(registerOf({hugo()}));
    const std::string before = registerBytes();
    const RunResult result = tool(GetParam().args);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_TRUE(registerBytes() == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedEditTest, ::testing::ValuesIn(kRefused));

// Uses TEST_F because it takes no case; GetParam() can't be called here.
TEST_F(RefusedEditTest, MissingRegisterIsNotCreated) {
    // The arguments are valid, so the refusal can come only from the missing register.
    const RunResult result = tool({"edit", "8343007", "--average", "1"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "studentdb-file: stud.dat: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(path(kDataFileName)));
}

}  // namespace
