// Work on a large fresh block split into contiguous parts that run side by
// side, one thread per CPU: making a file list of a million files while the
// user waits, whose cost is mostly the kernel making pages on first touch.
// The caller owns the work; every thread has ended when a call returns.
#pragma once

#include <cstddef>
#include <functional>

// part(begin, end) for parts that cover 0..count in order, each of at least
// least items (but a lone one); on the calling thread alone for a count below
// 2 * least, or whenever the system gives no thread. part must not throw and
// its parts must touch nothing another part touches.
void RunInParts(size_t count, size_t least,
                const std::function<void(size_t, size_t)>& part) noexcept;

// Sets bytes of block to zero, in parts of a few megabytes.
void ZeroFill(void* block, size_t bytes) noexcept;
