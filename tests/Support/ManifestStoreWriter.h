#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// The mission manifest store as the map client keeps it in archive file 5:
// a chunked container ("ffvb", type byte 4) of three chunks {u32 id, u32
// size, bytes}: 0 {age low, age high, 877}, 1 the 112-byte bit set (bit n
// of the set, bit 0 of byte 0 first, marks map n valid), 2 the 877 u32
// versions. Tests fill one in, spoil what the case needs and write
// Bytes(); or Parse() what the client wrote.
struct ManifestStoreWriter {
    static constexpr uint32_t kMaps = 877;
    uint64_t age = 0;  // UTC, 100 ns since 1601
    uint32_t mapCount = kMaps;  // the header's third word
    uint8_t bits[112] = {};
    uint32_t versions[kMaps] = {};
    uint8_t type = 4;
    uint32_t bitBytes = 112;  // the bit set chunk's size as written

    void Set(uint32_t map, uint32_t version) {
        versions[map] = version;
        bits[map >> 3] |= uint8_t(1u << (map & 7));
    }
    bool Valid(uint32_t map) const { return bits[map >> 3] >> (map & 7) & 1; }

    std::string Bytes() const {
        std::string out = "ffvb";
        out.push_back(char(type));
        const uint32_t head[3] = {uint32_t(age), uint32_t(age >> 32), mapCount};
        Chunk(&out, 0, head, sizeof head);
        std::string set(reinterpret_cast<const char*>(bits), sizeof bits);
        set.resize(bitBytes);
        Chunk(&out, 1, set.data(), bitBytes);
        Chunk(&out, 2, versions, sizeof versions);
        return out;
    }
    // False unless bytes hold the three chunks in order with their sizes.
    bool Parse(const std::string& bytes) {
        const uint32_t sizes[3] = {12, 112, 4 * kMaps};
        if (bytes.size() != 5 + 3 * 8 + 12 + 112 + 4 * kMaps || bytes.compare(0, 4, "ffvb"))
            return false;
        type = uint8_t(bytes[4]);
        size_t at = 5;
        uint32_t head[3];
        for (uint32_t id = 0; id < 3; ++id) {
            uint32_t word[2];
            memcpy(word, bytes.data() + at, 8);
            if (word[0] != id || word[1] != sizes[id])
                return false;
            at += 8;
            void* into = id == 0 ? static_cast<void*>(head) : id == 1 ? static_cast<void*>(bits) : versions;
            memcpy(into, bytes.data() + at, sizes[id]);
            at += sizes[id];
        }
        age = uint64_t(head[1]) << 32 | head[0];
        mapCount = head[2];
        return true;
    }

private:
    static void Chunk(std::string* out, uint32_t id, const void* bytes, uint32_t size) {
        const uint32_t word[2] = {id, size};
        out->append(reinterpret_cast<const char*>(word), 8);
        out->append(static_cast<const char*>(bytes), size);
    }
};
