// Shared pieces of the fuzz targets: splitting the input, a fresh simulated machine per input, and
// the leak check that turns a leftover into a crash the fuzzer reports.
#pragma once

#include <winsim/core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{
class Input
{
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Text up to the next NUL byte (or the end), without embedded NULs.
    std::string text()
    {
        std::string s;
        while (pos_ < size_ && data_[pos_]) s += static_cast<char>(data_[pos_++]);
        if (pos_ < size_) ++pos_;
        return s;
    }
    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A fresh machine in the code page the selector chooses (1252 or 932).
inline void freshMachine(uint8_t selector)
{
    winsim::reset();
    winsim::setCodePage(selector & 1 ? 932 : 1252);
}

// For the pure text functions, which need no fresh machine: the code page the selector chooses and an
// empty call log (the heap calls of a few of them are logged).
inline void textMachine(uint8_t selector)
{
    winsim::clearCalls();
    winsim::setCodePage(selector & 1 ? 932 : 1252);
}

// Stops the run with a message when an expectation of a target does not hold.
inline void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "expectation failed: %s\n", what);
    std::abort();
}

inline void requireNoLeaks()
{
    auto left = winsim::leaks();
    if (left.empty()) return;
    for (const auto& item : left) std::fprintf(stderr, "leak: %s\n", item.c_str());
    std::abort();
}
} // namespace fuzz
