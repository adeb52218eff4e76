// Menu keys 5 and 6 on register files written byte by byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "table_screen.h"

namespace {

// Slot 0 is used, so that an ID below the register reaching it must still give "Not found.";
// slot 9 holds an ID that is not its own; slot 6 is free.
const std::vector<std::pair<int, std::string>> kRegister = {
    {0, recordBytes(8343000, "Ali", "CS", "Rasht", 17.5f)},
    {2, recordBytes(8343002, "ALIREZA", "Math", "Qom", 18.0f)},
    {4, recordBytes(8343004, "Bob", "Art", "Yazd", 12.25f)},
    {5, recordBytes(8343005, "al", "Law", "Sari", 20.0f)},
    {6, recordBytes(8343006, "Alex", "Bio", "Ilam", 15.0f, 0)},
    {7, recordBytes(8343007, "Alex", "Chem", "Kish", 14.5f, 2)},
    {9, recordBytes(8343999, "Mina", "EE", "Amol", 16.0f)},
    {799, recordBytes(8343799, "Zahra", "Physics", "Tabriz", 19.0f)},
};

const std::string kAli = tableRow(8343000, "Ali", "17.5", "CS", "Rasht");
const std::string kAlireza = tableRow(8343002, "ALIREZA", "18", "Math", "Qom");
const std::string kBob = tableRow(8343004, "Bob", "12.25", "Art", "Yazd");
const std::string kAl = tableRow(8343005, "al", "20", "Law", "Sari");
const std::string kMina = tableRow(8343999, "Mina", "16", "EE", "Amol");
const std::string kZahra = tableRow(8343799, "Zahra", "19", "Physics", "Tabriz");

class LookupTest : public ::testing::Test {
  protected:
    MultiplexerSession session;

    // Opens a lookup from the menu, answers its prompt and checks the whole screen, then that it
    // waits for a key and goes back to the menu after one.
    void expectLookup(const char* key, const std::string& answer, const Rows& expected) {
        ASSERT_TRUE(startAtMenu(session));
        session.type(key);
        ASSERT_TRUE(
            session.waitForText(key[0] == '5' ? "Enter Student ID:" : "Enter Student Name:"));
        if (!answer.empty()) session.type(answer);
        session.key("Enter");
        ASSERT_TRUE(session.waitForScreen(expected)) << "after the answer '" << answer << "'";
        EXPECT_TRUE(session.staysUnchanged()) << "the lookup must wait for a key";
        session.type("k");
        EXPECT_TRUE(session.waitForScreen(menuScreen()));
    }
};

// ---- by ID ---------------------------------------------------------------------------------

// The screen of findById for an answer typed on the prompt's row, with what follows the header.
Rows byIdScreen(const std::string& answer, const Rows& below) {
    Rows rows = {"", kByIdTitle, kByIdUnderline, kByIdPrompt + answer, "", kHeaderRow, ""};
    rows.insert(rows.end(), below.begin(), below.end());
    return rows;
}

struct IdCase {
    const char* label;
    std::string answer;
    Rows below;  // rows from row 8 on
};

const IdCase kIdCases[] = {
    {"Present", "8343005", {kAl}},
    {"FirstSlot", "8343000", {kAli}},
    {"LastSlot", "8343799", {kZahra}},
    {"FreeSlot", "8343006", {"Not found."}},
    {"SlotWithInUseTwo", "8343007", {"Not found."}},
    {"SlotHoldingAnotherId", "8343009", {"Not found."}},
    // Slot 0 holds 8343000: an ID below the register reads it and must not show it.
    {"BelowTheRegister", "8342999", {"Not found."}},
    {"FarBelowTheRegister", "-2000000000", {"Not found."}},
    // Far below the register (a key that is no digit is refused as it is typed).
    {"Zero", "0", {"Not found."}},
    // Past the end of the file nothing is written below the header.
    {"FirstIdPastTheLastSlot", "8343800", {}},
    {"StoredIdOfAnotherSlot", "8343999", {}},
    {"TwoBillion", "2000000000", {}},
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.label; }

class FindById : public LookupTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(FindById, ShowsTheStudentOfThatSlotOnly) {
    writeRegister(session, kRegister);
    expectLookup("5", GetParam().answer, byIdScreen(GetParam().answer, GetParam().below));
}

INSTANTIATE_TEST_SUITE_P(Ids, FindById, ::testing::ValuesIn(kIdCases),
                         [](const ::testing::TestParamInfo<IdCase>& info) {
                             return std::string(info.param.label);
                         });

// ---- by name -------------------------------------------------------------------------------

// The screen of findByName: the matches from row 8, then the count line below them.
Rows byNameScreen(const std::string& answer, const Rows& matches) {
    Rows rows = {"", kByNameTitle, kByNameUnderline, shown(kByNamePrompt + answer), "", kHeaderRow,
                 ""};
    rows.insert(rows.end(), matches.begin(), matches.end());
    if (matches.empty()) rows.push_back("");  // the line end after the header's last row
    rows.push_back(std::to_string(matches.size()) + " item(s) found.");
    return rows;
}

struct NameCase {
    const char* label;
    std::string answer;
    Rows matches;
};

const NameCase kNameCases[] = {
    {"EmptyQueryMatchesEveryUsedSlot", "", {kAli, kAlireza, kBob, kAl, kMina, kZahra}},
    {"PrefixInAnyCase", "al", {kAli, kAlireza, kAl}},
    {"UpperCaseQuery", "ALI", {kAli, kAlireza, kAl}},
    // Ali and al are beginnings of the query.
    {"QueryLongerThanStoredNames", "alireza", {kAli, kAlireza, kAl}},
    // A whole field's 19 bytes (more are refused as they are typed): still begun by Ali,
    // ALIREZA and al.
    {"QueryOfAWholeField", "aLiReZaXXXXXXXXXXXX", {kAli, kAlireza, kAl}},
    {"SingleMatch", "b", {kBob}},
    {"NoMatch", "xyz", {}},
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class FindByName : public LookupTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FindByName, ShowsEveryMatchThenTheCount) {
    writeRegister(session, kRegister);
    expectLookup("6", GetParam().answer, byNameScreen(GetParam().answer, GetParam().matches));
}

INSTANTIATE_TEST_SUITE_P(Names, FindByName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(LookupTest, NoMatchPutsTheCountLineOnRowNine) {
    writeRegister(session, kRegister);
    ASSERT_TRUE(startAtMenu(session));
    session.type("6");
    ASSERT_TRUE(session.waitForText(shown(kByNamePrompt)));
    session.type("nobody");
    session.key("Enter");
    ASSERT_TRUE(session.waitForText("0 item(s) found."));
    const Rows screen = padRows(session.screen(), 24);
    EXPECT_EQ(screen[8], "0 item(s) found.");
    EXPECT_EQ(session.cursor(), std::make_pair(17, 9));
}

// Matches below the last row scroll the terminal as the listings do: every one stays in order
// across the scrollback and the screen, the count line after them.
TEST(FindByNameScrolling, FullRegisterInTwentyFourRows) {
    MultiplexerSession session;
    writeRegister(session, fullRegister());
    ASSERT_TRUE(startAtMenu(session));
    session.type("6");
    ASSERT_TRUE(session.waitForText(shown(kByNamePrompt)));
    session.type("student");
    session.key("Enter");
    const std::string countLine = std::to_string(kSlotCount) + " item(s) found.";
    ASSERT_TRUE(session.waitFor(showsRow(countLine)));
    ASSERT_TRUE(session.staysUnchanged());

    Rows expected = {kByNameTitle, kByNameUnderline, kByNamePrompt + "student", "", kHeaderRow, ""};
    for (int slot = 0; slot < kSlotCount; ++slot)
        expected.push_back(fullRegisterRow(slot));
    expected.push_back(countLine);
    const Rows rows = rowsFromLast(session.scrollback(), kByNameTitle);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(rows[k], expected[k]) << "row " << k + 2 << " of the lookup";
    }
}

// ---- missing file ----------------------------------------------------------------------------

class MissingFile : public LookupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingFile, SaysSoBeforeAskingAnything) {
    ASSERT_TRUE(startAtMenu(session));
    session.type(GetParam());
    ASSERT_TRUE(session.waitForScreen({"file not found."}));
    EXPECT_TRUE(session.staysUnchanged());
    session.type("k");
    EXPECT_TRUE(session.waitForScreen(menuScreen()));
}

INSTANTIATE_TEST_SUITE_P(Lookups, MissingFile, ::testing::Values("5", "6"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '5' ? "ById" : "ByName");
                         });

}  // namespace
