// qvsnp.cpp -- QVSNP.DLL: snappy's C interface with byte pointers.
#include <snappy-c.h>

#include "supportlibs/supportlibs.h"

namespace {
// Snappy may touch its pointers even for zero lengths; give it a valid one.
char gEmpty[1];

const char* In(const uint8_t* p) { return p ? reinterpret_cast<const char*>(p) : gEmpty; }
char* Out(uint8_t* p) { return p ? reinterpret_cast<char*>(p) : gEmpty; }
}  // namespace

extern "C" {

size_t QV_CDECL QVSnp_CompressedLength(size_t n) { return snappy_max_compressed_length(n); }

int32_t QV_CDECL QVSnp_Compress(const uint8_t* input, size_t inputLen, uint8_t* output,
                                size_t* outputLen) {
    if (!outputLen || (!input && inputLen) || (!output && *outputLen)) return SNAPPY_INVALID_INPUT;
    // snappy_compress checks the capacity against the worst case before writing.
    return snappy_compress(In(input), inputLen, Out(output), outputLen);
}

int32_t QV_CDECL QVSnp_Uncompress(const uint8_t* input, size_t inputLen, uint8_t* output,
                                  size_t* outputLen) {
    if (!outputLen || (!input && inputLen) || (!output && *outputLen)) return SNAPPY_INVALID_INPUT;
    // snappy_uncompress reads the length from the header, refuses a smaller
    // buffer, and validates every copy against the input and the output.
    return snappy_uncompress(In(input), inputLen, Out(output), outputLen);
}

int32_t QV_CDECL QVSnp_UncompressedLength(const uint8_t* input, size_t inputLen,
                                          size_t* result) {
    if (!result || (!input && inputLen)) return SNAPPY_INVALID_INPUT;
    return snappy_uncompressed_length(In(input), inputLen, result);
}

}  // extern "C"
