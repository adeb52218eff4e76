// The rule of a typed ID, given to the console's readInteger: a whole number ("A whole number,
// such as 8343005"), and, for an ID to be stored, one of the register's ("An ID from 8343000 to
// 8343799"), with the register's own first ID and size.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

class IdAnswerRule {
  public:
    // Any whole number: the rule of an ID that is looked up.
    explicit IdAnswerRule(std::int32_t firstId);
    // A whole number from firstId to the register's last ID: the rule of an ID to be stored.
    IdAnswerRule(std::int32_t firstId, std::int32_t slotCount);

    // The rule; valid while this object lives.
    AnswerRule rule() const { return {hint, this}; }

  private:
    static std::string_view hint(std::string_view line, const void* self);

    std::int32_t firstId_;
    std::int32_t slotCount_;  // 0: any ID
    std::string notANumber_;
    std::string outside_;
};
