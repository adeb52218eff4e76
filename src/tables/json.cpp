/*
 * Copies a text between quotes byte by byte, escaping only quotes, backslashes and bytes below
 * kFirstPrintable, so UTF-8 characters of several bytes pass unchanged.
 */
#include "tables/json.h"

#include <array>
#include <cstdio>

#include "text/characters.h"

namespace {

// "\u" and four hex digits, and the terminator snprintf adds.
constexpr std::size_t kEscapeRoom = 7;

void appendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    std::array<char, kEscapeRoom> escape{};
    (void)std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
    out += escape.data();
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char character : text) {
        // Where char is signed, a UTF-8 byte would otherwise compare as negative and be escaped.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < kFirstPrintable || byte == '"' || byte == '\\') {
            appendEscaped(out, byte);
        } else {
            out += character;
        }
    }
    out += '"';
}
