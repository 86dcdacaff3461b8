/*
 * Keeps a reference-counted character model for the character screens. It holds a player composite
 * built from an appearance word, the animated model that composite yields, an optional linked
 * attachment, the items worn and lists of animation sequences by role. All engine work goes
 * through the services table s, which UiChModelSetServices can replace so that tests can run
 * without the engine. UiChModelCreate makes an object with no references, and
 * UiChModelSetAppearance gives it a composite; dressing calls such as UiChModelSetItem assert that
 * one exists. UiChModelUpdate is the per-frame step: it rebuilds a dirty appearance, moves the
 * fade toward its target, advances the animation and hands out duplicated render handles. The last
 * UiChModelRelease destroys the object.
 */
#include "UiChModel.h"
#include "CharData.h"
#include "ConstItem.h"
#include "ConstItemDefault.h"
#include "Cps.h"
#include "EdError.h"
#include "File.h"
#include "GrBound.h"
#include "MdlFrame.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "Random.h"
#include "UiPreview.h"
#include <cmath>
#include <new>

namespace {

constexpr const char* kSource = "UiChModel";
constexpr uint32_t kGrowth = 64;
// Outfit slots 0 to 3 are dressed by the default-item calls and redyed by UiChModelSetColour.
constexpr uint32_t kOutfitSlots = 4;
constexpr uint32_t kPlayRestart = 2;  // the animation time starts again at 0
// At 4 per second, a fade from 0 to 1 takes a quarter of a second.
constexpr float kFadePerSecond = 4.0f;
constexpr uint32_t kBodyScaleField = 5;
constexpr uint32_t kFlagRandomPhase = 1, kFlagDirty = 2;
// The extremes of the body-scale field, tried in UiChModelGetHeightRange to read the smallest and
// largest scale.
constexpr int32_t kBodyScaleMin = -8, kBodyScaleMax = 7;

// The roles' default sequences (name hashes); roles 0 and 2 start empty.
constexpr uint32_t kDefaultRoles[kUiChModelRoleCount] = {0, 0x8985FC38, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4,
                                                         0x372E7A83};

// These adapters give the engine calls the shapes the services table expects.
HHandle CreatePlayer(uint32_t appearance, Vec3 position, HModel* model) {
    return CpsCreatePlayer(kCpsCreateSkeleton2 | kCpsCreateFlags272, 0, appearance, position, model, nullptr);
}
bool SetAppearance(HHandle composite, uint32_t appearance, float* scale) {
    return CpsSetPlayerAppearance(composite, appearance, scale) != 0;
}
void ApplySlot(HHandle composite, HModel model, const uint32_t* items, uint32_t slot) {
    UiCharModelSetSlot(composite, model, items, nullptr, slot, 0);
}
HModel CreateModel(uint32_t fileId) {
    wchar_t name[8];
    FileIdToName(fileId, name);
    return ModelCreate(name, {0, 0, 0}, 0, nullptr);
}
void Link(HModel parent, uint32_t key, HModel child) { ModelLinkModel(parent, key, child, 0); }
void LinkLocations(HModel model, uint32_t key, Array<Vec3>* positions) {
    ModelGetLinkLocations(model, key, positions, nullptr);
}
float SequenceLength(HModel model, uint32_t index) {
    uint32_t info[3] = {};
    ModelGetSequenceInfo(model, index, info);
    float seconds;
    // The second info word holds the length's float bits; copying them reinterprets those bits as
    // a float without breaking aliasing rules.
    MemCopy(&seconds, &info[1], sizeof seconds);
    return seconds;
}
void UpdateAnimation(HModel model, Array<HGrModel>* gathered, float step) {
    ModelUpdateAnimation(model, gathered, step, 0);
}
// Handles with no model behind them are skipped; if none is left, the height is 0.
float ModelsHeight(uint32_t count, const HGrModel* handles) {
    Array<GrModel*> models;
    for (uint32_t i = 0; i < count; ++i)
        if (GrModel* m = GrModelFromHandle(handles[i]))
            models.Add(m);
    if (!models.Count())
        return 0;
    // The parts' boxes, not their spheres: a sphere round a limb reaches
    // far above and below it, and the camera would frame a giant.
    GrBounds bounds;
    GrModelsGetBounds(models.Count(), models.Data(), &bounds);
    // The full height is twice the box's half extent along z.
    return 2 * bounds.halfExtent.z;
}

// Aggregate initialisation: the order here must match the order of UiChModelServices' fields.
constexpr UiChModelServices kReal = {
    CreatePlayer, SetAppearance, CpsSetPlayerCompositeItem, CpsClearPlayerItems, CpsSetCurrentPlayer, ApplySlot,
    ConstItemGetDefault, ConstItemColorDyeId, RandomU32, CreateModel, ModelIsLoaded, ModelSetPosition,
    ModelGetScale, ModelSetAlpha, ModelAddTextureId, ModelRemoveTextureId, ModelGetLinkKey, Link, ModelUnlinkModel,
    LinkLocations, ModelGetSequence, SequenceLength, ModelPlaySequence, UpdateAnimation, ModelsHeight,
    HandleDuplicate, HandleClose, ModelGetAnimScale,
};
const UiChModelServices* s = &kReal;

// Counts objects constructed and not yet destroyed, reported by UiChModelLiveCount.
uint32_t s_live = 0;
CUiChModel* s_current = nullptr;  // whose composite is the default player composite

}  // namespace

class CUiChModel {
public:
    // Each role with a nonzero default starts with that one hash; the roles with 0 start empty.
    CUiChModel() {
        ++s_live;
        for (uint32_t role = 0; role < kUiChModelRoleCount; ++role)
            if (kDefaultRoles[role])
                roles[role].Add(kDefaultRoles[role]);
    }
    // The deleting destructor: the only way an object goes.
    virtual ~CUiChModel() {
        // Runs only from the release that takes refs to 0, so a nonzero count means the object was
        // destroyed some other way.
        ASSERT_AS(!refs, kSource);
        // If this object is the current one, the default player is cleared before its composite is
        // closed.
        if (s_current == this) {
            s->setDefaultPlayer(nullptr);
            s_current = nullptr;
        }
        CloseGathered();
        // The attachment is unlinked from the model before either handle is closed.
        if (attachment) {
            if (model)
                s->modelUnlink(model, s->modelGetLinkKey(attachment), attachment);
            s->close(attachment);
        }
        if (composite)
            s->close(composite);
        if (model)
            s->close(model);
        --s_live;
    }

    // The gathered handles are duplicates owned here, so each is closed before the list is
    // emptied.
    void CloseGathered() {
        for (HGrModel m : gathered)
            s->close(m);
        gathered.Clear();
    }

    int32_t refs = 0;
    uint32_t appearance = 0;
    HHandle composite = nullptr;
    // Bit 1 (kFlagDirty) asks the next update to rebuild the composite from appearance.
    uint32_t flags = 0;  // bit 0: start the next update at a random phase
    Vec3 facing = {0, 1, 0};
    // Render handles from the last animation update; each is a duplicate this object owns.
    Array<HGrModel> gathered{kGrowth};
    uint32_t highlight = 0;
    // Items by slot; the whole array goes to applySlot, so each call sees the other slots as well.
    uint32_t equipped[kUiChModelSlotCount] = {};
    HModel attachment = nullptr;
    HModel model = nullptr;
    float targetFade = 1.0f;
    // Moved toward targetFade by UiChModelUpdate at kFadePerSecond.
    float fade = 1.0f;
    Vec3 position = {0, 0, 0};
    // Sequence name hashes by role; UiChModelPlayRole picks from these.
    Array<uint32_t> roles[kUiChModelRoleCount] = {Array<uint32_t>(kGrowth), Array<uint32_t>(kGrowth),
                                                  Array<uint32_t>(kGrowth), Array<uint32_t>(kGrowth),
                                                  Array<uint32_t>(kGrowth), Array<uint32_t>(kGrowth),
                                                  Array<uint32_t>(kGrowth)};
    // time is the seconds played in the current sequence, duration is its length and sequence is
    // its index in the model.
    float time = 0;
    float duration = 0;
    uint32_t sequence = 0;

    // What the composite wears, so that a new colour can dye it again: the
    // outfit by slot (0-3), then the items put on one by one.
    struct Worn {
        uint32_t item, colour, variant;
    };
    Worn outfit[kOutfitSlots] = {};
    Array<Worn> extra;
    // Colour lists by slot; UiChModelSetColour overwrites only entry 0.
    Array<uint32_t> colours[kUiChModelColourSlots];

    // Clears only the record of what is worn; the composite's items stay until cleared through the
    // services.
    void Forget() {
        for (Worn& w : outfit)
            w = {};
        extra.Clear();
    }
    // Records the item so that a later colour change can put it on again.
    void Dress(uint32_t slot, uint32_t item, uint32_t colour, uint32_t variant) {
        s->setItem(composite, item, colour, variant);
        outfit[slot] = {item, colour, variant};
    }
};

// Placement-new into MEM_ALLOC memory, matched by the explicit destructor and MemFree in release.
// refs starts at 0, so the caller must add the first reference.
CUiChModel* UiChModelCreate() { return new (MEM_ALLOC(sizeof(CUiChModel), 0)) CUiChModel; }

void UiChModelAddRef(CUiChModel* m) {
    ASSERT_AS(m, kSource);
    __atomic_add_fetch(&m->refs, 1, __ATOMIC_ACQ_REL);
}

void UiChModelRelease(CUiChModel* m) {
    ASSERT_AS(m, kSource);
    // fetch_sub returns the count before the decrement. Example: refs 1 gives before 1 and
    // destroys the object; refs 0 gives before 0 and fails the assertion.
    const int32_t before = __atomic_fetch_sub(&m->refs, 1, __ATOMIC_ACQ_REL);
    if (before <= 0)
        AssertFail("released once too often", kSource, __LINE__);
    if (before == 1) {
        m->~CUiChModel();
        MemFree(m);
    }
}

uint32_t UiChModelGetRefCount(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return uint32_t(m->refs);
}

// Plays a random hash from the role's list; an empty list falls back to the first hash of
// kUiChModelRoleFallback.
void UiChModelPlayRole(CUiChModel* m, uint32_t role, uint8_t flags) {
    ASSERT_AS(m && m->model && role < kUiChModelRoleCount, kSource);
    const Array<uint32_t>& list = m->roles[role];
    uint32_t hash;
    if (list.Count())
        hash = list[s->random() % list.Count()];
    else if (m->roles[kUiChModelRoleFallback].Count())
        hash = m->roles[kUiChModelRoleFallback][0];
    else
        hash = 0;  // role 1 emptied by its owner: no name finds variants
    uint32_t variants = 0, first = 0;
    s->modelGetSequence(m->model, hash, &variants, &first);
    // A random variant among the hash's sequences. Example: 3 variants starting at 10 gives 10, 11
    // or 12; no variants gives sequence 0.
    m->sequence = variants ? first + s->random() % variants : 0;
    m->duration = s->modelGetSequenceLength(m->model, m->sequence);
    m->time = 0;
    s->modelPlaySequence(m->model, m->sequence, flags);
}

// An existing composite that accepts the new word is kept, and so are its model, sequence and worn
// items. Otherwise a new composite and model are built.
void UiChModelSetAppearance(CUiChModel* m, uint32_t appearance) {
    ASSERT_AS(m, kSource);
    m->appearance = appearance;
    if (m->composite && s->setAppearance(m->composite, appearance, nullptr))
        return;
    if (m->composite)
        s->close(m->composite);
    HModel created = nullptr;
    // The stored position is passed so that the new model starts in place.
    m->composite = s->createPlayer(appearance, m->position, &created);
    // The word comes from the servers (a summary, a creation step): one that
    // names no character, or whose parts are missing, leaves the model empty.
    if (!m->composite || !created) {
        LogPrintfA(2, "UiChModelSetAppearance(): no character for appearance %08x", appearance);
        if (m->composite)
            s->close(m->composite);
        if (created)
            s->close(created);
        m->composite = nullptr;
        if (m->model)
            s->close(m->model);
        m->model = nullptr;
        m->CloseGathered();
        m->Forget();
        return;
    }
    m->Forget();  // the new composite wears nothing yet
    // Keeps the default player pointing at this object's live composite.
    if (s_current == m)
        s->setDefaultPlayer(m->composite);
    // A replaced model restarts its animation and is posed at once; a first model plays with flags
    // 0.
    if (m->model) {
        s->close(m->model);
        m->model = created;
        UiChModelPlayRole(m, kUiChModelRoleFallback, kPlayRestart);
        // A pose at once, so that the new model never shows unposed.
        s->modelUpdateAnimation(m->model, nullptr, m->time);
    } else {
        m->model = created;
        UiChModelPlayRole(m, kUiChModelRoleFallback, 0);
    }
    s->modelSetPosition(m->model, m->position, m->facing);
    // The gathered handles belong to the model just replaced or rebuilt.
    m->CloseGathered();
}

uint32_t UiChModelGetAppearance(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->appearance;
}

// Recorded in extra so that UiChModelSetColour can put it on again after clearing.
void UiChModelSetItem(CUiChModel* m, uint32_t item, uint32_t colour, uint32_t variant) {
    ASSERT_AS(m && m->composite, kSource);
    s->setItem(m->composite, item, colour, variant);
    m->extra.Add({item, colour, variant});
}

void UiChModelClearItems(CUiChModel* m) {
    ASSERT_AS(m && m->composite, kSource);
    s->clearItems(m->composite);
    m->Forget();
}

void UiChModelDressDefault(CUiChModel* m, uint32_t chapter, uint32_t colour) {
    ASSERT_AS(m && m->composite, kSource);
    s->clearItems(m->composite);
    m->Forget();
    uint32_t entries = 0;
    bool known = false;
    // Counts the colour table up to its first 0 entry. Example: three entries then 0 gives entries
    // 3; a colour not among them becomes one of those 3 at random. An empty table keeps the given
    // colour.
    for (uint32_t entry; (entry = s->itemColour(entries)) != 0; ++entries)
        known = known || entry == colour;
    // The entry comes with summary data: one the table does not hold would
    // dye the outfit with a colour no character can choose.
    if (!known && entries)
        colour = s->itemColour(s->random() % entries);
    // The profession is appearance field 3; slots without a default item for it stay empty, and
    // the chapter is passed as the variant.
    const uint32_t profession = CharDataAppearanceGet(3, m->appearance);
    for (uint32_t slot = 0; slot < kOutfitSlots; ++slot)
        if (uint32_t item = s->defaultItem(chapter, profession, slot, nullptr))
            m->Dress(slot, item, colour, chapter);
}

void UiChModelSetEquipped(CUiChModel* m, uint32_t item, uint32_t slot) {
    ASSERT_AS(m && m->composite && m->model && slot < kUiChModelSlotCount, kSource);
    m->equipped[slot] = item;
    s->applySlot(m->composite, m->model, m->equipped, slot);
}

// Stored even with no model, so that a model built later is placed here.
void UiChModelSetPlacement(CUiChModel* m, Vec3 position, Vec3 facing) {
    ASSERT_AS(m, kSource);
    m->position = position;
    m->facing = facing;
    if (m->model)
        s->modelSetPosition(m->model, position, facing);
}

// Replaces the role's list; a count of 0 empties it, and UiChModelPlayRole then uses the fallback
// role.
void UiChModelSetRole(CUiChModel* m, uint32_t role, uint32_t count, const uint32_t* hashes) {
    ASSERT_AS(m && role < kUiChModelRoleCount && (hashes || !count), kSource);
    m->roles[role].Clear();
    if (count)
        m->roles[role].AddRange(hashes, count);
}

// Acted on by the next update that animates; a fully faded model keeps the request.
void UiChModelRequestRandomPhase(CUiChModel* m) {
    ASSERT_AS(m, kSource);
    m->flags |= kFlagRandomPhase;
}

// Applied only to the current model; with none, only the stored value changes.
void UiChModelSetHighlight(CUiChModel* m, uint32_t highlight) {
    ASSERT_AS(m, kSource);
    m->highlight = highlight;
    if (!m->model)
        return;
    if (highlight)
        s->modelAddTexture(m->model, kUiChModelHighlightTexture);
    else
        s->modelRemoveTexture(m->model, kUiChModelHighlightTexture);
}

// An attachment that is not loaded, or that has no model to link to, is closed and dropped, so
// attachment stays null and a later call may try again.
void UiChModelAttachModel(CUiChModel* m, uint32_t fileId) {
    ASSERT_AS(m && !m->attachment, kSource);
    HModel attachment = s->modelCreate(fileId);
    if (!attachment)
        return;
    if (m->model && s->modelIsLoaded(attachment)) {
        s->modelLink(m->model, s->modelGetLinkKey(attachment), attachment);
        m->attachment = attachment;
    } else {
        s->close(attachment);
    }
}

void UiChModelMakeCurrent(CUiChModel* m) {
    ASSERT_AS(m && m->composite, kSource);
    s->setDefaultPlayer(m->composite);
    s_current = m;
}

void UiChModelSetTargetFade(CUiChModel* m, float fade) {
    ASSERT_AS(m, kSource);
    m->targetFade = fade;
}

float UiChModelGetFade(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->fade;
}

void UiChModelUpdate(CUiChModel* m, float step, Array<HGrModel>* out) {
    ASSERT_AS(m, kSource);
    // The flag is cleared even without a composite, so a dirty request made before the first
    // appearance is dropped.
    if (m->flags & kFlagDirty) {
        m->flags &= ~kFlagDirty;
        if (m->composite)
            UiChModelSetAppearance(m, m->appearance);
    }
    // The previous frame's handles are released before new ones are gathered.
    m->CloseGathered();
    if (!m->model)
        return;
    if (m->fade != m->targetFade) {
        // Example: fade 0.2, target 1 and a step of 0.1 move it by 0.4 to 0.6; the next step would
        // pass 1, so it stops at 1.
        const float move = kFadePerSecond * step;
        if (m->fade < m->targetFade)
            m->fade = m->fade + move < m->targetFade ? m->fade + move : m->targetFade;
        else
            m->fade = m->fade - move > m->targetFade ? m->fade - move : m->targetFade;
        // The alpha is the fade scaled to 0-255 and rounded. Example: 0.6 gives 153.
        s->modelSetAlpha(m->model, uint32_t(std::lround(m->fade * 255.0f)));
    }
    // Time advances even while the fade is 0, so a hidden character's clock keeps running.
    m->time += step;
    if (m->fade == 0)
        return;  // an invisible character is not animated
    if (m->flags & kFlagRandomPhase) {
        m->flags &= ~kFlagRandomPhase;
        // Jumps to 0-49% of the sequence. Example: duration 2 s and a random 25 give 0.5 s, which
        // becomes this update's step.
        m->time = float(s->random() % 50) * m->duration * 0.01f;
        step = m->time;
    }
    s->modelUpdateAnimation(m->model, &m->gathered, step);
    // Each gathered handle is replaced by a duplicate kept here, and the caller is given a second
    // duplicate that it must close.
    for (HGrModel& g : m->gathered) {
        g = s->duplicate(g);
        if (out)
            out->Add(s->duplicate(g));
    }
}

void UiChModelCollectModels(CUiChModel* m, Array<HGrModel>* out) {
    ASSERT_AS(m && out, kSource);
    // The caller owns each duplicate that is added.
    for (HGrModel g : m->gathered)
        out->Add(s->duplicate(g));
}

void UiChModelGetLinkLocations(CUiChModel* m, uint32_t key, Array<Vec3>* positions) {
    ASSERT_AS(m && positions, kSource);
    // The positions are left untouched while the model is missing or not loaded.
    if (m->model && s->modelIsLoaded(m->model))
        s->modelGetLinkLocations(m->model, key, positions);
}

float UiChModelGetScale(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->model ? s->modelGetScale(m->model) : 1.0f;
}

// Both range ends and the current height stay 0 unless the composite, a loaded model and gathered
// handles all exist.
void UiChModelGetHeightRange(CUiChModel* m, float out[2], float* current) {
    ASSERT_AS(m && out, kSource);
    out[0] = out[1] = 0;
    if (current)
        *current = 0;
    if (!m->composite || !m->model || !s->modelIsLoaded(m->model) || !m->gathered.Count())
        return;
    // The appearance with the body-scale bits cleared, so that only that field is varied.
    const uint32_t others = m->appearance & ~CharDataAppearanceSet(kBodyScaleField, 0xF);
    float smallest = 1.0f, largest = 1.0f;
    s->setAppearance(m->composite, others | CharDataAppearanceSet(kBodyScaleField, uint32_t(kBodyScaleMin)),
                     &smallest);
    s->setAppearance(m->composite, others | CharDataAppearanceSet(kBodyScaleField, uint32_t(kBodyScaleMax)),
                     &largest);
    // Restores the real appearance after reading the two extreme scales.
    s->setAppearance(m->composite, m->appearance, nullptr);
    const float height = s->modelsHeight(m->gathered.Count(), m->gathered.Data());
    if (current)
        *current = height;
    const float scale = s->modelGetScale(m->model);
    // A scale of 0 or less leaves the range at 0, although current is already set.
    if (scale <= 0)
        return;
    // Removes the current scale, then applies each extreme. Example: height 2.2 at scale 1.1 gives
    // 2.0, so extremes of 0.9 and 1.1 give 1.8 and 2.2.
    out[0] = height / scale * smallest;
    out[1] = height / scale * largest;
}

void UiChModelSetColours(CUiChModel* m, uint32_t slot, uint32_t count, const uint32_t* values) {
    ASSERT_AS(m && slot < kUiChModelColourSlots && (values || !count), kSource);
    m->colours[slot].Clear();
    if (count)
        m->colours[slot].AddRange(values, count);
}

void UiChModelSetColour(CUiChModel* m, uint32_t value, uint32_t slot) {
    ASSERT_AS(m && slot < kUiChModelColourSlots, kSource);
    Array<uint32_t>& list = m->colours[slot];
    if (list.Count())
        list[0] = value;
    else
        list.Add(value);
    // Only outfit slots 0 to 3 that hold an item are redyed, and only while there is a composite;
    // other slots just record the value.
    if (slot >= kOutfitSlots || !m->outfit[slot].item || !m->composite)
        return;
    m->outfit[slot].colour = value;
    // The composite takes a colour only with the item: everything worn is
    // put on again, in the order it went on.
    s->clearItems(m->composite);
    for (const CUiChModel::Worn& w : m->outfit)
        if (w.item)
            s->setItem(m->composite, w.item, w.colour, w.variant);
    for (const CUiChModel::Worn& w : m->extra)
        s->setItem(m->composite, w.item, w.colour, w.variant);
}

uint32_t UiChModelGetColourCount(const CUiChModel* m, uint32_t slot) {
    ASSERT_AS(m && slot < kUiChModelColourSlots, kSource);
    return m->colours[slot].Count();
}

const uint32_t* UiChModelGetColours(const CUiChModel* m, uint32_t slot) {
    ASSERT_AS(m && slot < kUiChModelColourSlots, kSource);
    return m->colours[slot].Data();
}

float UiChModelAnimSpeed(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->model ? s->modelGetAnimScale(m->model) : 1.0f;
}

void UiChModelMarkDirty(CUiChModel* m) {
    ASSERT_AS(m, kSource);
    m->flags |= kFlagDirty;
}

// A pick of 0 chooses a random chapter per slot among those that have a default item; any other
// value dresses that chapter. So a pick of 0 cannot ask for chapter 0 alone.
void UiChModelRandomItems(CUiChModel* m, uint32_t profession, uint32_t pick) {
    ASSERT_AS(m && m->composite, kSource);
    s->clearItems(m->composite);
    m->Forget();
    uint32_t entries = 0;
    while (s->itemColour(entries))
        ++entries;
    // One random colour is shared by every slot; an empty table gives colour 0.
    const uint32_t colour = entries ? s->itemColour(s->random() % entries) : 0;
    for (uint32_t slot = 0; slot < kOutfitSlots; ++slot) {
        uint32_t chapter = pick;
        if (!pick) {
            uint32_t candidates[kConstItemDefaultChapters], count = 0;
            for (uint32_t c = 0; c < kConstItemDefaultChapters; ++c)
                if (s->defaultItem(c, profession, slot, nullptr))
                    candidates[count++] = c;
            // Slots with no default item in any chapter stay empty.
            if (!count)
                continue;
            chapter = candidates[s->random() % count];
        }
        if (uint32_t item = s->defaultItem(chapter, profession, slot, nullptr))
            m->Dress(slot, item, colour, chapter);
    }
}

HHandle UiChModelGetComposite(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->composite;
}
HModel UiChModelGetModel(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->model;
}
uint32_t UiChModelGetSequence(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->sequence;
}
float UiChModelGetAnimationTime(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->time;
}
uint32_t UiChModelGetGatheredCount(const CUiChModel* m) {
    ASSERT_AS(m, kSource);
    return m->gathered.Count();
}
uint32_t UiChModelLiveCount() { return s_live; }

// Null restores the engine services.
void UiChModelSetServices(const UiChModelServices* services) { s = services ? services : &kReal; }
