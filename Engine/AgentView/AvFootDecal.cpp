/*
 * Keeps decal records, each one owning a map overlay handle whose age grows by dt on every update.
 * From a fixed table of timing windows per type, the update drives each overlay's texture scale,
 * fade-in and fade-out alpha, and show and hide. AvDecalAdd takes the overlay handle.
 * AvDecalUpdate closes that handle once the age passes the type's lifetime. A removed record is
 * replaced by the last one, so index order is not stable across updates. Init and Shutdown both
 * clear every record and per-type texture.
 */
#include "AvFoot.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "MapOverlay.h"
#include <iterator>

namespace {

struct DecalType {
    float showTime, lifetime;
    float factorStart, factorEnd;  // the window of the texture factor
    float fadeInStart, fadeInEnd;
    float fadeOutStart, fadeOutEnd;
    float factorFrom, factorTo;
    uint32_t colour;  // 0xAARRGGBB
    const wchar_t* texture;  // null: none
};
// In field order, type 0 fades in over ages 0 to 1, fades out over 160 to 180 and is removed once
// past 180. Neither type names a texture, so Init loads none.
constexpr DecalType kTypes[2] = {
    {0, 180, 0, 0, 0, 1, 160, 180, 1.0f, 1.0f, 0xFFFFFFFF, nullptr},
    {0, 30, 0, 0, 0, 0, 20, 30, 1.0f, 1.0f, 0x80000000, nullptr},
};

// The flags pick which effects AvDecalUpdate runs for this record. The shown and hidden flags make
// show and hide happen at most once each.
struct Decal {
    uint32_t type;
    HMapOverlay overlay;
    float age;
    uint8_t flags;
    uint8_t alpha;
    float factor;
    bool shown, hidden;
};

Array<Decal> s_decals{8};
HGrTexture s_textures[std::size(kTypes)] = {};

// 0 at the window's start, 1 at its end and after; a window of no length
// is over at once.
float Progress(float age, float start, float end) {
    if (age >= end)
        return 1;
    if (age <= start)
        return 0;
    return (age - start) / (end - start);
}

}  // namespace

void AvDecalInit() {
    AvDecalShutdown();
    for (uint32_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i].texture)
            s_textures[i] = GrTextureLoad(kTypes[i].texture, 32);
}

void AvDecalShutdown() {
    for (Decal& d : s_decals)
        HandleCloseIfSet(d.overlay);
    s_decals.Free();
    for (HGrTexture& t : s_textures) {
        HandleCloseIfSet(t);
        t = nullptr;
    }
}

void AvDecalAdd(uint32_t type, HHandle overlay, uint8_t flags) {
    ASSERT(type < std::size(kTypes) && overlay);
    s_decals.Add({type, overlay, 0, flags, 0, kTypes[type].factorFrom, false, false});
}

void AvDecalUpdate(float dt) {
    for (uint32_t i = 0; i < s_decals.Count();) {
        Decal& d = s_decals[i];
        const DecalType& t = kTypes[d.type];
        d.age += dt;
        if (d.age > t.lifetime) {
            HandleClose(d.overlay);
            // The last record is moved into slot i and i is not advanced, so that record is still
            // processed in this same pass.
            d = s_decals.Last();
            s_decals.SetCount(s_decals.Count() - 1);
            continue;
        }
        if (d.flags & kAvDecalFactor) {
            const float p = Progress(d.age, t.factorStart, t.factorEnd);
            d.factor = t.factorFrom + (t.factorTo - t.factorFrom) * p;
            MapOverlaySetTextureScale(d.overlay, d.factor);
            // Clearing the flag stops the scale from being written again once its window has
            // ended.
            if (p >= 1)
                d.flags &= uint8_t(~kAvDecalFactor);
        }
        const uint8_t full = uint8_t(t.colour >> 24);
        // Fade-in stops writing alpha once fade-out starts, so the two never write the same frame.
        if ((d.flags & kAvDecalFadeIn) && d.age < t.fadeOutStart) {
            // For type 1, the fade-in window 0 to 0 has no length, so Progress is 1 at once and
            // alpha is 0x80 from the first update.
            d.alpha = uint8_t(float(full) * Progress(d.age, t.fadeInStart, t.fadeInEnd));
            MapOverlaySetAlpha(d.overlay, d.alpha);
        }
        if ((d.flags & kAvDecalFadeOut) && d.age >= t.fadeOutStart && !d.hidden) {
            const float p = Progress(d.age, t.fadeOutStart, t.fadeOutEnd);
            // For type 0 at age 170, p = 0.5, so alpha = 255 × 0.5, truncated to 127.
            d.alpha = uint8_t(float(full) * (1 - p));
            MapOverlaySetAlpha(d.overlay, d.alpha);
            if (p >= 1) {
                MapOverlayHide(d.overlay);
                d.hidden = true;
            }
        }
        if ((d.flags & kAvDecalShow) && !d.shown && d.age >= t.showTime) {
            MapOverlayShow(d.overlay);
            d.shown = true;
        }
        ++i;
    }
}

uint32_t AvDecalCount() { return s_decals.Count(); }

bool AvDecalGet(uint32_t index, AvDecalInfo* out) {
    ASSERT(out);
    if (index >= s_decals.Count())
        return false;
    const Decal& d = s_decals[index];
    *out = {d.type, d.age, d.flags, d.alpha, d.factor, d.shown, d.hidden};
    return true;
}
