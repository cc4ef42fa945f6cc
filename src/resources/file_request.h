// file_request.h -- FileRequest, the record one file lookup and load fills in: where a name was found and the loaded bytes.
#pragma once
#include <cstdint>

namespace resources {

// Where a lookup found a name; the number is also the request's state.
enum RequestState : int8_t {
    kNotFound = 0,
    kFoundLoose = 1,     // a file on disk
    kFoundInPack = 2,    // a pack archive entry
    kFoundHandOver = 3,  // the compiler's hand-over list
    kFoundInCache = 4,   // the preload cache
};

struct FileRequest {
    uint32_t size = 0;           // size of the loaded data
    uint8_t* data = nullptr;     // loaded data, allocated with std::malloc; the caller frees it with std::free
    int8_t state = kNotFound;
    uint8_t kind = 0;            // kind code; 0 when not determined
    int32_t packEntry = 0;       // entry number in PackIndex (state 2)
    int32_t archive = 0;         // archive number (state 2)
    uint64_t entryPosition = 0;  // after the entry's kind byte, from the archive base (state 2)
    int32_t handOverIndex = 0;   // state 3
    int32_t cacheGroup = 0;      // state 4
    int32_t cacheIndex = 0;      // state 4
};

}  // namespace resources
