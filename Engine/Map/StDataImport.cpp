/*
 * Builds a sight context from bloated sight data. StImport checks the header, ReadData copies the
 * node, blocker and shape chunks in that order and validates them, then indexes the blocker ids
 * and sizes the per-blocker stamps and states; the end chunk must follow. Any failure logs, frees
 * the partly filled context and returns null.
 */
#include "Log.h"
#include "MsChunk.h"
#include "StLocal.h"

// Everything a query follows is checked here, once: node children and
// blocker lists, blocker indices, shape groups and shapes with their planes
// must lie inside their blobs, and a child must lie after its node so that
// no walk can loop.

static bool ReadBlob(const uint8_t** cursor, const uint8_t* end, uint32_t tag, Array<uint8_t>* blob) {
    // Copies the payload of the next chunk, which must carry the given tag, and moves the cursor
    // past it; a zero-size chunk gives an empty blob.
    uint32_t size = 0;
    if (!MsChunkExpect(kMapFormBloated, cursor, end, tag, &size)) {
        LogPrintfA(2, "StImport(): no sub-chunk %u", tag);
        return false;
    }
    blob->Make(size);
    if (size)
        MemCopy(blob->Data(), *cursor, size);
    *cursor += size;
    return true;
}

// Checks one blocker's shape group. Each test subtracts only after the offset is known to be
// within the blob, so nothing wraps: for a 100-byte blob, group 98 leaves 2 bytes, fewer than the
// 4-byte count, and fails.
static bool CheckShapes(const Array<uint8_t>& shapes, uint32_t group, uint32_t blocker) {
    const uint32_t size = shapes.Count();
    if (group > size || size - group < 4) {
        LogPrintfA(2, "StImport(): blocker %u names shape group %u of %u bytes", blocker, group, size);
        return false;
    }
    const uint8_t* blob = shapes.Data();
    const uint32_t count = StU32(blob + group);
    if (count > (size - group - 4) / 4) {
        LogPrintfA(2, "StImport(): shape group at %u runs past the shapes", group);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t shape = StU32(blob + group + 4 + 4 * i);
        // A shape needs its flags and plane-count words, then plane count times kStPlaneSize bytes
        // of planes.
        if (shape > size || size - shape < 8 || StU32(blob + shape + 4) > (size - shape - 8) / kStPlaneSize) {
            LogPrintfA(2, "StImport(): shape %u of the group at %u runs past the shapes", i, group);
            return false;
        }
    }
    return true;
}

// Every node the walk can reach, from the root; offsets seen are marked so
// that a node shared by two parents is checked once.
static bool CheckNodes(const StMap* map) {
    const uint32_t size = map->nodes.Count();
    // An empty node blob passes; queries on it return at once.
    if (!size)
        return true;
    const uint8_t* blob = map->nodes.Data();
    Array<uint8_t> seen(64);
    seen.Make(size);
    MemFill(seen.Data(), 0, size);
    Array<uint32_t> stack(64);
    stack.Add(0);
    while (!stack.Empty()) {
        const uint32_t node = stack.Pop();
        // seen is indexed by byte offset, so it spans the whole blob.
        if (seen[node])
            continue;
        seen[node] = 1;
        // node is below size here, since the root is 0 and every child was checked against size,
        // so the subtraction cannot wrap.
        if (size - node < kStNodeSize) {
            LogPrintfA(2, "StImport(): node at %u runs past the nodes", node);
            return false;
        }
        const uint32_t count = StU32(blob + node + 12);
        if (count > (size - node - kStNodeSize) / 4) {
            LogPrintfA(2, "StImport(): blockers of the node at %u run past the nodes", node);
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = StU32(blob + node + kStNodeSize + 4 * i);
            if (index >= map->blockerCount) {
                LogPrintfA(2, "StImport(): node at %u names blocker %u of %u", node, index, map->blockerCount);
                return false;
            }
        }
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t child = StU32(blob + node + 4 * side);
            if (!child)
                continue;
            // A child must lie past its node, so every walk moves forward and ends; zero stands
            // for no child, so the root can never be named as one.
            if (child <= node || child >= size) {
                LogPrintfA(2, "StImport(): node at %u has child %u", node, child);
                return false;
            }
            stack.Add(child);
        }
    }
    return true;
}

static bool ReadData(const uint8_t** cursor, const uint8_t* end, StContext* context) {
    StMap* map = context->map;
    if (!ReadBlob(cursor, end, 0, &map->nodes) || !ReadBlob(cursor, end, 1, &map->blockers) ||
        !ReadBlob(cursor, end, 2, &map->shapes))
        return false;
    // The blob must hold whole blocker records.
    if (map->blockers.Count() % kStBlockerSize) {
        LogPrintfA(2, "StImport(): blockers of %u bytes", map->blockers.Count());
        return false;
    }
    map->blockerCount = map->blockers.Count() / kStBlockerSize;
    for (uint32_t i = 0; i < map->blockerCount; ++i)
        if (!CheckShapes(map->shapes, StU32(map->blockers.Data() + i * kStBlockerSize), i))
            return false;
    if (!CheckNodes(map))
        return false;
    map->ids.Init(HASH_OFFSET(StBlockerId, link));
    map->idStore.Make(map->blockerCount);  // never grows: the hash points into it
    if (map->blockerCount)  // links start unlinked
        MemFill(map->idStore.Data(), 0, map->blockerCount * uint32_t(sizeof(StBlockerId)));
    uint32_t used = 0;
    for (uint32_t i = 0; i < map->blockerCount; ++i) {
        // The id sits at byte 52 of each record; -1 marks a blocker with no id, left out of the
        // hash.
        const int32_t id = int32_t(StU32(map->blockers.Data() + i * kStBlockerSize + 52));
        if (id == -1)
            continue;
        StBlockerId* entry = &map->idStore[used++];
        entry->id = id;
        entry->index = i;
        map->ids.Insert(entry, HashBytes(&id, 4));
    }
    // Stamps start at zero and queries count from 1, so no blocker looks tested before its first
    // query.
    context->stamps.Make(map->blockerCount);
    context->states.Make(map->blockerCount);
    if (map->blockerCount) {
        MemFill(context->stamps.Data(), 0, map->blockerCount * 4);
        MemFill(context->states.Data(), 0, map->blockerCount * 4);
    }
    return true;
}

StContext* StImport(const uint32_t guid[4], const float rect[4], uint32_t size, const uint8_t* data) {
    ASSERT_AS(guid && rect && (data || !size), "StApi");
    StContext* context = StCreate(guid, rect);
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    bool ok = true;
    if (size < 8 || StU32(data) != kStMagic || StU32(data + 4) != kStVersion) {
        LogPrintfA(2, "StImport(): not a sight chunk of version %u", kStVersion);
        ok = false;
    } else {
        cursor += 8;
        ok = ReadData(&cursor, end, context);
        uint32_t endSize = 0;
        if (ok && !MsChunkExpect(kMapFormBloated, &cursor, end, 255, &endSize)) {
            LogPrintfA(2, "StImport(): no end");
            ok = false;
        }
    }
    // StDestroy frees whatever ReadData filled before failing.
    if (!ok) {
        StDestroy(context);
        return nullptr;
    }
    return context;
}
