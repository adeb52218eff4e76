// The console's output, collected between flushes. Only the console uses this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

// A full listing fits without regrowing.
inline constexpr std::size_t kOutputReserve = std::size_t{64} * 1024;

// What the console has written since the last flush. Appends write straight into the buffer,
// as the screen is assembled from many small pieces.
class OutputBuffer {
  public:
    // Room for at least `count` more bytes, at the end.
    char* room(std::size_t count) {
        if (capacity_ - size_ < count) grow(size_ + count);
        return bytes_.get() + size_;
    }
    // The bytes up to `end` (inside the last room) are now part of the output.
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.get()); }
    void append(const char* data, std::size_t count) {
        if (count == 0) return;  // an empty view may carry no pointer at all
        std::memcpy(room(count), data, count);
        size_ += count;
    }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

  private:
    // Storage is left uninitialised: only what is written is ever read.
    void grow(std::size_t needed) {
        const std::size_t capacity = std::max({needed, capacity_ * 2, kOutputReserve});
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};
