// Work on a large block split into contiguous parts that run side by side,
// one thread per CPU this process may use: what a user waits for, such as
// making a file list of a million files (mostly the kernel making pages on
// first touch) or packing a scan's folders for the store. The caller owns
// the work; every thread has ended when a call returns.
#pragma once

#include <cstddef>
#include <functional>

// How many parts RunInParts makes of count items, each of at least least
// items (but a lone one).
size_t PartsOf(size_t count, size_t least);

// part(index, begin, end) for the PartsOf(count, least) parts, part i
// covering count * i / parts up to count * (i + 1) / parts; the parts must
// touch nothing another part touches. On the calling thread alone for a
// single part, and the caller takes the parts of threads the system does not
// give. The first exception a part throws is rethrown here once every part
// has ended.
void RunInParts(size_t count, size_t least,
                const std::function<void(size_t part, size_t begin, size_t end)>& part);

// Sets bytes of block to zero, in parts of a few megabytes.
void ZeroFill(void* block, size_t bytes) noexcept;
