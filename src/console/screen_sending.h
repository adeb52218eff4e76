// The console's output as terminal bytes: the escape sequences that clear the screen and place
// the cursor, and the sending of what has been collected. Only a terminal's operations send
// sequences; a plain output sends text alone. Only the console's output uses this.
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

#include "console/screen_state.h"

// Sends everything collected so far, with as few writes as the descriptor allows, after calling
// beforeSend when there is anything to send.
void sendOutput(ScreenOutput& screen);

inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// ESC [ row ; column H with two int-sized numbers.
inline constexpr std::size_t kCursorMoveSize = 32;

// The window's last row, counted as the console's rows are.
inline int bottomRow(const ScreenOutput& screen) { return screen.top + screen.height - 1; }

// Sends the collected output once there is a lot of it. Each service that writes checks once,
// when it is done, rather than at each piece.
inline void sendWhenFull(ScreenOutput& screen) {
    if (screen.pending.size() >= kOutputSendSize) sendOutput(screen);
}

// Terminal bytes, collected to be sent.
inline void emit(ScreenOutput& screen, std::string_view bytes) {
    screen.pending.append(bytes.data(), bytes.size());
}

// ESC [ row ; column H, which places the terminal's cursor at a row of the window and a column.
inline void emitCursorMove(ScreenOutput& screen, int column, int screenRow) {
    char* const start = screen.pending.room(kCursorMoveSize);
    char* const limit = start + kCursorMoveSize;
    char* end = start;
    *end++ = '\x1b';
    *end++ = '[';
    end = std::to_chars(end, limit, screenRow).ptr;
    *end++ = ';';
    end = std::to_chars(end, limit, column).ptr;
    *end++ = 'H';
    screen.pending.commit(end);
}
