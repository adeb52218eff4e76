// The console's input: bytes read from the input descriptor as they come, made into keys.
// Only the console uses this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/key_decoder.h"

// Everything the input holds.
struct InputSource {
    int fd = 0;
    bool decodeKeys = false;  // key sequences and characters arrive from a terminal keyboard
    bool atEnd = false;       // the descriptor has nothing more to give
    std::string bytes;        // read, and from `next` on not yet taken
    std::size_t next = 0;
    void (*onInterrupt)() = nullptr;  // called when a signal interrupts a wait
    // Called each time a read is about to block because nothing more has arrived yet; it may
    // throw to end the read.
    void (*beforeWait)() = nullptr;
};

// One key as read. `bytes` stays valid until the next read.
struct Key {
    bool ended;  // the input has ended: there is no key
    KeyKind kind;
    std::string_view bytes;
};

// Takes the next key, waiting for it only when it has not arrived yet. Without decodeKeys every
// byte is a key of its own (kByte).
Key readKey(InputSource& input);

// The bytes that have arrived and are not yet taken, waiting for more only when there are none;
// empty at the end of the input. Valid until the next read. For input whose every byte is a key
// of its own, taken many at a time with takeBytes.
std::string_view waitingBytes(InputSource& input);

// True when input has arrived that is not yet taken (or the input has ended): the next read
// would not wait.
bool inputArrived(const InputSource& input);

// Takes the first `count` of the waiting bytes.
void takeBytes(InputSource& input, std::size_t count);
