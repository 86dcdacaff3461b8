/*
 * Builds the textures the user interface shows for models and items. Every public entry funnels
 * into LoadUiTexture with a dye word and byte. It resolves a composite item to its geometry id and
 * loads that file's UI texture and mask, falling back to the default pair. When both a mask and a
 * non-default dye exist, it paints a tinted copy through the mask over the base in a new 64-square
 * texture.
 */
#include "CpsLocal.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrTex2d.h"
#include "GrUiTexture.h"
#include "ItCli.h"
#include "Log.h"

// The pictures by which the user interface shows models and items: the
// model's own UI texture, with an item's dye painted through its mask into
// a copy of its own.

namespace {

enum : uint32_t {
    kUiFlags = 112,
    kDefaultTexture = 54560,  // what a model without a picture shows
    kDefaultMask = 54561,
    kDyedSide = 64,
    kUndyedWord = 57400,
};

HGrTexture LoadId(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return GrTextureLoad(name, kUiFlags);
}

}  // namespace

HGrTexture LoadUiTexture(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte) {
    // With kCpsItemComposite the id is a composite whose geometry is looked up; otherwise the id
    // already names the model file.
    const uint32_t geometry = flags & kCpsItemComposite ? CpsGetItemGeometry(id) : id;
    if (!geometry) {
        LogPrintfA(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
        return GrBuildSolidTextureDefault(0xFFFFFFFF);
    }
    HGrTexture texture = nullptr, mask = nullptr;
    // Ids past kFileIdMax load nothing, so they fall through to the default pair below.
    if (geometry <= kFileIdMax) {
        wchar_t name[4];
        FileIdToName(geometry, name);
        LoadUiTextureFile(name, &texture, kUiFlags, &mask, 2);
    }
    if (!texture) {
        // A mask alone is no picture either.
        HandleCloseIfSet(mask);
        LogPrintfA(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
        texture = LoadId(kDefaultTexture);
        mask = LoadId(kDefaultMask);
    }
    // The plain texture is returned when there is no mask or the dye is the default one; any
    // loaded mask is closed first.
    if (!mask || ConstItemColorIsDefault(dyeWord, flags)) {
        HandleCloseIfSet(mask);
        return texture;
    }
    float dye[5];
    ConstItemColorGetDye(dyeWord, flags, dyeByte, dye);
    HGrTexture colored = GrTextureClone(texture);
    GrTextureAdjustColor(colored, dye[0], dye[1], dye[2], dye[3], dye[4]);
    GrTextureBltFull(colored, {0, 0}, mask, 4);
    // The base is copied in first and the masked tint drawn over it; the three intermediate
    // handles are then closed and the caller takes the new texture.
    HGrTexture out = GrTextureCreateEmpty(IMG_FORMAT_DXT3, {kDyedSide, kDyedSide}, 0, kUiFlags);
    GrTextureBltFull(out, {0, 0}, texture, 0);
    GrTextureBltFull(out, {0, 0}, colored, 3);
    HandleClose(colored);
    HandleClose(texture);
    HandleClose(mask);
    return out;
}

HGrTexture CpsLoadModelUiTexture(uint32_t modelFile) { return LoadUiTexture(modelFile, 0, kUndyedWord, 0); }

HGrTexture CpsLoadItemUiTexture(uint32_t item) {
    ItemClient::CItemModel m = ItCliGetItemModel(item);
    return LoadUiTexture(m.model, m.flags, m.dyeWord, m.dyeByte);
}

HGrTexture CpsLoadUiTextureFlags(uint32_t id, uint32_t flags) {
    // kCpsItemAltDye passes dye word 0 in place of kUndyedWord.
    return LoadUiTexture(id, flags, flags & kCpsItemAltDye ? 0u : uint32_t(kUndyedWord), 0);
}

HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte) {
    return LoadUiTexture(id, flags, dyeWord, dyeByte);
}
