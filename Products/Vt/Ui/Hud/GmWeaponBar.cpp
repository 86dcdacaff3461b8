/*
 * Runs the weapon-set bar and its slots. The bar keeps the confirmed set and at most one pending
 * request. A slot pick, a select message, cycling or a drop on an inactive slot sends a request to
 * the character client, lights the new slot at once and blocks further picks. The block lasts
 * until the item client reports the active set or a refusal. Each enabled set has a slot child
 * drawing one model made of the slot art, its glow, the set's item icons and a key label, and it
 * eases its highlight between 0.75 and 1 on time steps. All slots share the slot art texture,
 * which lives from the bar's creation to its destruction, and preference flags add and remove
 * slots while the bar runs.
 */
#include "GmWeaponBar.h"
#include "InvSlot.h"
#include "FrCodes.h"
#include "GmChat.h"
#include "GmTipItem.h"
#include "UiIcon.h"
#include "PrApi.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ItCli.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTip.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "GmViewCodes.h"

namespace {

constexpr const char* kSource = "GmWeaponBar";
constexpr float kBase = 52.0f;  // the slot art's own size
// Neighbouring slots overlap by a quarter of a cell, across and down.
constexpr float kOverlap = 0.25f;
// Inactive slots are drawn at 0.75 of their cell and the active one at 1.
constexpr float kHighlightLow = 0.75f;
// At 2 per second the highlight crosses the 0.25 between its ends in 0.125 seconds.
constexpr float kHighlightRate = 2.0f;  // per second
// Set i is bound to key action 129 + i; GmWeaponLabelKey searches the key map for it.
constexpr uint32_t kKeyActionFirst = 129;
constexpr float kLabelSize = 24.0f;

// The slot art: the left half of the texture is the slot, the right half
// its glow; the label atlas holds 5 by 5 key labels of 24 texels.
constexpr uint32_t kSlotArt = 144758;
constexpr uint32_t kLabelArt = 143032;
constexpr uint32_t kArtFlags = 16;
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kStagePlain = 2432, kStageGlow = 2458;
constexpr uint32_t kMaterialFlags = 992;
constexpr uint32_t kSlotSortOrder = 11, kLabelSortOrder = 15;
constexpr uint32_t kModelLayer = 6;
constexpr float kLabelCell = 0.1875f;     // 24 of 128 texels
constexpr float kLabelInset = 0.0390625f;  // in cells
constexpr float kIconShift = -0.09375f;
enum : uint32_t {
    // Texture transform indices: the materials name one per stage, and TextureTransform fills them
    // on the model.
    kTransformSlot = 0,
    kTransformGlow = 1,
    kTransformLabel = 2,
    kTransformIcon = 3,
};
constexpr uint32_t kTipAnchor = 10, kTipAlign = 3;
constexpr uint32_t kTipFullText = 0xFF;
constexpr uint32_t kDragTakes = 6;

// Shared by the bar's slots while the bar lives; one bar at a time.
HGrTexture s_slotArt = nullptr;
// Lets the bar's creation assert that no other bar holds the art.
bool s_slotArtLoaded = false;

enum : uint32_t {
};

// current is the set last confirmed; pending is the requested set awaiting an answer, or
// kGmWeaponNoSet when there is none.
struct Bar {
    uint32_t current;
    uint32_t pending;
};
struct Slot {
    // drawn is the size of the last paint, and a different size drops the model. highlight runs
    // from 0.75 to 1. labelKey is the key bound to the set, kFrKeyMapCount when none, and it
    // starts at ~0u so the first refresh always stores a key.
    Vec2 drawn;
    uint32_t set;
    uint32_t active;
    float scale;
    float highlight;
    HGrModel model;  // owned
    uint32_t weapon, offHand;
    uint32_t labelKey;
};

template <class T>
T* Object(const FrMessage* m) {
    // Asserts that the instance data exists before casting it.
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<T*>(*m->userData);
}

bool Enabled(uint32_t set) { return PrGetFlag(kGmWeaponPrefFirst + set) != 0; }

HFrame CreateSlot(HFrame bar, uint32_t set) {
    // The name is "Slot" followed by the set plus 1; the set index also goes in as the creation
    // parameter.
    wchar_t name[8];
    swprintf(name, 8, L"Slot%u", set + 1);
    return FrCreate(bar, 0, kGmWeaponSlotBase + int32_t(set), GmWeaponSlotProc, set, name);
}

void TellSlots(HFrame bar, uint32_t set) {
    // The slots hear the set the bar settled on as the item client's event,
    // its own record handed to each slot as a message of the event's code.
    const ItCliInventoryValueEvent active = {0, set};
    // Sets without a slot child are skipped.
    for (uint32_t i = 0; i < kGmWeaponSets; ++i)
        if (HFrame slot = FrGetChild(bar, kGmWeaponSlotBase + int32_t(i)))
            FrSendEvent(slot, kItCliEventActiveWeaponSet, &active);
}

void Select(HFrame frame, Bar* b, uint32_t set) {
    // Only our own slots, keys 129 to 132 and the cycling reach here.
    ASSERT_AS(set < kGmWeaponSets, kSource);
    // Ignored while a request is pending and for disabled sets, so a second pick before the answer
    // comes does nothing.
    if (b->pending != kGmWeaponNoSet || !Enabled(set))
        return;
    if (set != b->current) {
        // The new slot is lit before the request is sent; a refusal later relights the confirmed
        // one.
        TellSlots(frame, set);  // the new slot lights up at once
        b->pending = set;
        ChCliSelectWeaponSet(set);
    } else {
        // Picking the current set sends ChCliSend34 instead of a new selection.
        ChCliSend34();  // the client checks the controlled agent itself
    }
    // With the chat-link key held the set is shown in the chat as well.
    if (GmIsCalloutKeyHeld()) {
        // The set's items are read only when the player inventory exists, and nothing is sent if
        // both are 0.
        uint32_t weapon = 0, offHand = 0;
        if (ItCliHasPlayerInventory())
            ItCliGetWeaponSet(set, &weapon, &offHand);
        if (weapon || offHand)
            ChCliSend2b(ChCliGetControlledAgentId(), weapon, offHand);
    }
}

void Cycle(HFrame frame, Bar* b, bool forward) {
    // Cycling starts from the confirmed set, or from the item client's when none is confirmed.
    uint32_t start = b->current != kGmWeaponNoSet ? b->current : ItCliGetActiveWeaponSet();
    start %= kGmWeaponSets;
    for (uint32_t set = start;;) {
        // Going back adds the set count less 1, so the value stays unsigned. With four sets, going
        // back from 0 visits 3, 2 and 1, then stops on reaching 0 again with nothing selected.
        set = (set + (forward ? 1 : kGmWeaponSets - 1)) % kGmWeaponSets;
        if (set == start)
            return;
        if (Enabled(set)) {
            // Only the nearest enabled set is tried, even if Select then ignores it.
            Select(frame, b, set);
            return;
        }
    }
}

void Arrange(HFrame frame, float w, float h) {
    GmWeaponGrid grid;
    GmWeaponBarGrid(w, h, &grid);
    // Each existing slot gets a square cell at its grid position; a missing slot leaves its place
    // empty.
    for (uint32_t i = 0; i < kGmWeaponSets; ++i)
        if (HFrame slot = FrGetChild(frame, kGmWeaponSlotBase + int32_t(i))) {
            float x, y;
            GmWeaponBarSlotPosition(&grid, h, i, &x, &y);
            FrSetRect(slot, {x, y}, {grid.cell, grid.cell});
        }
}

// ---- Slots -------------------------------------------------------------------

// The bar can come before the character's inventory does.
void RefreshItems(Slot* s) {
    // Both items are cleared first, so without an inventory the slot shows no items and no tip.
    s->weapon = s->offHand = 0;
    if (ItCliHasPlayerInventory())
        ItCliGetWeaponSet(s->set, &s->weapon, &s->offHand);
}

void SetTip(HFrame frame, const Slot* s) {
    // Both items give the pair tooltip with the weapon above; one item gives the single tooltip;
    // none clears the tip.
    if (s->weapon && s->offHand) {
        const GmTipItemPairParam tip = {s->weapon, s->offHand, kTipFullText};
        FrSetTip(frame, 0, GmTipItemPairProc, &tip, sizeof tip);
    } else if (s->weapon || s->offHand) {
        const GmTipItemParam tip = {s->weapon ? s->weapon : s->offHand, kTipFullText};
        FrSetTip(frame, 0, GmTipItemProc, &tip, sizeof tip);
    } else {
        FrClearTip(frame);
    }
}

// Texture slot 3's record into the model's texture transform index.
template <class F>
void TextureTransform(HGrModel model, uint32_t index, F build) {
    // The texture matrix is pushed and popped around the build, so the global matrix is left as it
    // was.
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    build();
    GrModelSetTextureTransform(model, index);
    GrTransformPop(kGrTransformTexture, 1);
}

void SetLabelTransform(const Slot* s) {
    const uint32_t cell = GmWeaponLabelCell(s->labelKey);
    // Worked example: cell 12 is column 2, row 2 of the five by five atlas.
    const float column = float(cell % 5), row = float(cell / 5);
    TextureTransform(s->model, kTransformLabel, [&] {
        GrTransformScale3(kGrTransformTexture, {kLabelCell, kLabelCell, 0.0f});
        GrTransformTranslate(kGrTransformTexture, {column + kLabelInset, row + kLabelInset, 0.0f});
    });
}

void SetSlotTransforms(const Slot* s) {
    // The slot scales u by half, so it reads the left half; the glow also moves by 1 in the halved
    // space, which is the right half.
    TextureTransform(s->model, kTransformSlot, [] { GrTransformScale3(kGrTransformTexture, {0.5f, 1.0f, 0.0f}); });
    TextureTransform(s->model, kTransformGlow, [] {
        GrTransformScale3(kGrTransformTexture, {0.5f, 1.0f, 0.0f});
        GrTransformTranslate(kGrTransformTexture, {1.0f, 0.0f, 0.0f});
    });
    // The icon transform is set only when the set holds an item.
    if (s->weapon || s->offHand)
        TextureTransform(s->model, kTransformIcon,
                         [] { GrTransformTranslate(kGrTransformTexture, {kIconShift, 0.0f, 0.0f}); });
}

// The set's look: slot, glow and the items' icons over it. Null while the
// slot art is not there.
HGrMaterial SlotMaterial(const Slot* s) {
    if (!s_slotArt)
        return nullptr;
    // Stages 0 and 1 are the slot and its glow. Icons follow from stage 2, off-hand before weapon,
    // and count grows only for each icon found.
    HGrTexture textures[4] = {s_slotArt, s_slotArt};
    uint32_t ops[4] = {kStageOp, kStageOp, kStageOp, kStageOp};
    uint32_t stages[4] = {kStagePlain, kStageGlow, kStagePlain, kStagePlain};
    int32_t transforms[4] = {kTransformSlot, kTransformGlow, kTransformIcon, kTransformIcon};
    uint32_t count = 2;
    HGrTexture icons[2] = {};
    for (uint32_t item : {s->offHand, s->weapon})
        if (item)
            if (HGrTexture icon = UiIconGetItemIcon(item))
                icons[count - 2] = textures[count] = icon, ++count;
    HGrMaterial material =
        GrMaterialCreate(count, textures, ops, stages, nullptr, transforms, kMaterialFlags, kSlotSortOrder);
    // The icon handles are closed after the material is made; null entries are skipped.
    for (HGrTexture icon : icons)
        HandleCloseIfSet(icon);
    return material;
}

HGrMaterial LabelMaterial() {
    wchar_t name[4] = {};
    // The atlas is loaded on every call, and its handle is closed once the material is made. The
    // result is null when loading fails.
    FileIdToName(kLabelArt, name);
    HGrTexture atlas = GrTextureLoad(name, kArtFlags);
    if (!atlas)
        return nullptr;
    const uint32_t op = kStageOp, stage = kStagePlain;
    const int32_t transform = kTransformLabel;
    HGrMaterial material =
        GrMaterialCreate(1, &atlas, &op, &stage, nullptr, &transform, kMaterialFlags, kLabelSortOrder);
    HandleClose(atlas);
    return material;
}

struct QuadVertex {
    float x, y, z, u, v;
};
constexpr GrFvf kQuadFvf = 0x101;  // {x, y, z, u, v}

// A square from (0, 0) of the side, u 0 to 1 left to right, v 1 at the
// bottom to 0 at the top.
HGrGeoset Square(float side) {
    QuadVertex v[4] = {{0, 0, 0, 0, 1}, {side, 0, 0, 1, 1}, {0, side, 0, 0, 0}, {side, side, 0, 1, 0}};
    // Two triangles, 0-2-1 and 1-2-3, cover the square.
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, kQuadFvf, v, 6, indices, 0);
}

// The model's place and glow follow the highlight: it grows about the
// slot's centre and its glow comes up from nothing at 0.75.
void ApplyHighlight(const Slot* s) {
    // Not placed before the first paint gives the slot a size.
    if (!s->model || !(std::min(s->drawn.x, s->drawn.y) > 0.0f))
        return;
    // Worked example: a drawn size of 52 by 52 and a highlight of 0.75 move the model by 6.5 and
    // scale it by 0.75, giving a 39 square centred in the slot.
    const float h = s->highlight;
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {(1.0f - h) * s->drawn.x * 0.5f, (1.0f - h) * s->drawn.y * 0.5f, 0.0f});
    GrTransformScale(kGrTransformWorld, h * std::min(s->drawn.x, s->drawn.y) / kBase);
    GrModelSetTransform(s->model, 0);
    GrTransformPop(kGrTransformWorld, 1);
    // The glow's alpha is (h - 0.75) times 4, clamped to 0 to 1: 0 at 0.75, 128 at 0.875 (127.5
    // rounded), 255 at 1.
    const uint32_t alpha = uint32_t(std::lround(std::clamp((h - kHighlightLow) * 4.0f, 0.0f, 1.0f) * 255.0f));
    GrModelSetColor(s->model, alpha << 24 | 0x00FFFFFFu);
}

void DropModel(Slot* s) {
    // Closes the model if there is one and clears the pointer, so BuildLook makes a new one.
    HandleCloseIfSet(s->model);
    s->model = nullptr;
}

// A new material replaces part 0's when the model exists; otherwise the
// model is made.
void BuildLook(Slot* s) {
    // Without the slot art nothing changes, not even an existing model.
    HGrMaterial material = SlotMaterial(s);
    if (!material)
        return;
    if (s->model) {
        GrModelSetMaterial(s->model, 0, material);
    } else {
        // A new model needs the label material and both squares. Part 0 is the slot square with
        // the slot material, and part 1 the label square with the label material.
        HGrMaterial label = LabelMaterial();
        HGrGeoset squares[2] = {Square(kBase), Square(kLabelSize)};
        if (label && squares[0] && squares[1]) {
            HGrMaterial materials[2] = {material, label};
            HHandle geometry[2] = {squares[0], squares[1]};
            s->model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
        }
        // The squares and the label material are closed whether or not the model was made.
        for (HGrGeoset g : squares)
            HandleCloseIfSet(g);
        HandleCloseIfSet(label);
        if (s->model) {
            GrModelSetLayer(s->model, kModelLayer);
            // The label transform is set only when the model is made; RefreshLabel updates it
            // later.
            SetLabelTransform(s);
        }
    }
    // The slot material's handle is closed here in both branches.
    HandleClose(material);
    if (s->model) {
        // Slot transforms are set again on every build, since the icon transform depends on the
        // items.
        SetSlotTransforms(s);
        ApplyHighlight(s);
    }
}

void RefreshLabel(HFrame frame, Slot* s) {
    const uint32_t key = GmWeaponLabelKey(s->set);
    // An unchanged key leaves the model and the content alone.
    if (key == s->labelKey)
        return;
    s->labelKey = key;
    if (s->model)
        SetLabelTransform(s);
    // Clearing the content makes the slot paint again with the new label.
    FrClearContent(frame);
}

void Animate(HFrame frame, Slot* s, float seconds) {
    // Worked example: an active slot at highlight 0.75, with steps of 0.05 seconds, goes to 0.85,
    // then 0.95, then clamps at 1 on the third step, and the time step is dropped.
    float target = s->active ? 1.0f : kHighlightLow;
    float step = kHighlightRate * seconds;
    s->highlight = s->active ? std::min(target, s->highlight + step) : std::max(target, s->highlight - step);
    // Reaching the target ends the time-step listening that the active-set event started.
    if (s->highlight == target)
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
    ApplyHighlight(s);
    FrClearContent(frame);
}

void Paint(HFrame frame, Slot* s, const FrPaintInfo* p) {
    // Only layer bit 1 paints.
    if (!(p->layers & 1))
        return;
    // A new size drops the model so it is rebuilt for that size.
    if (p->width != s->drawn.x || p->height != s->drawn.y) {
        DropModel(s);
        s->drawn = {p->width, p->height};
    }
    if (!s->model)
        BuildLook(s);
    if (s->model) {
        ApplyHighlight(s);
        // The highlight is applied again on each paint, since the model's place depends on the
        // drawn size.
        FrAddModels(frame, 1, &s->model, 0);
    }
}

// A weapon or off-hand item of the player's that exists: the items a slot
// takes. The drag's item comes from another window.
uint32_t DraggedWeapon(const FrDragMsg* d) {
    if (!d)
        return 0;
    // A missing item, an unknown item, an item whose kind can't be read, or a kind with neither of
    // its two low bits set gives 0.
    const uint32_t item = FrDragData(kInvDragItem, d).value_or(0);
    uint32_t kind = 0;
    if (!item || !ItCliItemExists(item) || !ItCliGetItemKind(item, &kind))
        return 0;
    return (kind & 3) ? item : 0;
}

void Drop(HFrame frame, Slot* s, const FrDragMsg* d) {
    const uint32_t item = DraggedWeapon(d);
    if (!item)
        return;
    // An inactive slot first asks the bar to select its set.
    if (!s->active)
        FrNotify(frame, kGmWeaponSlotNotifyPicked, s->set);
    // active is read again after the notify, so if the bar's answer has already marked this slot
    // active, the item is also equipped in the same drop.
    if (s->active) {
        const GmEquipRequest record = {item, ChCliGetControlledAgentId()};
        FrBroadcast(kGmEvtItemEquip, &record);
    }
}

}  // namespace

void GmWeaponBarGrid(float w, float h, GmWeaponGrid* out) {
    ASSERT(out);
    *out = {kGmWeaponSets, 1, 0.0f, 0.0f, 0.0f};
    // A zero height leaves one row holding all sets, with every size 0.
    if (h == 0.0f)
        return;
    uint32_t best = 1;
    float bestError = INFINITY;
    // Picks the column count d among 1, 2 and 4 whose d² / 4 lies nearest the width-to-height
    // ratio; a tie keeps the smaller count.
    for (uint32_t d : {1u, 2u, 4u}) {
        float error = std::fabs(w / h - float(d * d) / 4.0f);
        if (error < bestError)
            best = d, bestError = error;
    }
    // Worked example with four sets: 100 by 100 gives ratio 1, so 2 columns and 2 rows. Across and
    // down are 1.75, the cell is 57.14 and the grid is 100 by 100.
    out->columns = best, out->rows = kGmWeaponSets / best;
    float across = float(out->columns) - kOverlap * float(out->columns - 1);
    float down = float(out->rows) - kOverlap * float(out->rows - 1);
    out->cell = std::min(w / across, h / down);
    out->width = out->cell * across;
    out->height = out->cell * down;
}

void GmWeaponBarSlotPosition(const GmWeaponGrid* grid, float h, uint32_t set, float* x, float* y) {
    ASSERT(grid && x && y && set < kGmWeaponSets);
    // Slots step by three quarters of a cell, and rows go up from the bottom edge. Worked example:
    // cell 40, 2 columns and set 3 give x 30 and y h - 30 - 40.
    const float step = (1.0f - kOverlap) * grid->cell;
    *x = float(set % grid->columns) * step;
    *y = h - step * float(set / grid->columns) - grid->cell;
}

uint32_t GmWeaponLabelCell(uint32_t key) {
    // Two runs of nine keys share cells 0 to 8, keys 48 and 95 share cell 9, keys 32 to 43 take
    // cells 10 to 21, and any other key takes cell 24. Key 51 gives cell 2 and key 35 gives cell
    // 13.
    if (key >= 49 && key <= 57)
        return key - 49;
    if (key == 48 || key == 95)
        return 9;
    if (key >= 96 && key <= 104)
        return key - 96;
    if (key >= 32 && key <= 43)
        return key - 32 + 10;
    return 24;
}

uint32_t GmWeaponLabelKey(uint32_t set) {
    ASSERT(set < kGmWeaponSets);
    uint32_t map[kFrKeyMapCount];
    FrGetKeyMap(kFrKeyMapCount, map);
    // Returns the first key mapped to the set's action.
    for (uint32_t key = 0; key < kFrKeyMapCount; ++key)
        if (map[key] == kKeyActionFirst + set)
            return key;
    return kFrKeyMapCount;
}

uintptr_t GmWeaponBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // One bar at a time holds the slot art.
        ASSERT_AS(!s_slotArtLoaded, kSource);
        wchar_t name[4] = {};
        FileIdToName(kSlotArt, name);
        s_slotArt = GrTextureLoad(name, kArtFlags);
        s_slotArtLoaded = true;
        // The bar's state is zeroed memory held through userData until destroy.
        auto* b = static_cast<Bar*>(MemAlloc(sizeof(Bar), kMemZero, kSource, __LINE__));
        // The bar starts from the item client's active set, with nothing pending.
        b->current = ItCliGetActiveWeaponSet();
        b->pending = kGmWeaponNoSet;
        *m->userData = reinterpret_cast<uintptr_t>(b);
        for (uint32_t code : {uint32_t(kPrEvtFlagChanged.code), uint32_t(kItCliEventActiveWeaponSet.code), uint32_t(kItCliEventWeaponSetRefused.code)})
            FrRegisterBroadcast(m->frame, code);
        FrMouseSetFlags(m->frame, 0, ~0u);
        // Only enabled sets get a slot; TellSlots then lights the current one.
        for (uint32_t set = 0; set < kGmWeaponSets; ++set)
            if (Enabled(set))
                CreateSlot(m->frame, set);
        TellSlots(m->frame, b->current);
        break;
    }
    case kFrCodeDestroy.code:
        // The art is released and the flag cleared, so another bar may be created.
        HandleCloseIfSet(s_slotArt);
        s_slotArt = nullptr;
        s_slotArtLoaded = false;
        MemFree(Object<Bar>(m));
        *m->userData = 0;
        break;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        // Only the picked notification from a slot id selects a set.
        if (n->childId >= kGmWeaponSlotBase && n->childId < kGmWeaponSlotBase + int32_t(kGmWeaponSets) &&
            n->code == kGmWeaponSlotNotifyPicked.code)
            Select(m->frame, Object<Bar>(m), FrWParam(kGmWeaponSlotNotifyPicked, n));
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        Arrange(m->frame, r->clientWidth, r->clientHeight);
        break;
    }
    // The bar asks for exactly its grid's size.
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        GmWeaponGrid grid;
        GmWeaponBarGrid(r->availableWidth, r->availableHeight, &grid);
        *r->size = {grid.width, grid.height};
        return 0;
    }
    case kGmWeaponBarSelect.code:
        Select(m->frame, Object<Bar>(m), FrWParam(kGmWeaponBarSelect, w));
        return 0;
    case kGmWeaponBarCycle.code:
        Cycle(m->frame, Object<Bar>(m), FrWParam(kGmWeaponBarCycle, w) != 0);
        return 0;
    case kGmWeaponBarGetState.code: {
        Bar* b = Object<Bar>(m);
        *FrLParam(kGmWeaponBarGetState, l) = {b->current, b->pending};
        // Returns 1 to mark the state record as filled.
        return 1;
    }
    case kItCliEventActiveWeaponSet.code: {
        // The set comes from the server: one above 3 only ends the wait.
        Bar* b = Object<Bar>(m);
        const ItCliInventoryValueEvent* e = FrWParam(kItCliEventActiveWeaponSet, w);
        // A null event counts as no set.
        const uint32_t set = e ? e->value : kGmWeaponNoSet;
        // Only a set matching the pending request becomes current; any event clears the wait.
        if (set == b->pending && set < kGmWeaponSets) {
            b->current = set;
            TellSlots(m->frame, set);
        }
        b->pending = kGmWeaponNoSet;
        return 0;
    }
    case kItCliEventWeaponSetRefused.code: {
        Bar* b = Object<Bar>(m);
        // A refusal ends the wait and relights the confirmed set's slot.
        b->pending = kGmWeaponNoSet;
        TellSlots(m->frame, b->current);
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        const PrChange* change = FrWParam(kPrEvtFlagChanged, w);
        // Only the weapon-set preference flags matter here.
        if (!change || change->index < kGmWeaponPrefFirst || change->index >= kGmWeaponPrefFirst + kGmWeaponSets)
            return 0;
        uint32_t set = change->index - kGmWeaponPrefFirst;
        HFrame slot = FrGetChild(m->frame, kGmWeaponSlotBase + int32_t(set));
        // A newly enabled set gets a slot, and TellSlots lights the confirmed set; a disabled set
        // loses its slot. Either way the bar lays out again.
        if (change->value && !slot) {
            CreateSlot(m->frame, set);
            TellSlots(m->frame, Object<Bar>(m)->current);
        } else if (!change->value && slot) {
            FrDestroy(slot);
        }
        FrRequestLayout(m->frame);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}

uintptr_t GmWeaponSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The set arrives as the creation parameter; scale starts at 1 and the highlight at 0.75.
        auto* s = static_cast<Slot*>(MemAlloc(sizeof(Slot), kMemZero, kSource, __LINE__));
        *s = {{0.0f, 0.0f}, uint32_t(*FrWParam(kFrCodeCreate, w)), 0, 1.0f, kHighlightLow, nullptr,
              0, 0, ~0u};
        ASSERT_AS(s->set < kGmWeaponSets, kSource);
        *m->userData = reinterpret_cast<uintptr_t>(s);
        FrMouseSetFlags(m->frame, 8, 0);
        FrSetTipPlacement(m->frame, kTipAnchor, kTipAlign, {0.0f, 0.0f});
        RefreshItems(s);
        SetTip(m->frame, s);
        // Icon releases, changes to any weapon set and key map changes reach every slot, and each
        // handler filters for its own.
        for (uint32_t code : {uint32_t(kUiEvtItemIconReleased.code), uint32_t(kItCliEventWeaponSet.code), uint32_t(kFrCodeKeyMapChanged)})
            FrRegisterBroadcast(m->frame, code);
        // Runs with labelKey at ~0u, so the bound key is always stored here.
        RefreshLabel(m->frame, s);
        break;
    }
    case kFrCodeDestroy.code: {
        Slot* s = Object<Slot>(m);
        DropModel(s);
        MemFree(s);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code:
        Paint(m->frame, Object<Slot>(m), FrWParam(kFrCodePaint, w));
        return 0;
    case kFrCodeDrop.code:
        Drop(m->frame, Object<Slot>(m), FrWParam(kFrCodeDrop, w));
        return 0;
    case kFrCodeDragOver.code: {
        auto* d = FrWParam(kFrCodeDragOver, w);
        if (DraggedWeapon(d))
            FrDragAnswer(d, kDragTakes);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        // scale is the cell's shorter side over the art's 52.
        Object<Slot>(m)->scale = std::min(r->clientWidth, r->clientHeight) / kBase;
        break;
    }
    case kFrCodeHitClient.code: {
        // Only the drawn square hits: it grows with the highlight about
        // its centre.
        auto* hit = FrWParam(kFrCodeHitClient, w);
        Slot* s = Object<Slot>(m);
        // Worked example: scale 1 and highlight 0.75 give a 39 square from 6.5 to 45.5; points
        // exactly on the edges miss.
        float size = s->scale * s->highlight * kBase;
        float offset = (1.0f - s->highlight) * s->scale * kBase * 0.5f;
        *hit->result = hit->x > offset && hit->x < offset + size && hit->y > offset && hit->y < offset + size;
        return 0;
    }
    case kFrCodeMouseDown.code:
        // Only button 0 picks; the bar decides whether to select.
        if (FrWParam(kFrCodeMouseDown, w)->button == 0)
            FrNotify(m->frame, kGmWeaponSlotNotifyPicked, Object<Slot>(m)->set);
        break;
    case kFrCodeTimeStep:
        // The smoothed step in seconds drives Animate.
        Animate(m->frame, Object<Slot>(m), FrWParam(kFrEvtTimeStep, w)->smoothed);
        break;
    case kFrCodeKeyMapChanged:
        RefreshLabel(m->frame, Object<Slot>(m));
        break;
    case kItCliEventActiveWeaponSet.code: {
        Slot* s = Object<Slot>(m);
        const ItCliInventoryValueEvent* e = FrWParam(kItCliEventActiveWeaponSet, w);
        // Each slot lights when the value is its set; a null event turns it off.
        s->active = e && e->value == s->set;
        // The active slot gets priority 1. Every slot starts time steps to ease its highlight, and
        // Animate stops them at the target.
        FrSetPriority(m->frame, s->active ? 1 : 0);
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        return 0;
    }
    case kItCliEventWeaponSet.code: {
        Slot* s = Object<Slot>(m);
        // Only a change to this slot's own set rebuilds its items, look and tip.
        if (const ItCliInventoryValueEvent* e = FrWParam(kItCliEventWeaponSet, w); e && e->value == s->set) {
            RefreshItems(s);
            BuildLook(s);
            SetTip(m->frame, s);
            FrClearContent(m->frame);
        }
        return 0;
    }
    case kUiEvtItemIconReleased.code: {
        // The item's icon was dropped: the look loads it again.
        Slot* s = Object<Slot>(m);
        const uint32_t item = FrWParam(kUiEvtItemIconReleased, w);
        // Rebuilt only for the icon of one of this slot's items.
        if (item && (item == s->weapon || item == s->offHand)) {
            BuildLook(s);
            FrClearContent(m->frame);
        }
        return 0;
    }
    case kGmWeaponSlotGetState.code: {
        Slot* s = Object<Slot>(m);
        *FrLParam(kGmWeaponSlotGetState, l) = {s->set,       s->active,   s->scale,
                                                    s->highlight, s->labelKey, GmWeaponLabelCell(s->labelKey),
                                                    s->weapon,    s->offHand,  uintptr_t(s->model)};
        // Returns 1 to mark the state record as filled; the label cell is worked out from the
        // stored key.
        return 1;
    }
    }
    return FrDefProc(m, w, l);
}
