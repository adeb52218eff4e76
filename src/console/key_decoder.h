// The keyboard's bytes made into keys: a terminal key sequence (ESC [ ..., ESC O x, ESC x) is one
// special key, and so is a control string (ESC ], ESC P, ESC _, ESC ^, ESC X up to BEL or ESC \)
// whole, a UTF-8 character one key, any other byte a key of its own; and the keys that edit
// a typed line told apart. Pure: it sees only the bytes it is given. Only the console uses this.
#pragma once

#include <cstddef>
#include <string_view>

// The byte that starts every key sequence and control string (Esc).
inline constexpr unsigned char kEscapeByte = 0x1B;

enum class KeyKind {
    kByte,       // one byte of its own
    kEscape,     // Esc pressed alone
    kSpecial,    // a key sequence: an arrow, a function key, Home, Delete, Alt with a key, a
                 // control string, ...
    kCharacter,  // a UTF-8 lead byte and the continuation bytes that follow it
};

// The key that starts a run of bytes. `length` is how many bytes it takes, or 0 when the bytes
// end inside a key that more bytes could still change (only when the input has not paused).
struct KeyScan {
    KeyKind kind;
    std::size_t length;
};

// The key at the start of bytes (not empty). `paused` says that no more bytes will follow soon:
// the input paused or ended, so the key is what the bytes hold now (a lone Esc, a cut-short
// sequence, an unfinished character). A byte that cannot belong to the key at hand is left as
// the next key: Esc followed by a control key (Enter, Backspace, Esc) is two keys, and a sequence
// or character cut short by another key ends before it.
KeyScan scanKey(std::string_view bytes, bool paused);

// What a key does to a line being typed at a keyboard.
enum class EditingKey {
    kNone,          // not an editing key: a character is typed, anything else is ignored
    kEnter,         // CR or LF
    kLeft,          // Left, Ctrl-B
    kRight,         // Right, Ctrl-F
    kHome,          // Home, Ctrl-A
    kEnd,           // End, Ctrl-E
    kWordLeft,      // Ctrl-Left, Alt-Left, Alt-B
    kWordRight,     // Ctrl-Right, Alt-Right, Alt-F
    kBackspace,     // Backspace (DEL or Ctrl-H)
    kDelete,        // Delete
    kEraseToStart,  // Ctrl-U
    kEraseToEnd,    // Ctrl-K
    kEraseWord,     // Ctrl-W
    kOlder,         // Up, Ctrl-P
    kNewer,         // Down, Ctrl-N
};

// The editing key that a whole key (as scanKey delimits it) is, as xterm, tmux, GNU screen, rxvt
// and the Linux console send it: the CSI and SS3 forms of the arrows, Home and End, ESC [ 1 ~ to
// ESC [ 8 ~, modifiers in the ESC [ 1 ; m x form. kNone for every other key.
EditingKey editingKeyOf(KeyKind kind, std::string_view key);
