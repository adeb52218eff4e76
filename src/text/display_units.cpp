/*
 * Cuts text into units for the screen, putting one question mark for each byte of what can't be
 * shown, so the shown text is as many bytes long as the input.
 */
#include "text/display_units.h"

#include "text/characters.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view kReplacements = "????";

// length must be at most 4, the marks that kReplacements holds; the view points there and outlives
// the call.
DisplayUnit replaced(std::size_t length, bool complete = true) {
    return {length, kReplacements.substr(0, length), static_cast<int>(length), complete, false};
}

}  // namespace

// text must not be empty, and must outlive the unit, whose shown part may point into it.
DisplayUnit nextDisplayUnit(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (isPrintableAsciiByte(lead)) return {1, text.substr(0, 1), 1, true, true};
    const Utf8Character character = utf8Decode(text);
    if (character.length < 2) {
        // A character cut off by the text's end takes all the bytes left; another bad byte is
        // replaced alone, and decoding resumes right after it.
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

std::string screenText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const DisplayUnit unit = nextDisplayUnit(text);
        shown += unit.shown;
        // A unit is at least one byte long, so the loop ends.
        text.remove_prefix(unit.length);
    }
    return shown;
}
