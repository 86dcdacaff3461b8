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
