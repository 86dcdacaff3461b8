/*
 * Draws a map's location tag as a stack of image layers, and wraps it with the map's name in a
 * label. LocationTagRules turns a map's constant record, type, progress bits and holder, plus the
 * hover and party-mode flags, into an ordered list of layers. Each tag keeps its last list, and
 * Rebuild compares a new one against it, creating, updating or destroying one image child per
 * layer. Layer pictures come from a shared image table built on the class's first use and released
 * after its last frame, so every tag's Create must follow that build. Blinking layers pulse on a
 * pair of alternating timers, and broadcasts from the character, party and guild clients trigger
 * rebuilds; tags and labels are found from their frames through two global lists.
 */
#include "GmMapCtlLocationTag.h"
#include "FrCodes.h"
#include "GmMapHelpers.h"
#include "ChCli.h"
#include "ConstMission.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmApi.h"
#include "ConstColor.h"
#include "GrBuild.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "GuCli.h"
#include "ConstGuild.h"
#include "Log.h"
#include "MsCli.h"
#include "PyCli.h"
#include "Random.h"
#include "TextApi.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Flag bits of a map's constant record: the special bit gives F its value-2 bit, the redirect bit
// sends a map to fixed pictures chosen by id, and the party-tag bit lets a label keep a tag for a
// type-2 map in party mode.
constexpr uint32_t kFlagSpecial = 0x10000, kFlagRedirect = 0x8000000, kFlagPartyTag = 0x10000000;
// Each layer's image child has id kLayerChildFirst plus its index; Rebuild asserts fewer than 1 <<
// 24 layers, so the ids stay within 0x1000000 to 0x1FFFFFF.
constexpr int32_t kLayerChildFirst = 0x1000000;
// File id of the cursor picture set on tags whose map has the travel state.
constexpr uint32_t kTagCursor = 36880;
// Timer ids on the tag's frame; each fire of one sets the other.
constexpr uint32_t kBlinkUp = 0, kBlinkDown = 1;
// Name colour for a label whose map is the active quest's map; any other label sends 0.
constexpr uint32_t kNameGreen = 0xFF00FF00u;

// Progress sets 1 to 4 are the character's map bit sets A1, A2, B1, B2;
// party mode marks its type-2 maps in the further set.
constexpr uint32_t kPartyModeSet = 4;

// Tests one map's bit in a character progress set, selected by index from 0; a null set or a map
// past its words counts as not set. Example: map 70 reads word 2, bit 6.
bool InSet(uint32_t set, uint32_t map) {
    uint32_t count = 0;
    const uint32_t* words = ChCliGetMapBits(set, &count);
    return words && map / 32 < count && (words[map / 32] >> (map % 32) & 1);
}

// A map past the mission table has no row, and every caller treats the null as "no record".
const ConstMission::CMap* Row(uint32_t map) {
    return map < ConstMissionTable().Count() ? ConstMissionGet(map) : nullptr;
}

// Builds one map's layers into out. map and mode come straight from LocationTagRules' arguments, h
// is its hover flag and P its partyMode; T is the map type, D the result of the character's map
// bit test (the alternate test in party mode), O the holder state, and attention the answer of
// LocationTagAttention.
struct Rules {
    uint32_t map, mode, h, P, T, D, O;
    bool attention;
    Array<LocationTagLayer>* out;

    // Img takes cell h, so a hovered tag shows the second cell of a two-cell image; Fixed always
    // takes cell 0; Blink adds cell 0 marked to pulse.
    void Img(uint32_t i) { out->Add({kTagImage, i, h, 0}); }
    void Fixed(uint32_t i) { out->Add({kTagImage, i, 0, 0}); }
    void Blink(uint32_t i) { out->Add({kTagImage, i, 0, 1}); }
    // The placeholder's cell is the hover flag as well, and Resolve uses it to choose between two
    // solid colours.
    void Placeholder() { out->Add({kTagPlaceholder, 0, h, 0}); }
    // Both holder layers carry image 58, one past the table; Resolve ignores the image number for
    // these two kinds and uses only their kind and cell.
    void Holder() {
        out->Add({kTagHolderRing, 58, h, 0});
        out->Add({kTagHolderEmblem, 58, h, 0});
    }
    // S numbers progress sets from 1, as the comment above does, so S(1) reads InSet index 0.
    bool S(uint32_t set) const { return InSet(set - 1, map); }

    // F packs two bits: 2 when the record has the special flag, and 1 in compact mode (mode 1).
    // Any special map therefore takes image 4 in compact mode and image 3 otherwise.
    void Generic(uint32_t F) {
        if (F & 2) {
            Img(F & 1 ? 4 : 3);
            return;
        }
        // Compact and not special: one of image 1's sixteen cells, picked by type and map % 5. For
        // example, map 23 of type 5 gives cell 3, and of type 1 gives cell 13. Types not listed
        // add nothing, and attention adds a pulsing copy of the same cell from image 2.
        if (F == 1) {
            uint32_t c;
            switch (T) {
            case 1: case 12: case 15: c = 10 + map % 5; break;
            case 4: c = 15; break;
            case 5: case 6: case 7: case 9: c = map % 5; break;
            case 13: case 19: c = 5 + map % 5; break;
            default: return;
            }
            out->Add({kTagImage, 1, c, 0});
            if (attention)
                out->Add({kTagImage, 2, c, 1});
            return;
        }
        // e1 and e2 are the first and second progress sets: sets 3 and 4 in party mode, sets 1 and
        // 2 otherwise.
        const bool e1 = P ? S(3) : S(1), e2 = P ? S(4) : S(2);
        switch (T) {
        case 1: case 12: case 15: Img(11); return;
        // Type 2 shows only in party mode, as image 49: cell 0 when the map is in the party set
        // and cell 1 when it is not.
        case 2:
            if (P)
                out->Add({kTagImage, 49, InSet(kPartyModeSet, map) ? 0u : 1u, 0});
            return;
        case 4: Img(0); return;
        // Type 5 stacks a fixed mark for each set reached under the base image; in party mode the
        // base is image 55 once both sets are reached, and image 50 before that.
        case 5:
            if (e2)
                Fixed(P ? 53 : 10);
            if (e1)
                Fixed(P ? 52 : 9);
            Img(P ? (e1 && e2 ? 55 : 50) : 7);
            if (attention)
                Blink(P ? 51 : 8);
            return;
        case 10: Img(12); return;
        case 11: Img(5); return;
        case 13: Img(13); return;
        // Types 17 and 18 show cell 1 once the first set is reached; the image depends on party
        // mode, not on hover.
        case 17: out->Add({kTagImage, P ? 56u : 47u, e1 ? 1u : 0u, 0}); return;
        case 18: out->Add({kTagImage, P ? 57u : 48u, e1 ? 1u : 0u, 0}); return;
        case 19: Img(6); return;
        default: Placeholder(); return;
        }
    }
    // The missions of the later worlds: progress rings that stack, the
    // blink while undone, and in party mode the party's own mark on top.
    void Progress(uint32_t first, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t blink, bool holder) {
        // Rings stack by D, one each for D above 0, 1 and 2, so D = 2 adds r1 and r2 only. Outside
        // party mode the base image goes first, underneath; in party mode the party base goes
        // last, on top: image 55 when D is 3 or more, 50 otherwise. The holder pair is added only
        // when holder is true and the map has a holder.
        if (!P)
            Img(first);
        if (holder && O != kMapSideNone)
            Holder();
        if (D > 0)
            Fixed(P ? 52 : r1);
        if (D > 1)
            Fixed(P ? 53 : r2);
        if (D > 2)
            Fixed(P ? 54 : r3);
        if (attention)
            Blink(P ? 51 : blink);
        if (P)
            Img(D < 3 ? 50 : 55);
    }
    // The world tables apply only when F is 0 (normal mode, not special); any other F goes to
    // Generic. Types 2 and 18 reuse Generic's F = 0 branch.
    void World2(uint32_t F) {
        if (F)
            return Generic(F);
        switch (T) {
        case 1: case 12: case 15: Img(21); return;
        case 2: case 18: Generic(F); return;
        case 5: case 6: Progress(16, 18, 19, 20, 17, true); return;
        // These types break instead of returning, so the holder pair below is drawn over their
        // image when the map is held.
        case 7: case 9: Img(15); break;
        case 10: Img(22); break;
        case 13: Img(23); break;
        default: Placeholder(); return;
        }
        if (O != kMapSideNone)
            Holder();
    }
    // World 4 adds no holder layers for any type; its type 5 uses Progress with blink image 24.
    void World4(uint32_t F) {
        if (F)
            return Generic(F);
        switch (T) {
        case 1: Img(34); return;
        case 2: case 18: Generic(F); return;
        case 5: Progress(30, 31, 32, 33, 24, false); return;
        case 9: Img(29); return;
        case 10: Img(35); return;
        case 13: Img(36); return;
        default: Placeholder(); return;
        }
    }
    // World 5 works like World 4 with its own images; type 8 has a picture only in this table.
    void World5(uint32_t F) {
        if (F)
            return Generic(F);
        switch (T) {
        case 2: Generic(F); return;
        case 5: Progress(39, 40, 41, 42, 24, false); return;
        case 8: Img(37); return;
        case 9: Img(38); return;
        case 10: Img(43); return;
        case 13: Img(44); return;
        default: Placeholder(); return;
        }
    }
};

// ---- The image table -------------------------------------------------------------

struct Geometry {
    // cells is the number of cells the texture holds. Measure subtracts margins 0 and 2 from a
    // cell's width and margins 1 and 3 from its height. The anchor is the point of the cell placed
    // at the centre of the tag's client area.
    uint16_t textureW, textureH, cellW, cellH, cells;
    uint16_t margins[4];
    uint16_t anchor[2];
};
// Indexed by ImageRow::geometry; for example, entry 0 is a 256×128 page of two 128×128 cells.
const Geometry kGeometries[23] = {
    {256, 128, 128, 128, 2, {40, 27, 40, 27}, {64, 64}}, {128, 64, 64, 64, 2, {8, 2, 8, 2}, {30, 40}},
    {128, 128, 32, 32, 16, {2, 0, 2, 0}, {16, 2}},       {64, 32, 32, 32, 2, {3, 2, 3, 2}, {15, 20}},
    {256, 128, 128, 128, 2, {15, 23, 23, 15}, {64, 64}}, {128, 64, 64, 64, 2, {10, 10, 10, 10}, {32, 32}},
    {128, 64, 64, 64, 2, {16, 13, 16, 13}, {32, 32}},    {256, 128, 128, 128, 2, {30, 30, 30, 30}, {64, 64}},
    {256, 128, 128, 128, 2, {28, 22, 28, 22}, {64, 64}}, {128, 64, 64, 64, 2, {7, 2, 7, 2}, {32, 32}},
    {256, 128, 128, 128, 2, {21, 21, 21, 21}, {64, 64}}, {256, 128, 128, 128, 2, {23, 16, 23, 16}, {64, 64}},
    {256, 128, 128, 128, 2, {18, 18, 18, 18}, {64, 64}}, {256, 128, 128, 128, 2, {17, 17, 17, 17}, {64, 64}},
    {128, 64, 64, 64, 2, {8, 8, 8, 8}, {32, 32}},        {256, 128, 128, 128, 2, {36, 36, 36, 36}, {64, 64}},
    {256, 128, 128, 128, 2, {20, 20, 20, 20}, {64, 64}}, {128, 64, 64, 64, 2, {0, 0, 0, 0}, {32, 32}},
    {64, 32, 32, 32, 2, {0, 0, 0, 0}, {16, 16}},         {128, 64, 64, 64, 2, {16, 9, 16, 9}, {32, 32}},
    {128, 64, 64, 64, 2, {12, 12, 12, 12}, {32, 32}},    {256, 128, 128, 128, 2, {18, 18, 18, 18}, {64, 64}},
    {256, 128, 256, 64, 2, {0, 0, 0, 0}, {128, 56}},
};

// One picture: the file id, single (the texture holds one cell only), the format and param passed
// to the image list, and the Geometry index.
struct ImageRow {
    uint32_t file;
    uint8_t single, format, param, geometry;
};
// Indexed by a layer's image number, as used in Rules.
const ImageRow kImages[kLocationTagImages] = {
    {55410, 0, 17, 7, 1},   {79517, 0, 17, 7, 2},   {79518, 0, 21, 4, 2},   {164508, 0, 17, 7, 4},
    {164510, 0, 19, 7, 5},  {164512, 0, 17, 7, 0},  {337393, 0, 17, 7, 1},  {175139, 0, 17, 7, 0},
    {175141, 1, 21, 4, 0},  {175143, 1, 17, 7, 0},  {175145, 1, 17, 7, 0},  {175147, 0, 17, 7, 1},
    {175149, 0, 17, 7, 3},  {175151, 0, 17, 7, 1},  {175153, 0, 19, 7, 6},  {175155, 0, 19, 7, 8},
    {175157, 0, 19, 7, 7},  {175159, 1, 19, 4, 7},  {175161, 1, 19, 7, 7},  {175163, 1, 19, 7, 7},
    {175165, 1, 19, 7, 7},  {175167, 0, 19, 7, 8},  {175169, 0, 19, 7, 9},  {175171, 0, 19, 7, 7},
    {265592, 1, 21, 4, 12}, {265594, 1, 19, 7, 13}, {265596, 0, 19, 4, 13}, {265594, 1, 19, 7, 14},
    {265596, 0, 19, 4, 14}, {229446, 0, 19, 7, 11}, {229448, 0, 19, 7, 12}, {229452, 1, 19, 7, 12},
    {229454, 1, 19, 7, 12}, {229456, 1, 19, 7, 12}, {229458, 0, 19, 7, 12}, {205483, 0, 19, 7, 15},
    {205485, 0, 19, 7, 16}, {275558, 0, 19, 7, 10}, {229462, 0, 19, 7, 11}, {229464, 0, 19, 7, 12},
    {229468, 1, 19, 7, 12}, {229470, 1, 19, 7, 12}, {229472, 1, 19, 7, 12}, {205487, 0, 19, 7, 15},
    {205489, 0, 19, 7, 16}, {329775, 0, 0, 7, 17},  {329775, 0, 0, 7, 18},  {329777, 0, 0, 7, 19},
    {329776, 0, 0, 7, 20},  {284001, 0, 19, 7, 22}, {284003, 0, 19, 7, 21}, {284005, 1, 21, 4, 21},
    {284007, 1, 19, 7, 21}, {284009, 1, 19, 7, 21}, {284011, 1, 19, 7, 21}, {284013, 0, 19, 7, 21},
    {329779, 0, 0, 7, 19},  {329778, 0, 0, 7, 20},
};
// The table must match kLocationTagImages, which BuildImages and Resolve assert against.
static_assert(std::size(kImages) == kLocationTagImages);

// A table row converted to floats together with the image list built from it; s_images holds one
// entry per kImages row, in the same order.
struct ImageEntry {
    float anchor[2];
    uint32_t cells;
    float cell[2];
    float margins[4];
    HFrameImageList list;
};
// Filled on the class's first use and emptied after its last frame; no tag may be resolved while
// it is empty.
Array<ImageEntry> s_images{kLocationTagImages};

// A single row gets one cell and a page the size of one cell; every other row gets the whole
// texture and the geometry's cell count. For example, row 8 uses geometry 0 with single set, so it
// gets 1 cell and a 128×128 page instead of 256×128.
void BuildImages() {
    // Must be empty: a second build would append a second set of entries after the first.
    ASSERT(s_images.Empty());
    for (const ImageRow& row : kImages) {
        const Geometry& g = kGeometries[row.geometry];
        ImageEntry e{};
        e.anchor[0] = g.anchor[0], e.anchor[1] = g.anchor[1];
        e.cells = row.single ? 1 : g.cells;
        e.cell[0] = g.cellW, e.cell[1] = g.cellH;
        for (int k = 0; k < 4; ++k)
            e.margins[k] = g.margins[k];
        wchar_t name[4];
        FileIdToName(row.file, name);
        const ImgSize page = row.single ? ImgSize{g.cellW, g.cellH} : ImgSize{g.textureW, g.textureH};
        e.list = FrImageListCreateFromTexture(row.format, row.param, 18, {g.cellW, g.cellH}, page, name, e.cells);
        s_images.Add(e);
    }
    ASSERT(s_images.Count() == kLocationTagImages);
}

// Closes every list before freeing the array, so the next first use can build the table again
// under BuildImages' assert.
void ReleaseImages() {
    for (ImageEntry& e : s_images)
        HandleCloseIfSet(e.list);
    s_images.Free();
}

// What a layer shows: the image, its texture rectangle and the geometry
// that places it.
struct Visual {
    HHandle material;
    Vec2 uvSize, uvOrigin;
    float anchor[2], cell[2], margins[4];
    bool turned;  // the picture's texture turned by a quarter (the emblems)
};

// The emblems' pictures lie on their side in their files.
constexpr CtlImgTransform kTurned = {0, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
constexpr float kEmblemLit = 0.9f, kEmblemDim = 0.7f;

// Works out a layer's placement and, when display is set, also creates its material; with display
// false no material is made, which is how Measure and layout call it. map matters only for the
// holder kinds, and only when displaying.
Visual Resolve(const LocationTagLayer& layer, bool display, uint32_t map = kMapNone) {
    Visual v{};
    switch (layer.kind) {
    case kTagImage: {
        ASSERT(layer.image < kLocationTagImages && layer.image < s_images.Count());
        const ImageEntry& e = s_images[layer.image];
        ASSERT(layer.cell < e.cells);
        memcpy(v.anchor, e.anchor, sizeof v.anchor);
        memcpy(v.cell, e.cell, sizeof v.cell);
        memcpy(v.margins, e.margins, sizeof v.margins);
        // ApplyLayer closes the material after sending it.
        if (display)
            v.material = FrImageListGetImage(e.list, layer.cell, &v.uvSize, &v.uvOrigin);
        return v;
    }
    // A 64×64 square anchored at its centre with no margins, in one of two solid colours picked by
    // the cell (the hover flag).
    case kTagPlaceholder:
        v.anchor[0] = v.anchor[1] = 32;
        v.cell[0] = v.cell[1] = 64;
        v.uvSize = {1, 1};
        if (display)
            v.material = GrBuildSolidMaterial(layer.cell == 1 ? 0xFFFF00FFu : 0xFFB000B0u, 0x3E0, 0);
        return v;
    case kTagHolderRing: {
        // The ring takes image 14's geometry whatever the layer's image number is.
        const ImageEntry& e = s_images[14];
        memcpy(v.anchor, e.anchor, sizeof v.anchor);
        memcpy(v.cell, e.cell, sizeof v.cell);
        memcpy(v.margins, e.margins, sizeof v.margins);
        if (!display)
            return v;
        // Image 14's cell as a texture of its own, tinted in the holding
        // side's team colour.
        Vec2 uvSize{}, uvOrigin{};
        HHandle ring = FrImageListGetCell(e.list, layer.cell ? 1 : 0, &uvSize, &uvOrigin);
        // Without the cell, the layer keeps its geometry but gets no material.
        if (!ring)
            return v;
        // The tint follows the map's holder state, through MapTagKindFromFlag.
        const ConstColor::CTint* tint = ConstColorTeamTint(MapTagKindFromFlag(MapGuildRankState(map)));
        GrTextureAdjustColor(ring, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
        const uint32_t op = 7, stage = 0x12;
        v.material = GrMaterialCreate(1, &ring, &op, &stage, nullptr, nullptr, 0x3E0, 0);
        v.uvSize = {1, 1}, v.uvOrigin = {0, 0};
        HandleClose(ring);
        return v;
    }
    case kTagHolderEmblem: {
        // A 24×24 cell anchored at its centre, with no margins; this is set before any guild
        // lookup, so measuring never depends on the guild client.
        v.anchor[0] = v.anchor[1] = 12;
        v.cell[0] = v.cell[1] = 24;
        GuCliMapGuildRecord guild{};
        // Without a guild record for the map, the emblem layer has its geometry but no material.
        if (!display || !GuCliGetMapGuildRecord(map, &guild))
            return v;
        ASSERT(layer.cell <= 1);
        // The index comes from the server: one past the table takes entry 0.
        wchar_t name[4];
        FileIdToName(*ConstGuildTabardEmblem(guild.emblem), name);
        HGrTexture emblem = GrTextureLoad(name, 0x50);
        GrTextureRemoveLevel(emblem, 0);
        GrTextureUnpack(emblem, 1);
        // Cell 1 (hovered) brightens the emblem to 0.9, and cell 0 dims it to 0.7.
        GrTextureAdjustColor(emblem, 0, 1, 0, 1, layer.cell ? kEmblemLit : kEmblemDim);
        const uint32_t op = 7, stage = 0x812;
        v.material = GrMaterialCreate(1, &emblem, &op, &stage, nullptr, nullptr, 0x3E0, 0);
        v.uvSize = {1, 1}, v.uvOrigin = {0, 0};
        // Makes ApplyLayer send the quarter-turn transform for this picture.
        v.turned = true;
        HandleClose(emblem);
        return v;
    }
    default:
        ASSERT(!"a location tag layer of no kind");
        return v;
    }
}

// ---- The tag ---------------------------------------------------------------------

struct CTag {
    // The frame owns the layer children. Entry i of layers is shown in child kLayerChildFirst + i.
    // mode is the last mode received: 0 normal, 1 compact.
    HFrame frame;
    uint32_t map;
    Array<LocationTagLayer> layers{16};
    uint32_t mode;
    // Stays -1 until a layer first starts blinking; LocationTagBlinkDelay also returns -1 for a
    // frame that is not a tag.
    float blinkDelay;  // of the last blink start
};

// Every live tag; TagOf searches this list one entry at a time.
Array<CTag*> s_tags{16};

CTag* TagOf(HFrame frame) {
    for (CTag* t : s_tags)
        if (t->frame == frame)
            return t;
    return nullptr;
}

// Pushes one layer to its existing child: the picture with its texture rectangle and cell size,
// then the quarter-turn transform or none, and finally closes the material. A blinking layer
// starts at alpha 0.2 for the timers to pulse; any other layer gets a fade from 1 to 1.
void ApplyLayer(CTag* t, uint32_t index, const LocationTagLayer& layer) {
    HFrame child = FrGetChild(t->frame, kLayerChildFirst + int32_t(index));
    ASSERT(child);
    Visual v = Resolve(layer, true, t->map);
    const CtlImgImage image = {v.material, v.uvSize, v.uvOrigin, {v.cell[0], v.cell[1]}};
    FrSend(child, kCtlImgSetImage, &image);
    const CtlImgTransforms transforms = {v.turned ? 1u : 0u, v.turned ? &kTurned : nullptr};
    FrSend(child, kCtlImgSetTransforms, &transforms);
    HandleCloseIfSet(v.material);
    if (layer.blink)
        FrSetAlpha(child, 0.2f);
    else
        FrFade(child, 1.0f, 1.0f, 0, kFrFadeFromStart);
}

bool Blinks(const Array<LocationTagLayer>& layers) {
    for (const LocationTagLayer& l : layers)
        if (l.blink)
            return true;
    return false;
}

// Takes, in each direction, the largest cell-minus-margins of the tag's layers. Example: image 0
// alone (geometry 1, a 64×64 cell with margins 8, 2, 8, 2) measures 48×60; an empty list measures
// 0×0.
Vec2 Measure(const CTag* t) {
    Vec2 size{0, 0};
    for (const LocationTagLayer& l : t->layers) {
        const Visual v = Resolve(l, false);
        size.x = std::max(size.x, v.cell[0] - v.margins[0] - v.margins[2]);
        size.y = std::max(size.y, v.cell[1] - v.margins[1] - v.margins[3]);
    }
    return size;
}

// Recomputes the layers and applies only the difference: changed indices are reapplied in place,
// new indices get a child, and children past the new count are destroyed. The comparison is
// byte-wise, so a layer whose fields are unchanged is not reapplied even if what it resolves to
// has changed.
void Rebuild(CTag* t) {
    Array<LocationTagLayer> next(16);
    // Hover is read from the frame and party mode from the party client on every call, so a
    // rebuild after either one changes picks it up.
    LocationTagRules(t->map, t->mode, FrIsMouseOver(t->frame) ? 1 : 0, PyCliGetModeFlag() ? 1 : 0, &next);
    ASSERT(next.Count() < (1u << 24));
    const bool blinked = Blinks(t->layers);
    const Vec2 before = Measure(t);
    const uint32_t common = std::min(next.Count(), t->layers.Count());
    for (uint32_t i = 0; i < common; ++i)
        if (memcmp(&next[i], &t->layers[i], sizeof(LocationTagLayer))) {
            t->layers[i] = next[i];
            ApplyLayer(t, i, next[i]);
        }
    for (uint32_t i = common; i < next.Count(); ++i) {
        ASSERT(!FrGetChild(t->frame, kLayerChildFirst + int32_t(i)));
        // Each new child takes priority i, its place in the list.
        HFrame child = FrCreate(t->frame, 0x300, kLayerChildFirst + int32_t(i), CtlImgProc, 0, nullptr);
        FrSetPriority(child, int32_t(i));
        t->layers.Add(next[i]);
        ApplyLayer(t, i, next[i]);
    }
    for (uint32_t i = next.Count(); i < t->layers.Count(); ++i) {
        HFrame child = FrGetChild(t->frame, kLayerChildFirst + int32_t(i));
        ASSERT(child);
        FrDestroy(child);
    }
    // The list shrinks only after the surplus children are destroyed, because the loop above reads
    // the old count.
    t->layers.SetCount(next.Count());
    const bool blinks = Blinks(t->layers);
    // The timers run only while some layer blinks: they stop when the last blinking layer goes and
    // start when the first one appears.
    if (blinked && !blinks) {
        FrTimerKill(t->frame, kBlinkUp);
        FrTimerKill(t->frame, kBlinkDown);
    } else if (!blinked && blinks) {
        // Out of step with the other tags.
        t->blinkDelay = RandomFloat() * 1.3f;
        // The delay falls between 0 and 1.3 s, the length of one blink cycle.
        FrTimerSet(t->frame, kBlinkUp, t->blinkDelay);
    }
    // A change of more than 0.01 in either direction asks for the tag to be measured again.
    const Vec2 after = Measure(t);
    if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
        FrInvalidateSize(t->frame);
}

// Each fire fades every blinking child and then sets the other timer: down 0.2 s after up, and up
// 1.1 s after down, so one cycle lasts 1.3 s.
void Blink(CTag* t, uint32_t timer) {
    for (uint32_t i = 0; i < t->layers.Count(); ++i) {
        if (!t->layers[i].blink)
            continue;
        HFrame child = FrGetChild(t->frame, kLayerChildFirst + int32_t(i));
        if (timer == kBlinkUp)
            FrFade(child, 0.2f, 0.5f, 0.2f, 0);
        else
            FrFade(child, 0.5f, 0.2f, 1.1f, 0);
    }
    if (timer == kBlinkUp)
        FrTimerSet(t->frame, kBlinkDown, 0.2f);
    else
        FrTimerSet(t->frame, kBlinkUp, 1.1f);
}

// Destroys every layer child and empties the list, so the next Rebuild creates and applies every
// layer again; the timers are left running.
void ClearLayers(CTag* t) {
    for (uint32_t i = 0; i < t->layers.Count(); ++i)
        if (HFrame child = FrGetChild(t->frame, kLayerChildFirst + int32_t(i)))
            FrDestroy(child);
    t->layers.Clear();
}

// ---- The label -------------------------------------------------------------------

// The label's children: its tag and the map's name under it.
constexpr int32_t kLabelChildTag = 0, kLabelChildName = 1;

// map is fixed at create; nameColour is the last colour sent to the name, which
// LocationLabelNameColour reads back.
struct CLabel {
    HFrame frame;
    uint32_t map;
    uint32_t nameColour;
};

// Every live label; LabelOf searches this list one entry at a time.
Array<CLabel*> s_labels{16};

CLabel* LabelOf(HFrame frame) {
    for (CLabel* l : s_labels)
        if (l->frame == frame)
            return l;
    return nullptr;
}

// The tag child should exist while the map's tag state has the place bit, or for a type-2 map with
// the party-tag flag while party mode is on. The child is created or destroyed only when that
// answer differs from what exists now.
void UpdateTag(CLabel* l) {
    const ConstMission::CMap* r = Row(l->map);
    const uint32_t state = MapTagState(l->map);
    const bool wanted = (state & kMapTagPlace) ||
                        (r && r->type == 2 && (r->flags & kFlagPartyTag) && PyCliGetModeFlag());
    HFrame tag = FrGetChild(l->frame, kLabelChildTag);
    if (wanted && !tag) {
        tag = FrCreate(l->frame, 0x300, kLabelChildTag, GmMapCtlLocationTag, l->map, nullptr);
        FrSetPriority(tag, 0);
    } else if (!wanted && tag) {
        FrDestroy(tag);
    }
}

// Green when the active quest's map is the label's map; map 17 is also lit for quest map 837.
// Without a name child nothing is sent, and the stored colour keeps its old value.
void UpdateHighlight(CLabel* l) {
    HFrame name = FrGetChild(l->frame, kLabelChildName);
    if (!name)
        return;
    uint32_t questMap = MapActiveQuestMap();
    l->nameColour = questMap == l->map || (l->map == 17 && questMap == 837) ? kNameGreen : 0;
    FrSend(name, kCtlTextSetColour, &l->nameColour);
}

}  // namespace

// ---- Rules -----------------------------------------------------------------------

bool LocationTagAttention(uint32_t map, uint32_t partyMode) {
    // Whether a tag adds a pulsing layer. World 0 maps of type 5 pulse until they are in the first
    // progress set (the party's first set in party mode). Worlds 2, 4 and 5 pulse while D is 0,
    // and world 2 also for type 6. A missing row or any other world never pulses.
    const ConstMission::CMap* r = Row(map);
    if (!r)
        return false;
    const uint32_t T = GmApiGetMapType(map);
    const uint32_t D = partyMode ? ChCliTestMapBitsAlt(map) : ChCliTestMapBits(map);
    switch (r->world) {
    case 0: return T == 5 && !InSet(partyMode ? 2 : 0, map);
    case 2: return (T == 5 || T == 6) && D == 0;
    case 4:
    case 5: return T == 5 && D == 0;
    default: return false;
    }
}

// out is cleared first, so it holds only this map's layers. A map past the mission table gets one
// placeholder, and redirect maps never read the type, progress or holder.
void LocationTagRules(uint32_t map, uint32_t mode, uint32_t hover, uint32_t partyMode, Array<LocationTagLayer>* out) {
    ASSERT(out);
    out->Clear();
    Rules r{map, mode, hover, partyMode, 0, 0, kMapSideNone, false, out};
    const ConstMission::CMap* R = Row(map);
    if (!R) {
        r.Placeholder();
        return;
    }
    if (R->flags & kFlagRedirect) {
        // Maps 374 and 383 stack a fixed picture under a hover-following one, while maps 756 to
        // 758 show a single picture; mode 1 picks the compact image of each pair, and any other
        // redirect map gets a placeholder.
        if (map == 374 || map == 383) {
            r.Fixed(mode == 1 ? 27 : 25);
            r.Img(mode == 1 ? 28 : 26);
        } else if (map >= 756 && map <= 758) {
            r.Img(mode == 1 ? 46 : 45);
        } else {
            r.Placeholder();
        }
        return;
    }
    r.T = GmApiGetMapType(map);
    r.D = partyMode ? ChCliTestMapBitsAlt(map) : ChCliTestMapBits(map);
    r.O = MapGuildRankState(map);
    r.attention = LocationTagAttention(map, partyMode);
    // Example: a special map in mode 1 gets F = 3, which worlds 0 to 5 all send to Generic as
    // image 4.
    const uint32_t F = ((R->flags & kFlagSpecial) ? 2 : 0) + (mode == 1 ? 1 : 0);
    switch (R->world) {
    case 0: case 1: case 3: r.Generic(F); return;
    case 2: r.World2(F); return;
    case 4: r.World4(F); return;
    case 5: r.World5(F); return;
    default: r.Placeholder(); return;
    }
}

// Type-2 maps never take the mouse. In compact mode, a map with a row and neither the redirect nor
// the special flag does not take it either; every other case does, including a map with no row.
bool LocationTagTakesMouse(uint32_t map, uint32_t mode) {
    const ConstMission::CMap* r = Row(map);
    if (GmApiGetMapType(map) == 2)
        return false;
    return !(mode == 1 && r && !(r->flags & (kFlagRedirect | kFlagSpecial)));
}

// Null for a frame that is not a live tag.
const Array<LocationTagLayer>* LocationTagLayers(HFrame tag) {
    CTag* t = TagOf(tag);
    return t ? &t->layers : nullptr;
}

float LocationTagBlinkDelay(HFrame tag) {
    CTag* t = TagOf(tag);
    return t ? t->blinkDelay : -1;
}

uint32_t LocationLabelNameColour(HFrame label) {
    CLabel* l = LabelOf(label);
    return l ? l->nameColour : 0;
}

// The window procedure of a tag. Create reads the map from wparam. Every later message finds the
// tag through userData; after Destroy, userData is 0, so further messages go only to FrDefProc.
uintptr_t GmMapCtlLocationTag(const FrMessage* m, uintptr_t wparam, uintptr_t lparam) {
    switch (m->code) {
    // The image table is shared by all tags. Create's Rebuild resolves images and asserts the
    // table is full, so this build must come before any Create.
    case kFrCodeFirstUse.code:
        BuildImages();
        return FrDefProc(m, wparam, lparam);
    case kFrCodeLastFrame.code:
        ReleaseImages();
        return FrDefProc(m, wparam, lparam);
    case kFrCodePreCreate.code:
        return FrDefProc(m, wparam, lparam);
    case kFrCodeCreate.code: {
        const uintptr_t map = *FrWParam(kFrCodeCreate, wparam);
        ASSERT(map < kMapNone);
        // mode starts at 0 (normal) and blinkDelay at -1.
        auto* t = new CTag{m->frame, uint32_t(map), Array<LocationTagLayer>(16), 0, -1};
        s_tags.Add(t);
        *m->userData = uintptr_t(t);
        // Maps with the travel state get the tag cursor over their tag.
        if (MapTagState(t->map) & kMapTagTravel) {
            wchar_t name[4];
            FileIdToName(kTagCursor, name);
            FrSetCursorImage(m->frame, name, 0, 0);
        }
        Rebuild(t);
        // Registered after the first Rebuild; each of these broadcasts reaches the second switch
        // below.
        for (uint32_t code : {kGuCliEventHolders.code, kPyCliEventModeChanged.code, kChCliEventQuestRemoved.code, kChCliEventLocations.code, kChCliEventLocationTag.code})
            FrRegisterBroadcast(m->frame, code);
        return FrDefProc(m, wparam, lparam);
    }
    default:
        break;
    }
    auto* t = reinterpret_cast<CTag*>(*m->userData);
    if (!t)
        return FrDefProc(m, wparam, lparam);
    switch (m->code) {
    case kFrCodeDestroy.code:
        // The i-- rechecks the entry swapped into slot i, so every copy of the pointer is removed.
        for (uint32_t i = 0; i < s_tags.Count(); ++i)
            if (s_tags[i] == t)
                s_tags.RemoveAtUnordered(i--);
        delete t;
        *m->userData = 0;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeHitClient.code:
        // Clearing the result makes the hit test miss this tag.
        if (!LocationTagTakesMouse(t->map, t->mode))
            *FrWParam(kFrCodeHitClient, wparam)->result = 0;
        return 0;
    case kFrCodeMouseDown.code: {
        const auto* mouse = FrWParam(kFrCodeMouseDown, wparam);
        // Only button 0 notifies, and bit 0 of doubleClick picks the double-click notice.
        if (mouse->button == 0)
            FrNotify(t->frame, mouse->doubleClick & 1 ? kLocationNotifyDoubleClicked : kLocationNotifyClicked);
        return 0;
    }
    case kFrCodeMouseOver.code:
        // Hover entering or leaving changes h, and with it the cell of every Img, placeholder and
        // holder layer.
        Rebuild(t);
        return FrDefProc(m, wparam, lparam);
    case kFrCodeLaidOut.code: {
        const auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        // Each child is placed at half the client size less its anchor and sized to its cell.
        // Example: geometry 0 (anchor 64, 64, cell 128) in a 48×48 client sits at (-40, -40) and
        // is 128×128.
        for (uint32_t i = t->layers.Count(); i-- > 0;) {
            const Visual v = Resolve(t->layers[i], false);
            if (HFrame child = FrGetChild(t->frame, kLayerChildFirst + int32_t(i)))
                FrSetRect(child, {laid->clientWidth / 2 - v.anchor[0], laid->clientHeight / 2 - v.anchor[1]},
                          {v.cell[0], v.cell[1]});
        }
        return FrDefProc(m, wparam, lparam);
    }
    // Reports the margin-trimmed size.
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, wparam)->size = Measure(t);
        return 0;
    case kFrCodeTimer.code:
        // The timer id is kBlinkUp or kBlinkDown.
        Blink(t, FrWParam(kFrCodeTimer, wparam)->id);
        return 0;
    case kLocationCodeMapId.code:
        *FrLParam(kLocationCodeMapId, lparam) = t->map;
        return 0;
    case kLocationCodeMode.code:
        // Only a new mode rebuilds and requests layout, because compact mode picks other images
        // and may change the size.
        if (t->mode != FrWParam(kLocationCodeMode, wparam)) {
            t->mode = FrWParam(kLocationCodeMode, wparam);
            Rebuild(t);
            FrRequestLayout(t->frame);
        }
        return 0;
    case kGuCliEventHolders.code: {
        const ConstMission::CMap* r = Row(t->map);
        // Only alliance-control maps react. The layers are cleared first because the holder layers
        // compare equal across a change of holder (same kind, image and cell), so Rebuild alone
        // would not resolve their tint and emblem again.
        if (r && r->allianceControl) {
            ClearLayers(t);
            Rebuild(t);
        }
        return 0;
    }
    case kPyCliEventModeChanged.code:
        Rebuild(t);
        return 0;
    case kChCliEventQuestRemoved.code: {
        const uint32_t* e = FrWParam(kChCliEventQuestRemoved, wparam);
        const ConstMission::CMap* r = Row(t->map);
        uint32_t count = 0;
        const uint32_t* bits = ChCliGetQuestBits(&count);
        // Rebuilds only when the removed quest is this map's word15 quest and that quest's bit is
        // still set in the character's quest bits; a null event, row or bit array, or an index
        // past the array, skips the rebuild.
        if (e && r && e[0] == r->word15 && bits && e[0] / 32 < count && (bits[e[0] / 32] >> (e[0] % 32) & 1))
            Rebuild(t);
        return 0;
    }
    case kChCliEventLocations.code:
    case kChCliEventLocationTag.code:
        // Only the tag of the map the client is on rebuilds.
        if (MsCliGetMapId() == t->map)
            Rebuild(t);
        return 0;
    default:
        return FrDefProc(m, wparam, lparam);
    }
}

// The window procedure of the labelled tag: it holds a name text and, when UpdateTag wants one, a
// GmMapCtlLocationTag child, and passes the tag's click notices on as its own.
uintptr_t LocationLabel(const FrMessage* m, uintptr_t wparam, uintptr_t lparam) {
    switch (m->code) {
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, wparam, lparam);
    case kFrCodeCreate.code: {
        const uintptr_t map = *FrWParam(kFrCodeCreate, wparam);
        ASSERT(map < kMapNone);
        auto* l = new CLabel{m->frame, uint32_t(map), 0};
        s_labels.Add(l);
        *m->userData = uintptr_t(l);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        const uint32_t state = MapTagState(l->map);
        const ConstMission::CMap* r = Row(l->map);
        // The name exists only when the tag state has the shown bit and the map has a row; it
        // takes font 8 for places and font 7 otherwise, and is never re-created later.
        if ((state & kMapTagShown) && r) {
            HFrame name =
                FrCreate(m->frame, 0x300, kLabelChildName, CtlTextProc, uintptr_t(TextEncodeString(r->nameId)), nullptr);
            FrSetPriority(name, 1);
            FrSetFont(name, state & kMapTagPlace ? 8 : 7);
        }
        UpdateTag(l);
        UpdateHighlight(l);
        // A party mode change can add or drop the tag, and the quest broadcasts change the name's
        // colour.
        for (uint32_t code : {kPyCliEventModeChanged.code, kChCliEventQuestActivated.code, kChCliEventActiveQuestCleared.code})
            FrRegisterBroadcast(m->frame, code);
        return FrDefProc(m, wparam, lparam);
    }
    default:
        break;
    }
    auto* l = reinterpret_cast<CLabel*>(*m->userData);
    if (!l)
        return FrDefProc(m, wparam, lparam);
    switch (m->code) {
    case kFrCodeDestroy.code:
        // The same removal as a tag's: the i-- rechecks the entry swapped into slot i.
        for (uint32_t i = 0; i < s_labels.Count(); ++i)
            if (s_labels[i] == l)
                s_labels.RemoveAtUnordered(i--);
        delete l;
        *m->userData = 0;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeChildNotify.code: {
        // Only the tag's clicks: the name's text control tells of each
        // decoded text with the same notification number, which is no click.
        const auto* n = FrWParam(kFrCodeChildNotify, wparam);
        if (n->childId == kLabelChildTag &&
            (n->code == kLocationNotifyClicked.code || n->code == kLocationNotifyDoubleClicked.code) && n->wparam == 0)
            FrNotify(l->frame, n->code == kLocationNotifyClicked.code ? kLocationNotifyClicked : kLocationNotifyDoubleClicked);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        const auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        // An empty client is skipped; otherwise the name is docked before the tag, within one
        // shared rectangle.
        if (laid->clientWidth > 0 && laid->clientHeight > 0) {
            FrRect rest = {0, 0, laid->clientWidth, laid->clientHeight};
            for (int32_t id : {kLabelChildName, kLabelChildTag})
                if (HFrame child = FrGetChild(l->frame, id))
                    FrDock(child, 0x103, &rest, nullptr);
        }
        return FrDefProc(m, wparam, lparam);
    }
    case kFrCodeMeasure.code: {
        // With a tag, the label is as wide as the wider child and as tall as the tag plus twice
        // the name: a tag 60 high with a name 16 high gives 92. Without a tag it takes the name's
        // size, which is 0×0 when there is no name either.
        Vec2 tag{0, 0}, name{0, 0};
        if (HFrame t = FrGetChild(l->frame, kLabelChildTag))
            FrMeasure(&tag, t, {1.0e6f, 1.0e6f});
        if (HFrame n = FrGetChild(l->frame, kLabelChildName))
            FrMeasure(&name, n, {1.0e6f, 1.0e6f});
        *FrWParam(kFrCodeMeasure, wparam)->size =
            FrGetChild(l->frame, kLabelChildTag) ? Vec2{std::max(tag.x, name.x), 2 * name.y + tag.y} : name;
        return 0;
    }
    case kLocationCodeMapId.code:
        *FrLParam(kLocationCodeMapId, lparam) = l->map;
        return 0;
    case kLocationCodeMode.code: {
        // Mode 1 hides the name and mode 0 shows it; the tag, if there is one, gets the same mode
        // and rebuilds only if the mode changed.
        const uint32_t mode = FrWParam(kLocationCodeMode, wparam);
        ASSERT(mode <= 1);
        if (HFrame name = FrGetChild(l->frame, kLabelChildName))
            FrShow(name, mode == 0 ? 1 : 0);
        if (HFrame tag = FrGetChild(l->frame, kLabelChildTag))
            FrSend(tag, kLocationCodeMode, mode);
        return 0;
    }
    case kPyCliEventModeChanged.code:
        // Party mode can change only the tag; the name's colour depends on the quest alone.
        UpdateTag(l);
        return 0;
    case kChCliEventQuestActivated.code:
    case kChCliEventActiveQuestCleared.code:
        UpdateHighlight(l);
        return 0;
    default:
        return FrDefProc(m, wparam, lparam);
    }
}
