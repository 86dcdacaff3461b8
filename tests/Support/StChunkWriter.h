/*
 * Lays out a chunk as the magic and version words, then three sub-blocks in a fixed order (nodes
 * under tag 0, blockers under tag 1, shapes under tag 2) and, unless turned off, an empty tag-255
 * sub-block. Every integer is little-endian. The shape blob is built first, because blockers refer
 * to shape groups by their byte offset in it, although it is written last.
 */
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Writes Bloated Sight chunks for tests: a list of tree nodes (children by
// index into the list, each after its parent), blockers naming a shape
// group by index, and the groups of shapes. Offsets are worked out here;
// the raw* hooks let a test spoil one field.

struct StTestShape {
    uint32_t flags;
    std::vector<std::array<float, 4>> planes;  // nx, ny, nz, d; n.p + d <= 0 inside
};

struct StTestBlocker {
    uint32_t group;          // index into the groups
    std::array<float, 12> rows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // world to blocker
    int32_t id = -1;
};

struct StTestNode {
    // Child indices become byte offsets of those nodes within the node blob. A value of -1 is
    // written as offset 0.
    int child0 = -1, child1 = -1;  // node indices
    float split = 0;
    std::vector<uint32_t> blockers;
};

// An axis-aligned box lo..hi, as six planes.
inline StTestShape StTestBox(uint32_t flags, std::array<float, 3> lo, std::array<float, 3> hi) {
    StTestShape s{flags, {}};
    for (int i = 0; i < 3; ++i) {
        // The low plane makes -x + lo <= 0, that is x >= lo, and the high plane makes x - hi <= 0.
        // With lo 1 on x, the plane is {-1,0,0,1}, and the point x=2 gives -1, which is inside.
        std::array<float, 4> low = {0, 0, 0, lo[i]}, high = {0, 0, 0, -hi[i]};
        low[i] = -1;
        high[i] = 1;
        s.planes.push_back(low);
        s.planes.push_back(high);
    }
    return s;
}

struct StTestChunk {
    std::vector<StTestNode> nodes;
    std::vector<StTestBlocker> blockers;
    std::vector<std::vector<StTestShape>> groups;
    uint32_t magic = 0x53474854, version = 2;
    // Each blocker record is 56 bytes (group, 12 floats, id). These zero bytes are appended after
    // the last record.
    uint32_t extraBlockerBytes = 0;
    bool end = true;

    static void Put(std::vector<uint8_t>* out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out->push_back(uint8_t(v >> (8 * i)));
    }
    static void PutF(std::vector<uint8_t>* out, float f) {
        uint32_t v;
        memcpy(&v, &f, 4);
        Put(out, v);
    }
    // Each sub-block takes 5 bytes plus its payload: the tag byte, a u32 payload length and the
    // payload.
    static void Sub(std::vector<uint8_t>* out, uint8_t tag, const std::vector<uint8_t>& payload) {
        out->push_back(tag);
        Put(out, uint32_t(payload.size()));
        out->insert(out->end(), payload.begin(), payload.end());
    }

    // The first pass finds each node's offset: 16 fixed bytes plus 4 per blocker. Nodes with 2 and
    // 0 blockers sit at offsets 0 and 24.
    std::vector<uint8_t> NodeBlob() const {
        std::vector<uint32_t> offsets;
        uint32_t at = 0;
        for (const auto& n : nodes) {
            offsets.push_back(at);
            at += 16 + 4 * uint32_t(n.blockers.size());
        }
        std::vector<uint8_t> blob;
        for (const auto& n : nodes) {
            // Children follow their parent, so no child is node 0, and offset 0 can stand for no
            // child.
            Put(&blob, n.child0 < 0 ? 0 : offsets[n.child0]);
            Put(&blob, n.child1 < 0 ? 0 : offsets[n.child1]);
            PutF(&blob, n.split);
            Put(&blob, uint32_t(n.blockers.size()));
            for (uint32_t b : n.blockers)
                Put(&blob, b);
        }
        return blob;
    }

    // Each group is a u32 count and one u32 offset per shape, then the shapes themselves. Offsets
    // count from the start of the whole blob, not the group. A group holding one box is 8 + 104 =
    // 112 bytes.
    std::vector<uint8_t> ShapeBlob(std::vector<uint32_t>* groupOffsets) const {
        std::vector<uint8_t> blob;
        for (const auto& g : groups) {
            groupOffsets->push_back(uint32_t(blob.size()));
            const size_t header = blob.size();
            Put(&blob, uint32_t(g.size()));
            for (size_t i = 0; i < g.size(); ++i)
                Put(&blob, 0);
            for (size_t i = 0; i < g.size(); ++i) {
                const uint32_t at = uint32_t(blob.size());
                // The slot is reached by index from header, which stays valid after push_back
                // reallocates.
                memcpy(&blob[header + 4 + 4 * i], &at, 4);
                Put(&blob, g[i].flags);
                Put(&blob, uint32_t(g[i].planes.size()));
                for (const auto& p : g[i].planes)
                    for (float f : p)
                        PutF(&blob, f);
            }
        }
        return blob;
    }

    std::vector<uint8_t> BlockerBlob(const std::vector<uint32_t>& groupOffsets) const {
        std::vector<uint8_t> blob;
        for (const auto& b : blockers) {
            // A group index with no group is written as the raw value, so a test can point at an
            // offset where no group starts.
            Put(&blob, b.group < groupOffsets.size() ? groupOffsets[b.group] : b.group);
            for (float f : b.rows)
                PutF(&blob, f);
            // An id of -1 is written as 0xFFFFFFFF.
            Put(&blob, uint32_t(b.id));
        }
        blob.resize(blob.size() + extraBlockerBytes);
        return blob;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        Put(&out, magic);
        Put(&out, version);
        std::vector<uint32_t> groupOffsets;
        const std::vector<uint8_t> shapes = ShapeBlob(&groupOffsets);
        Sub(&out, 0, NodeBlob());
        Sub(&out, 1, BlockerBlob(groupOffsets));
        Sub(&out, 2, shapes);
        if (end)
            Sub(&out, 255, {});
        return out;
    }
};
