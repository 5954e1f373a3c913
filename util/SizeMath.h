// Byte totals that cannot wrap: a tree of sparse files can claim more than
// 2^63 bytes, and a total that reaches the largest 64-bit value means "at
// least that much".
#pragma once

#include <cstdint>
#include <limits>

inline constexpr int64_t kLargestSize = std::numeric_limits<int64_t>::max();

// Sizes are never negative, so only the upper end needs a bound.
inline int64_t AddSizes(int64_t a, int64_t b) {
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? kLargestSize : sum;
}
