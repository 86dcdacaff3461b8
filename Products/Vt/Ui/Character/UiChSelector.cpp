/*
 * Implements the character selector strip: a window (CSelector) that owns a card selector child
 * and one entry per card. Each entry holds a copy of a character, a reference to its model and a
 * background quad for its region. The parent drives the strip through CharSelectorProc messages
 * (add, clear, select, remove, rename and queries), and a pick in the card child comes back up as
 * kCharSelectorNotifyPick. Before each render, UpdatePortraits draws each on-screen character into
 * one of a fixed set of render targets in turn, then hands the target's material, or a copied
 * picture, to that character's card. All drawing and handle closing goes through the service table
 * s, which tests can replace.
 */
#include "CrCodes.h"
#include "UiChSelector.h"
#include "ChSummary.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "MdlFrame.h"
#include "Mem.h"
#include "Str.h"
#include "UiCardSelect.h"
#include "UiChModel.h"
#include "UiCtlInstance.h"
#include <iterator>
#include <new>

namespace {

constexpr const char* kSource = "UiChSelector";

// Portraits need the device to report the kCapsRenderTargets bit in setting 19; with no device the
// caps read as 0.
constexpr uint32_t kDeviceCapsSetting = 19;
constexpr uint32_t kCapsRenderTargets = 0x80000;
constexpr uint32_t kDefaultCardTextureFlags = 32;
constexpr uint32_t kBackgroundMaterialFlags = 448;
constexpr uint32_t kTargetMaterialFlags = 384;
// Link key whose first location is taken as the head; with no model or no such link the camera
// frames kHeadWithoutLink.
constexpr uint32_t kHeadLinkKey = 0x9A20;
constexpr Vec3 kHeadWithoutLink = {0, 0, -60};
// The eye sits at head + kEyeFromHead, looking at the head with -z as up; e.g. the default head
// (0, 0, -60) puts the eye at (0, 77.077, -32.272).
constexpr Vec3 kEyeFromHead = {0, 77.077f, 27.728f};
constexpr float kPortraitFov = 0.21055f;  // radians across
constexpr float kPortraitDistance = 1000.0f;
constexpr uint32_t kNameLength = 20;

// The band along the strip's top edge.
constexpr uint32_t kBandTexture = 200570;
constexpr float kBandHeight = 256.0f;
constexpr float kBandSide = 502.0f;
constexpr FrTexels kBandSize = {1024, 256};
constexpr uint32_t kBandStageOp = 0;

// Create parameters handed to the card selector child in OnCreate.
const UiCardSelectorCreate kCards = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};

// Indexed by the region number from CharSelectorEntryRegion; the static_assert in
// CharSelectorRegionTexture keeps its length equal to kCharSelectorRegionCount.
constexpr uint32_t kRegionTextures[kCharSelectorRegionCount] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

// ---- The real drawing ----

uint32_t DeviceCaps() { return GrDeviceExists() ? GrDeviceGetCurrentSetting(nullptr, kDeviceCapsSetting) : 0; }

// A target counts only if the device can flush while it is bound; a failed one is closed and null
// is returned, and the render target is reset to none either way.
HHandle CreateTarget(uint32_t side) {
    HGrTexture texture = GrTextureCreateTarget(ImgSize{side, side}, 0);
    if (!texture)
        return nullptr;
    GrDeviceSetRenderTarget(nullptr, texture, 1);
    const uint32_t flushed = GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    if (!flushed) {
        HandleClose(texture);
        return nullptr;
    }
    return texture;
}

HHandle TextureOfFile(uint32_t fileId, uint32_t flags) {
    wchar_t name[8];
    FileIdToName(fileId, name);
    return GrTextureLoad(name, flags);
}

// A one-stage material, with stage op 0, over the given texture.
HHandle MaterialOfTexture(HHandle texture, uint32_t flags) {
    const uint32_t op = 0;
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, flags, 0);
}


// Pushes its own projection and view and pops both at the end, leaving the caller's transforms as
// they were. The target is cleared to black, then the background quad is drawn, then the models,
// and the device is flushed after the target is released.
void RenderPortrait(HHandle target, Vec3 head, uint32_t count, const HHandle* models, HHandle background) {
    const Vec3 eye = Vec3Add(head, kEyeFromHead);
    GrTransformPush(kGrTransformProjection);
    GrTransformIdentity(kGrTransformProjection);
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, kPortraitFov, kPortraitDistance, 1.0f);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, eye, head, Vec3{0, 0, -1});
    const Vec3 look = Vec3Sub(head, eye);
    ModelViewChanged(eye.x, eye.y, eye.z, look.x, look.y, look.z);
    // The models are attached to the view only after the camera is set, so they render from the
    // portrait camera.
    GrModelsAttachCurrentView(count, models);
    GrDeviceSetRenderTarget(nullptr, target, 1);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 3, &black);
    if (background)
        GrDeviceRender(nullptr, 1, &background, 0);
    GrDeviceRender(nullptr, count, models, 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceFlush(nullptr);
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
}

// Drawn with identity transforms, the projection counts as a perspective
// one whose clip w is the depth: a quad of half-side 1/1024 at depth 1/1024
// lies on the near plane and spans the whole target.
constexpr float kPixel = 1.0f / 1024.0f;

HHandle CopyQuad(HHandle material) { return GrBuildQuadModel(-kPixel, -kPixel, kPixel, kPixel, 1, kPixel, material); }

// Pushes identity projection, view and world, draws the quad into destination and pops them in
// reverse. The quad's material reads the source target, so the portrait is copied into
// destination.
void CopyPicture(HHandle quad, HHandle destination) {
    for (uint32_t slot : {kGrTransformProjection, kGrTransformView, kGrTransformWorld}) {
        GrTransformPush(slot);
        GrTransformIdentity(slot);
    }
    GrModelAttachCurrentView(quad);
    GrModelSetTransform(quad, 0);
    GrDeviceSetRenderTarget(nullptr, destination, 0);
    GrDeviceRender(nullptr, 1, &quad, 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceFlush(nullptr);
    for (uint32_t slot : {kGrTransformWorld, kGrTransformView, kGrTransformProjection})
        GrTransformPop(slot, 1);
}

// The real services; CharSelectorSetServices(nullptr) goes back to these.
constexpr CharSelectorServices kReal = {
    DeviceCaps,     CreateTarget, TextureOfFile, MaterialOfTexture, UiChBackgroundQuad, RenderPortrait,
    CopyQuad,       CopyPicture,  HandleClose,
};
const CharSelectorServices* s = &kReal;

// Entries constructed and not yet destroyed, kept by the entry's constructor and destructor and
// read through CharSelectorLiveEntries.
uint32_t s_liveEntries = 0;

// Matches an entry's 20-unit name field, which need not be terminated. The names match when they
// are equal up to a shared terminator, or when they are equal over all 20 units and name ends
// right after them; so a 21-character name never matches.
bool SameName(const wchar_t (&entry)[kNameLength], const wchar_t* name) {
    for (uint32_t i = 0; i < kNameLength; ++i) {
        if (entry[i] != name[i])
            return false;
        if (!name[i])
            return true;
    }
    return name[kNameLength] == 0;  // a full-length name
}

// Copies at most 20 units and zero-fills the rest, so a longer name is cut, and the field holds a
// terminator only when the name is shorter than 20.
void CopyName(wchar_t (&entry)[kNameLength], const wchar_t* name) {
    uint32_t i = 0;
    for (; i < kNameLength && name[i]; ++i)
        entry[i] = name[i];
    for (; i < kNameLength; ++i)
        entry[i] = 0;
}

// One card's state. EntryCreate makes it with placement new into MEM_ALLOC memory, and only
// EntryFree frees it, running the destructor that releases the model reference and closes its
// handles.
struct CharSelectorEntry {
    HHandle background = nullptr;
    CUiChModel* model = nullptr;  // one reference of the entry's own
    GcApi::CCharacter character = {};
    // Scratch for RenderEntry: the model's parts for one render, closed and cleared right after
    // it.
    Array<HGrModel> gathered{64};
    // Head link locations found on the model; only the first is used.
    Array<Vec3> head{21};
    wchar_t name[kNameLength + 1] = {};  // the character's name, terminated
    // Made when the card's portrait must outlive its target's next use.
    HHandle picture = nullptr;
    HHandle pictureMaterial = nullptr;

    CharSelectorEntry() { ++s_liveEntries; }
    ~CharSelectorEntry() {
        if (model)
            UiChModelRelease(model);
        if (pictureMaterial)
            s->close(pictureMaterial);
        if (picture)
            s->close(picture);
        if (background)
            s->close(background);
        --s_liveEntries;
    }
    CharSelectorEntry(const CharSelectorEntry&) = delete;
    CharSelectorEntry& operator=(const CharSelectorEntry&) = delete;
};

CharSelectorEntry* EntryCreate(const GcApi::CCharacter* character, CUiChModel* model) {
    // Raw memory with placement new: EntryFree runs the destructor and calls MemFree, so delete
    // must not be used on an entry.
    CharSelectorEntry* e = new (MEM_ALLOC(sizeof(CharSelectorEntry), 0)) CharSelectorEntry;
    e->character = *character;
    // A terminated copy of the name field, so picks and GetEntryName hand out a proper string even
    // for a 20-unit name.
    MemCopy(e->name, e->character.name, sizeof e->character.name);
    e->name[kNameLength] = 0;
    // The entry takes a reference of its own, released in the destructor; the caller keeps its own
    // reference.
    if (model) {
        UiChModelAddRef(model);
        e->model = model;
    }
    // If the texture, material or quad fails, the entry has no background and its portrait is
    // drawn on black; the material and texture are closed here once the quad is built.
    const uint32_t region = CharSelectorEntryRegion(character->dataSize, character->data);
    if (HHandle texture = s->textureOfFile(CharSelectorRegionTexture(region), 0)) {
        if (HHandle material = s->materialOfTexture(texture, kBackgroundMaterialFlags)) {
            e->background = s->backgroundQuad(material);
            s->close(material);
        }
        s->close(texture);
    }
    return e;
}

void EntryFree(CharSelectorEntry* e) {
    if (!e)
        return;
    e->~CharSelectorEntry();
    MemFree(e);
}

// The strip's window class. entries[i] belongs to card i of the child; a null entry stands for a
// card whose character was removed or was added with no entry.
class CSelector : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override;
    void OnDestroy() override;
    void OnPaint(const FrPaintInfo* paint) override;
    void OnChildNotify(FrNotifyRecord* notify) override;
    void OnBeforeRender(const float*) override { UpdatePortraits(); }
    // Restarts the card child each time the strip is shown.
    void OnShownChanged(int32_t shown) override {
        if (shown)
            if (HFrame cards = FrGetChild(frame, kCharSelectorChildCards))
                FrSend(cards, kUiCardRestart);
    }

    void Add(const CharSelectorAddRecord* record);
    void Clear();
    void SelectName(const wchar_t* name);
    int32_t Selected() const;
    void RemoveName(const wchar_t* name);
    void Rename(const CharSelectorRenameRecord* record);
    int32_t Find(const wchar_t* name) const;

    Array<CharSelectorEntry*> entries{64};
    // Set only once Construct has made every render target; UpdatePortraits does nothing without
    // it.
    bool portraits = false;

private:
    HFrame Cards() const { return FrGetChild(frame, kCharSelectorChildCards); }
    void Construct();
    void RenderEntry(CharSelectorEntry* e, uint32_t target);
    void UpdatePortraits();

    HHandle defaultMaterial = nullptr;
    // Target to draw into next: it advances one per rendered card, wraps at kCharSelectorTargets
    // and carries over from frame to frame.
    uint32_t nextTarget = 0;
    HHandle materials[kCharSelectorTargets] = {};
    HHandle targets[kCharSelectorTargets] = {};
    HHandle copyQuads[kCharSelectorTargets] = {};
    // On-screen card indices, rebuilt on every UpdatePortraits pass.
    Array<uint32_t> visible{64};
};

void CSelector::OnCreate(const uintptr_t*) {
    Construct();
    // Construct runs first, so defaultMaterial and the targets are ready before any card exists.
    FrCreate(frame, kFrStyleFillParent, kCharSelectorChildCards, UiCardSelectorProc, uintptr_t(&kCards), nullptr);
    FrRegisterBroadcast(frame, kFrCodeDrawUpdate);
}

// Portraits only when every target works: a strip with some portraits and
// some default cards would look broken.
void CSelector::Construct() {
    // The default card material is made whether or not portraits are possible; if the load fails
    // it stays null and new cards get a null material.
    if (HHandle texture = s->textureOfFile(kCharSelectorDefaultCard, kDefaultCardTextureFlags)) {
        defaultMaterial = s->materialOfTexture(texture, 0);
        s->close(texture);
    }
    if (!(s->deviceCaps() & kCapsRenderTargets))
        return;
    // If any target fails, those already made are closed and portraits stay off.
    for (uint32_t i = 0; i < kCharSelectorTargets; ++i) {
        targets[i] = s->createTarget(kCharSelectorTargetSide);
        if (!targets[i]) {
            for (uint32_t k = 0; k < i; ++k) {
                s->close(targets[k]);
                targets[k] = nullptr;
            }
            return;
        }
    }
    // A null copy quad does not turn portraits off; it only skips the copy step for that target.
    for (uint32_t i = 0; i < kCharSelectorTargets; ++i) {
        materials[i] = s->materialOfTexture(targets[i], kTargetMaterialFlags);
        copyQuads[i] = materials[i] ? s->copyQuad(materials[i]) : nullptr;
    }
    portraits = true;
}

void CSelector::OnDestroy() {
    // Clear empties the card child and frees every entry; after that the strip's own handles are
    // closed and nulled.
    Clear();
    entries.Free();
    if (defaultMaterial)
        s->close(defaultMaterial);
    visible.Free();
    for (uint32_t i = 0; i < kCharSelectorTargets; ++i) {
        for (HHandle* h : {&copyQuads[i], &materials[i], &targets[i]}) {
            if (*h)
                s->close(*h);
            *h = nullptr;
        }
    }
}

void CSelector::OnPaint(const FrPaintInfo* paint) {
    // Only layer bit 1 draws the band.
    if (!(paint->layers & 1))
        return;
    wchar_t name[8];
    FileIdToName(kBandTexture, name);
    // top is the strip's height, so the band covers the last kBandHeight units; e.g. a 600-high
    // strip gets a band from 344 to 600.
    const float top = paint->height;
    const FrRect band = {0, top - kBandHeight, paint->width, top};
    // The ends keep their width; a strip narrower than both shows half of each.
    const float borders[4] = {kBandSide, 0, kBandSide, 0};
    FrAddNineGrid(frame, band, borders, name, kBandSize, kBandStageOp, 0, 0, nullptr);
}

void CSelector::Add(const CharSelectorAddRecord* record) {
    ASSERT_AS(record, kSource);
    ASSERT_AS(!record->model || record->entry, kSource);
    // Each Add appends exactly one entry and one card, which keeps their indices paired. A record
    // with no entry adds a null entry, and a model without an entry is asserted against. A new
    // card shows the default material until UpdatePortraits gives it a portrait.
    entries.Add(record->entry ? EntryCreate(record->entry, record->model) : nullptr);
    const UiCardAddRecord card = {1, defaultMaterial};
    if (HFrame cards = Cards())
        FrSend(cards, kUiCardAdd, &card);
}

void CSelector::Clear() {
    if (HFrame cards = Cards())
        FrSend(cards, kUiCardClear);
    // The card child is cleared before the entries are freed.
    for (CharSelectorEntry* e : entries)
        EntryFree(e);
    entries.Clear();
}

int32_t CSelector::Find(const wchar_t* name) const {
    // Skips null entries; when names repeat, the first match wins.
    for (uint32_t i = 0; i < entries.Count(); ++i)
        if (entries[i] && SameName(entries[i]->character.name, name))
            return int32_t(i);
    return -1;
}

void CSelector::SelectName(const wchar_t* name) {
    HFrame cards = Cards();
    if (!cards)
        return;
    // A null name clears the preselection; an unknown name changes nothing.
    if (!name) {
        FrSend(cards, kUiCardPreselect, -1);
        return;
    }
    const int32_t at = Find(name);
    if (at >= 0)
        FrSend(cards, kUiCardPreselect, uint32_t(at));
}

int32_t CSelector::Selected() const {
    int32_t index = -1;
    // Stays -1 when there is no card child.
    if (HFrame cards = Cards())
        FrSend(cards, kUiCardGetSelected, {}, &index);
    return index;
}

void CSelector::RemoveName(const wchar_t* name) {
    const int32_t at = Find(name);
    if (at < 0)
        return;
    // The slot is set to null rather than erased, so later cards keep their indices, and its card
    // goes back to the default material.
    EntryFree(entries[uint32_t(at)]);
    entries[uint32_t(at)] = nullptr;
    const UiCardMaterialRecord card = {uint32_t(at), defaultMaterial};
    if (HFrame cards = Cards())
        FrSend(cards, kUiCardSetMaterial, &card);
}

void CSelector::Rename(const CharSelectorRenameRecord* record) {
    ASSERT_AS(record && record->oldName && record->newName, kSource);
    const int32_t at = Find(record->oldName);
    if (at < 0)
        return;
    CharSelectorEntry* e = entries[uint32_t(at)];
    // Only the name changes; the model, background and the rest of the copied character stay. The
    // terminated copy is refreshed from the field, and e->name[20] still holds the zero set in
    // EntryCreate.
    CopyName(e->character.name, record->newName);
    MemCopy(e->name, e->character.name, sizeof e->character.name);
}

void CSelector::OnChildNotify(FrNotifyRecord* n) {
    if (n->childId != kCharSelectorChildCards || n->code != kUiCardNotifySelected.code)
        return;
    // The pick carries the entry's name (null for a removed or empty entry), the notification's
    // wparam unchanged, and the card index.
    const uint32_t index = FrLParam(kUiCardNotifySelected, n);
    ASSERT_AS(index < entries.Count(), kSource);  // the cards are the entries'
    const CharSelectorEntry* e = entries[index];
    const CharSelectorPick pick = {e ? e->name : nullptr, FrWParam(kUiCardNotifySelected, n), index};
    FrNotify(frame, kCharSelectorNotifyPick, &pick);
}

void CSelector::RenderEntry(CharSelectorEntry* e, uint32_t target) {
    // Starts from kHeadWithoutLink, so a model with no head link, or no model, is framed at (0, 0,
    // -60).
    e->head.Clear();
    Vec3 head = kHeadWithoutLink;
    if (e->model) {
        UiChModelGetLinkLocations(e->model, kHeadLinkKey, &e->head);
        if (e->head.Count())
            head = e->head[0];
    }
    // Parts left from an earlier render are closed before a fresh set is collected.
    for (HGrModel g : e->gathered)
        s->close(g);
    e->gathered.Clear();
    if (e->model)
        UiChModelCollectModels(e->model, &e->gathered);
    s->renderPortrait(targets[target], head, e->gathered.Count(), e->gathered.Data(), e->background);
    for (HGrModel g : e->gathered)
        s->close(g);
    e->gathered.Clear();
}

// Eight targets serve every visible card in turn. While no more cards show
// than there are targets, a card shows its target itself; past that, a
// target is drawn into again within the frame, so each portrait is copied
// into its card's own picture first.
void CSelector::UpdatePortraits() {
    HFrame cards = Cards();
    // Skipped without portraits, without the card child, or while the strip is not focusable.
    if (!portraits || !cards || !FrIsFocusable(frame))
        return;
    visible.Clear();
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        uint32_t shown = 0;
        if (entries[i])
            FrSend(cards, kUiCardIsOnScreen, i, &shown);
        if (shown)
            visible.Add(i);
    }
    // With 8 targets and 10 visible cards, one target is drawn into for both the 1st and the 9th
    // card in a single pass. So each portrait is copied into its card's own picture before its
    // target is reused. With 8 or fewer visible cards, each card shows its target directly.
    const bool copy = visible.Count() > kCharSelectorTargets;
    for (uint32_t i : visible) {
        CharSelectorEntry* e = entries[i];
        const uint32_t target = nextTarget;
        nextTarget = (nextTarget + 1) % kCharSelectorTargets;
        RenderEntry(e, target);
        HHandle material = materials[target];
        if (copy && copyQuads[target]) {
            // The picture is made once per entry and kept until the entry is freed; if it or its
            // material fails, the card shows the shared target material instead.
            if (!e->picture && (e->picture = s->createTarget(kCharSelectorTargetSide)) != nullptr)
                e->pictureMaterial = s->materialOfTexture(e->picture, kTargetMaterialFlags);
            if (e->pictureMaterial) {
                s->copyPicture(copyQuads[target], e->picture);
                material = e->pictureMaterial;
            }
        }
        const UiCardMaterialRecord card = {i, material};
        FrSend(cards, kUiCardSetMaterial, &card);
        // If the frame is no longer valid after the send, the loop stops before touching any
        // member.
        if (!FrIsValid(frame))
            return;
    }
}

}  // namespace

// Routes the strip's own codes to its CSelector instance. Other codes at or past
// kFrFirstControlCode return 0, and the rest go to UiCtlInstance.
uintptr_t CharSelectorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCharSelectorAdd.code:
        UiCtlInstanceGetObject<CSelector>(m)->Add(FrWParam(kCharSelectorAdd, w));
        return 0;
    case kCharSelectorClear.code:
        UiCtlInstanceGetObject<CSelector>(m)->Clear();
        return 0;
    case kCharSelectorSelectName.code:
        UiCtlInstanceGetObject<CSelector>(m)->SelectName(FrWParam(kCharSelectorSelectName, w));
        return 0;
    case kCharSelectorGetSelected.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCharSelectorGetSelected, l) = UiCtlInstanceGetObject<CSelector>(m)->Selected();
        return 0;
    case kCharSelectorRemoveName.code:
        ASSERT_AS(w, kSource);
        UiCtlInstanceGetObject<CSelector>(m)->RemoveName(FrWParam(kCharSelectorRemoveName, w));
        return 0;
    case kCharSelectorRename.code:
        UiCtlInstanceGetObject<CSelector>(m)->Rename(FrWParam(kCharSelectorRename, w));
        return 0;
    case kCharSelectorGetEntryCount.code:
        *FrLParam(kCharSelectorGetEntryCount, l) = UiCtlInstanceGetObject<CSelector>(m)->entries.Count();
        return 0;
    case kCharSelectorGetEntryName.code: {
        const CSelector* selector = UiCtlInstanceGetObject<CSelector>(m);
        const CharSelectorEntry* e = selector->entries[FrWParam(kCharSelectorGetEntryName, w)];
        *FrLParam(kCharSelectorGetEntryName, l) = e ? e->name : nullptr;
        return 0;
    }
    case kCharSelectorGetPortraits.code:
        *FrLParam(kCharSelectorGetPortraits, l) = UiCtlInstanceGetObject<CSelector>(m)->portraits ? 1 : 0;
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CSelector>(m, w, l);
    }
}

// Falls back to the default region when the summary fails to decode or is outdated, when its map
// is past the mission table, or when that map's backdrop is past the region count.
uint32_t CharSelectorEntryRegion(uint32_t length, const uint8_t* data) {
    UiChSummary summary;
    bool outdated = false;
    if (!ChSummaryDecode(&summary, length, data, &outdated) || outdated)
        return kCharSelectorDefaultRegion;
    if (summary.mapId >= ConstMissionTable().Count())
        return kCharSelectorDefaultRegion;
    const uint32_t region = ConstMissionGet(summary.mapId)->backdrop;
    return region < kCharSelectorRegionCount ? region : kCharSelectorDefaultRegion;
}

uint32_t CharSelectorRegionTexture(uint32_t region) {
    static_assert(std::size(kRegionTextures) == kCharSelectorRegionCount);
    // An out-of-range region gets the default region's texture.
    return kRegionTextures[region < kCharSelectorRegionCount ? region : kCharSelectorDefaultRegion];
}

// Asks a selector frame for its entry count with FrAsk, which includes null slots.
uint32_t CharSelectorGetEntryCount(HFrame selector) {
    return FrAsk(selector, kCharSelectorGetEntryCount);
}

const wchar_t* CharSelectorGetEntryName(HFrame selector, uint32_t index) {
    return FrAsk(selector, kCharSelectorGetEntryName, index);
}

bool CharSelectorPortraitsEnabled(HFrame selector) {
    return FrAsk(selector, kCharSelectorGetPortraits) != 0;
}

uint32_t CharSelectorLiveEntries() { return s_liveEntries; }

// Null puts the real table back.
void CharSelectorSetServices(const CharSelectorServices* services) { s = services ? services : &kReal; }
const CharSelectorServices& CharSelectorRealServices() { return kReal; }

// Drawn with a projection of its own, so that whatever camera the portrait
// uses the background fills the card behind the character.
HHandle UiChBackgroundQuad(HHandle material) {
    GrTransformPush(kGrTransformProjection);
    GrTransformIdentity(kGrTransformProjection);
    const float rect[4] = {0, 0, 1, 1};
    GrTransformOrtho(kGrTransformProjection, rect, 1.0f);
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    // An orthographic projection over the unit square, with the quad at depth 0.999, makes it fill
    // the card behind nearer geometry. The quad is attached while these transforms are current,
    // and all three are popped afterwards.
    HGrModel quad = GrBuildQuadModel(0, 0, 1, 1, 1, 0.999f, material);
    GrModelAttachCurrentView(quad);
    GrModelSetTransform(quad, 0);
    GrTransformPop(kGrTransformWorld, 1);
    GrTransformPop(kGrTransformView, 1);
    GrTransformPop(kGrTransformProjection, 1);
    return quad;
}
