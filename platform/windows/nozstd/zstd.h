// Stands in for zstd's header in the Windows build, which Debian gives no
// zstd library for: every stream refuses to start, with a message that says
// why, so a .zst scan file is refused and never taken for another format.
#pragma once

#include <cstddef>

struct ZSTD_DStream;
struct ZSTD_CStream;
struct ZSTD_inBuffer {
    const void* src;
    size_t size;
    size_t pos;
};
struct ZSTD_outBuffer {
    void* dst;
    size_t size;
    size_t pos;
};
enum ZSTD_EndDirective { ZSTD_e_continue, ZSTD_e_end };

inline constexpr size_t ZSTD_unavailable = static_cast<size_t>(-1);
// A stream to start, never used: starting it fails with the message.
inline char zstdNoStream;
inline ZSTD_DStream* ZSTD_createDStream() { return reinterpret_cast<ZSTD_DStream*>(&zstdNoStream); }
inline ZSTD_CStream* ZSTD_createCStream() { return reinterpret_cast<ZSTD_CStream*>(&zstdNoStream); }
inline size_t ZSTD_freeDStream(ZSTD_DStream*) { return 0; }
inline size_t ZSTD_freeCStream(ZSTD_CStream*) { return 0; }
inline unsigned ZSTD_isError(size_t code) { return code == ZSTD_unavailable; }
inline const char* ZSTD_getErrorName(size_t) {
    return "zstd files are not supported by the Windows build; use .gz";
}
inline size_t ZSTD_initDStream(ZSTD_DStream*) { return ZSTD_unavailable; }
inline size_t ZSTD_initCStream(ZSTD_CStream*, int) { return ZSTD_unavailable; }
enum ZSTD_cParameter { ZSTD_c_checksumFlag = 201 };
inline size_t ZSTD_CCtx_setParameter(ZSTD_CStream*, ZSTD_cParameter, int) { return ZSTD_unavailable; }
inline size_t ZSTD_decompressStream(ZSTD_DStream*, ZSTD_outBuffer*, ZSTD_inBuffer*) {
    return ZSTD_unavailable;
}
inline size_t ZSTD_compressStream2(ZSTD_CStream*, ZSTD_outBuffer*, ZSTD_inBuffer*,
                                   ZSTD_EndDirective) {
    return ZSTD_unavailable;
}
