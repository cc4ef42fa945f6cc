// qvzlb.cpp -- QVZLB.DLL: zlib's uncompress and compress2 behind 32-bit lengths.
#include <zlib.h>

#include "supportlibs/supportlibs.h"

extern "C" {

int32_t QV_CDECL QVZlb_Decompress(uint8_t* dest, uint32_t* destLen, const uint8_t* src,
                                  uint32_t srcLen) {
    if (!destLen || (!dest && *destLen) || (!src && srcLen)) return Z_STREAM_ERROR;
    if (*destLen == 0) {
        // zlib answers "damaged" for a sound stream and no room at all; trying
        // one byte of room tells an empty original, a longer one and damage apart.
        uint8_t probe;
        uLongf got = 1;
        int rc = uncompress(&probe, &got, src, srcLen);
        if (rc == Z_OK && got == 0) return Z_OK;
        return rc == Z_OK ? Z_BUF_ERROR : rc;
    }
    // uLongf is 64 bits on Linux and 32 bits on Windows; uint32_t fits in both.
    uLongf out = *destLen;
    int rc = uncompress(dest, &out, src, srcLen);
    *destLen = static_cast<uint32_t>(out);
    return rc;
}

int32_t QV_CDECL QVZlb_Compress(uint8_t* dest, uint32_t* destLen, const uint8_t* src,
                                uint32_t srcLen, int32_t level) {
    if (!destLen || (!dest && *destLen) || (!src && srcLen)) return Z_STREAM_ERROR;
    // zlib reads through the source pointer even for an empty input.
    static const uint8_t kNothing = 0;
    uLongf out = *destLen;
    int rc = compress2(dest, &out, src ? src : &kNothing, srcLen, level);
    *destLen = static_cast<uint32_t>(out);
    return rc;
}

}  // extern "C"
