#include "Cmp.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> TextBytes(uint32_t seed, uint32_t length) {
    static const char* const kWords[] = {"the ", "archive ", "holds ", "every ", "file ", "of ",
                                         "game, ", "and ", "a ", "stream ", "compressed. ",
                                         "Veltrane ", "client ", "map\r\n", "texture ", "model "};
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        seed = seed * 1664525u + 1013904223u;
        const char* w = kWords[(seed >> 24) % 16];
        bytes.insert(bytes.end(), w, w + strlen(w));
    }
    bytes.resize(length);
    return bytes;
}

// Records of small integers and floats, as in model and map files.
std::vector<uint8_t> BinaryBytes(uint32_t seed, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        switch (i % 16) {
        case 0: case 1: bytes[i] = uint8_t(i / 16); break;
        case 2: case 3: bytes[i] = 0; break;
        case 4: bytes[i] = uint8_t((seed >> 28) & 3); break;
        default: bytes[i] = uint8_t(i % 16 < 10 ? 0x3f : seed >> 29); break;
        }
    }
    return bytes;
}

struct Compressed {
    std::vector<uint8_t> bytes;
    uint32_t size;
};

Compressed Compress(const std::vector<uint8_t>& source, const std::vector<uint8_t>* preset = nullptr) {
    Compressed c{std::vector<uint8_t>(source.size() + 1, 0xEE), 0};
    CmpCompress(c.bytes.data(), &c.size, source.data(), uint32_t(source.size()),
                preset ? preset->data() : nullptr, preset ? uint32_t(preset->size()) : 0, 0);
    EXPECT_LE(c.size, source.size());
    EXPECT_EQ(0xEE, c.bytes[source.size()]);  // nothing written past the promised room
    return c;
}

}  // namespace

TEST(Cmp, RoundTripsOfEveryKindOfData) {
    static const struct { const char* name; std::vector<uint8_t> (*make)(uint32_t, uint32_t); } kKinds[] = {
        {"random", RandomBytes}, {"text", TextBytes}, {"binary", BinaryBytes},
        {"zeros", [](uint32_t, uint32_t n) { return std::vector<uint8_t>(n, 0); }},
    };
    for (const auto& kind : kKinds) {
        for (uint32_t size : {0u, 1u, 7u, 8u, 100u, 4099u, 70000u, 300000u}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(size));
            std::vector<uint8_t> source = kind.make(size, size);
            Compressed c = Compress(source);
            if (c.size != size) {
                EXPECT_EQ(0u, c.size % 4);
            }
            std::vector<uint8_t> back(size + 1, 0xEE);
            ASSERT_TRUE(CmpDecompress(back.data(), size, c.bytes.data(), c.size, nullptr, 0));
            EXPECT_EQ(0xEE, back[size]);
            back.resize(size);
            EXPECT_TRUE(back == source);
        }
    }
}
