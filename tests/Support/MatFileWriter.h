#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Material files ("AMAT") for tests: a header, then chunks in any order.
// Every field is little-endian, as the format stores it.
namespace MatFile {

inline void Put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(char(v >> (8 * i) & 0xff));
}

inline void Put16(std::string* out, uint16_t v) {
    out->push_back(char(v & 0xff));
    out->push_back(char(v >> 8));
}

inline std::string Header(uint32_t version = 4, const char* signature = "AMAT") {
    std::string out(signature, 4);
    Put32(&out, version);
    return out;
}

// A chunk: its four characters, the body's size, the body. size overrides
// the declared size (for chunks that claim more than they hold).
inline std::string Chunk(const char* tag, const std::string& body, int64_t size = -1) {
    std::string out(tag, 4);
    Put32(&out, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    return out + body;
}

struct Grmt {
    uint8_t sets = 1;
    uint8_t textures = 1;
    uint8_t transforms = 0;
    uint8_t sortCode = 1;
    uint16_t flags = 0;
    uint16_t types = 0;
    uint32_t masks[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
};

inline std::string GrmtBody(const Grmt& g) {
    std::string out;
    out.push_back(char(g.sets));
    out.push_back(char(g.textures));
    out.push_back(char(g.transforms));
    out.push_back(char(g.sortCode));
    Put16(&out, g.flags);
    Put16(&out, g.types);
    for (uint32_t m : g.masks)
        Put32(&out, m);
    return out;
}

struct Stage {
    uint32_t op;
    int32_t source;
    int32_t transform;
    uint32_t flags;
    int32_t texture;
};

// The arrays in order right after the six header words; each offset counts
// from its own field.
inline std::string GrsnBody(const std::vector<Stage>& stages) {
    const uint32_t n = uint32_t(stages.size());
    std::string out;
    Put32(&out, n);
    for (uint32_t a = 0; a < 5; ++a)
        Put32(&out, 24 + 4 * n * a - (4 + 4 * a));
    for (const Stage& s : stages)
        Put32(&out, s.op);
    for (const Stage& s : stages)
        Put32(&out, uint32_t(s.source));
    for (const Stage& s : stages)
        Put32(&out, uint32_t(s.transform));
    for (const Stage& s : stages)
        Put32(&out, s.flags);
    for (const Stage& s : stages)
        Put32(&out, uint32_t(s.texture));
    return out;
}

}  // namespace MatFile
