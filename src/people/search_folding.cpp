// The folding in four ICU steps over UTF-16; each step is asked its length first when the buffer
// of the text's own length is too short.
#include "people/search_folding.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

// The result of an ICU call that writes UTF-16 into (buffer, capacity) and returns its length;
// called again with room enough when the first buffer was too short.
template <typename Call>
std::u16string written(std::size_t room, Call call, UErrorCode& status) {
    // A failure of an earlier step passes through here untouched, so searchFolded can chain its
    // steps and test status once at the end.
    if (U_FAILURE(status)) return {};
    std::u16string out(room, u'\0');
    int32_t length = call(out.data(), static_cast<int32_t>(out.size()), &status);
    // On overflow ICU still returns the length it needs. The status must be cleared before the
    // second call, since ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.assign(static_cast<std::size_t>(length), u'\0');
        length = call(out.data(), length, &status);
    }
    if (U_FAILURE(status)) return {};
    // Cuts off the unused room: é is two bytes of UTF-8 but one UTF-16 unit.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string utf16Of(std::string_view text, UErrorCode& status) {
    return written(
        text.size(),
        [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            // This ICU call returns the buffer and gives the length through a pointer, so the
            // lambda turns it into the form written() expects.
            int32_t length = 0;
            u_strFromUTF8WithSub(buffer, capacity, &length, text.data(),
                                 static_cast<int32_t>(text.size()), kReplacementCharacter, nullptr,
                                 error);
            return length;
        },
        status);
}

std::u16string normalized(const UNormalizer2* form, const std::u16string& text,
                          UErrorCode& status) {
    // Decomposition can outgrow the text's own length: a single é becomes e and U+0301, two units,
    // and takes the second call.
    return written(
        text.size(),
        [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return unorm2_normalize(form, text.data(), static_cast<int32_t>(text.size()), buffer,
                                    capacity, error);
        },
        status);
}

std::u16string caseFolded(const std::u16string& text, UErrorCode& status) {
    return written(
        text.size(),
        [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
            return u_strFoldCase(buffer, capacity, text.data(), static_cast<int32_t>(text.size()),
                                 U_FOLD_CASE_DEFAULT, error);
        },
        status);
}

// Expects decomposed text: in a composed é the accent is no character of its own and would stay.
std::u16string withoutNonspacingMarks(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t next = 0; next < length;) {
        const int32_t start = next;
        UChar32 character = 0;
        // Moves next past one whole character, two units for a surrogate pair; start keeps where
        // it began, so a pair is copied or dropped as one.
        U16_NEXT(text.data(), next, length, character);
        if (u_charType(character) != U_NON_SPACING_MARK)
            out.append(text, static_cast<std::size_t>(start),
                       static_cast<std::size_t>(next - start));
    }
    return out;
}

}  // namespace

std::optional<std::u16string> searchFolded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns both normalizer instances, so they are not closed here.
    const UNormalizer2* decomposition = unorm2_getNFDInstance(&status);
    const UNormalizer2* composition = unorm2_getNFCInstance(&status);
    const std::u16string decomposed = normalized(decomposition, utf16Of(text, status), status);
    const std::u16string folded = caseFolded(withoutNonspacingMarks(decomposed), status);
    std::u16string composed = normalized(composition, folded, status);
    if (U_FAILURE(status)) return std::nullopt;
    return composed;
}
