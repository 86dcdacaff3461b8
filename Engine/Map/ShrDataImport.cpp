/*
 * Turns a Shore chunk into the chains of a new shore context. A Reader walks the bytes with a
 * failure flag that stays set. ReadHeader checks magic and version, and ReadChain then reads and
 * checks each chain in turn. After the last chain the end sub-chunk must follow. Any failure logs,
 * destroys the partly filled context through ShrDestroy and answers null.
 */
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "MsChunk.h"
#include "ShrLocal.h"
#include "Str.h"
#include <limits>

namespace {

// Reads little-endian fields; any read past the end fails the cursor.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    // Once false it stays false: every later Take fails, so a run of reads can be checked once
    // afterwards.
    bool ok = true;

    // On failure out is left as it was, so U32 and F32 answer 0.
    bool Take(void* out, uint32_t n) {
        // Compares the bytes left rather than forming p + n, which could point past end.
        if (!ok || uint32_t(end - p) < n) {
            ok = false;
            return false;
        }
        MemCopy(out, p, n);
        p += n;
        return true;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Take(&v, 4);
        return v;
    }
    float F32() {
        float v = 0;
        Take(&v, 4);
        return v;
    }
};

}  // namespace

static bool ReadHeader(Reader* in, uint32_t* count) {
    const uint32_t magic = in->U32(), version = in->U32();
    *count = in->U32();
    // All three fields are read before the one check.
    if (!in->ok) {
        LogPrintfA(2, "ShrImport(): no header");
        return false;
    }
    if (magic != kShrMagic || version != kShrVersion) {
        LogPrintfA(2, "ShrImport(): magic %#x version %u", magic, version);
        return false;
    }
    return true;
}

static void FreeChain(ShrChain* chain) {
    MemFree(chain->texture);
    delete chain;
}

static bool ReadChain(Reader* in, uint32_t index, const Array<const wchar_t*>& names, ShrContext* context) {
    const uint32_t flags = in->U32();
    const float height = in->F32(), opacity = in->F32(), rate = in->F32();
    const uint32_t n = in->U32();
    if (!in->ok) {
        LogPrintfA(2, "ShrImport(): chain %u runs past the chunk", index);
        return false;
    }
    // Written as a negated test so that a NaN fails as well.
    if (!(opacity >= 0 && opacity <= 1)) {
        LogPrintfA(2, "ShrImport(): chain %u has opacity %f", index, double(opacity));
        return false;
    }
    if (!n) {
        LogPrintfA(2, "ShrImport(): chain %u has no points", index);
        return false;
    }
    // Checked before Grow so that a huge count never allocates. Dividing avoids overflowing 8 · n:
    // with 100 bytes left, 12 points fit.
    if (uint32_t(in->end - in->p) / 8 < n) {
        LogPrintfA(2, "ShrImport(): points of chain %u run past the chunk", index);
        return false;
    }
    auto* chain = new ShrChain;
    chain->waveRate = rate;
    chain->height = height;
    chain->closed = flags & 1;
    chain->opacity = opacity;
    chain->textureWidth = chain->textureHeight = 0;
    chain->texture = nullptr;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Starts inverted, so the first point sets all four sides.
    float rect[4] = {kInf, kInf, -kInf, -kInf};
    ShrPoint* points = chain->points.Grow(n);
    for (uint32_t i = 0; i < n; ++i) {
        // A braced list evaluates left to right, so x is read before y.
        points[i] = {in->F32(), in->F32()};
        rect[0] = points[i].x < rect[0] ? points[i].x : rect[0];
        rect[1] = points[i].y < rect[1] ? points[i].y : rect[1];
        rect[2] = points[i].x > rect[2] ? points[i].x : rect[2];
        rect[3] = points[i].y > rect[3] ? points[i].y : rect[3];
    }
    MemCopy(chain->rect, rect, sizeof(rect));
    const uint32_t texture = in->U32();
    if (!in->ok) {
        LogPrintfA(2, "ShrImport(): chain %u runs past the chunk", index);
        FreeChain(chain);
        return false;
    }
    if (texture >= names.Count()) {
        LogPrintfA(2, "ShrImport(): chain %u names texture %u of %u", index, texture, names.Count());
        FreeChain(chain);
        return false;
    }
    // The chain owns its name copy; the names themselves point into dependencies.
    chain->texture = StrDupW(names[texture]);
    // Added only when complete; a chain that fails earlier is freed here.
    context->chains.Add(chain);
    return true;
}

ShrContext* ShrImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* dependencies) {
    ASSERT(rect && (data || !size));
    if (!data) {
        LogPrintfA(2, "ShrImport(): no data");
        return nullptr;
    }
    Array<const wchar_t*> names(32);
    if (dependencies)
        for (const wchar_t* name = dependencies; *name; name += StrLenW(name) + 1)
            names.Add(name);
    Reader in = {data, data + size};
    // Created first so that chains have a home; ShrDestroy frees those added before a failure.
    ShrContext* context = ShrCreate(rect);
    uint32_t count = 0;
    bool ok = ReadHeader(&in, &count);
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = ReadChain(&in, i, names, context);
    if (ok) {
        // A copy, since only the presence of the end sub-chunk matters.
        const uint8_t* cursor = in.p;
        uint32_t endSize = 0;
        if (!MsChunkExpect(kMapFormBloated, &cursor, in.end, 255, &endSize)) {
            LogPrintfA(2, "ShrImport(): no end");
            ok = false;
        }
    }
    if (!ok) {
        ShrDestroy(context);
        return nullptr;
    }
    return context;
}

// Leaves the chain list empty.
void ShrFreeChains(ShrContext* context) {
    for (ShrChain* chain : context->chains)
        FreeChain(chain);
    context->chains.Clear();
}
