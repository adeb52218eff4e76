// The store's own reasons for a failure. The store's functions return 0, an errno value (always
// positive) or one of these, all negative and each its own, numbered without gaps: a new reason
// takes the next number and joins kStoreErrors, so that none can meet another or an errno value.
// They stay inside the process (no file holds them), so the numbers may change; every use goes
// through the names.
#pragma once

// The register is a FIFO, a device, a socket or a directory.
inline constexpr int kNotRegularFile = -1;
// Another program has held a lock on the register for longer than lockWaitLimit.
inline constexpr int kRegisterInUse = -2;
// A reset found no register and another program created one before the new register was in
// place (Replacing::kNoRegister).
inline constexpr int kCreatedMeanwhile = -3;
// A path is a symbolic link that leads to no file: the program creates nothing through a link.
inline constexpr int kLinkToNothing = -4;
// The file is far longer than a register: more than kMaxRegisterSlots slots. Reading it whole
// would take memory without bound; no register grows so long.
inline constexpr int kRegisterTooLarge = -5;
// The versions folder, or a file in it, was made by another user (or is a link, or is not a
// folder, or others may write it): no version is kept there.
inline constexpr int kVersionsUntrusted = -6;
// A change that replaces the register whole was refused because no version could be kept;
// the version's notKept says why.
inline constexpr int kNoVersionKept = -7;
// readVersionBytes found bytes that do not match their checksum.
inline constexpr int kVersionDamaged = -8;
// The name of the undo file is held by a file that is not trusted: the rewrite goes without
// its undo. Never returned past writeSlot.
inline constexpr int kUndoInTheWay = -9;

// Every reason above, in the order of their numbers: the build checks that the n-th is -n, so a
// reason added here that reuses or skips a number does not build.
inline constexpr int kStoreErrors[] = {
    kNotRegularFile,    kRegisterInUse, kCreatedMeanwhile, kLinkToNothing, kRegisterTooLarge,
    kVersionsUntrusted, kNoVersionKept, kVersionDamaged,   kUndoInTheWay,
};

constexpr bool storeErrorsNumberedInTurn() {
    int expected = -1;
    for (const int error : kStoreErrors) {
        if (error != expected) return false;
        --expected;
    }
    return true;
}
static_assert(storeErrorsNumberedInTurn(), "the store's reasons are -1, -2, ... without gaps");
