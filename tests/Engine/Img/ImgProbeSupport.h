#pragma once
#include "ImgFmt.h"
#include <cstdint>
#include <vector>

// What a file reader's probe reports, zeroed where it reports nothing.
struct Probed {
    int ok;
    ImgFormat format;
    ImgSize size;
    uint32_t levels;
};

using ImgProbeProc = int(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels);

inline Probed ProbeWith(ImgProbeProc* probe, const std::vector<uint8_t>& file) {
    Probed p = {0, IMG_FORMAT_COUNT, {0, 0}, 0};
    p.ok = probe(file.data(), uint32_t(file.size()), &p.format, &p.size, &p.levels);
    return p;
}
