// The locale's name from the environment, and ICU's collator over the texts as UTF-8.
#include "people/locale_order.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace {

// The locale names that mean the byte order: the C library's own locales.
bool isByteOrderLocale(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// A variable set to the empty string counts as unset, so LC_ALL="" lets LC_COLLATE decide.
bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

}  // namespace

std::string collationLocaleName(const char* lcAll, const char* lcCollate, const char* lang) {
    // The first variable that is set decides alone: LC_ALL=C with LANG=fr_FR.UTF-8 gives the byte
    // order, not French. lang comes through unchecked, so the next line still has to test for null
    // or empty.
    const char* chosen = isSet(lcAll) ? lcAll : isSet(lcCollate) ? lcCollate : lang;
    if (!isSet(chosen)) return {};
    const std::string_view name = chosen;
    if (isByteOrderLocale(name)) return {};
    // language_TERRITORY.encoding@modifier: ICU takes language_TERRITORY.
    return std::string(name.substr(0, name.find_first_of(".@")));
}

std::string collationLocale() {
    return collationLocaleName(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"),
                               std::getenv("LANG"));
}

std::optional<std::vector<std::size_t>> collatedOrder(const std::vector<std::string_view>& texts,
                                                      const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) return std::nullopt;
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Positions are sorted, not texts, so the caller can move its own rows by them; for the texts
    // b, a the result is 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        UErrorCode compared = U_ZERO_ERROR;
        // The lengths go along because a string_view need not end in a zero byte.
        return ucol_strcollUTF8(collator.get(), texts[a].data(),
                                static_cast<int32_t>(texts[a].size()), texts[b].data(),
                                static_cast<int32_t>(texts[b].size()), &compared) == UCOL_LESS;
    });
    return order;
}
