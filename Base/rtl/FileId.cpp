/*
 * Converts nonzero content-file ids, with an optional stream, to short wide-character names and
 * back. The id minus one is written as two base-65280 digits, low digit first, each offset by
 * 0x100, and a nonzero stream adds one more character; decoding reverses this and returns 0 for
 * any string not of that shape, which marks it as an ordinary path.
 */
#include "File.h"
#include "EdError.h"

// Both characters of a name lie in 0x100..0xFFFF, so no id name can be
// mistaken for text a user types and each character carries 65280 values.
constexpr uint32_t kFileNameBase = 0x100;
constexpr uint32_t kFileNameRange = 0x10000 - kFileNameBase;

void FileIdStreamToName(uint32_t id, uint32_t stream, wchar_t* out) {
    ASSERT(out);
    ASSERT(id && id <= kFileIdMax);
    ASSERT(stream <= 255);
    // Example: id 65281 gives 65280 % 65280 + 0x100 = 0x100, then 65280 / 65280 + 0x100 = 0x101;
    // decoding gives 1 * 65280 + 0 + 1 = 65281.
    out[0] = wchar_t((id - 1) % kFileNameRange + kFileNameBase);
    out[1] = wchar_t((id - 1) / kFileNameRange + kFileNameBase);
    uint32_t end = 2;
    if (stream)
        out[end++] = wchar_t(stream + kFileNameBase);
    out[end] = 0;
}

void FileIdToName(uint32_t id, wchar_t* out) {
    FileIdStreamToName(id, 0, out);
}

uint32_t FileNameToIdStream(const wchar_t* name, uint32_t* stream) {
    if (stream)
        *stream = 0;
    if (!name)
        return 0;
    uint32_t first = uint16_t(name[0]);
    if (first < kFileNameBase)
        return 0;
    uint32_t second = uint16_t(name[1]);
    if (second < kFileNameBase)
        return 0;
    uint32_t third = uint16_t(name[2]);
    // A third character below 0x100, or any fourth character, makes the string an ordinary path.
    if (third && (third < kFileNameBase || name[3]))
        return 0;
    if (stream && third)
        *stream = (third - kFileNameBase) & 0xFF;
    return (second - kFileNameBase) * kFileNameRange + (first - kFileNameBase) + 1;
}

uint32_t FileNameToId(const wchar_t* name) {
    return FileNameToIdStream(name, nullptr);
}
