#include "text/display_units.h"

#include "text/utf8.h"

namespace {

constexpr std::string_view kReplacements = "????";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kFirstC1Control = 0x80;
constexpr char32_t kLastC1Control = 0x9F;

DisplayUnit replaced(std::size_t length, bool complete = true) {
    return {length, kReplacements.substr(0, length), static_cast<int>(length), complete, false};
}

}  // namespace

DisplayUnit nextDisplayUnit(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= kFirstPrintable && lead < kDelete) return {1, text.substr(0, 1), 1, true, true};
    const Utf8Character character = utf8Decode(text);
    if (character.length < 2) {
        if (isUtf8Unfinished(text)) return replaced(text.size(), false);
        return replaced(1);
    }
    // The C1 controls are controls all the same.
    if (character.codePoint >= kFirstC1Control && character.codePoint <= kLastC1Control) {
        return replaced(character.length);
    }
    return {character.length, text.substr(0, character.length),
            utf8DisplayWidth(character.codePoint), true, true};
}
