#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writes dependency lists in the file servers' format: u32 0, then for each
// file {file id, base id, dependency base ids..., 0}, little-endian.
struct DepListRecord {
    uint32_t fileId;
    uint32_t baseId;
    std::vector<uint32_t> dependencies;
};

inline void DepListPut(std::string* out, uint32_t word) {
    char b[4];
    memcpy(b, &word, 4);  // the test machines are little-endian, as the format
    out->append(b, 4);
}

inline std::string DepListWrite(const std::vector<DepListRecord>& records) {
    std::string out;
    DepListPut(&out, 0);
    for (const auto& r : records) {
        DepListPut(&out, r.fileId);
        DepListPut(&out, r.baseId);
        for (uint32_t d : r.dependencies)
            DepListPut(&out, d);
        DepListPut(&out, 0);
    }
    return out;
}

// Words as they stand, for lists the writer above would not produce.
inline std::string DepListWords(const std::vector<uint32_t>& words) {
    std::string out;
    for (uint32_t w : words)
        DepListPut(&out, w);
    return out;
}
