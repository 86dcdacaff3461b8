/*
 * Keeps a registry of mip filters keyed by pixel format and uses it to build the lower levels of a
 * chain. Each ImgMipFilter adds itself to one hash table when constructed and removes itself when
 * destroyed; the static table of CMipRoutine objects registers the listed formats this way, each
 * forwarding to a table of reduction procedures. ImgMipGenerate looks the format up and hands the
 * chain to ImgMipApply, which walks down from level first - 1 and picks each step's reduction by
 * which sides shrink. "VU 88" and "DXTN" instead go level by level through "ARGB 8888" and its
 * filter.
 */
#include "ImgMip.h"
#include "EdError.h"
#include "ImgBlt.h"
#include "ImgMem.h"
#include "ImgMipLocal.h"
#include "Log.h"

namespace Img {

// Built by the first filter that registers, whichever source file it lies
// in, and so destroyed after the last of them has left it.
struct CMipRegistry {
    Hash<ImgMipFilterEntry> table;
    // The offset tells the table where each entry carries its own link, so every filter object
    // serves as its own node.
    CMipRegistry() { table.Init(HASH_OFFSET(ImgMipFilterEntry, link), 8, 1024); }
};

// A registration: its format and the reductions of its filter class.
class CMipRoutine final : public ImgMipFilter {
public:
    CMipRoutine(ImgFormat format, const ImgMipProcs& procs) : ImgMipFilter(format), m_procs(procs) {}

    // Each reduction passes its arguments unchanged to the matching procedure of the table.
    void ReduceBoth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                    uint32_t sourcePitch) const override {
        m_procs.both(destination, destinationPitch, size, source, sourcePitch);
    }
    void ReduceWidth(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                     uint32_t sourcePitch) const override {
        m_procs.width(destination, destinationPitch, size, source, sourcePitch);
    }
    void ReduceHeight(void* destination, uint32_t destinationPitch, const ImgMipSize* size, const void* source,
                      uint32_t sourcePitch) const override {
        m_procs.height(destination, destinationPitch, size, source, sourcePitch);
    }

private:
    // A reference, not a copy: the table must outlive the routine, and it is read only when a
    // reduction runs.
    const ImgMipProcs& m_procs;
};

}  // namespace Img

static Hash<ImgMipFilterEntry>& Registry() {
    // A function-local static is built on its first call, which is the first filter's constructor
    // during static initialisation, so the table exists before any filter inserts itself, whatever
    // order the source files are initialised in.
    static Img::CMipRegistry s_registry;
    return s_registry.table;
}

ImgMipFilter::ImgMipFilter(ImgFormat format) : ImgMipFilterEntry{format, {}} {
    ASSERT(format < IMG_FORMAT_COUNT);
    // ImgMipLookup casts entries back to filters; that holds because the table is private to this
    // file and only this constructor inserts.
    Registry().Insert(this, format);
}

ImgMipFilter::~ImgMipFilter() {
    // Without this the table would keep a link into a destroyed object.
    Registry().Remove(this);
}

const Hash<ImgMipFilterEntry>* ImgMipRegistry() {
    // Read-only to callers: only filter construction and destruction change the table.
    return &Registry();
}

// Every filter, in ascending order of format code. "R 32F", "P 8", "VU 88"
// and "DXTN" have none.
static Img::CMipRoutine s_filters[] = {
    {IMG_FORMAT_ARGB_8888, kImgMipArgb8888}, {IMG_FORMAT_XRGB_8888, kImgMipArgb8888},
    {IMG_FORMAT_ARGB_4444, kImgMipArgb4444}, {IMG_FORMAT_ARGB_1555, kImgMipArgb1555},
    {IMG_FORMAT_RGB_888, kImgMipRgb888},     {IMG_FORMAT_RGB_565, kImgMipRgb565},
    {IMG_FORMAT_RGB_555, kImgMipRgb555},     {IMG_FORMAT_AL_88, kImgMipAl88},
    {IMG_FORMAT_AL_44, kImgMipAl44},         {IMG_FORMAT_AL_8, kImgMipByte},
    {IMG_FORMAT_L_8, kImgMipByte},           {IMG_FORMAT_A_8, kImgMipByte},
    {IMG_FORMAT_DXT1, kImgMipDxt1},          {IMG_FORMAT_DXT2, kImgMipDxt2},
    {IMG_FORMAT_DXT3, kImgMipDxt3},          {IMG_FORMAT_DXT4, kImgMipDxt4},
    {IMG_FORMAT_DXT5, kImgMipDxt5},          {IMG_FORMAT_DXTA, kImgMipDxta},
    {IMG_FORMAT_DXTL, kImgMipDxtl},
};

const ImgMipFilter* ImgMipLookup(ImgFormat format) {
    const ImgMipFilterEntry* entry =
        Registry().Find(format, [format](const ImgMipFilterEntry* e) { return e->format == format; });
    return static_cast<const ImgMipFilter*>(entry);
}

void ImgMipApply(const ImgMipFilter* filter, uint8_t* const* levels, const ImgSize* size,
                 const uint32_t* pitches, uint32_t first, uint32_t end) {
    ASSERT(filter && levels && size);
    ASSERT(first && first <= end);
    // Starts from the source level, first - 1, by shifting level 0's sides and clamping each to 1:
    // 8 x 2 with first 3 gives 2 x 0, clamped to 2 x 1.
    uint32_t width = size->width >> (first - 1);
    uint32_t height = size->height >> (first - 1);
    width = width ? width : 1;
    height = height ? height : 1;
    // Only the first source pitch comes from the table; after that each step's destination pitch
    // becomes the next step's source pitch.
    uint32_t sourcePitch = pitches ? pitches[first - 1] : 0;
    for (uint32_t level = first; level < end; ++level) {
        // Sides must be powers of two, so every halving is exact.
        ASSERT(width == 1 || !(width & 1));
        ASSERT(height == 1 || !(height & 1));
        // A side already at 1 stays 1, so once one side bottoms out only the other halves: 8 x 2
        // becomes 4 x 1 by ReduceBoth, then 2 x 1 and 1 x 1 by ReduceWidth.
        uint32_t nextWidth = width > 1 ? width >> 1 : 1;
        uint32_t nextHeight = height > 1 ? height >> 1 : 1;
        uint32_t destinationPitch = pitches ? pitches[level] : 0;
        ImgMipSize step = {nextWidth, nextHeight, width, height};
        ASSERT(levels[level] && levels[level - 1]);
        if (nextWidth < width && nextHeight < height)
            filter->ReduceBoth(levels[level], destinationPitch, &step, levels[level - 1], sourcePitch);
        else if (nextWidth < width)
            filter->ReduceWidth(levels[level], destinationPitch, &step, levels[level - 1], sourcePitch);
        else if (nextHeight < height)
            filter->ReduceHeight(levels[level], destinationPitch, &step, levels[level - 1], sourcePitch);
        else
            ASSERT(!"a level below 1 x 1");
        // The level just written is the next step's source.
        width = nextWidth;
        height = nextHeight;
        sourcePitch = destinationPitch;
    }
}

// "VU 88" comes in DDS files and "DXTN" in texture files, yet neither has a
// filter: each level goes into "ARGB 8888", is halved there and comes back,
// so that no level is left as uncleared heap.
static void GenerateThroughArgb(uint8_t* const* levels, ImgFormat format, const ImgSize* size,
                                const uint32_t* pitches, uint32_t first, uint32_t end) {
    // "ARGB 8888" is in the registry table, which the assertion below relies on.
    const ImgMipFilter* filter = ImgMipLookup(IMG_FORMAT_ARGB_8888);
    // Both directions of conversion must exist; otherwise nothing is written and levels first to
    // end - 1 keep whatever they held.
    if (!ImgBltLookup(IMG_FORMAT_ARGB_8888, format, 0) || !ImgBltLookup(format, IMG_FORMAT_ARGB_8888, 0)) {
        LogPrintfA(2, "ImgMipGenerate(): format %u has no filter and no way through ARGB 8888, levels %u to %u "
                   "left unwritten", format, first, end - 1);
        return;
    }
    // One log line per call, not per level.
    LogPrintfA(2, "ImgMipGenerate(): format %u has no filter, levels %u to %u made through ARGB 8888", format,
               first, end - 1);
    ASSERT(filter);
    for (uint32_t level = first; level < end; ++level) {
        // The sizes follow ImgMipApply's rule: a 4 x 1 image at level 1 gives a 4 x 1 source and a
        // 2 x 1 destination.
        ImgSize source = {size->width >> (level - 1), size->height >> (level - 1)};
        source.width = source.width ? source.width : 1;
        source.height = source.height ? source.height : 1;
        ImgSize destination = {source.width > 1 ? source.width / 2 : 1, source.height > 1 ? source.height / 2 : 1};
        // One-level scratch images with packed rows, which is why ImgMipApply gets no pitch table.
        ImgBuffer wide = ImgAlloc(IMG_FORMAT_ARGB_8888, source, 1);
        ImgBuffer narrow = ImgAlloc(IMG_FORMAT_ARGB_8888, destination, 1);
        // Level - 1 is read as stored in the target format, so each level is made from the level
        // above after that level's own trip back, not from the earlier "ARGB 8888" result.
        ImgBltImage(wide, nullptr, IMG_FORMAT_ARGB_8888, nullptr, &levels[level - 1], nullptr, format,
                    pitches ? &pitches[level - 1] : nullptr, source, 1, 0, nullptr);
        // A two-entry level table makes ImgMipApply take exactly one step, from entry 0 into entry
        // 1.
        uint8_t* pair[2] = {wide[0], narrow[0]};
        ImgMipApply(filter, pair, &source, nullptr, 1, 2);
        ImgBltImage(&levels[level], nullptr, format, pitches ? &pitches[level] : nullptr, &narrow[0], nullptr,
                    IMG_FORMAT_ARGB_8888, nullptr, destination, 1, 0, nullptr);
        // Freed on every pass, since the sizes change from level to level.
        ImgFree(narrow);
        ImgFree(wide);
    }
}

void ImgMipGenerate(uint8_t* const* levels, ImgFormat format, const ImgSize* size, const uint32_t* pitches,
                    uint32_t first, uint32_t end) {
    ASSERT(levels && size);
    ASSERT(!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    ASSERT(first);
    ASSERT(first <= end);
    const ImgMipFilter* filter = ImgMipLookup(format);
    // Only these two formats take the detour; for any other format a missing filter is an
    // assertion.
    if (!filter && (format == IMG_FORMAT_VU_88 || format == IMG_FORMAT_DXTN)) {
        // An empty range returns here, before GenerateThroughArgb can log or convert anything.
        if (first < end)
            GenerateThroughArgb(levels, format, size, pitches, first, end);
        return;
    }
    ASSERT(filter);
    ImgMipApply(filter, levels, size, pitches, first, end);
}
