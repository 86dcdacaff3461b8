/*
 * Converts the stored terrain chunk into the working form by running a fixed list of steps in
 * order, each advancing one shared cursor through the data and appending a bloated sub-chunk to
 * out. BloatState carries what later steps need from earlier ones. The header's sample counts size
 * the surface, blend, intensity and shadow sub-chunks. The header's elevation and the decoded
 * heights build the intensity grid. TrnBloat reports each step to the progress tracker with its
 * weight and stops at the first step that fails.
 */
#include "Log.h"
#include "MapData.h"
#include "Mem.h"
#include "MsChunk.h"
#include "Str.h"
#include "TrnLocal.h"
#include <cmath>

// The stored form of the terrain chunk, as map files ship it: heights in
// the height codec, small tables bit-packed, sub-chunks without sizes and
// no intensity grid. Converted once into the working form that TrnImport
// reads. Every length is checked against the data before it is read.

namespace {
// Filled by StepHeader and StepHeights and read by later steps; rect is the caller's map
// rectangle, which the header's sample counts must match.
struct BloatState {
    const float* rect;
    uint32_t width;
    uint32_t height;
    float elevation;
    Array<float> heights{1};  // tile by tile, for the intensity step
};
}  // namespace

using Step = bool (*)(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state);

// Copies through memory, so p needs no 4-byte alignment.
static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

// Appends the value's raw 4 bytes, as ReadU32 reads them back.
static void PutU32(Array<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    MemCopy(b, &v, 4);
    out->AddRange(b, 4);
}

static void PutF32(Array<uint8_t>* out, float v) {
    uint8_t b[4];
    MemCopy(b, &v, 4);
    out->AddRange(b, 4);
}

// Consumes the stored form's tag for this sub-chunk, logging the expected tag when MsChunkExpect
// refuses it.
static bool Expect(const uint8_t** cursor, const uint8_t* end, uint32_t tag) {
    if (!MsChunkExpect(kMapFormStripped, cursor, end, tag, nullptr)) {
        LogPrintfA(2, "TrnBloat(): expected sub-chunk %u", tag);
        return false;
    }
    return true;
}

// True when at least bytes remain before end; the 64-bit compare keeps a length built from 32-bit
// values, such as a shadow length near 4 G plus 128, from wrapping.
static bool Left(const uint8_t* cursor, const uint8_t* end, uint64_t bytes, const char* what) {
    if (uint64_t(end - cursor) < bytes) {
        LogPrintfA(2, "TrnBloat(): %s cut short", what);
        return false;
    }
    return true;
}

// The stored signature is 5 bytes (magic word, version byte); the working form writes the version
// as a full word, so 5 bytes in become 8 out.
static bool StepSignature(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState*) {
    if (!Left(*cursor, end, 5, "signature"))
        return false;
    const uint32_t signature = ReadU32(*cursor);
    const uint32_t version = (*cursor)[4];
    *cursor += 5;
    if (signature != kTrnChunkSignature.magic || version != kTrnChunkSignature.version) {
        LogPrintfA(2, "TrnBloat(): signature %#x version %u", signature, version);
        return false;
    }
    PutU32(out, kTrnChunkSignature.magic);
    PutU32(out, kTrnChunkSignature.version);
    return true;
}

static bool StepHeader(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state) {
    if (!Expect(cursor, end, TrnTagHeader) || !Left(*cursor, end, 9, "header"))
        return false;
    const uint8_t* p = *cursor;
    *cursor += 9;
    const uint32_t word = ReadU32(p);
    // Bits 6 to 7 must hold 2 and bits 8 to 15 must hold 96, the sample spacing; anything else is
    // refused.
    if ((word >> 6 & 3) != 2 || (word >> 8 & 0xff) != 96) {
        LogPrintfA(2, "TrnBloat(): header word %#x", word);
        return false;
    }
    // The top byte plus one counts 32-sample tiles across: a top byte of 3 gives 128 samples.
    const uint32_t width = ((word >> 24) + 1) * 32;
    // The byte at bits 16 to 23 plus one counts tiles down: 1 gives 64 samples.
    const uint32_t height = ((word >> 16) + 1) % 256 * 32;
    // The map's parameters and its terrain must describe one rectangle.
    if (state->rect[2] - state->rect[0] != float(width) * kTrnSpacing ||
        state->rect[3] - state->rect[1] != float(height) * kTrnSpacing) {
        LogPrintfA(2, "TrnBloat(): terrain of %u x %u samples on a map of %g x %g", width, height,
                   double(state->rect[2] - state->rect[0]), double(state->rect[3] - state->rect[1]));
        return false;
    }
    // The import takes no more; refused here before anything that large is
    // decoded.
    if (uint64_t(width) * height > kTrnMaxSamples) {
        LogPrintfA(2, "TrnBloat(): terrain of %u x %u samples", width, height);
        return false;
    }
    state->width = width;
    state->height = height;
    state->elevation = float(p[4]) * 282.74335f * 0.000021872265f;
    // The working header is 26 bytes: width, height, the low 6 header bits times 3072 (one tile of
    // 32 samples 96 apart), the elevation, two bytes copied unchanged and two bytes scaled to
    // floats.
    MsChunkBegin(kMapFormBloated, TrnTagHeader, kTrnHeaderSize, nullptr, out);
    PutU32(out, width);
    PutU32(out, height);
    PutF32(out, float(word & 0x3f) * 3072.0f);
    PutF32(out, state->elevation);
    out->AddRange(p + 5, 2);
    PutF32(out, float(p[7]) * 0.007843138f);
    PutF32(out, float(p[8]) * 0.007843138f);
    return true;
}

// Decodes width x height heights into state, where StepIntensity reads them, and writes them as
// raw floats, 4 bytes per sample; the codec moves the cursor itself.
static bool StepHeights(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state) {
    if (!Expect(cursor, end, TrnTagHeights))
        return false;
    const uint32_t count = state->width * state->height;
    state->heights.Make(count);
    if (!TrnCodecHeightDecode(state->width, state->height, cursor, end, state->heights.Data())) {
        LogPrintfA(2, "TrnBloat(): heights do not decode");
        return false;
    }
    MsChunkBegin(kMapFormBloated, TrnTagHeights, count * 4, nullptr, out);
    out->AddRange(reinterpret_cast<const uint8_t*>(state->heights.Data()), count * 4);
    return true;
}

// Copies a sub-chunk whose size follows from the sample counts, since the stored form carries no
// size.
static bool Copy(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, uint32_t tag, uint32_t bytes) {
    if (!Expect(cursor, end, tag) || !Left(*cursor, end, bytes, "tiled sub-chunk"))
        return false;
    MsChunkBegin(kMapFormBloated, tag, bytes, nullptr, out);
    out->AddRange(*cursor, bytes);
    *cursor += bytes;
    return true;
}

static bool StepSurface(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state) {
    // One surface index byte per sample.
    return Copy(cursor, end, out, TrnTagSurface, state->width * state->height);
}

static bool StepBlendBits(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state) {
    // 2 bits per sample, four samples per byte: a 128-wide terrain has 32 bytes per row.
    return Copy(cursor, end, out, TrnTagBlendBits, state->width / 4 * state->height);
}

// n = 8 bits, then (n > 0) w = 3 bits and n values of w bits, to the next
// byte. A count of 0 takes one byte and writes nothing.
static bool Table(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, uint32_t tag) {
    if (!Expect(cursor, end, tag) || !Left(*cursor, end, 1, "table"))
        return false;
    TrnBitStore bits;
    TrnBitStoreInit(&bits, *cursor, end);
    const uint32_t n = TrnBitStoreRead(&bits, 8);
    if (!n) {
        *cursor += 1;
        return true;
    }
    const uint32_t w = TrnBitStoreRead(&bits, 3);
    if (!w) {
        LogPrintfA(2, "TrnBloat(): table %u of %u values of 0 bits", tag, n);
        return false;
    }
    // Checks the whole bit run before reading: 8 + 3 + w n bits rounded up, (w n + 11 + 7) / 8
    // bytes; n = 5, w = 3 gives 26 bits, 4 bytes.
    if (!Left(*cursor, end, (w * n + 18) / 8, "table"))
        return false;
    // Working form: a count byte, then each value widened to a byte; w is at most 7, so every
    // value fits.
    MsChunkBegin(kMapFormBloated, tag, 1 + n, nullptr, out);
    out->Add(uint8_t(n));
    for (uint32_t k = 0; k < n; ++k)
        out->Add(uint8_t(TrnBitStoreRead(&bits, w)));
    TrnBitStoreAlign(&bits);
    *cursor += TrnBitStoreBytesUsed(&bits);
    return true;
}

static bool StepSurfaceTextures(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState*) {
    return Table(cursor, end, out, TrnTagSurfaceTextures);
}

static bool StepSurfaceFlags(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState*) {
    return Table(cursor, end, out, TrnTagSurfaceFlags);
}

// Reads nothing from the stored data. The intensity grid is rebuilt from the decoded heights and
// lit from (cos e, 0, sin e) for the header's elevation e, and the sub-chunk's size gives one byte
// per sample.
static bool StepIntensity(const uint8_t**, const uint8_t*, Array<uint8_t>* out, BloatState* state) {
    const uint32_t size[2] = {state->width, state->height};
    const float light[3] = {std::cos(state->elevation), 0, std::sin(state->elevation)};
    MsChunkBegin(kMapFormBloated, TrnTagIntensity, state->width * state->height, nullptr, out);
    TrnTexIntensityBuild(size, light, state->heights.Data(), out);
    return true;
}

static bool StepShadows(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState* state) {
    if (!Left(*cursor, end, 1, "shadows"))
        return false;
    // One byte decides: tag 7 means per-tile entries follow, and any other byte means no images.
    const bool present = **cursor == TrnTagShadows;
    ++*cursor;  // the tag byte goes either way
    uint32_t sizePos = 0;
    // The size is written as 0 with its position kept, and MsChunkEnd patches it after every tile
    // is appended, since entries vary in length.
    MsChunkBegin(kMapFormBloated, TrnTagShadows, 0, &sizePos, out);
    const uint32_t tiles = (state->width / 32) * (state->height / 32);
    for (uint32_t t = 0; t < tiles; ++t) {
        if (!present) {  // an empty table: no image, a blank block
            PutU32(out, 0);
            MemZero(out->Grow(kTrnShadowBlockSize), kTrnShadowBlockSize);
            continue;
        }
        if (!Left(*cursor, end, 4, "shadow entry"))
            return false;
        // Each entry is a 4-byte image length n, then n image bytes and a 128-byte block, all
        // copied through unchanged.
        const uint32_t n = ReadU32(*cursor);
        if (!Left(*cursor + 4, end, uint64_t(n) + kTrnShadowBlockSize, "shadow entry"))
            return false;
        out->AddRange(*cursor, 4 + n + kTrnShadowBlockSize);
        *cursor += 4 + n + kTrnShadowBlockSize;
    }
    MsChunkEnd(kMapFormBloated, sizePos, out);
    return true;
}

// Optional: when the data ends or the next byte is not the shiny tag, nothing is consumed and the
// step succeeds.
static bool StepShiny(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState*) {
    if (*cursor == end || **cursor != TrnTagShiny)
        return true;
    ++*cursor;
    if (!Left(*cursor, end, kTrnShinySize, "shiny record"))
        return false;
    uint32_t sizePos = 0;
    MsChunkBegin(kMapFormBloated, TrnTagShiny, 0, &sizePos, out);
    out->AddRange(*cursor, kTrnShinySize);
    *cursor += kTrnShinySize;
    MsChunkEnd(kMapFormBloated, sizePos, out);
    return true;
}

static bool StepEnd(const uint8_t** cursor, const uint8_t* end, Array<uint8_t>* out, BloatState*) {
    if (!Expect(cursor, end, TrnTagEnd))
        return false;
    MsChunkBegin(kMapFormBloated, TrnTagEnd, 0, nullptr, out);
    return true;
}

// Runs the steps in table order, pushing each step's weight on progress around it. On the first
// failure the heights are freed and false returned, and out keeps the sub-chunks already written.
bool TrnBloat(const float rect[4], uint32_t size, const uint8_t* data, MsProgress* progress, Array<uint8_t>* out) {
    ASSERT(rect && data && progress && out);
    static const struct {
        Step step;
        float weight;
    } kSteps[] = {
        {StepSignature, 0.04f}, {StepHeader, 0.1f},          {StepHeights, 0.1f},
        {StepSurface, 0.1f},    {StepSurfaceTextures, 0.1f}, {StepSurfaceFlags, 0.1f},
        {StepBlendBits, 0.1f},  {StepIntensity, 0.1f},       {StepShadows, 0.1f},
        {StepShiny, 0.04f},     {StepEnd, 0.04f},
    };
    BloatState state;
    state.rect = rect;
    state.width = 0;
    state.height = 0;
    state.elevation = 0;
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    for (const auto& step : kSteps) {
        MsProgressPush(progress, step.weight);
        const bool ok = step.step(&cursor, end, out, &state);
        MsProgressPop(progress);
        if (!ok) {
            state.heights.Free();
            return false;
        }
    }
    state.heights.Free();
    return true;
}
