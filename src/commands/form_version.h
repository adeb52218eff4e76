// The version an entry form keeps of the register: one for the whole form, kept just before its
// first student is written, labelled "entry of N" with the students the form stored once it
// ends. When none could be kept the form says so once, after the first student stored, and goes
// on.
#pragma once

#include <cstdint>

#include "store/versions.h"

class FormVersion {
  public:
    // Asks the register open now to keep the version before its first write.
    FormVersion();
    FormVersion(const FormVersion&) = delete;
    FormVersion& operator=(const FormVersion&) = delete;

    // After a student is stored: tells the user once that no copy could be kept, and why.
    void studentStored();
    // Once the form ends: gives the version its label with the count of students stored.
    void formEnded(std::int32_t stored);

  private:
    ChangeVersion version_;
    bool told_ = false;
};
