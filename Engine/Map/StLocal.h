#pragma once
#include "Array.h"
#include "Hash.h"
#include "Mem.h"
#include "Str.h"
#include "St.h"
#include <cstdint>

// The imported data, read-only after the import checked every offset in
// it: a query follows the blobs without further checks.
struct StBlockerId {
    HashLink link;
    int32_t id;
    uint32_t index;
};

struct StMap {
    uint32_t guid[4];
    float rect[4];
    Array<uint8_t> nodes{0x1000};
    Array<uint8_t> blockers{0x1000};  // kStBlockerSize bytes each
    Array<uint8_t> shapes{0x1000};
    uint32_t blockerCount = 0;
    Array<StBlockerId> idStore{16};  // the hash's entries, sized once
    Hash<StBlockerId> ids;           // emptied before idStore goes
};

// A part of the query segment still to walk below a node.
struct StWalkItem {
    uint32_t node;
    uint32_t axis;  // 0 x, 1 y
    float a[3], b[3];
};

struct StContext {
    StMap* map;
    Array<StWalkItem> pending{32};  // kept from query to query
    Array<uint32_t> stamps{16};  // the query that last tested each blocker
    Array<uint32_t> states{16};
    uint32_t queries;
};

// Blob fields may sit at any byte offset.
inline uint32_t StU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

inline float StF32(const uint8_t* p) {
    float v;
    MemCopy(&v, p, 4);
    return v;
}
