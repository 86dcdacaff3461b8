/*
 * Keeps one process-wide registry of pixel converters, keyed by destination format, source format
 * and flags, and runs them over the mip levels of an image. Each ImgBlitter adds itself to the
 * registry when it is constructed and removes itself when it is destroyed. The static table of
 * CBltRoutine rows fills the registry at start-up by wrapping plain converter routines.
 * ImgBltImage first works out the row pitches. It then asks ImgBltFind for either one direct
 * converter or a pair that goes through "ARGB 8888", and walks the levels, halving the size at
 * each step. Registry() builds the table on first use, so it exists before any converter
 * registers.
 */
#include "ImgBlt.h"
#include "EdError.h"
#include "ImgBltLocal.h"
#include "Mem.h"

namespace Img {

// Built by the first converter that registers, whichever source file it
// lies in, and so destroyed after the last of them has left it.
struct CBltRegistry {
    // Every live registration, hashed by ImgBltKeyHash and chained through the link member of each
    // ImgBlitterEntry.
    Hash<ImgBlitterEntry> table;
    // Init runs inside the constructor, so the table is ready by the time Registry() first hands
    // it to a registering converter.
    CBltRegistry() { table.Init(HASH_OFFSET(ImgBlitterEntry, link), 8, 1024); }
};

// A registration: its key and the converter routine that serves as its Blt.
class CBltRoutine final : public ImgBlitter {
public:
    // Passing the key to the ImgBlitter base is what registers the row, so every element of
    // s_blitters is in the registry once its construction has finished.
    CBltRoutine(ImgFormat destination, ImgFormat source, uint32_t flags, ImgBltProc* routine)
        : ImgBlitter(destination, source, flags), m_routine(routine) {}

    // Forwards every argument unchanged, so any routine with the ImgBltProc signature becomes a
    // blitter without needing a class of its own.
    void Blt(void* destination, const uint32_t* destinationPalette, const ImgPaletteLookup* lookup,
             uint32_t destinationPitch, const void* source, const uint32_t* sourcePalette, uint32_t sourcePitch,
             const ImgSize* size) const override {
        m_routine(destination, destinationPalette, lookup, destinationPitch, source, sourcePalette, sourcePitch,
                  size);
    }

private:
    // Set once by the constructor; nothing in this class changes it afterwards.
    ImgBltProc* m_routine;
};

}  // namespace Img

// A function-local static is built on the first call. Converters defined in other source files can
// therefore register no matter in which order the static objects of those files are initialized.
static Hash<ImgBlitterEntry>& Registry() {
    static Img::CBltRegistry s_registry;
    return s_registry.table;
}

// Packs source, then destination, then flags, three bits apart. For example, destination 2, source
// 1 and flags 1 give ((1 << 3 | 2) << 3) | 1 = 81. Values of 8 or more spill into the neighbouring
// field, so distinct keys can share a hash. That is why ImgBltLookup compares all three fields and
// not only the hash.
uint32_t ImgBltKeyHash(ImgFormat destination, ImgFormat source, uint32_t flags) {
    return ((source << 3 | destination) << 3) | flags;
}

// The object can be found from the end of this constructor until its destructor runs. The assert
// keeps both formats inside the format enumeration, which is what the key packing and the
// converters index by.
ImgBlitter::ImgBlitter(ImgFormat destination, ImgFormat source, uint32_t flags)
    : ImgBlitterEntry{{destination, source, flags}, {}} {
    ASSERT(destination < IMG_FORMAT_COUNT && source < IMG_FORMAT_COUNT);
    Registry().Insert(this, ImgBltKeyHash(destination, source, flags));
}

// Taking the entry out here means a lookup never returns a converter whose object has already been
// destroyed.
ImgBlitter::~ImgBlitter() {
    Registry().Remove(this);
}

// A read-only view for callers that walk every registration. In this file the table changes only
// through ImgBlitter's constructor and destructor.
const Hash<ImgBlitterEntry>* ImgBltRegistry() {
    return &Registry();
}

// Each flag combination is a single key value. Lookup requires the flags to match exactly, so a
// blend that preserves alpha needs its own row and never falls back to the plain blend row.
static constexpr uint32_t kBlendPreserveAlpha = IMG_BLT_BLEND | IMG_BLT_PRESERVE_ALPHA;
static constexpr uint32_t kBlendPreserveRgb = IMG_BLT_BLEND | IMG_BLT_PRESERVE_RGB;

// Every registration, in registration order. Rows are constructed, and so
// registered, top to bottom; the order is also that of the registry's list
// and decides how its buckets grow, so rows are only ever added in place.
static Img::CBltRoutine s_blitters[] = {
    // Each format onto itself.
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_8888, 0, ImgBltCopy32},
    {IMG_FORMAT_XRGB_8888, IMG_FORMAT_XRGB_8888, 0, ImgBltCopy32},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_4444, 0, ImgBltCopy16},
    {IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_1555, 0, ImgBltCopy16},
    {IMG_FORMAT_RGB_888, IMG_FORMAT_RGB_888, 0, ImgBltCopy24},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_RGB_565, 0, ImgBltCopy16},
    {IMG_FORMAT_RGB_555, IMG_FORMAT_RGB_555, 0, ImgBltCopy16},
    {IMG_FORMAT_R_32F, IMG_FORMAT_R_32F, 0, ImgBltCopy32},
    {IMG_FORMAT_AL_88, IMG_FORMAT_AL_88, 0, ImgBltCopy16},
    {IMG_FORMAT_AL_44, IMG_FORMAT_AL_44, 0, ImgBltCopy8},
    {IMG_FORMAT_AL_8, IMG_FORMAT_AL_8, 0, ImgBltCopy8},
    {IMG_FORMAT_L_8, IMG_FORMAT_L_8, 0, ImgBltCopy8},
    {IMG_FORMAT_A_8, IMG_FORMAT_A_8, 0, ImgBltCopy8},
    {IMG_FORMAT_P_8, IMG_FORMAT_P_8, 0, ImgBltCopy8},
    {IMG_FORMAT_VU_88, IMG_FORMAT_VU_88, 0, ImgBltCopy16},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT1, 0, ImgBltCopyBlocks8},
    {IMG_FORMAT_DXT2, IMG_FORMAT_DXT2, 0, ImgBltCopyBlocks16},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT3, 0, ImgBltCopyBlocks16},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT3, IMG_BLT_PRESERVE_RGB, ImgBltCopyBlockAlpha16},
    {IMG_FORMAT_DXT4, IMG_FORMAT_DXT4, 0, ImgBltCopyBlocks16},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT5, 0, ImgBltCopyBlocks16},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT5, IMG_BLT_PRESERVE_RGB, ImgBltCopyBlockAlpha16},
    {IMG_FORMAT_DXTA, IMG_FORMAT_DXTA, 0, ImgBltCopyBlocks8},
    {IMG_FORMAT_DXTL, IMG_FORMAT_DXTL, 0, ImgBltCopyBlocks16},
    {IMG_FORMAT_DXTN, IMG_FORMAT_DXTN, 0, ImgBltCopyBlocks16},
    // Into "ARGB 8888".
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_4444, 0, ImgBltArgb4444ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_1555, 0, ImgBltArgb1555ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_888, 0, ImgBltRgb888ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_565, 0, ImgBltRgb565ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_RGB_555, 0, ImgBltRgb555ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_AL_88, 0, ImgBltAl88ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_AL_44, 0, ImgBltAl44ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_AL_8, 0, ImgBltAl8ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_L_8, 0, ImgBltL8ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_A_8, 0, ImgBltA8ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_R_32F, 0, ImgBltR32fToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_P_8, 0, ImgBltP8ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_VU_88, 0, ImgBltVu88ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT2, 0, ImgBltDxt2ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT3, 0, ImgBltDxt3ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT4, 0, ImgBltDxt4ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXT5, 0, ImgBltDxt5ToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXTA, 0, ImgBltDxtaToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXTL, 0, ImgBltDxtlToArgb8888},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_DXTN, 0, ImgBltDxtnToArgb8888},
    // Out of "ARGB 8888".
    {IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToXrgb8888},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToArgb4444},
    {IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToArgb1555},
    {IMG_FORMAT_RGB_888, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToRgb888},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToRgb565},
    {IMG_FORMAT_RGB_555, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToRgb555},
    {IMG_FORMAT_AL_88, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToAl88},
    {IMG_FORMAT_AL_44, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToAl44},
    {IMG_FORMAT_AL_8, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToL8},
    {IMG_FORMAT_L_8, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToL8},
    {IMG_FORMAT_A_8, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToA8},
    {IMG_FORMAT_P_8, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToP8},
    {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxt1},
    {IMG_FORMAT_DXT2, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxt2},
    {IMG_FORMAT_DXT3, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxt3},
    {IMG_FORMAT_DXT4, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxt4},
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxt5},
    {IMG_FORMAT_DXTA, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxta},
    {IMG_FORMAT_DXTL, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxtl},
    {IMG_FORMAT_DXT3, IMG_FORMAT_ARGB_8888, IMG_BLT_PRESERVE_RGB, ImgBltArgb8888ToDxt3PreserveRgb},
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_8888, IMG_BLT_PRESERVE_RGB, ImgBltArgb8888ToDxt5PreserveRgb},
    {IMG_FORMAT_DXTN, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToDxtn},
    {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888, IMG_BLT_PRESERVE_RGB, ImgBltArgb8888ToDxt1PreserveRgb},
    {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888, IMG_BLT_PRESERVE_ALPHA, ImgBltArgb8888ToDxt1PreserveAlpha},
    {IMG_FORMAT_VU_88, IMG_FORMAT_ARGB_8888, 0, ImgBltArgb8888ToVu88},
    // Direct pairs, block transcoders and the writers of part of a block.
    {IMG_FORMAT_RGB_888, IMG_FORMAT_P_8, 0, ImgBltP8ToRgb888},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToRgb565},
    {IMG_FORMAT_L_8, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToL8},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_A_8, 0, ImgBltA8ToArgb4444},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToDxt5},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT3, 0, ImgBltDxt3ToDxt1},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT5, 0, ImgBltDxt5ToDxt3},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT1, IMG_BLT_PRESERVE_RGB, ImgBltDxt1ToDxt1PreserveRgb},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXTA, IMG_BLT_PRESERVE_RGB, ImgBltDxtaToDxt3PreserveRgb},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXTA, IMG_BLT_PRESERVE_RGB, ImgBltDxtaToDxt5PreserveRgb},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXTL, 0, ImgBltDxtlToDxt1},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_L_8, 0, ImgBltL8ToRgb565},
    {IMG_FORMAT_A_8, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToA8},
    {IMG_FORMAT_ARGB_1555, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToArgb1555},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT2, 0, ImgBltDxt2ToArgb4444},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT3, 0, ImgBltDxt3ToArgb4444},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT4, 0, ImgBltDxt4ToArgb4444},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXT5, 0, ImgBltDxt5ToArgb4444},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT1, 0, ImgBltDxt1ToDxt3},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXTA, 0, ImgBltDxtaToDxt5},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_DXTL, 0, ImgBltDxtlToRgb565},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_DXTA, 0, ImgBltDxtaToArgb4444},
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_XRGB_8888, 0, ImgBltXrgb8888ToArgb8888},
    // Blends of each format onto itself; formats without alpha, "DXTA" and "DXTL" are copied.
    {IMG_FORMAT_ARGB_8888, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888},
    {IMG_FORMAT_XRGB_8888, IMG_FORMAT_XRGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_4444, IMG_BLT_BLEND, ImgBltBlendArgb4444},
    {IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_1555, IMG_BLT_BLEND, ImgBltBlendArgb1555},
    {IMG_FORMAT_RGB_888, IMG_FORMAT_RGB_888, IMG_BLT_BLEND, ImgBltCopy24},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_RGB_565, IMG_BLT_BLEND, ImgBltCopy16},
    {IMG_FORMAT_RGB_555, IMG_FORMAT_RGB_555, IMG_BLT_BLEND, ImgBltCopy16},
    {IMG_FORMAT_AL_88, IMG_FORMAT_AL_88, IMG_BLT_BLEND, ImgBltBlendAl88},
    {IMG_FORMAT_AL_44, IMG_FORMAT_AL_44, IMG_BLT_BLEND, ImgBltBlendAl44},
    {IMG_FORMAT_AL_8, IMG_FORMAT_AL_8, IMG_BLT_BLEND, ImgBltBlendAl8},
    {IMG_FORMAT_L_8, IMG_FORMAT_L_8, IMG_BLT_BLEND, ImgBltCopy8},
    {IMG_FORMAT_A_8, IMG_FORMAT_A_8, IMG_BLT_BLEND, ImgBltBlendA8},
    {IMG_FORMAT_P_8, IMG_FORMAT_P_8, IMG_BLT_BLEND, ImgBltBlendP8},
    {IMG_FORMAT_VU_88, IMG_FORMAT_VU_88, IMG_BLT_BLEND, ImgBltCopy16},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT1, IMG_BLT_BLEND, ImgBltBlendDxt1},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT1, kBlendPreserveAlpha, ImgBltBlendDxt1PreserveAlpha},
    {IMG_FORMAT_DXT2, IMG_FORMAT_DXT2, IMG_BLT_BLEND, ImgBltBlendDxt2},
    {IMG_FORMAT_DXT2, IMG_FORMAT_DXT2, kBlendPreserveAlpha, ImgBltBlendDxt2PreserveAlpha},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT3, IMG_BLT_BLEND, ImgBltBlendDxt3},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT3, kBlendPreserveAlpha, ImgBltBlendDxt3PreserveAlpha},
    {IMG_FORMAT_DXT4, IMG_FORMAT_DXT4, IMG_BLT_BLEND, ImgBltBlendDxt4},
    {IMG_FORMAT_DXT4, IMG_FORMAT_DXT4, kBlendPreserveAlpha, ImgBltBlendDxt4PreserveAlpha},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT5, IMG_BLT_BLEND, ImgBltBlendDxt5},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT5, kBlendPreserveAlpha, ImgBltBlendDxt5PreserveAlpha},
    {IMG_FORMAT_DXT5, IMG_FORMAT_DXT5, kBlendPreserveRgb, ImgBltBlendDxt5PreserveRgb},
    {IMG_FORMAT_DXTA, IMG_FORMAT_DXTA, IMG_BLT_BLEND, ImgBltCopyBlocks8},
    {IMG_FORMAT_DXTL, IMG_FORMAT_DXTL, IMG_BLT_BLEND, ImgBltCopyBlocks16},
    // Blends of "ARGB 8888" onto other formats.
    {IMG_FORMAT_XRGB_8888, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToXrgb8888},
    {IMG_FORMAT_ARGB_4444, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToArgb4444},
    {IMG_FORMAT_ARGB_1555, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToArgb1555},
    {IMG_FORMAT_RGB_888, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToRgb888},
    {IMG_FORMAT_RGB_565, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToRgb565},
    {IMG_FORMAT_RGB_555, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToRgb555},
    {IMG_FORMAT_AL_88, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToAl88},
    {IMG_FORMAT_AL_44, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToAl44},
    {IMG_FORMAT_AL_8, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToAl8},
    {IMG_FORMAT_L_8, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToL8},
    {IMG_FORMAT_A_8, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToA8},
    {IMG_FORMAT_P_8, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToP8},
    {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxt1},
    {IMG_FORMAT_DXT2, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxt2},
    {IMG_FORMAT_DXT3, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxt3},
    {IMG_FORMAT_DXT4, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxt4},
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxt5},
    {IMG_FORMAT_DXTA, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxta},
    {IMG_FORMAT_DXTL, IMG_FORMAT_ARGB_8888, IMG_BLT_BLEND, ImgBltBlendArgb8888ToDxtl},
    {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxt1PreserveAlpha},
    {IMG_FORMAT_DXT2, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxt2PreserveAlpha},
    {IMG_FORMAT_DXT3, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxt3PreserveAlpha},
    {IMG_FORMAT_DXT4, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxt4PreserveAlpha},
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxt5PreserveAlpha},
    {IMG_FORMAT_DXTA, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxtaPreserveAlpha},
    {IMG_FORMAT_DXTL, IMG_FORMAT_ARGB_8888, kBlendPreserveAlpha, ImgBltBlendArgb8888ToDxtlPreserveAlpha},
    // Blends between block formats.
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT2, IMG_BLT_BLEND, ImgBltBlendDxt2ToDxt3},
    {IMG_FORMAT_DXT3, IMG_FORMAT_DXT2, kBlendPreserveAlpha, ImgBltBlendDxt2ToDxt3PreserveAlpha},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT2, IMG_BLT_BLEND, ImgBltBlendDxt2ToDxt1},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT3, IMG_BLT_BLEND, ImgBltBlendDxt3ToDxt1},
    {IMG_FORMAT_DXT1, IMG_FORMAT_DXT5, kBlendPreserveAlpha, ImgBltBlendDxt5ToDxt1PreserveAlpha},
    // "ARGB 4444" into "DXT5".
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_4444, 0, ImgBltArgb4444ToDxt5},
    {IMG_FORMAT_DXT5, IMG_FORMAT_ARGB_4444, IMG_BLT_BLEND, ImgBltBlendArgb4444ToDxt5},
};

// The hash picks the bucket, and the lambda rejects entries that share the hash but differ in any
// field. The result is null when no row has exactly these three values. The cast back to
// ImgBlitter holds because ImgBlitter's constructor is the only place in this file that inserts
// into the table.
const ImgBlitter* ImgBltLookup(ImgFormat destination, ImgFormat source, uint32_t flags) {
    const ImgBlitterEntry* entry =
        Registry().Find(ImgBltKeyHash(destination, source, flags), [&](const ImgBlitterEntry* e) {
            return e->key.destination == destination && e->key.source == source && e->key.flags == flags;
        });
    return static_cast<const ImgBlitter*>(entry);
}

// Leaves either one converter in *first with *second null, or a decode into "ARGB 8888" in *first
// followed by an encode out of it in *second.
void ImgBltFind(ImgFormat destination, ImgFormat source, uint32_t flags, int samePalette,
                const ImgBlitter** first, const ImgBlitter** second) {
    ASSERT(first && second);
    // The direct row is skipped only for an unblended copy between one format and itself with
    // differing palettes. Copying the indices would show them through the wrong palette, so the
    // pixels are instead decoded with the source palette and encoded with the destination's.
    // ImgBltImage passes samePalette as true for formats without a palette, because it clears both
    // pointers to null.
    if (destination != source || samePalette || (flags & IMG_BLT_BLEND)) {
        if (const ImgBlitter* direct = ImgBltLookup(destination, source, flags)) {
            *first = direct;
            *second = nullptr;
            return;
        }
    }
    *first = ImgBltLookup(IMG_FORMAT_ARGB_8888, source, 0);
    *second = ImgBltLookup(destination, IMG_FORMAT_ARGB_8888, flags);
    // A combination with neither a direct row nor both halves of the route through "ARGB 8888"
    // stops here in builds that check asserts.
    ASSERT(*first && *second);
}

// Writes, for each level, the byte count of one row of blocks. That is the width rounded up to
// whole blocks, times the block height, times the bits per pixel, divided by 8.
void ImgBltLevelPitches(ImgFormat format, uint32_t width, uint32_t levels, uint32_t* pitches) {
    ASSERT(pitches || !levels);
    ImgSize block = ImgFormatBlockSize(format);
    ASSERT(block.width && !(block.width & (block.width - 1)));
    uint32_t bitsPerPixel = ImgFormatBitsPerPixel(format);
    for (uint32_t i = 0; i < levels; ++i) {
        // The mask rounds up correctly only because the assert above requires a power-of-two block
        // width. The 64-bit math keeps the product from wrapping before the range check. For
        // example, with 4x4 blocks at 4 bits per pixel and width 10, across is 12 and the pitch is
        // 12 * 4 * 4 / 8 = 24.
        uint64_t across = (uint64_t(width) + block.width - 1) & ~uint64_t(block.width - 1);
        uint64_t pitch = across * block.height * bitsPerPixel / 8;
        ASSERT(pitch <= UINT32_MAX);
        pitches[i] = uint32_t(pitch);
        // Halves the width and floors it, never going below 1. Continuing the example, widths 5, 2
        // and 1 give pitches 16, 8 and 8, because each still rounds up to at least one block.
        width = width > 1 ? width / 2 : 1;
    }
}

// The most levels one ImgBltImage call accepts; it also sizes the pitch arrays that live on the
// stack.
static constexpr uint32_t kMaxLevels = 12;

void ImgBltImage(uint8_t* const* destinationLevels, const uint32_t* destinationPalette,
                 ImgFormat destinationFormat, const uint32_t* destinationPitches,
                 const uint8_t* const* sourceLevels, const uint32_t* sourcePalette, ImgFormat sourceFormat,
                 const uint32_t* sourcePitches, ImgSize size, uint32_t levels, uint32_t flags, uint32_t* kind) {
    // For a format without a palette the pointer is dropped. Converters then see null, and the
    // samePalette test below compares two nulls and finds them equal.
    if (ImgFormatFlags(destinationFormat) & IMG_FORMAT_FLAG_PALETTE)
        ASSERT(destinationPalette);
    else
        destinationPalette = nullptr;
    if (ImgFormatFlags(sourceFormat) & IMG_FORMAT_FLAG_PALETTE)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    // Checked before the local pitch arrays are filled, since their size is fixed by kMaxLevels.
    ASSERT(levels <= kMaxLevels);

    uint32_t localDestinationPitches[kMaxLevels + 1];
    uint32_t localSourcePitches[kMaxLevels + 1];
    destinationPitches =
        Img::LevelPitches(destinationPitches, destinationFormat, size.width, levels, localDestinationPitches);
    sourcePitches = Img::LevelPitches(sourcePitches, sourceFormat, size.width, levels, localSourcePitches);

    const ImgBlitter* first;
    const ImgBlitter* second;
    ImgBltFind(destinationFormat, sourceFormat, flags, destinationPalette == sourcePalette, &first, &second);

    // One "ARGB 8888" buffer for level 0, reused at every level.
    uint32_t* temporary = nullptr;
    // Only the route through "ARGB 8888" needs this buffer. It is sized for level 0 at four bytes
    // a pixel, and each later level fits in it because sizes only shrink. A zero-area size leaves
    // it null.
    if (second) {
        uint64_t bytes = uint64_t(size.width) * size.height * 4;
        // Keeps the byte count within the 32-bit value passed to MEM_ALLOC.
        ASSERT(bytes < 0x7fffffff);
        if (bytes)
            temporary = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(bytes), 0));
    }
    // Built once and shared by every level's encode into the paletted destination, then freed
    // after the loop.
    ImgPaletteLookup* lookup = destinationPalette ? ImgPalBuildLookup(destinationPalette) : nullptr;

    ImgSize level = size;
    for (uint32_t i = 0; i < levels; ++i) {
        ASSERT(destinationLevels[i] && sourceLevels[i]);
        if (!second) {
            first->Blt(destinationLevels[i], destinationPalette, lookup, destinationPitches[i], sourceLevels[i],
                       sourcePalette, sourcePitches[i], &level);
        } else {
            // The decoded level is written packed, with a pitch of width times 4 and no palette.
            // The second converter reads it back with that same pitch, so the rows never depend on
            // the level-0 width.
            first->Blt(temporary, nullptr, nullptr, level.width * 4, sourceLevels[i], sourcePalette,
                       sourcePitches[i], &level);
            second->Blt(destinationLevels[i], destinationPalette, lookup, destinationPitches[i], temporary,
                        nullptr, level.width * 4, &level);
        }
        // Width and height halve separately and each stops at 1, matching ImgBltLevelPitches. For
        // example, 8x2 becomes 4x1, then 2x1, then 1x1.
        level.width = level.width > 1 ? level.width / 2 : 1;
        level.height = level.height > 1 ? level.height / 2 : 1;
    }

    if (lookup)
        ImgPalFreeLookup(lookup);
    // Reports 1 for a direct conversion and 2 for one that went through "ARGB 8888".
    if (kind)
        *kind = second ? 2 : 1;
    MemFree(temporary);
}
