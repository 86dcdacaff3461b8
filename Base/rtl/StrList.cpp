/*
 * Walks buffers of terminated strings laid end to end, returning one string per call and moving
 * the cursor past its terminator; the wide walk tests byte pairs, so an unaligned buffer works.
 */
#include "StrList.h"
#include "EdError.h"
#include <cstdint>

const wchar_t* StrListNextW(const void** cursor, const void* end) {
    ASSERT(cursor && *cursor && end);
    const uint8_t* start = static_cast<const uint8_t*>(*cursor);
    const uint8_t* limit = static_cast<const uint8_t*>(end);
    // A lone trailing byte is never read as half a character.
    for (const uint8_t* p = start; p < limit && limit - p >= 2; p += 2) {
        if (!p[0] && !p[1]) {
            *cursor = p + 2;
            return reinterpret_cast<const wchar_t*>(start);
        }
    }
    return nullptr;
}

const char* StrListNextA(const void** cursor, const void* end) {
    ASSERT(cursor && *cursor && end);
    const char* start = static_cast<const char*>(*cursor);
    const char* limit = static_cast<const char*>(end);
    for (const char* p = start; p < limit; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    return nullptr;
}
