/*
 * Opens the textures that model materials refer to. Each stage's reference either names a geometry
 * texture, opened once into builtTextures, or a slot from 0 to 5. A slot's texture is opened once
 * into the geometry's slot arrays and handed to the instance as a clone. The mip-level view reads
 * each texture file again and overwrites the colours of its smaller mip levels, so each level
 * shows its own tint.
 */
#include "MdlTex.h"
#include "EdError.h"
#include "File.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "ImgMem.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlTexLocal.h"
#include <cwchar>

// The textures of model materials: the geometry's own, opened on first
// need and kept while it lives, and the copies that instances dye.

namespace {

constexpr uint32_t kPathMax = 260;
constexpr uint32_t kLoadMipOne = 0x20;
constexpr uint32_t kLoadWritable = 0x40;
constexpr uint32_t kLoadSlot80 = 0x80;

// A duplicate, so each holder closes its own handle of the missing-texture default.
HGrTexture Substitute() { return HandleDuplicate(MdlTexGetDefaults()->missing); }

// Opens the texture of index into *out unless it is open already.
void OpenInto(const ModelGeometry* g, uint32_t index, uint32_t cube, uint32_t flags, HGrTexture* out) {
    if (*out)
        return;
    *out = MdlTextureOpen(g->name ? g->name : L"", g->textures.strings[index], cube, flags);
    if (!*out)
        *out = Substitute();
}

// One texture reference of a material: the geometry's texture, or the
// slot's own texture and its copy for the instance.
void OpenReference(ModelGeometry* g, uint32_t texRef, uint32_t kind, uint32_t flags, uint32_t slotFlag80,
                   HGrTexture slots[6], uint32_t instanceFlags) {
    // The low 7 bits pick the texture and bit 0x80 a cube map. In kind, the low 5 bits pick the
    // slot, with values above 5 meaning no slot, and bit 0x20 asks for the next texture as the
    // slot's second. texRef 0x83 with kind 2 opens cube texture 3 for slot 2.
    const uint32_t index = texRef & 0x7F;
    if (index >= g->textures.count)
        return;
    const uint32_t cube = texRef & 0x80 ? 1 : 0;
    const uint32_t slot = kind & 0x1F;
    if (slot > 5) {
        OpenInto(g, index, cube, flags, &g->builtTextures[index]);
        return;
    }
    if (slots[slot])
        return;
    // With instance flag bit 1 set, a slot texture not yet loaded stays unloaded; non-cube slot
    // textures are loaded writable.
    if (!g->slotTextures[slot] && !(instanceFlags & 1)) {
        uint32_t slotFlags = flags | (cube ? 0 : kLoadWritable) | (slotFlag80 ? kLoadSlot80 : 0);
        OpenInto(g, index, cube, slotFlags, &g->slotTextures[slot]);
        if ((kind & 0x20) && !g->secondSlotTextures[slot] && index + 1 < g->textures.count)
            OpenInto(g, index + 1, cube, 0, &g->secondSlotTextures[slot]);
    }
    // Each instance gets its own clone of the geometry's slot texture.
    if (g->slotTextures[slot])
        slots[slot] = GrTextureClone(g->slotTextures[slot]);
    else if (!g->builtTextures[index])
        g->builtTextures[index] = Substitute();  // slot textures not loaded: the stage shows the missing texture
}


}  // namespace

// A refused name is logged and gives null, which OpenInto replaces with the missing texture.
HGrTexture MdlTextureOpen(const wchar_t* modelName, const wchar_t* name, uint32_t cube, uint32_t loadFlags) {
    ASSERT(modelName && name);
    // Texture names are the model file's own: only archive names or names
    // relative to the model, never a way out of where the model lives.
    if (!FileNameToId(name) && !MdlEffectNameIsSafe(name)) {
        LogPrintfA(2, "MdlTextureOpen(): texture name '%S' refused", name);
        return nullptr;
    }
    wchar_t buffer[kPathMax];
    const wchar_t* resolved = name;
    MdlResolvePath(&resolved, modelName, buffer, kPathMax);
    return cube ? GrTextureCubeOpen(resolved, loadFlags) : GrTextureLoad(resolved, loadFlags);
}

void MdlLoadMaterialTextures(ModelGeometry* g, uint32_t slotFlag80, HGrTexture slots[6], uint32_t instanceFlags) {
    ASSERT(g && slots);
    if (!MdlTexGetDefaults())
        MdlTexCreateDefaults();
    MdlGeometryMakeTextures(g);
    uint32_t stage = 0;
    for (const IMdl::CMaterialA& m : g->materialsA) {
        ASSERT(m.stageCount < kMdlMaxStages);  // the loader refuses longer materials
        // Render flag 8 of an A material loads all its stage textures with kLoadMipOne; B stages
        // load with no flags.
        const uint32_t flags = (m.renderFlags & 8) ? kLoadMipOne : 0;
        for (uint32_t i = stage; i < stage + m.stageCount; ++i)
            OpenReference(g, g->stagesA.texRef[i], g->stagesA.slot[i], flags, slotFlag80, slots, instanceFlags);
        stage += m.stageCount;
    }
    for (const IMdl::CStageB& ref : g->stagesB)
        OpenReference(g, ref.texRef, ref.slot, 0, slotFlag80, slots, instanceFlags);
}

// Overwrites the two colour end-points of every block in mip levels 1 and up with a fixed pair per
// level; level 3 and beyond use the third pair. Returns the last level written, or 0 when none.
// DXT1 blocks are 8 bytes with colours at 0; other formats are 16 bytes with colours at 8.
uint32_t MdlTexTintMipLevels(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t levels) {
    ASSERT(image);
    const bool dxt1 = format == IMG_FORMAT_DXT1;
    const uint32_t stride = dxt1 ? 8 : 16, at = dxt1 ? 0 : 8;
    static const uint32_t kPairs[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    uint32_t written = 0;
    for (uint32_t level = 1; level < levels && image[level]; ++level) {
        const uint32_t w = size.width >> level, h = size.height >> level;
        if (!w || !h)
            break;
        const uint32_t* pair = kPairs[level < 3 ? level - 1 : 2];
        // A 32x32 level holds 32*32/16 = 64 blocks of 4x4 pixels.
        const uint64_t blocks = uint64_t(w) * h / 16;
        for (uint64_t b = 0; b < blocks; ++b) {
            uint8_t* block = image[level] + b * stride + at;
            uint32_t first = pair[0], second = pair[1];
            // A DXT1 block keeps its mode: end-points in ascending order
            // select the three-colour mode.
            if (dxt1 && !(MdlGet16(block + 2) < MdlGet16(block))) {
                first = pair[1];
                second = pair[0];
            }
            MdlSet32(block, first | second << 16);
        }
        written = level;
        if (w == 1 || h == 1)
            break;
    }
    return written;
}

void MdlLoadMipTintTextures(ModelGeometry* g) {
    ASSERT(g);
    // Tints are built once and kept while the texture count matches.
    if (g->mipTints.Count() == g->textures.count && g->textures.count)
        return;
    g->mipTints.Make(g->textures.count);
    for (HGrTexture& t : g->mipTints)
        t = nullptr;
    for (uint32_t i = 0; i < g->textures.count; ++i) {
        const wchar_t* name = g->textures.strings[i];
        wchar_t shown[kPathMax];
        const uint32_t id = FileNameToId(name);
        if (id)
            swprintf(shown, kPathMax, L"%#08x", id);
        else
            swprintf(shown, kPathMax, L"%ls", name);
        ImgBuffer image = nullptr;
        uint32_t* palette = nullptr;
        ImgFormat format = 0;
        ImgSize size{};
        uint32_t levels = 0;
        wchar_t buffer[kPathMax];
        const wchar_t* resolved = name;
        bool safe = FileNameToId(name) || MdlEffectNameIsSafe(name);
        if (safe)
            MdlResolvePath(&resolved, g->name ? g->name : L"", buffer, kPathMax);
        if (!safe || !GrImageReadFile(resolved, &image, &palette, &format, &size, &levels) || !image) {
            LogPrintfA(2, "MdlTex: can't load texture '%S'", shown);
        } else if (!size.width || !size.height || (size.width & (size.width - 1)) ||
                   (size.height & (size.height - 1))) {
            LogPrintfA(2, "MdlTex: Invalid texture dimensions for '%S'", shown);
        } else if (format == IMG_FORMAT_DXT1 || format == IMG_FORMAT_DXT3 || format == IMG_FORMAT_DXT5) {
            const uint32_t written = MdlTexTintMipLevels(image, format, size, levels);
            g->mipTints[i] = GrTextureCreate(image, format, size, written + 1, 0x1);  // the image is handed over
            image = nullptr;
        }
        if (image)
            ImgFree(image);
        // Anything not tinted, such as an unreadable file or an uncompressed format, shows the
        // white default.
        if (!g->mipTints[i])
            g->mipTints[i] = HandleDuplicate(MdlTexGetDefaults()->white);
    }
}
