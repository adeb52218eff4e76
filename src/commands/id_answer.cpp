/*
 * Judges a typed ID line: an empty view accepts it, otherwise the view shows one of two texts
 * built once in the constructor and owned by the rule object.
 */
#include "commands/id_answer.h"

#include "store/student_record.h"

namespace {

constexpr const char* kNotANumberStart = "A whole number, such as ";
constexpr const char* kOutsideStart = "An ID from ";
constexpr const char* kOutsideJoin = " to ";
// The slot whose ID the hint gives as an example: 8343005 in the usual register.
constexpr std::int64_t kExampleSlot = 5;

}  // namespace

// Size 0 makes hint return before its range test, so the outside_ text built here is never shown.
IdAnswerRule::IdAnswerRule(std::int32_t firstId) : IdAnswerRule(firstId, 0) {}

IdAnswerRule::IdAnswerRule(std::int32_t firstId, std::int32_t slotCount)
    : firstId_(firstId),
      slotCount_(slotCount),
      notANumber_(kNotANumberStart + std::to_string(idOfSlot(kExampleSlot, firstId))),
      outside_(kOutsideStart + std::to_string(firstId) + kOutsideJoin +
               std::to_string(idOfSlot(slotCount - 1, firstId))) {}

std::string_view IdAnswerRule::hint(std::string_view line, const void* self) {
    const auto& rule = *static_cast<const IdAnswerRule*>(self);
    std::int32_t id = 0;
    if (!wholeNumberOf(line, id)) return rule.notANumber_;
    if (rule.slotCount_ == 0) return {};
    // With first ID 8343000 and 800 slots, 8342999 gives slot -1 and 8343800 gives slot 800; both
    // get the range text.
    const std::int64_t slot = slotOfId(id, rule.firstId_);
    return slot >= 0 && slot < rule.slotCount_ ? std::string_view{} : rule.outside_;
}
