#include "ImgBloat.h"
#include "EdError.h"
#include "ImgAtex.h"
#include "ImgBlt.h"
#include "ImgMem.h"
#include "ImgScale.h"
#include "Log.h"
#include "Mem.h"

struct DnBloatState {
    ImgBuffer image;  // the file's format, every level of the size
    ImgFormat format;
    ImgSize size;
    uint32_t stored;        // levels the file held
    uint32_t levels;        // the size's whole chain
    uint32_t nextGenerate;  // next working level to make from the one above
    uint32_t nextConvert;   // next level to encode from the working image
    ImgBuffer working;      // "ARGB 8888", every level
};
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(DnBloatState) == 36);
#endif

// The sharpness of the cubic filter that makes each level from the one
// above it.
static constexpr float kBloatFilter = 1.0f;

static ImgSize LevelSize(ImgSize size, uint32_t level) {
    ImgSize s = {size.width >> level, size.height >> level};
    return {s.width ? s.width : 1, s.height ? s.height : 1};
}

// Reads the file and puts its last stored level into the working image:
// the chain goes on from there, whether the file held one level or more.
static DnBloatState* Load(uint32_t bytes, const void* data) {
    ImgFormat format;
    ImgSize size;
    uint32_t stored;
    // The working copy takes four bytes a pixel over the whole chain: a
    // size the file may name but the process cannot hold is refused here,
    // before anything is allocated.
    if (!data || !ImgAtexProbe(data, bytes, &format, &size, &stored) ||
        !ImgCalcSizeIsAcceptable(IMG_FORMAT_ARGB_8888, size, "DnBloat()")) {
        LogPrintfA(2, "DnBloat: load failed");
        return nullptr;
    }
    auto* s = static_cast<DnBloatState*>(MEM_ALLOC(sizeof(DnBloatState), 0));
    s->format = format;
    s->size = size;
    s->stored = stored;
    s->levels = ImgCalcLevelCount(size);
    s->image = ImgAlloc(format, size, 0);
    ImgAtexRead(data, bytes, format, size, stored, s->image, nullptr);
    s->nextGenerate = s->nextConvert = stored;
    // Texture files hold block formats only, so there is always a working
    // image apart from the file's.
    s->working = ImgAlloc(IMG_FORMAT_ARGB_8888, size, 0);
    uint32_t last = stored - 1;
    if (stored < s->levels)
        ImgBltImage(&s->working[last], nullptr, IMG_FORMAT_ARGB_8888, nullptr, &s->image[last], nullptr, format,
                    nullptr, LevelSize(size, last), 1, 0, nullptr);
    return s;
}

// One level made or encoded; false when nothing is left but the write.
static bool Step(DnBloatState* s) {
    if (s->nextGenerate < s->levels) {
        uint32_t n = s->nextGenerate++;
        ImgResample(reinterpret_cast<uint32_t*>(s->working[n]), LevelSize(s->size, n),
                    reinterpret_cast<const uint32_t*>(s->working[n - 1]), LevelSize(s->size, n - 1), kBloatFilter);
        return true;
    }
    if (s->nextConvert < s->levels) {
        uint32_t n = s->nextConvert++;
        ImgBltImage(&s->image[n], nullptr, s->format, nullptr, &s->working[n], nullptr, IMG_FORMAT_ARGB_8888,
                    nullptr, LevelSize(s->size, n), 1, 0, nullptr);
        return true;
    }
    return false;
}

static int Finish(DnBloatState* s, Array<uint8_t>* out) {
    // The writer leaves the output alone when it refuses.
    int result = ImgAtexWrite(s->image, s->format, s->size, s->levels, "ATEX", out);
    if (!result)
        LogPrintfA(2, "DnBloat: save failed");
    ImgFree(s->working);
    ImgFree(s->image);
    MemFree(s);
    return result;
}

int DnBloat(uint32_t bytes, const void* data, Array<uint8_t>* out, DnBloatState** state) {
    ASSERT(out);
    if (!state) {
        DnBloatState* s = Load(bytes, data);
        if (!s)
            return 0;
        while (Step(s)) {
        }
        return Finish(s, out);
    }
    if (!*state) {
        *state = Load(bytes, data);
        return *state ? 1 : 0;
    }
    if (Step(*state))
        return 1;
    int result = Finish(*state, out);
    *state = nullptr;
    return result;
}
