// Keys typed into the entry form at a keyboard and the bells they ring, for the typed-answer
// tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "table_screen.h"

inline constexpr char kBell = '\a';
inline constexpr int kTallRows = 30;

// Tests run in each emulator at a window of a chosen size.
class AtAKeyboard : public ::testing::TestWithParam<Emulator> {
  protected:
    SessionOptions options(int columns = 80, int rows = kTallRows) const {
        SessionOptions chosen;
        chosen.emulator = GetParam();
        chosen.columns = columns;
        chosen.rows = rows;
        return chosen;
    }
};

// The emulator's name as the test's.
inline std::string emulatorOfTest(const ::testing::TestParamInfo<Emulator>& info) {
    return emulatorName(info.param);
}

inline std::size_t bellsIn(const MultiplexerSession& session) {
    const std::string sent = session.output();
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), kBell));
}

// Waits until the program has rung the bell `count` times in all.
inline testing::AssertionResult waitForBells(const MultiplexerSession& session, std::size_t count) {
    if (session.waitForOutput([count](const std::string& sent) {
            return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), kBell)) >= count;
        })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the bell rang " << bellsIn(session) << " times, not " << count;
}

inline void keys(MultiplexerSession& session, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names)
        session.key(name);
}

// Opens the entry form on a register holding these records (a blank one when none).
inline testing::AssertionResult openForm(
    MultiplexerSession& session, const std::vector<std::pair<int, std::string>>& placed = {}) {
    writeRegister(session, placed);
    testing::AssertionResult atMenu = startAtMenu(session);
    if (!atMenu) return atMenu;
    session.type("1");
    return session.waitForText("How many student?");
}
