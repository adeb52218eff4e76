// The console's copy of what the screen shows, so that it can be drawn again after a stop or a
// resize. Only the console uses this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Rows kept for drawing the window again, at any height up to this.
inline constexpr int kRowsKept = 256;
inline constexpr std::size_t kTypicalWidth = 80;
// A row is kept as bytes up to this many columns; a wider one goes into cells. Small enough that
// the bytes of all the rows kept are an ordinary allocation (32 KB).
inline constexpr std::size_t kPlainRowBytes = 128;

// One cell of the visible screen: the up to four bytes of the character shown there, packed
// first byte lowest; 0 when the cell is blank.
using Cell = std::uint32_t;
inline constexpr Cell kBlankCell = 0;
// The right half of a two-column character (no UTF-8 text packs to this value).
inline constexpr Cell kWideTail = 0xFFFFFFFF;

inline Cell packCell(std::string_view bytes) {
    Cell cell = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        cell = (cell << 8) | static_cast<unsigned char>(bytes[i]);
    return cell == ' ' ? kBlankCell : cell;
}

// The cells of the rows written since the last clear, at the width they were written, so that
// the screen can be drawn again after a stop or at any new size. The last kRowsKept rows are
// kept, in a ring of rows whose storage is reused from one screen to the next. A row that holds
// only printable ASCII and blanks (a listing's rows) is kept as its bytes, one per column; the
// first other character turns it into cells.
class ScreenCells {
  public:
    void clear() {
        for (Slot& slot : slots_)
            slot.row = kNoRow;
        newestRow_ = kNoRow;
        takenRow_ = kNoRow;
    }
    // Stores one cell; a row that has been forgotten is not stored.
    void set(int row, int column, Cell cell) {
        Slot* slot = take(row);
        if (slot == nullptr) return;
        const auto at = static_cast<std::size_t>(column - 1);
        if (at >= slot->length && cell == kBlankCell) return;
        if (slot->plain && cell < kFirstNonAscii && at < kPlainRowBytes) {
            widenBytes(*slot, at + 1);
            slot->bytes[at] = cell == kBlankCell ? ' ' : static_cast<char>(cell);
            return;
        }
        makeCells(*slot);
        widen(*slot, at + 1);
        breakWideCharacters(*slot, at, at);
        slot->cells[at] = cell;
    }
    // Stores the single-byte characters of `run` from `column` on.
    void setRun(int row, int column, std::string_view run) {
        Slot* slot = take(row);
        if (slot == nullptr || run.empty()) return;
        const auto first = static_cast<std::size_t>(column - 1);
        const std::size_t last = first + run.size() - 1;
        if (slot->plain && last < kPlainRowBytes) {
            widenBytes(*slot, last + 1);
            std::memcpy(slot->bytes + first, run.data(), run.size());
            return;
        }
        makeCells(*slot);
        widen(*slot, last + 1);
        breakWideCharacters(*slot, first, last);
        Cell* cells = slot->cells.data() + first;
        for (char byte : run)
            *cells++ = byte == ' ' ? kBlankCell : static_cast<unsigned char>(byte);
    }
    // Adds a combining mark to the character at (row, column), as far as a cell holds it. False
    // when the copy could not keep the mark (no character there, or no room in its cell).
    bool combine(int row, int column, std::string_view mark) {
        Slot* slot = take(row);
        if (slot == nullptr) return false;
        makeCells(*slot);
        auto at = static_cast<std::size_t>(column - 1);
        if (at < slot->length && slot->cells[at] == kWideTail && at > 0) --at;
        if (at >= slot->length) return false;
        Cell& cell = slot->cells[at];
        if (cell == kBlankCell || cell == kWideTail) return false;
        int used = 0;
        while (used < 4 && ((cell >> (8 * used)) & 0xFF) != 0)
            ++used;
        if (used + static_cast<int>(mark.size()) > 4) return false;
        cell |= packCell(mark) << (8 * used);
        return true;
    }
    // The cells of a row up to its last written column; empty when it holds nothing. Valid until
    // the row is next written.
    std::span<const Cell> row(int row) const {
        const std::size_t index = slotIndex(row);
        if (index >= slotCount_ || slots_[index].row != row) return {};
        Slot& slot = slots_[index];
        makeCells(slot);
        return {slot.cells.data(), slot.length};
    }
    // True when the copy knows columns `first` to `last` (from 1) of a row to be blank: nothing
    // but blanks was written there since the last clear, and the row is still kept.
    bool blank(int row, int first, int last) const {
        if (row < firstRow()) return false;
        const std::size_t index = slotIndex(row);
        if (index >= slotCount_ || slots_[index].row != row) return true;
        const Slot& slot = slots_[index];
        const auto from = static_cast<std::size_t>(first - 1);
        const std::size_t to = std::min(static_cast<std::size_t>(last), slot.length);
        for (std::size_t c = from; c < to; ++c) {
            if (slot.plain ? slot.bytes[c] != ' ' : slot.cells[c] != kBlankCell) return false;
        }
        return true;
    }
    // The bytes of a row kept as bytes, up to its last written column (' ' where blank; empty
    // when it holds nothing); false when the row is kept as cells, to be read with row().
    bool plainBytes(int row, std::string_view& bytes) const {
        const std::size_t index = slotIndex(row);
        if (index >= slotCount_ || slots_[index].row != row) {
            bytes = {};
            return true;
        }
        const Slot& slot = slots_[index];
        if (!slot.plain) return false;
        bytes = {slot.bytes, slot.length};
        return true;
    }
    // The oldest row still known; rows from here down hold what was written to them.
    int firstRow() const { return std::max(1, newestRow_ - kRowsKept + 1); }

  private:
    static constexpr int kNoRow = 0;
    static constexpr Cell kFirstNonAscii = 0x80;

    struct Slot {
        int row = kNoRow;
        std::size_t length = 0;
        bool plain = true;          // the row is kept in `bytes`, not in `cells`
        char* bytes = nullptr;      // a plain row: one byte per column, ' ' when blank
        std::size_t bytesUsed = 0;  // from here on every byte is ' ', so widening needs no fill
        std::vector<Cell> cells;
    };

    // Cells `first` to `last` (from 0) are about to be written over: a two-column character
    // that they cut in half loses its other half too, as it does on the terminal.
    static void breakWideCharacters(Slot& slot, std::size_t first, std::size_t last) {
        if (slot.cells[first] == kWideTail && first > 0) slot.cells[first - 1] = kBlankCell;
        if (last + 1 < slot.length && slot.cells[last + 1] == kWideTail) {
            slot.cells[last + 1] = kBlankCell;
        }
    }

    static std::size_t slotIndex(int row) {
        return static_cast<std::size_t>(row) % static_cast<std::size_t>(kRowsKept);
    }

    // The slot of a row, taken over from an older row when needed; null when the row has been
    // forgotten.
    Slot* take(int row) {
        // Writes come in runs on one row.
        if (row == takenRow_) return &slots_[takenIndex_];
        return takeAnother(row);
    }
    [[gnu::noinline]] Slot* takeAnother(int row) {
        if (row < firstRow()) return nullptr;
        const std::size_t index = slotIndex(row);
        // The ring grows to its full size only as rows are written.
        if (index >= slotCount_) grow(index + 1);
        Slot& slot = slots_[index];
        if (slot.row != row) {
            slot.row = row;
            slot.length = 0;
            slot.plain = true;
            // A slot used for the first time has no storage yet.
            std::memset(slot.bytes, ' ', slot.bytesUsed);
            slot.bytesUsed = 0;
        }
        newestRow_ = std::max(newestRow_, row);
        takenRow_ = row;
        takenIndex_ = index;
        return &slot;
    }

    // Makes the ring `count` slots long. The bytes of all the plain rows are one block, taken
    // with the first slot and blanked a slot at a time as the ring grows.
    void grow(std::size_t count) {
        if (!plainBytes_) {
            slots_.reserve(kRowsKept);
            // Left uninitialised: each slot's part is blanked when the slot is made.
            plainBytes_.reset(new char[kRowsKept * kPlainRowBytes]);
        }
        for (std::size_t index = slotCount_; index < count; ++index) {
            char* const bytes = plainBytes_.get() + index * kPlainRowBytes;
            std::memset(bytes, ' ', kPlainRowBytes);
            slots_.emplace_back().bytes = bytes;
        }
        slotCount_ = count;
    }

    // Turns a plain row into cells; a row in cells stays so until its slot is taken anew.
    static void makeCells(Slot& slot) {
        if (!slot.plain) return;
        slot.plain = false;
        if (slot.cells.size() < slot.length) {
            slot.cells.resize(std::max(slot.length, kTypicalWidth));
        }
        for (std::size_t c = 0; c < slot.length; ++c) {
            const char byte = slot.bytes[c];
            slot.cells[c] = byte == ' ' ? kBlankCell : static_cast<unsigned char>(byte);
        }
    }

    // Makes the row at least `length` cells long, the new cells blank.
    static void widen(Slot& slot, std::size_t length) {
        if (length <= slot.length) return;
        if (slot.cells.size() < length) slot.cells.resize(std::max(length, kTypicalWidth));
        std::fill(slot.cells.begin() + static_cast<std::ptrdiff_t>(slot.length),
                  slot.cells.begin() + static_cast<std::ptrdiff_t>(length), kBlankCell);
        slot.length = length;
    }

    // As widen, for a plain row (up to kPlainRowBytes): the bytes past the row's length are
    // blank already.
    static void widenBytes(Slot& slot, std::size_t length) {
        if (length <= slot.length) return;
        slot.length = length;
        slot.bytesUsed = std::max(slot.bytesUsed, length);
    }

    // The rows are turned into cells when they are read, which changes how they are kept but not
    // what they hold.
    mutable std::vector<Slot> slots_;
    std::unique_ptr<char[]> plainBytes_;  // kPlainRowBytes for each slot, in slot order
    std::size_t slotCount_ = 0;           // slots_.size(), kept at hand for each write
    int newestRow_ = kNoRow;
    // The row last taken, still kept (only a later take can make it old), and its slot.
    int takenRow_ = kNoRow;
    std::size_t takenIndex_ = 0;
};
