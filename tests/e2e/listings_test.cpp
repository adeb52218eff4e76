// Menu keys 2, 3 and 4 on register files written byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "table_screen.h"

namespace {

const Listing kAllListings[] = {kById, kByName, kByAverage};

std::string listingName(const ::testing::TestParamInfo<Listing>& info) { return info.param.label; }

class ListingTest : public ::testing::Test {
  protected:
    MultiplexerSession session;

    // Opens the listing from the menu and checks its whole screen, then that it waits for a key
    // and goes back to the menu after one.
    void expectListing(const Listing& listing, const Rows& expected) {
        ASSERT_TRUE(startAtMenu(session));
        session.type(listing.key);
        ASSERT_TRUE(session.waitForScreen(expected)) << "listing " << listing.label << " shows:\n"
                                                     << ::testing::PrintToString(session.screen());
        EXPECT_TRUE(session.staysUnchanged()) << "the listing must wait for a key";
        session.type("k");
        EXPECT_TRUE(session.waitForScreen(menuScreen()));
    }
};

class EveryListing : public ListingTest, public ::testing::WithParamInterface<Listing> {};

TEST_P(EveryListing, DrawsTheSaraRowAtItsColumns) {
    writeRegister(session, {{0, recordBytes(8343000, "Sara", "CS", "Rasht", 17.5f)}});
    expectListing(
        GetParam(),
        listingScreen(GetParam(), {"8343000        Sara              17.5    CS     Rasht"}));
}

// A 19-character name loses its last character to the average; 1234567 shows as 1.23457e+06,
// covered from column 42 by the major; a 15-character major is covered from column 49 by the
// city for the city's length, and its last three characters show after the city.
TEST_P(EveryListing, WideFieldsOverlapAsTheyAreWritten) {
    writeRegister(
        session,
        {{1, recordBytes(8343001, "ABCDEFGHIJKLMNOPQRS", "ComputerScience", "Rasht", 1234567.0f)}});
    expectListing(
        GetParam(),
        listingScreen(GetParam(), {"8343001        ABCDEFGHIJKLMNOPQR1.23457eComputeRashtnce"}));
}

TEST_P(EveryListing, BlankRegisterShowsOnlyTheHeading) {
    writeRegister(session, {});
    expectListing(GetParam(), listingScreen(GetParam(), {}));
}

TEST_P(EveryListing, MissingFileSaysSoAndWaits) { expectListing(GetParam(), {"file not found."}); }

// Only inUse == 1 marks a student; a trailing fragment shorter than a record is never shown,
// even when it holds the beginning of a used record.
TEST_P(EveryListing, SkipsFreeSlotsAndTrailingFragment) {
    std::string file = registerBytes(4, {{0, recordBytes(8343000, "Two", "M", "C", 5.0f, 2)},
                                         {1, recordBytes(8343001, "Minus", "M", "C", 6.0f, -1)},
                                         {2, recordBytes(8343002, "Kept", "M", "C", 7.0f, 1)},
                                         {3, recordBytes(8343003, "Zero", "M", "C", 8.0f, 0)}});
    file += recordBytes(8343004, "Ghost", "M", "C", 9.0f, 1).substr(0, kRecordSize - 1);
    writeFileBytes(session.path(kDataFileName), file);
    expectListing(GetParam(),
                  listingScreen(GetParam(), {tableRow(8343002, "Kept", "7", "M", "C")}));
}

INSTANTIATE_TEST_SUITE_P(Listings, EveryListing, ::testing::ValuesIn(kAllListings), listingName);

// One register for the orders: equal names and averages in slots 3 and 10, names differing only
// in case, averages 20, 19.75, 0 and a negative one, a free slot with a name that would sort
// first, and slot 8 holding an ID that is not its own.
const std::vector<std::pair<int, std::string>> kMixedRegister = {
    {1, recordBytes(8343001, "bob", "Math", "Tabriz", 0.0f)},
    {2, recordBytes(8343002, "Aaron", "Art", "Qom", 99.0f, 0)},
    {3, recordBytes(8343003, "Sara", "CS", "Rasht", 17.5f)},
    {5, recordBytes(8343005, "ANN", "Law", "Yazd", 20.0f)},
    {7, recordBytes(8343007, "ann", "Bio", "Ilam", 19.75f)},
    {8, recordBytes(8343999, "Mina", "Chem", "Sari", 17.5f)},
    {10, recordBytes(8343010, "Sara", "EE", "Amol", 17.5f)},
    {12, recordBytes(8343012, "zed", "Art", "Kish", -3.5f)},
};

const std::string kBob = tableRow(8343001, "bob", "0", "Math", "Tabriz");
const std::string kSara3 = tableRow(8343003, "Sara", "17.5", "CS", "Rasht");
const std::string kAnnUpper = tableRow(8343005, "ANN", "20", "Law", "Yazd");
const std::string kAnnLower = tableRow(8343007, "ann", "19.75", "Bio", "Ilam");
const std::string kMina = tableRow(8343999, "Mina", "17.5", "Chem", "Sari");
const std::string kSara10 = tableRow(8343010, "Sara", "17.5", "EE", "Amol");
const std::string kZed = tableRow(8343012, "zed", "-3.5", "Art", "Kish");

struct OrderCase {
    Listing listing;
    Rows rows;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.listing.label; }

const OrderCase kOrderCases[] = {
    // Slot order, whatever the stored IDs say.
    {kById, {kBob, kSara3, kAnnUpper, kAnnLower, kMina, kSara10, kZed}},
    // Case-blind, equal names in slot order.
    {kByName, {kAnnUpper, kAnnLower, kBob, kMina, kSara3, kSara10, kZed}},
    // Highest first, equal averages in slot order, the negative one after 0.
    {kByAverage, {kAnnUpper, kAnnLower, kSara3, kMina, kSara10, kBob, kZed}},
};

class ListingOrder : public ListingTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ListingOrder, ListsTheMixedRegisterInItsOrder) {
    writeRegister(session, kMixedRegister);
    expectListing(GetParam().listing, listingScreen(GetParam().listing, GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(Orders, ListingOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.listing.label);
                         });

TEST_F(ListingTest, NaNAverageFromAForeignFileGoesWhereTheInsertionPutsIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Nothing compares >= NaN: the NaN passes 10 and 20 to the front; 15 stops behind 20;
    // 30 passes every entry, the NaN included.
    writeRegister(session, {{0, recordBytes(8343000, "A", "M", "C", 10.0f)},
                            {1, recordBytes(8343001, "B", "M", "C", 20.0f)},
                            {2, recordBytes(8343002, "N", "M", "C", nan)},
                            {3, recordBytes(8343003, "D", "M", "C", 15.0f)},
                            {4, recordBytes(8343004, "E", "M", "C", 30.0f)}});
    const Rows table = {
        tableRow(8343004, "E", "30", "M", "C"), tableRow(8343002, "N", "nan", "M", "C"),
        tableRow(8343001, "B", "20", "M", "C"), tableRow(8343003, "D", "15", "M", "C"),
        tableRow(8343000, "A", "10", "M", "C")};
    expectListing(kByAverage, listingScreen(kByAverage, table));
}

// ---- a full register in a terminal of 24 rows -------------------------------------------

constexpr int kTerminalRows = 24;

struct FullCase {
    Listing listing;
    bool slotsRise;  // the rows come in slot order; otherwise in falling slot order
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.listing.label; }

class FullRegister : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullRegister, EveryStudentOnceInOrderAcrossScrollbackAndScreen) {
    SessionOptions options;
    options.rows = kTerminalRows;
    MultiplexerSession session(options);
    writeRegister(session, fullRegister());
    const Listing& listing = GetParam().listing;
    ASSERT_TRUE(startAtMenu(session));
    session.type(listing.key);
    const std::string lastRow = fullRegisterRow(GetParam().slotsRise ? kSlotCount - 1 : 0);
    ASSERT_TRUE(session.waitFor(showsRow(lastRow))) << ::testing::PrintToString(session.screen());
    ASSERT_TRUE(session.staysUnchanged());

    Rows expected = {listing.title, listing.underline, kHeaderRow, ""};
    for (int k = 0; k < kSlotCount; ++k) {
        expected.push_back(fullRegisterRow(GetParam().slotsRise ? k : kSlotCount - 1 - k));
    }
    const Rows shown = rowsFromLast(session.scrollback(), listing.title);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(shown[k], expected[k]) << "row " << k + 2 << " of the listing";
    }
    // The last row stands on the bottom row of the screen, where the key wait leaves it.
    const Rows screen = padRows(session.screen(), kTerminalRows);
    EXPECT_EQ(screen[kTerminalRows - 1], expected.back());
}

const FullCase kFullCases[] = {
    {kById, true}, {kByName, false},  // names fall as the slots rise
};

INSTANTIATE_TEST_SUITE_P(Listings, FullRegister, ::testing::ValuesIn(kFullCases),
                         [](const ::testing::TestParamInfo<FullCase>& info) {
                             return std::string(info.param.listing.label);
                         });

// A foreign file with more used records than the register has slots: the sorted listings keep
// the first 800 and ignore the rest, even one that would sort first.
TEST(OverfullFile, SortedListingIgnoresUsedRecordsBeyondTheSlotCount) {
    SessionOptions options;
    options.rows = kTerminalRows;
    MultiplexerSession session(options);
    std::string file = registerBytes(kSlotCount, fullRegister());
    file += recordBytes(kFirstStudentId + kSlotCount, "Aaa", "Major", "City", 1.0f);
    writeFileBytes(session.path(kDataFileName), file);
    ASSERT_TRUE(startAtMenu(session));
    session.type(kByName.key);
    const std::string lastRow = fullRegisterRow(0);
    ASSERT_TRUE(session.waitFor(showsRow(lastRow)));
    const Rows shown = rowsFromLast(session.scrollback(), kByName.title);
    ASSERT_EQ(shown.size(), 4u + kSlotCount);
    EXPECT_EQ(shown[4], fullRegisterRow(kSlotCount - 1));
}

}  // namespace
