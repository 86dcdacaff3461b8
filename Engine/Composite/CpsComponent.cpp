/*
 * Paints the skin, armour and emblem sheets (0, 1 and 2) of a player composite from its part
 * components. CpsComponentSet loads a component's four textures through the composite texture
 * cache and flags any that are still low-resolution substitutes. CpsComponentPoll swaps those for
 * the real files once they arrive. CpsComponentPaint copies each texture into its regions of
 * sheets 0 and 1, coloured and masked where the component allows. CpsCreateSkeletonModel builds
 * the model with empty writable sheets to paint into, and CpsPaintEmblem layers background,
 * detail, trim and emblem into sheet 2.
 */
#include "CpsLocal.h"
#include "ConstColor.h"
#include "ConstComposite.h"
#include "ConstGuild.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "Log.h"
#include "Map.h"
#include <algorithm>
#include <cstring>

// The textures of a player composite are painted at run time: each part's
// textures are coloured, masked and copied into regions of the model's
// texture sheets (sheet = blit id: 0 the skin, 1 the armour, 2 the
// emblem).

namespace {

// These are texture creation flags and the default environment cube file. CpsCreateEmblemTexture
// passes the same value as kSheetWritable as a literal 64.
enum : uint32_t {
    kSheetWritable = 64,
    kQualityFlag = 8,
    kEnvironmentCubeFile = 296939,
};

// Quality 0 paints at full sheet size and quality 1 at half.
uint32_t Divisor(uint32_t quality) {
    ASSERT(quality <= 1);
    return quality ? 2 : 1;
}

// Turns five colour bytes into the five GrTextureAdjustColor values. Byte 0 is centred on 128
// (about -0.5 to 0.5), byte 2 is an angle from 0 to 2π, bytes 1 and 3 run from 0 to 4, and byte 4
// from 0 to 2. For example, byte 2 of 64 gives 1.571.
void ColorFromEntry(ICps::ColorMod* mod, const uint8_t c[5]) {
    mod->set = true;
    mod->values[0] = (float(c[0]) - 128.0f) / 255.0f;
    mod->values[1] = float(c[1]) * 4.0f / 256.0f;
    mod->values[2] = float(c[2]) * 6.2831853f / 256.0f;
    mod->values[3] = float(c[3]) * 4.0f / 256.0f;
    mod->values[4] = float(c[4]) * 2.0f / 256.0f;
}

void Adjust(HGrTexture texture, const float v[5]) { GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]); }

// The bounding rectangle of a component's regions in a sheet, divided for
// the quality: the component texture covers exactly that rectangle.
struct Bounds {
    uint32_t left, top, right, bottom;
};

// Left and top start at the sheet's own size and right and bottom at 0, so each region can only
// widen them. With no regions, left stays past right.
const ConstComposite::CRect* Regions(uint32_t profession, uint32_t sex, uint32_t blit, uint32_t component,
                                     uint32_t* count, Bounds* bounds) {
    ASSERT(profession <= 10 && sex <= 1 && blit <= 5 && component <= 7);
    const ConstComposite::CRect* rects = ConstCompositeRects(profession, sex, blit, component, count);
    const uint32_t* sheet = ConstCompositePage(blit);
    *bounds = {sheet[0], sheet[1], 0, 0};
    for (uint32_t k = 0; k < *count; ++k) {
        bounds->left = std::min(bounds->left, rects[k].left);
        bounds->top = std::min(bounds->top, rects[k].top);
        bounds->right = std::max(bounds->right, rects[k].right);
        bounds->bottom = std::max(bounds->bottom, rects[k].bottom);
    }
    return rects;
}

// Region k of the sheet, divided: where it goes and which part of the
// component texture it takes.
void Place(const ConstComposite::CRect& r, const Bounds& b, uint32_t divisor, ImgPoint* to, int32_t from[4]) {
    *to = {r.left / divisor, r.top / divisor};
    // from holds the region's left, top, right and bottom relative to the bounds corner. A region
    // at left 256, with bounds left 128 and divisor 2, lands at x 128 and reads from x 64.
    from[0] = int32_t((r.left - b.left) / divisor);
    from[1] = int32_t((r.top - b.top) / divisor);
    from[2] = int32_t((r.right - b.left) / divisor);
    from[3] = int32_t((r.bottom - b.top) / divisor);
}

// Returns the smallest power of two at least n, never below 4: 100 gives 128, and anything from 0
// to 4 gives 4.
uint32_t PowerOfTwo(uint32_t n) {
    uint32_t p = 4;
    while (p < n)
        p *= 2;
    return p;
}

// Copies the regions uncoloured; a model without the sheet is skipped silently.
void CpsBlitRegions(HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, uint32_t blit,
                 uint32_t component, uint32_t quality, uint32_t mode) {
    uint32_t count = 0;
    Bounds bounds;
    const ConstComposite::CRect* rects = Regions(profession, sex, blit, component, &count, &bounds);
    HGrTexture sheet = nullptr;
    ModelGetTexture(model, blit, &sheet, nullptr);
    if (!sheet)
        return;  // a model without the sheet shows the part unpainted
    for (uint32_t k = 0; k < count; ++k) {
        ImgPoint to;
        int32_t from[4];
        Place(rects[k], bounds, Divisor(quality), &to, from);
        GrTextureBlt(sheet, to, texture, from, 0, mode);
    }
    HandleClose(sheet);
}

// Colours a copy of the texture, then copies its regions into the sheet. With a mask, the copy is
// a new DXT5 texture sized up to powers of two, holding the texture with the mask blitted over it
// in mode 4. Each region then takes the plain texture in the given mode, with the coloured copy on
// top in mode 3. Without a mask, the coloured clone alone goes in.
void TextureBlit(HModel model, HGrTexture texture, uint32_t profession, uint32_t sex, uint32_t blit,
                 uint32_t component, uint32_t quality, uint32_t mode, const ICps::ColorMod& mod, HGrTexture mask) {
    uint32_t count = 0;
    Bounds bounds;
    const ConstComposite::CRect* rects = Regions(profession, sex, blit, component, &count, &bounds);
    HGrTexture sheet = nullptr;
    ModelGetTexture(model, blit, &sheet, nullptr);
    if (!sheet) {
        LogPrintfA(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blit);
        return;
    }
    if (!count) {
        HandleClose(sheet);  // the component has no place in this sheet
        return;
    }
    const uint32_t divisor = Divisor(quality);
    HGrTexture colored;
    if (mask) {
        ASSERT(bounds.left < bounds.right && bounds.top < bounds.bottom);
        uint32_t w = PowerOfTwo((bounds.right - bounds.left) / divisor);
        uint32_t h = PowerOfTwo((bounds.bottom - bounds.top) / divisor);
        colored = GrTextureCreateEmpty(IMG_FORMAT_DXT5, {std::max(w, h), h}, 0, kSheetWritable);
        GrTextureBltFull(colored, {0, 0}, texture, 0);
        GrTextureBltFull(colored, {0, 0}, mask, 4);
    } else {
        colored = GrTextureClone(texture);
    }
    Adjust(colored, mod.values);
    for (uint32_t k = 0; k < count; ++k) {
        ImgPoint to;
        int32_t from[4];
        Place(rects[k], bounds, divisor, &to, from);
        if (mask) {
            GrTextureBlt(sheet, to, texture, from, 0, mode);
            GrTextureBlt(sheet, to, colored, from, 0, 3);
        } else {
            GrTextureBlt(sheet, to, colored, from, 0, mode);
        }
    }
    HandleClose(colored);
    HandleClose(sheet);
}

}  // namespace

// Words o+1 to o+5 hold the geometry and four texture files, where o is 0 or 5 by sex. Records
// whose header is at least kCpsHeaderFirstItem allow colour only where a mask word (o+3 or o+5) or
// the header bit is set; earlier records allow both.
void CpsComponentSet(ICps::Component* c, CompositeId id, uint32_t sex, uint32_t quality, uint32_t* pending) {
    ASSERT(c && id && sex <= 1 && quality <= 1);
    const uint32_t* r = CpsDataGetRecord(id);
    const uint32_t o = sex ? 5 : 0;
    uint32_t flags = 0;
    if (r[0] & kCpsHeaderKeepBase)
        flags |= kCpsCompKeepBase;
    if (quality == 1)
        flags |= kCpsCompQuality1;
    if (r[0] >= kCpsHeaderFirstItem) {
        if (r[o + 3])
            flags |= kCpsCompColor0;
        if (r[o + 5] || (r[0] & kCpsHeaderColorTexture2))
            flags |= kCpsCompColor2;
    } else {
        flags |= kCpsCompColor0 | kCpsCompColor2;
    }
    c->fieldOffset = o;
    c->id = id;
    c->geometry = r[o + 1];
    for (uint32_t d = 0; d < 4; ++d) {
        HandleCloseIfSet(c->textures[d]);
        c->textures[d] = nullptr;
        if (uint32_t file = r[o + 2 + d]) {
            uint32_t substitute = 0;
            // Quality 1 asks the cache for flag 1, the low-resolution file itself, which is never
            // a substitute. Quality 0 asks for flag 2, which may return an enlarged low-resolution
            // texture and then sets bit 0x20 << d.
            c->textures[d] = CpsCacheGetTexture(file, quality ? 1 : 2, &substitute);
            if (substitute)
                flags |= 0x20u << d;
        }
    }
    c->flags = flags;
    // Any flag at or above 0x20 counts as pending, and every substitute bit is at or above it.
    if (pending)
        *pending = flags >= 0x20;
}

// Asks the cache again with flag 0, which uses the same key as the flag 2 request. While the full
// file is missing, the substitute comes back and is dropped. Once the file exists, the cache
// replaces its entry and the real texture takes the component's place.
void CpsComponentPoll(ICps::Component* c, uint32_t* pending) {
    ASSERT(c && pending);
    if (c->flags & kCpsCompLowRes) {
        const uint32_t* r = CpsDataGetRecord(c->id);
        const uint32_t quality = c->flags & kCpsCompQuality1 ? 1 : 0;
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(c->flags & 0x20u << d))
                continue;
            uint32_t substitute = 0;
            HGrTexture fresh = CpsCacheGetTexture(r[c->fieldOffset + 2 + d], quality ? 1 : 0, &substitute);
            if (substitute) {
                HandleClose(fresh);
                continue;
            }
            ASSERT(c->textures[d]);
            HandleClose(c->textures[d]);
            c->textures[d] = fresh;
            c->flags &= ~(0x20u << d);
        }
    }
    *pending = (c->flags & kCpsCompLowRes) != 0;
}

void CpsComponentClear(ICps::Component* c) {
    ASSERT(c);
    for (HGrTexture& t : c->textures)
        HandleCloseIfSet(t);
    // This also zeroes the id, so the component must be set again before CpsComponentGetGeometry
    // is called.
    memset(c, 0, sizeof *c);
}

uint32_t CpsComponentGetGeometry(const ICps::Component* c, uint32_t* keepsBase) {
    ASSERT(c && c->id && keepsBase);
    *keepsBase = (c->flags & kCpsCompKeepBase) != 0;
    return c->geometry;
}

void CpsComponentSetColor1(ICps::Component* c, const uint8_t color[5]) { ColorFromEntry(&c->modifier1, color); }
void CpsComponentSetColor0(ICps::Component* c, const uint8_t color[5]) { ColorFromEntry(&c->modifier0, color); }

// The dye goes into both modifiers unchanged, without ColorFromEntry's byte conversion.
void CpsComponentSetDye(ICps::Component* c, const float dye[5]) {
    c->modifier1.set = c->modifier0.set = true;
    memcpy(c->modifier1.values, dye, sizeof c->modifier1.values);
    memcpy(c->modifier0.values, dye, sizeof c->modifier0.values);
}

// textures[2] goes into sheet 0 in mode 1, coloured by modifier0 and masked by textures[3].
// textures[0] goes into sheet 1 in mode 0, coloured by modifier1 and masked by textures[1].
// Without the colour flag or a set modifier, the part is copied uncoloured.
void CpsComponentPaint(const ICps::Component* c, HModel model, uint32_t profession, uint32_t sex,
                       uint32_t component, uint32_t quality) {
    ASSERT(c && model);
    if (HGrTexture t2 = c->textures[2]) {
        if ((c->flags & kCpsCompColor2) && c->modifier0.set)
            TextureBlit(model, t2, profession, sex, 0, component, quality, 1, c->modifier0, c->textures[3]);
        else
            CpsBlitRegions(model, t2, profession, sex, 0, component, quality, 1);
    }
    if (HGrTexture t0 = c->textures[0]) {
        if ((c->flags & kCpsCompColor0) && c->modifier1.set)
            TextureBlit(model, t0, profession, sex, 1, component, quality, 0, c->modifier1, c->textures[1]);
        else
            CpsBlitRegions(model, t0, profession, sex, 1, component, quality, 0);
    }
}

// Sheet sizes come from the composite page table, divided for the quality; quality 1 also adds
// flag 8.
HGrTexture CpsCreateSheetTexture(uint32_t sheet, uint32_t quality, uint32_t flags) {
    const uint32_t* size = ConstCompositePage(sheet);
    ASSERT(size[0] && size[1]);
    const uint32_t d = Divisor(quality);
    if (quality)
        flags |= kQualityFlag;
    return GrTextureCreateEmpty(ConstCompositeValue2(sheet), {size[0] / d, size[1] / d}, 0, flags);
}

// Sheet 1 is always created, and flag bit 1 leaves out sheets 0 and 2. Slot 4 takes the loaded
// map's cube map 1, or the environment cube file when the map gives none.
HModel CpsCreateSkeletonModel(uint32_t skeleton, uint32_t quality, Vec3 position, uint32_t flags) {
    HHandle textures[6] = {};
    textures[1] = CpsCreateSheetTexture(1, quality, kSheetWritable);
    if (!(flags & 1)) {
        textures[2] = CpsCreateSheetTexture(2, quality, kSheetWritable);
        textures[0] = CpsCreateSheetTexture(0, quality, kSheetWritable);
    }
    // Bodies reflect the map's own environment where it has one for them.
    wchar_t name[4];
    if (MapIsLoaded())
        textures[4] = MapGetCubeMapByIndex(1);
    if (!textures[4]) {
        FileIdToName(kEnvironmentCubeFile, name);
        textures[4] = GrTextureCubeOpen(name, 0);
    }
    FileIdToName(skeleton, name);
    HModel model = ModelCreateComposite(name, position, flags, textures);
    ASSERT(model);
    for (HHandle t : textures)
        HandleCloseIfSet(t);
    return model;
}

// ---- Capes and emblems ----

namespace {

// Colour presets of the trim styles 1-13.
const float kTrimPresets[13][5] = {
    {0.15f, 1.0f, 0.8f, 0.65f, 1.0f}, {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0.0f, 0.9f, 0.35f}, {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},  {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},   {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

// A cape colour code comes with the guild's cape from the servers: one
// outside the codes is logged and painted as code 0.
void CapeTint(uint32_t code, float out[5]) {
    if (code > 255) {
        LogPrintfA(2, "CpsPaintEmblem(): cape colour %u is no colour", code);
        code = 0;
    }
    ConstColor::CTint tint;
    ConstColorTabardTintPacked(code, &tint);
    memcpy(out, tint.t, sizeof tint.t);
}

// The detail layer lowers the first tint value by 0.25 relative to the background.
void TeamTint(uint32_t team, float lower, float out[5]) {
    memcpy(out, ConstColorTeamTint(team)->t, 5 * sizeof(float));
    out[0] -= lower;
}

HGrTexture CopyOf(HGrTexture texture) { return GrTextureClone(texture); }

}  // namespace

// With a sheet 512 wide, 341 rounds down to 340, minus 64 gives 276, and quality 1 halves that to
// 138.
uint32_t CpsEmblemLeft(uint32_t quality) {
    // Two thirds across sheet 2, on a whole block, less the emblem's half.
    const uint32_t width = ConstCompositePage(2)[0];
    return ((width * 2 / 3) / 4 * 4 - 64) / Divisor(quality);
}

HGrTexture CpsCreateEmblemTexture(uint32_t quality) { return CpsCreateSheetTexture(2, quality, 64); }

// Draws four layers, each over the last: the shape's tinted background, then the detail pattern,
// the trim and the emblem. A team tint replaces the cape colours for the background and detail
// only, while the emblem always uses the cape's emblem colour. Without a cape, only the tinted
// background of shape 0 is drawn.
void CpsPaintEmblem(HGrTexture t, uint32_t quality, uint32_t team, const CompositeCapeRecord* cape) {
    ASSERT(t && quality <= 1 && (team || cape));
    // Quality 1 asks the cache for flags 3, the full file without its top level; quality 0 asks
    // for the full file.
    const uint32_t cacheFlags = quality == 1 ? 3 : 0;
    const ConstGuild::CTabardShape* shape = ConstGuildTabardShape(cape ? cape->shape : 0);
    HGrTexture background = CpsCacheGetTexture(shape->base, cacheFlags, nullptr);
    GrTextureBltFull(t, {0, 0}, background, 0);
    float tint[5];
    if (team)
        TeamTint(team, 0.0f, tint);
    else
        CapeTint(cape->backgroundColor, tint);
    Adjust(t, tint);
    if (cape) {
        // A pattern id of 0 means no detail. Otherwise the pattern is stamped onto a background
        // copy in mode 4, tinted with the detail colour and laid over the sheet in mode 3.
        if (uint32_t detail = *ConstGuildTabardPattern(cape->detail)) {
            HGrTexture pattern = CpsCacheGetTexture(detail, cacheFlags, nullptr);
            HGrTexture copy = CopyOf(background);
            GrTextureBltFull(copy, {0, 0}, pattern, 4);
            if (team)
                TeamTint(team, 0.25f, tint);
            else
                CapeTint(cape->detailColor, tint);
            Adjust(copy, tint);
            GrTextureBltFull(t, {0, 0}, copy, 3);
            HandleClose(copy);
            HandleClose(pattern);
        }
        if (cape->trim > 13)
            LogPrintfA(2, "CpsPaintEmblem(): trim style %u is no style", cape->trim);
        // Only styles 1 to 13 have a preset. The untinted trim goes in first in mode 5, then a
        // tinted, unpacked copy on top in mode 3.
        if (cape->trim && cape->trim <= 13) {
            HGrTexture trim = CpsCacheGetTexture(shape->trim, cacheFlags, nullptr);
            HGrTexture copy = CopyOf(trim);
            GrTextureBltFull(t, {0, 0}, copy, 5);
            Adjust(copy, kTrimPresets[cape->trim - 1]);
            GrTextureUnpack(copy, 1);
            GrTextureBltFull(t, {0, 0}, copy, 3);
            HandleClose(copy);
            HandleClose(trim);
        }
        // The emblem is drawn at CpsEmblemLeft the same way as the trim, tinted with the cape's
        // emblem colour.
        if (uint32_t emblem = *ConstGuildTabardEmblem(cape->emblem)) {
            HGrTexture source = CpsCacheGetTexture(emblem, cacheFlags, nullptr);
            HGrTexture copy = CopyOf(source);
            const uint32_t x = CpsEmblemLeft(quality);
            GrTextureBltFull(t, {x, 0}, copy, 5);
            CapeTint(cape->emblemColor, tint);
            Adjust(copy, tint);
            GrTextureUnpack(copy, 1);
            GrTextureBltFull(t, {x, 0}, copy, 3);
            HandleClose(copy);
            HandleClose(source);
        }
    }
    HandleClose(background);
}
