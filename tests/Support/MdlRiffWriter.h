#pragma once
#include "MdlFileWriter.h"
#include "Riff.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A model file container of the given kind holding the chunks given, in
// id order, written through the engine's own chunk writer.
inline MdlBytes MdlRiffContainer(const std::map<uint32_t, MdlBytes>& chunks, uint32_t kind = 2) {
    HRiff riff = RiffCreate(kind);
    for (const auto& [id, bytes] : chunks) {
        Array<uint8_t>* out = RiffBeginChunk(riff, id);
        memcpy(out->Grow(bytes.Size()), bytes.bytes.data(), bytes.Size());
        RiffEndChunk(riff, id);
    }
    Array<uint8_t> all;
    RiffWrite(riff, &all);
    HandleClose(riff);
    MdlBytes b;
    b.Raw(all.Data(), all.Count());
    return b;
}

// A working file's name list: u32 count, then each name.
inline MdlBytes MdlRiffNames(const std::vector<std::wstring>& names) {
    MdlBytes b;
    b.U32(uint32_t(names.size()));
    for (const auto& n : names)
        b.Wide(n.c_str());
    return b;
}

// One triangle of zeroed vertices of model code 0x17 (position, group,
// normal, one coordinate set: 36 bytes each), its one group on bone 0.
inline MdlWorkingGeoset MdlTriangleGeoset(uint32_t material = 0) {
    MdlWorkingGeoset g;
    g.material = material;
    g.levels[0] = {0, 1, 2};
    g.vertexCount = 3;
    g.modelCode = 0x0017;
    g.vertices.assign(3 * 36, 0);
    g.groups = {1};
    g.palette = {0};
    return g;
}
