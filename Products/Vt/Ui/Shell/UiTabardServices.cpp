/*
 * Builds the material that puts a tabard design on screen. MakeMaterial asks Cps for an emblem
 * texture at a detail level chosen from the key's options, paints the key's design into it,
 * unpacks it, and wraps it in a material through UiTabardMaterialOf, then closes its own texture
 * handle. UiTabardMaterialOf tries a two-layer material with a mask when asked, and falls back to
 * one layer. Every outside step goes through the services table that UiTabardGetServices returns;
 * it starts as a copy of the real functions, which stay reachable through UiTabardRealServices.
 */
#include "UiTabardLocal.h"
#include "Cps.h"
#include "File.h"
#include "GrDevice.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "GuCli.h"
#include "Handle.h"
#include <cstring>

// The real services of tabards: the composite painter draws the design
// into a texture of its own, the material puts it on the screen.

namespace {

enum : uint32_t {
    kMaskFile = 107270,
    kMaskLoadFlags = 16,
    kStageOp = 7,
    kStageFlags = 13,
    kMaterialFlags = 992,
    kOwnGuild = 0,
};

const uint32_t* OwnGuildCape() { return GuCliGetGuildCape(kOwnGuild); }

HGrMaterial MakeMaterial(const UiTabardKey* key) {
    // Full detail asks for level 0, anything else for level 1; the same level is passed to both
    // the create and the paint call.
    const uint32_t level = (key->options & kUiTabardKeyFullDetail) ? 0 : 1;
    HGrTexture texture = CpsCreateEmblemTexture(level);
    if (!texture)
        return nullptr;
    CompositeCapeRecord cape;
    // The design bytes must be exactly one record long, so the memcpy fills the record completely
    // and reads nothing past the key's array.
    static_assert(sizeof cape == sizeof key->design);
    memcpy(&cape, key->design, sizeof cape);
    // With kUiTabardKeyNoDesign a null record is painted, so only the design word reaches the
    // painter.
    CpsPaintEmblem(texture, level, key->designWord, (key->options & kUiTabardKeyNoDesign) ? nullptr : &cape);
    GrTextureUnpack(texture, 1);
    HGrMaterial material = UiTabardMaterialOf(texture, key->options & kUiTabardKeyMasked);
    HandleClose(texture);
    return material;
}

HGrTexture LoadMask() {
    wchar_t name[4];
    FileIdToName(kMaskFile, name);
    return GrTextureLoad(name, kMaskLoadFlags);
}
uint32_t Preload(HGrMaterial material) { return GrDevicePreloadMaterial(nullptr, material); }

}  // namespace

HGrMaterial UiTabardMaterialOf(HGrTexture texture, uint32_t masked) {
    const uint32_t ops[2] = {kStageOp, kStageOp};
    const uint32_t flags[2] = {kStageFlags, kStageFlags};
    const UiTabardServices* s = UiTabardGetServices();
    if (masked) {
        // The mask is loaded through the table, so a replaced loadMask is the one used. A null
        // mask falls through to the one-layer material.
        if (HGrTexture mask = s->loadMask()) {
            const HGrTexture layers[2] = {texture, mask};
            HGrMaterial material = GrMaterialCreate(2, layers, ops, flags, nullptr, nullptr, kMaterialFlags, 0);
            // The mask handle is closed whether or not the material was made.
            HandleClose(mask);
            // Not every device takes two layers this way: one layer then.
            if (material && s->preloadMaterial(material))
                return material;
            // A two-layer material the preload refuses is closed before the one-layer one is
            // built.
            if (material)
                HandleClose(material);
        }
    }
    // Reached when the key is not masked, when the mask fails to load, or when the two-layer
    // material fails or is refused.
    return GrMaterialCreate(1, &texture, ops, flags, nullptr, nullptr, kMaterialFlags, 0);
}

static const UiTabardServices kReal = {OwnGuildCape, MakeMaterial, LoadMask, Preload};
// A writable copy of kReal, so single entries can be swapped while the real table stays intact.
static UiTabardServices s_services = kReal;

UiTabardServices* UiTabardGetServices() { return &s_services; }
const UiTabardServices& UiTabardRealServices() { return kReal; }
