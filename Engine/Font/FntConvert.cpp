/*
 * Turns coverage images into packed pixels. FontConvert masks the effect bits and finds the
 * converter registered under bytes per pixel and effect, falling back to the plain one. It then
 * runs that converter on each mip level at a halved position, pitch and size. A converter walks
 * the image, asks its picker for a colour-table entry (row * 256 + coverage) per pixel and stores
 * the low 8, 16 or 32 bits of that entry. Pickers read neighbours through At, so pixels past the
 * edges count as empty coverage.
 */
#include "FntConvert.h"
#include <algorithm>
#include "EdError.h"
#include "FntColor.h"
#include "Hash.h"
#include "Log.h"

namespace {

// Bits 0x02 (mnemonics) and 0x80 (strike-through) of the layout flags are
// layout, not effects.
constexpr uint32_t kEffectMask = 0x7D;

// Coverage at (x, y), 0 outside the image.
uint32_t At(const uint8_t* source, FntSize size, int64_t x, int64_t y) {
    // Signed coordinates let callers pass x - 1 at column 0 as -1 rather than as a wrapped value.
    if (x < 0 || y < 0 || x >= size.width || y >= size.height)
        return 0;
    return source[size_t(y) * size.width + size_t(x)];
}

// Sums coverage over the (2 * reach + 1) square around (x, y): at most 9 * 255 for reach 1 and 25
// * 255 for reach 2.
uint32_t Sum(const uint8_t* source, FntSize size, uint32_t x, uint32_t y, int32_t reach) {
    uint32_t sum = 0;
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            sum += At(source, size, int64_t(x) + dx, int64_t(y) + dy);
    return sum;
}

// A shadow or halo strength s (0 to 255) picks row s / 16 + 1; none, row 0.
uint32_t Shaded(uint32_t strength, uint32_t c) { return strength ? (strength / 16 + 1) * 256 + c : c; }

uint32_t PickPlain(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) { return At(s, size, x, y); }

uint32_t PickBold(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) {
    const uint32_t c = At(s, size, x, y);
    const uint32_t left = At(s, size, int64_t(x) - 1, y);
    // Thickens strokes one pixel to the right: a pixel takes its left neighbour's coverage when
    // that is higher.
    return left ? std::max(c, left) : c;
}

uint32_t PickInverted(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) { return 255 - At(s, size, x, y); }

uint32_t PickHalo(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) {
    // A 3 x 3 sum of 255 gives 127 and row 127 / 16 + 1 = 8; a sum of 510 or more caps at 255 and
    // row 16.
    return Shaded(std::min(255u, Sum(s, size, x, y, 1) / 2), At(s, size, x, y));
}

uint32_t PickDropShadow(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) {
    return Shaded(At(s, size, int64_t(x) - 1, int64_t(y) - 1), At(s, size, x, y));
}

uint32_t PickRaisedShadow(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) {
    return Shaded(At(s, size, int64_t(x) + 1, int64_t(y) + 1), At(s, size, x, y));
}

uint32_t PickWideHalo(const uint8_t* s, FntSize size, uint32_t x, uint32_t y) {
    // The 5 x 5 sum is divided by 12, so twelve fully covered pixels reach the cap.
    return Shaded(std::min(255u, Sum(s, size, x, y, 2) / 12), At(s, size, x, y));
}

struct Registry {
    Hash<FontConverter> converters;
    Registry() { converters.Init(HASH_OFFSET(FontConverter, link)); }
};

Registry& TheRegistry() {
    // Made on first call, so a static converter in any file finds the hash ready whatever order
    // statics are initialised in.
    static Registry* registry = new Registry;  // lives for the process
    return *registry;
}

uint32_t KeyHash(uint32_t bytesPerPixel, uint32_t effect) { return HashU32(bytesPerPixel ^ effect * 4); }

const FontConverter* Find(uint32_t bytesPerPixel, uint32_t effect) {
    // Both fields are compared, so keys whose hashes meet are still told apart.
    return TheRegistry().converters.Find(KeyHash(bytesPerPixel, effect), [&](const FontConverter* c) {
        return c->bytesPerPixel == bytesPerPixel && c->effect == effect;
    });
}

const FontConverter kPlain1(1, 0x00, PickPlain);
const FontConverter kPlain2(2, 0x00, PickPlain);
const FontConverter kPlain4(4, 0x00, PickPlain);
const FontConverter kBold2(2, 0x01, PickBold);
const FontConverter kInverted1(1, 0x04, PickInverted);
const FontConverter kInverted2(2, 0x04, PickInverted);
const FontConverter kInverted4(4, 0x04, PickInverted);
const FontConverter kHalo2(2, 0x08, PickHalo);
const FontConverter kDropShadow1(1, 0x10, PickDropShadow);
const FontConverter kDropShadow2(2, 0x10, PickDropShadow);
const FontConverter kDropShadow4(4, 0x10, PickDropShadow);
const FontConverter kRaisedShadow2(2, 0x20, PickRaisedShadow);
const FontConverter kWideHalo2(2, 0x40, PickWideHalo);

}  // namespace

FontConverter::FontConverter(uint32_t bpp, uint32_t fx, FntEntryPicker picker)
    : bytesPerPixel(bpp), effect(fx), pick(picker) {
    ASSERT(picker && (bpp == 1 || bpp == 2 || bpp == 4));
    TheRegistry().converters.Insert(this, KeyHash(bpp, fx));
}

void FontConverter::Convert(void* destination, uint32_t pitch, const uint8_t* source, FntSize size,
                            const uint32_t* table) const {
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            // The entry indexes the whole table, shadow rows 1 to 16 included.
            const uint32_t entry = table[pick(source, size, x, y)];
            // Pitch counts pixels, so at indexes elements of the destination's width; entry bits
            // above that width are dropped.
            const size_t at = size_t(y) * pitch + x;
            switch (bytesPerPixel) {
            case 1: static_cast<uint8_t*>(destination)[at] = uint8_t(entry); break;
            case 2: static_cast<uint16_t*>(destination)[at] = uint16_t(entry); break;
            default: static_cast<uint32_t*>(destination)[at] = entry; break;
            }
        }
    }
}

void FontConvert(void* const* destination, FntPoint position, uint32_t pitch, const uint8_t* const* source,
                 FntSize size, uint32_t levels, uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel) {
    ASSERT(destination && source && table);
    ASSERT(bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4);
    ASSERT(pitch >= size.width);
    const uint32_t effect = effects & kEffectMask;
    const FontConverter* converter = Find(bytesPerPixel, effect);
    // An effect combination with no converter is drawn plain and logged on every call.
    if (!converter) {
        LogPrintfA(2, "FontConvert(): No converter available for effects 0x%x", effect);
        converter = Find(bytesPerPixel, 0);
        ASSERT(converter);
    }
    for (uint32_t level = 0; level < levels; ++level) {
        // Each level halves pitch, position and size, with pitch and size never below 1: pitch
        // 256, position (10, 6) and size 5 x 3 at level 2 give pitch 64, start (2, 1) and size 1 x
        // 1.
        const uint32_t levelPitch = std::max(1u, pitch >> level);
        auto* bytes = static_cast<uint8_t*>(destination[level]) +
                      size_t(bytesPerPixel) * ((position.y >> level) * size_t(levelPitch) + (position.x >> level));
        converter->Convert(bytes, levelPitch, source[level],
                           {std::max(1u, size.width >> level), std::max(1u, size.height >> level)}, table);
    }
}
