// The keyboard's bytes made into keys: a terminal key sequence (ESC [ ..., ESC O x, ESC x) is one
// special key, a UTF-8 character one key, any other byte a key of its own. Pure: it sees only the
// bytes it is given. Only the console uses this.
#pragma once

#include <cstddef>
#include <string_view>

enum class KeyKind {
    kByte,       // one byte of its own
    kEscape,     // Esc pressed alone
    kSpecial,    // a key sequence: an arrow, a function key, Home, Delete, Alt with a key, ...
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
