/*
 * Builds and maintains player composites: a skeleton model dressed from the composite data file's
 * lists, with up to eight base components (face, component 1, hair, body parts, emblem) and eight
 * item components in the same positions. Creation validates the appearance, searches for a race,
 * sex and profession that has every asset, builds the skeleton model, then fills the base
 * components. Item, visibility, appearance and emblem changes only adjust component state and set
 * bits in geometryDirty, textureDirty and pending, then queue the composite. Refresh turns those
 * bits into a new geometry list for the model and repaints the dirty components, and reports done
 * only once no component is still being polled.
 */
#include "CpsLocal.h"
#include "CharData.h"
#include "ConstChar.h"
#include "ConstColor.h"
#include "ConstComposite.h"
#include "ConstCostume.h"
#include "ConstItem.h"
#include "EdError.h"
#include "File.h"
#include "ItCli.h"
#include "Log.h"
#include "MdlCombine.h"
#include <cstdio>
#include <cstring>

// Player composites: a skeleton dressed in eight body components from the
// composite data file (face, hair, body parts, emblem) and up to eight
// item components that replace or cover them.

namespace {

// Component indices 0-7 of base and itemParts, and masks over them; kNone is one past the last
// component, so it also serves as the "no component" answer.
enum : uint32_t {
    kFace = 0,
    kComponent1 = 1,
    kHair = 2,
    kEmblem = 7,
    kNone = 8,  // the component of a class that has none
    // Bits 0-2 (face, component 1, hair); Refresh widens any dirty bit in this mask to all three,
    // so one head change repaints the whole head.
    kHeadParts = 0x7,  // face, component 1 and hair: painted together
    kAllComponents = 0xFF,
    kBodyCostumeRow = 15,  // the body costume that covers the head
    kHiddenFaceModel = 2801,
};

// Headgear costumes that hide the face: rows of the item table, and the
// models of the head costume slot.
const uint32_t kFaceHidingRows[] = {10, 12, 13, 16, 17};
// Checked by HidesFace against the model of slot 8; kFaceHidingRows is checked against the costume
// item row found for a composite item.
const uint32_t kFaceHidingModels[] = {2784, 2795, 2804, 3548, 3668};

// Base scale of each profession 0-10.
const float kProfessionScale[11] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};

// Linear search over the five face-hiding models; false for any other model, including 0.
bool HidesFace(uint32_t model) {
    for (uint32_t m : kFaceHidingModels)
        if (m == model)
            return true;
    return false;
}

// Reads one appearance field out of the packed appearance word.
uint32_t Field(uint32_t appearance, uint32_t field) { return CharDataAppearanceGet(field, appearance); }

// The record of an id from a list or a slot, or null when the data file
// has no such record: ids are outside input.
const uint32_t* Record(uint32_t id) {
    // Bounds the id by the record count, so ids from lists, slots or servers that run past the
    // table give null instead of reaching the asserting accessor; id 0 is refused as well.
    uint32_t count = 0;
    CpsDataGetAll(&count);
    return id && id < count ? CpsDataGetRecord(id) : nullptr;
}

// Picks word 1 for sex 0 and word 6 for sex 1; 0 means the record has no geometry for that sex.
uint32_t GeometryOf(const uint32_t* record, uint32_t sex) {
    return record[sex ? kCpsWordGeometry1 : kCpsWordGeometry0];
}

// The component of a record's class; kNone for the classes without one.
uint32_t ComponentOfClass(uint32_t compositeClass) {
    // Classes at or past the constant table's size have no component and answer kNone.
    return compositeClass < kConstCompositeClasses ? ConstCompositeValue(compositeClass) : kNone;
}

const uint16_t* Ids(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count) {
    return CpsDataGetList(kind, race, profession, count);
}

// The first entry's record of a list, or null.
const uint32_t* First(uint32_t kind, uint32_t race, uint32_t profession) {
    // Only the list's first id is looked at; an empty list or an id without a record gives null.
    uint32_t n = 0;
    const uint16_t* ids = Ids(kind, race, profession, &n);
    return n ? Record(ids[0]) : nullptr;
}

// Formats into a 256-byte buffer; snprintf truncates longer lines instead of overrunning.
void Report(const char* what, uint32_t race, uint32_t sex, uint32_t profession) {
    char line[256];
    snprintf(line, sizeof line, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
    LogPrintfA(1, "%s", line);
}

// Null when the combination has everything a body needs, else the reason.
const char* Missing(uint32_t race, uint32_t sex, uint32_t profession, uint32_t skeletonKind) {
    // Checks in a fixed order and stops at the first gap, so the returned reason names only the
    // first thing missing. Build and SetUpBase rely on this passing: each body kind 3-6 has a
    // first record with geometry for the sex.
    const uint32_t* skeleton = First(skeletonKind, race, profession);
    if (!skeleton || !GeometryOf(skeleton, sex))
        return "Missing skeleton";
    uint32_t n = 0;
    if (!Ids(sex ? kCpsKindFace1 : kCpsKindFace0, race, profession, &n) || !n)
        return "Missing face";
    if (!Ids(sex ? kCpsKindHair1 : kCpsKindHair0, race, profession, &n) || !n)
        return "Missing hair";
    if (!ConstColorSkinGet(race, sex, profession, &n) || !n)
        return "Missing skin color";
    if (!ConstColorHairGet(race, sex, profession, &n) || !n)
        return "Missing hair color";
    for (uint32_t kind : {kCpsKindBody3, kCpsKindBody4, kCpsKindBody5, kCpsKindBody6}) {
        if (!Ids(kind, race, profession, &n) || !n)
            return "Missing base composite";
        const uint32_t* r = First(kind, race, profession);
        if (!r || !GeometryOf(r, sex))
            return "Missing base geometry";
    }
    return nullptr;
}

// The entry of a colour list for an appearance value, or null.
const uint8_t* Color(bool hair, uint32_t value, uint32_t sex, uint32_t profession) {
    // The appearance value is split into a list index and a variant, and the variant is passed
    // where the colour table takes a race. The index wraps by the list length, so any value picks
    // an entry; an empty list gives null and callers skip colouring.
    uint32_t index = 0, variant = 0, n = 0;
    const ConstChar::CColorEntry* entries;
    if (hair) {
        ConstCharSplitField1(value, profession, &index, &variant);
        entries = ConstColorHairGet(variant, sex, profession, &n);
    } else {
        ConstCharSplitField7(value, profession, &index, &variant);
        entries = ConstColorSkinGet(variant, sex, profession, &n);
    }
    return n ? entries[index % n].c : nullptr;
}

}  // namespace

// Spreads the 16 height values evenly over kProfessionScale ±0.08, shifted down 0.06 for sex 1.
// Example, profession 0 and sex 0: low 0.92, high 1.08; field 8 gives h 0 and 0.92, field 0 gives
// h 8 and about 1.005, field 7 gives h 15 and 1.08.
float CpsPlayerScale(uint32_t profession, uint32_t sex, uint32_t heightField) {
    ASSERT(profession <= 10 && sex <= 1 && heightField <= 15);
    const float lower = sex ? 0.06f : 0.0f;
    const float low = kProfessionScale[profession] - 0.08f - lower;
    const float high = kProfessionScale[profession] + 0.08f - lower;
    // The field is a signed 4-bit value: -8 is the smallest.
    const int32_t h = int32_t(heightField ^ 8u);
    return low + float(h) * (high - low) / 15.0f;
}

// Releases both component sets, so textures and files held by base parts and worn items go with
// the composite.
CICompositePlayer::~CICompositePlayer() {
    for (uint32_t c = 0; c < kCpsComponents; ++c) {
        CpsComponentClear(&base[c]);
        CpsComponentClear(&itemParts[c]);
    }
}

uint32_t CICompositePlayer::GetProfession() { return profession; }

// Without kCpsCreateLoadedLinks any linked model is accepted; with it, only a model that has
// finished loading.
uint32_t CICompositePlayer::AcceptLinkedModel(HModel m) {
    return !(creationFlags & kCpsCreateLoadedLinks) || ModelIsLoaded(m);
}

// Records the request before the search, so the appearance word keeps the asked-for values even
// when another combination is substituted. geometryPosition is set to 0xFF, which
// GetSlotClassFlags reads as "no item geometry".
bool CICompositePlayer::Build(uint32_t flags, uint32_t q, uint32_t word) {
    appearance = word;
    quality = q;
    creationFlags = flags;
    memset(geometryPosition, 0xFF, sizeof geometryPosition);
    const uint32_t r0 = Field(word, kCpsAppearRace), s0 = Field(word, kCpsAppearSex);
    const uint32_t p0 = Field(word, kCpsAppearProfession);
    const uint32_t skeletonKind = flags & kCpsCreateSkeleton2 ? kCpsKindSkeleton2 : kCpsKindSkeleton;
    // Race by race, then the other sex, then profession by profession.
    uint32_t r = r0, s = s0, p = p0;
    // Walks all 3 × 2 × 11 = 66 combinations: the race advances first, the sex flips each time the
    // race wraps back to the asked one, and the profession advances when both sexes are done. Only
    // the first failure is reported, and false comes back once the profession wraps to its start.
    for (bool first = true;; first = false) {
        const char* why = Missing(r, s, p, skeletonKind);
        if (!why)
            break;
        if (first)
            Report(why, r, s, p);
        r = (r + 1) % 3;
        if (r == r0) {
            s = 1 - s;
            if (s == s0) {
                p = (p + 1) % 11;
                if (p == p0)
                    return false;
            }
        }
    }
    // Fields are written only after a full match, so a failed Build leaves them at their defaults.
    if (r != r0 || s != s0 || p != p0)
        Report("Substituting", r, s, p);
    race = r;
    sex = s;
    profession = p;
    return true;
}

// Assumes Build succeeded: Missing ensured the first skeleton record exists and has geometry for
// this race, sex and profession.
static uint32_t CpsPlayerSkeleton(const CICompositePlayer* c) {
    const uint32_t kind = c->creationFlags & kCpsCreateSkeleton2 ? kCpsKindSkeleton2 : kCpsKindSkeleton;
    return GeometryOf(First(kind, c->race, c->profession), c->sex);
}

// For professions 1 and up, the face field indexes one flat range split by the per-variant limits.
// Example: limits {4, 3, 5} and field 6 give variant 1 and index 2. A field past the sum keeps the
// race as variant and the whole field as index, which the modulo below wraps.
void CICompositePlayer::ChooseFace() {
    uint32_t f = Field(appearance, kCpsAppearFace);
    uint32_t variant = race;
    if (profession >= 1) {
        uint32_t c[3];
        for (uint32_t v = 0; v < 3; ++v)
            c[v] = ConstCharAppearanceLimit(0, v, profession, sex);
        if (f < c[0]) {
            variant = 0;
        } else if (f < c[0] + c[1]) {
            variant = 1;
            f -= c[0];
        } else if (f < c[0] + c[1] + c[2]) {
            variant = 2;
            f -= c[0] + c[1];
        }
    }
    uint32_t n = 0;
    const uint16_t* faces = Ids(sex ? kCpsKindFace1 : kCpsKindFace0, variant, profession, &n);
    ICps::Component* face = &base[kFace];
    // The index wraps by the list length; an empty list or an id without a record clears the face
    // instead of keeping a stale one.
    if (!n || !Record(faces[f % n])) {
        LogPrintfA(2, "CpsCreatePlayer(): no face %u for race %u, profession %u", f, variant, profession);
        CpsComponentClear(face);
        return;
    }
    uint32_t low = 0;
    CpsComponentSet(face, faces[f % n], sex, quality, &low);
    // A non-zero report from CpsComponentSet puts the face into pending, and Refresh then polls it
    // until the component settles.
    if (low)
        pending |= 1u << kFace;
    // The face takes the hair colour through modifier 1 and the skin colour through modifier 0,
    // while the hair takes only the hair colour.
    if (const uint8_t* hair = Color(true, Field(appearance, kCpsAppearHairColor), sex, profession))
        CpsComponentSetColor1(face, hair);
    if (const uint8_t* skin = Color(false, Field(appearance, kCpsAppearSkinColor), sex, profession))
        CpsComponentSetColor0(face, skin);
}

void CICompositePlayer::ChooseHair() {
    uint32_t index = 0, variant = 0, n = 0;
    // The hair style field is split into a list index and a variant, and the variant selects the
    // list in place of the race.
    ConstCharSplitField2(Field(appearance, kCpsAppearHairStyle), profession, &index, &variant, sex);
    const uint16_t* hairs = Ids(sex ? kCpsKindHair1 : kCpsKindHair0, variant, profession, &n);
    ICps::Component* hair = &base[kHair];
    if (!n || !Record(hairs[index % n])) {
        LogPrintfA(2, "CpsCreatePlayer(): no hair %u for race %u, profession %u", index, variant, profession);
        CpsComponentClear(hair);
        return;
    }
    uint32_t low = 0;
    CpsComponentSet(hair, hairs[index % n], sex, quality, &low);
    if (low)
        pending |= 1u << kHair;
    if (const uint8_t* color = Color(true, Field(appearance, kCpsAppearHairColor), sex, profession))
        CpsComponentSetColor1(hair, color);
}

// Face and hair come first, then body components 3-6. The kinds do not follow the component order:
// component 4 takes kind 5, component 5 kind 6 and component 6 kind 4. Each body part takes the
// first id of its list and the skin colour when one exists.
void CICompositePlayer::SetUpBase() {
    ChooseFace();
    ChooseHair();
    const uint8_t* skin = Color(false, Field(appearance, kCpsAppearSkinColor), sex, profession);
    static const struct {
        uint32_t component, kind;
    } kBody[] = {{3, kCpsKindBody3}, {4, kCpsKindBody5}, {5, kCpsKindBody6}, {6, kCpsKindBody4}};
    for (const auto& b : kBody) {
        uint32_t n = 0;
        const uint16_t* ids = Ids(b.kind, race, profession, &n);
        // The asset search found every first entry.
        ASSERT(n && Record(ids[0]));
        uint32_t low = 0;
        CpsComponentSet(&base[b.component], ids[0], sex, quality, &low);
        if (low)
            pending |= 1u << b.component;
        if (skin)
            CpsComponentSetColor0(&base[b.component], skin);
    }
}

// Clears only the item part of component c; the base part stays and is shown again by the next
// Refresh because both dirty bits are set.
void CICompositePlayer::ClearComponent(uint32_t c) {
    CpsComponentClear(&itemParts[c]);
    geometryDirty |= uint16_t(1u << c);
    textureDirty |= uint16_t(1u << c);
}

// Clears the bits from both the base and item masks, and marks dirty only the bits that actually
// changed, so hiding an already hidden part costs no repaint.
void CICompositePlayer::Hide(uint32_t mask) {
    uint16_t before = baseShown, beforeItems = itemsShown;
    baseShown &= uint16_t(~mask);
    itemsShown &= uint16_t(~mask);
    uint16_t changed = uint16_t((before ^ baseShown) | (beforeItems ^ itemsShown));
    geometryDirty |= changed;
    textureDirty |= changed;
}

// The mirror of Hide: sets the bits in both masks and marks dirty only those that were clear.
void CICompositePlayer::Show(uint32_t mask) {
    uint16_t before = baseShown, beforeItems = itemsShown;
    baseShown |= uint16_t(mask);
    itemsShown |= uint16_t(mask);
    uint16_t changed = uint16_t((before ^ baseShown) | (beforeItems ^ itemsShown));
    geometryDirty |= changed;
    textureDirty |= changed;
}

// Returns 0 and changes nothing when the id has no record, belongs to another profession, carries
// the dev bit, or has a class without a component. Otherwise returns 1 and queues the composite.
uint32_t CICompositePlayer::SetItem(CompositeId id, uint32_t dyeWord, uint32_t itemFlags, uint32_t dyeByte) {
    const uint32_t* r = Record(id);
    if (!r) {
        LogPrintfA(2, "CICompositePlayer::SetItem(): composite item %u has no record", id);
        return 0;
    }
    // Composite::ValidateComposite
    if (CpsHeaderProfession(r[0]) != profession) {
        LogPrintfA(2, "Composite item %u is not compatible with character profession %u", id, profession);
        return 0;
    }
    if (r[0] & kCpsHeaderDev) {
        LogPrintfA(2, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build", id);
        return 0;
    }
    const uint32_t c = ComponentOfClass(CpsHeaderClass(r[0]));
    if (c == kNone) {
        LogPrintfA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return 0;
    }
    ICps::Component* part = &itemParts[c];
    // Setting the same id again keeps the component and its geometry, so a redye only recolours
    // and repaints.
    if (part->id != id) {
        uint32_t low = 0;
        CpsComponentSet(part, id, sex, quality, &low);
        if (low)
            pending |= 1u << c;
        geometryDirty |= uint16_t(1u << c);
    }
    if (!ConstItemColorIsDefault(dyeWord, itemFlags)) {
        float dye[5];
        ConstItemColorGetDye(dyeWord, itemFlags, dyeByte, dye);
        CpsComponentSetDye(part, dye);
    }
    // Costume tables are indexed by profession - 1, so profession 0 skips them. Row 15 hides the
    // whole head, and the rows in kFaceHidingRows hide only the face.
    if (profession >= 1) {
        if (ConstCostumeFind(id, profession - 1) == kBodyCostumeRow)
            Hide(kHeadParts);
        uint32_t row = ConstCostumeItemFind(id, profession - 1);
        for (uint32_t hiding : kFaceHidingRows)
            if (row == hiding)
                Hide(1u << kFace);
    }
    textureDirty |= uint16_t(1u << c);
    Queue();
    return 1;
}

// Base part files come first, then the slot files gathered by the plain composite.
void CICompositePlayer::AppendModelFiles(Array<uint32_t>* files) {
    for (const ICps::Component& part : base)
        CpsAppendCompositeFiles(part.id, files);
    CIComposite::AppendModelFiles(files);
}

// Slot 7 holding kHiddenFaceModel hides all head parts and wins over slot 8. Otherwise the head is
// shown, and the face is hidden again when slot 8's model is in kFaceHidingModels.
void CICompositePlayer::CostumeVisibility() {
    if (records[7].model == kHiddenFaceModel) {
        Hide(kHeadParts);
        return;
    }
    Show(kHeadParts);
    if (HidesFace(records[8].model))
        Hide(1u << kFace);
}

// Slots 7 and 8 only change visibility. Slot 8 also drops the item parts of component 1 and hair
// first, so the costume's rules decide what shows of the head.
void CICompositePlayer::ApplySlot(uint32_t s) {
    if (s == 8) {
        ClearComponent(kComponent1);
        ClearComponent(kHair);
        CostumeVisibility();
        Queue();
        return;
    }
    if (s == 7) {
        CostumeVisibility();
        Queue();
        return;
    }
    const CompositeSlotRecord& r = records[s];
    if (!r.model) {
        LogPrintfA(2, "CICompositePlayer: the item in slot %u has no model", s);
        return;
    }
    if (r.flags & kCpsItemComposite)
        SetItem(r.model, r.dyeWord, r.flags, r.dyeByte);
    else
        BaseApply(s);
}

// Composite items go through SetItem again; because the id is unchanged there, only the dye and
// texture are redone.
void CICompositePlayer::RedyeSlot(uint32_t s) {
    const CompositeSlotRecord& r = records[s];
    if (r.flags & kCpsItemComposite)
        SetItem(r.model, r.dyeWord, r.flags, r.dyeByte);
    else
        BaseRedye(s);
}

void CICompositePlayer::RemoveSlot(uint32_t s) { RemoveItem(s); }

// Slots 7 and 8 undo their own hiding and then reapply whatever the other slot still demands. The
// order matters: Show then Hide, so a face still covered by slot 8, or a head still covered by
// slot 7, stays hidden.
void CICompositePlayer::RemoveItem(uint32_t s) {
    const CompositeSlotRecord& r = records[s];
    if (s == 7) {
        if (r.model == kHiddenFaceModel)
            Show(kHeadParts);
        if (HidesFace(records[8].model))
            Hide(1u << kFace);
        Queue();
        return;
    }
    if (s == 8) {
        if (HidesFace(r.model))
            Show(1u << kFace);
        if (records[7].model == kHiddenFaceModel)
            Hide(kHeadParts);
        Queue();
        return;
    }
    if (!(r.flags & kCpsItemComposite)) {
        BaseRemove(s);
        return;
    }
    const uint32_t* record = Record(r.model);
    const uint32_t c = record ? ComponentOfClass(CpsHeaderClass(record[0])) : kNone;
    if (c == kNone) {
        LogPrintfA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.", r.model);
        return;
    }
    // Clearing one of component 1 and hair clears the other as well, mirroring slot 8's apply.
    ClearComponent(c);
    // Component 1 and the hair come and go together.
    if (c == kHair)
        ClearComponent(kComponent1);
    else if (c == kComponent1)
        ClearComponent(kHair);
    Queue();
}

// Answers the flags the last MdlCombinePartIds call wrote for this item's geometry.
// geometryPosition holds the item geometry's index in that list, and 0xFF (no item geometry in the
// last refresh) gives 0.
uint32_t CICompositePlayer::GetSlotClassFlags(uint32_t s) {
    ASSERT(s < kCpsSlotCount);
    if (!items[s])
        return 0;
    const CompositeSlotRecord& r = records[s];
    if (!(r.flags & kCpsItemComposite))
        return BaseClassFlags(s);
    const uint32_t* record = Record(r.model);
    const uint32_t c = record ? ComponentOfClass(CpsHeaderClass(record[0])) : kNone;
    if (c == kNone) {
        LogPrintfA(2, "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.", r.model);
        return 0;
    }
    uint8_t at = geometryPosition[c];
    return at == 0xFF ? 0 : geometryFlags[at];
}

// The dirty head bits are widened first, then the plain composite refreshes the slots, which must
// report done.
uint32_t CICompositePlayer::Refresh() {
    if (textureDirty & kHeadParts)
        textureDirty |= kHeadParts;
    uint32_t done = BaseRefresh();
    ASSERT(done);
    // Polls only pending components. A component leaves pending when neither of its parts reports
    // more work, and is then marked dirty so the settled textures get painted.
    for (uint32_t c = 0; c < kCpsComponents; ++c) {
        if (!(pending >> c & 1))
            continue;
        uint32_t a = 0, b = 0;
        if (base[c].id)
            CpsComponentPoll(&base[c], &a);
        if (itemParts[c].id)
            CpsComponentPoll(&itemParts[c], &b);
        if (!a && !b) {
            pending &= ~(1u << c);
            geometryDirty |= uint16_t(1u << c);
            textureDirty |= uint16_t(1u << c);
        }
    }
    // Holds bits 0-7 for base parts and bits 8-15 for item parts painted by this call.
    painted = 0;
    if (geometryDirty || textureDirty) {
        memset(geometryPosition, 0xFF, sizeof geometryPosition);
        uint32_t list[16];
        uint32_t n = 0;
        // The list holds at most two geometries per component, 16 in all. The base geometry goes
        // in unless a shown item brings its own geometry without keeping the base. Example: a
        // shown item with geometry and keep 0 replaces the base; with keep set, both are listed,
        // base first.
        for (uint32_t c = 0; c < kCpsComponents; ++c) {
            const bool baseOn = (baseShown >> c & 1) && base[c].id;
            const bool itemOn = (itemsShown >> c & 1) && itemParts[c].id;
            uint32_t keep = 0, itemGeometry = 0;
            if (itemOn)
                itemGeometry = CpsComponentGetGeometry(&itemParts[c], &keep);
            if (baseOn && (!itemOn || !itemGeometry || keep)) {
                if (base[c].geometry)
                    list[n++] = base[c].geometry;
                if (textureDirty >> c & 1) {
                    CpsComponentPaint(&base[c], model, profession, sex, c, quality);
                    painted |= 1u << c;
                }
            }
            if (itemOn && itemGeometry) {
                geometryPosition[c] = uint8_t(n);
                list[n++] = itemGeometry;
                if (textureDirty >> c & 1) {
                    CpsComponentPaint(&itemParts[c], model, profession, sex, c, quality);
                    painted |= 1u << (8 + c);
                }
            }
        }
        // Only geometry changes rebuild the model's parts, and an empty list leaves the model's
        // last parts in place. Both dirty masks are cleared either way.
        if (n && geometryDirty) {
            memcpy(geometryIds, list, n * sizeof *list);
            geometryCount = n;
            MdlCombinePartIds(model, n, list, geometryFlags);
        }
        geometryDirty = textureDirty = 0;
    }
    return pending == 0;
}

// ---- Appearance, visibility, items, emblem ----

uint32_t CICompositePlayer::SetAppearance(uint32_t word, float* scale) {
    // Returns 1 when nothing changed or the change was applied, and 0 when a field in mask 0x58
    // changed. In that case the composite is left as it was. The scale output starts as the
    // model's current scale and is replaced only when the height changes.
    ASSERT(model);
    if (scale)
        *scale = ModelGetScale(model);
    uint32_t changed = 0;
    for (uint32_t k = 0; k < kCharAppearanceFieldCount; ++k)
        if (Field(word, k) != Field(appearance, k))
            changed |= 1u << k;
    if (!changed)
        return 1;
    if (changed & 0x58)
        return 0;  // another body: the caller makes a new composite
    appearance = word;
    if (changed & 1u << kCpsAppearHeight) {
        float s = CpsPlayerScale(profession, sex, Field(word, kCpsAppearHeight));
        ModelSetScale(model, s);
        if (scale)
            *scale = s;
    }
    if (changed & 1u << kCpsAppearSkinColor) {
        if (const uint8_t* skin = Color(false, Field(word, kCpsAppearSkinColor), sex, profession))
            for (uint32_t c : {0u, 3u, 4u, 5u, 6u})
                CpsComponentSetColor0(&base[c], skin);
        // A skin change recolours the five skin-coloured base parts (face and body 3-6) and
        // repaints every component.
        textureDirty = 0xFFFF;
    }
    if (changed & 0x83) {
        uint32_t id = base[kFace].id;
        ChooseFace();
        // The face's geometry is redone only when the face field changed or the chosen record
        // differs. A colour-only change repaints the texture alone.
        if ((changed & 1u << kCpsAppearFace) || base[kFace].id != id)
            geometryDirty |= 1u << kFace;
        textureDirty |= 1u << kFace;
    }
    if (changed & 0x6) {
        uint32_t id = base[kHair].id;
        ChooseHair();
        textureDirty |= 1u << kHair;
        if ((changed & 1u << kCpsAppearHairStyle) || base[kHair].id != id)
            geometryDirty |= 1u << kHair;
    }
    if (textureDirty)
        Queue();
    return 1;
}

// Hides are applied before shows, so a bit set in both showBase and hideBase ends up shown. Only
// bits that change in either mask are marked dirty.
void CICompositePlayer::SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItems,
                                      uint32_t hideItems) {
    uint16_t b = uint16_t((baseShown & ~hideBase) | showBase);
    uint16_t i = uint16_t((itemsShown & ~hideItems) | showItems);
    uint16_t changed = uint16_t((b ^ baseShown) | (i ^ itemsShown));
    baseShown = b;
    itemsShown = i;
    geometryDirty |= changed;
    textureDirty |= changed;
    Queue();
}

// Uses the first emblem id of the list. The emblem is painted into the model's texture 2, and the
// handle returned by ModelGetTexture is closed after painting.
void CICompositePlayer::SetEmblem(uint32_t team, const CompositeCapeRecord* cape) {
    uint32_t n = 0;
    const uint16_t* emblems = Ids(kCpsKindEmblem, race, profession, &n);
    if (!n || !Record(emblems[0])) {
        LogPrintfA(2, "Composite: no emblems found for profession %u", profession);
        return;
    }
    HGrTexture sheet = nullptr;
    ModelGetTexture(model, 2, &sheet, nullptr);
    if (!sheet) {
        LogPrintfA(2, "Composite: emblem texture not found in model for profession %u", profession);
    } else {
        CpsPaintEmblem(sheet, quality, team, cape);
        HandleClose(sheet);
    }
    // Team 0 keeps the model's colour parameter. Otherwise the team's ARGB colour becomes RGB
    // floats with a zero fourth value; for example 0xFF336699 gives 0.2, 0.4, 0.6, 0.
    if (team) {
        uint32_t argb = 0;
        ConstColorTeamPrimary(&argb, team);
        const float color[4] = {float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f,
                                float(argb & 0xFF) / 255.0f, 0.0f};
        ModelSetColorParam(model, 3, color);
    }
    if (base[kEmblem].id != emblems[0]) {
        // The emblem is set with no pending output, so it is never polled by Refresh.
        CpsComponentSet(&base[kEmblem], emblems[0], sex, quality, nullptr);
        geometryDirty |= 1u << kEmblem;
    }
    textureDirty |= 1u << kEmblem;
    Queue();
}

void CICompositePlayer::ClearEmblem() {
    CpsComponentClear(&base[kEmblem]);
    geometryDirty |= 1u << kEmblem;
    textureDirty |= 1u << kEmblem;
    Queue();
}

// Marks all 16 bits dirty in both masks, so the next Refresh rebuilds geometry and repaints every
// shown base part.
void CICompositePlayer::ClearItems() {
    for (uint32_t c = 0; c < kCpsComponents; ++c)
        CpsComponentClear(&itemParts[c]);
    geometryDirty = textureDirty = 0xFFFF;
    Queue();
}

// Reads slots 4, 2, 6, 3 and 5 in that order and skips slots without a composite item, so the
// output packs only composite items. Their dye value is 0 without the alt-dye flag, and 43 with
// the flag and a zero dye byte.
void CICompositePlayer::GetItems(CpsPlayerItems* out) {
    memset(out, 0, sizeof *out);
    out->appearance = appearance;
    for (uint32_t s : {4u, 2u, 6u, 3u, 5u}) {
        const CompositeSlotRecord& r = records[s];
        if (!(r.flags & kCpsItemComposite))
            continue;
        uint32_t k = out->count++;
        out->ids[k] = r.model;
        out->dyeWords[k] = r.dyeWord;
        out->dyeValues[k] = r.flags & kCpsItemAltDye ? (r.dyeByte ? r.dyeByte : 43u) : 0u;
    }
}

// ---- The flat interface ----

HCompositePlayer CpsCreatePlayer(uint32_t flags, uint32_t quality, uint32_t word, Vec3 position, HModel* model,
                                 float* scale) {
    // Profession and race are range-checked before Build, because they index the profession scale
    // table and drive the search loops.
    ASSERT(quality <= 1);
    // The appearance comes from the servers.
    if (Field(word, kCpsAppearProfession) > 10 || Field(word, kCpsAppearRace) > 2) {
        LogPrintfA(2, "CpsCreatePlayer(): appearance %08x names no profession and race", word);
        return nullptr;
    }
    // The order is fixed: Build chooses race, sex and profession, the skeleton model must exist
    // before the scale and the base components, and Queue lets the first Refresh combine and
    // paint. A failed Build deletes the object and returns no handle.
    auto* c = new CICompositePlayer;
    if (!c->Build(flags, quality, word)) {
        LogPrintfA(2, "CpsCreatePlayer(): Failed to find any composite assets");
        delete c;
        return nullptr;
    }
    c->model = CpsCreateSkeletonModel(CpsPlayerSkeleton(c), quality, position,
                                      flags & kCpsCreateFlags272 ? 272u : 256u);
    float s = CpsPlayerScale(c->profession, c->sex, Field(word, kCpsAppearHeight));
    ModelSetScale(c->model, s);
    c->SetUpBase();
    c->Queue();
    // The caller gets its own duplicate of the model handle.
    if (model)
        *model = HandleDuplicate(c->model);
    if (scale)
        *scale = s;
    return CpsHandleOfPlayer(c);
}

// The alt-dye flag is set only for a non-zero dye byte, so a zero byte uses the item's plain dye
// word.
void CpsSetPlayerCompositeItem(HCompositePlayer player, CompositeId id, uint32_t dyeWord, uint32_t dyeByte) {
    ASSERT(id);
    if (CICompositePlayer* c = CpsPlayerOf(player))
        c->SetItem(id, dyeWord, dyeByte ? uint32_t(kCpsItemAltDye) : 0u, dyeByte);
}

void CpsClearPlayerItems(HCompositePlayer player) {
    if (CICompositePlayer* c = CpsPlayerOf(player))
        c->ClearItems();
}

// With no composite for the handle, the output is zeroed and 0 is returned.
uint32_t CpsGetPlayerItems(HCompositePlayer player, CpsPlayerItems* out) {
    ASSERT(out);
    CICompositePlayer* c = CpsPlayerOf(player);
    if (!c) {
        memset(out, 0, sizeof *out);
        return 0;
    }
    c->GetItems(out);
    return 1;
}

// Returns 0 both for an unknown handle and for a change that needs a new composite.
uint32_t CpsSetPlayerAppearance(HCompositePlayer player, uint32_t word, float* scale) {
    CICompositePlayer* c = CpsPlayerOf(player);
    return c ? c->SetAppearance(word, scale) : 0;
}

void CpsSetPlayerVisibility(HCompositePlayer player, uint32_t showBase, uint32_t hideBase, uint32_t showItems,
                            uint32_t hideItems) {
    ASSERT(player);
    CpsPlayerOf(player)->SetVisibility(showBase, hideBase, showItems, hideItems);
}

void CpsClearEmblem(HCompositePlayer player) {
    ASSERT(player);
    CpsPlayerOf(player)->ClearEmblem();
}

void CpsSetEmblem(HCompositePlayer player, const CompositeCapeRecord* cape) {
    ASSERT(player && cape);
    CpsPlayerOf(player)->SetEmblem(0, cape);
}

void CpsSetEmblemTeam(HCompositePlayer player, uint32_t team) {
    ASSERT(player && team >= 1 && team <= 7);
    CpsPlayerOf(player)->SetEmblem(team, nullptr);
}

// ---- Item geometry and item models ----

uint32_t CpsGetItemGeometry(CompositeId id) {
    // Checking the whole header against kCpsHeaderFirstItem is a class check: the class sits in
    // bits 22-31 and 14 << 22 is 0x3800000, so any header below it has a class under 14.
    const uint32_t* r = Record(id);
    if (!r || r[0] < kCpsHeaderFirstItem) {
        LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    // The shared geometry word wins. Otherwise the current player's sex chooses, with sex 0 when
    // there is no current player.
    if (r[kCpsWordGeometry])
        return r[kCpsWordGeometry];
    CICompositePlayer* player = CpsPlayerOf(nullptr);
    uint32_t g = GeometryOf(r, player ? player->sex : 0);
    if (!g)
        LogPrintfA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.", id);
    return g;
}

// A null model means the item is not composite. A composite item that cannot be built gets a model
// with an empty name, so the caller still receives a model.
HModel CpsCreateItemModel(uint32_t item, Vec3 position) {
    if (!item)
        return nullptr;
    ItemClient::CItemModel m = ItCliGetItemModel(item);
    if (!(m.flags & kCpsItemComposite))
        return nullptr;
    const uint32_t* r = Record(m.model);
    if (!r || r[0] < kCpsHeaderFirstItem) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", m.model);
        return ModelCreate(L"", position, 0, nullptr);
    }
    wchar_t name[4];
    if (uint32_t g = r[kCpsWordGeometry]) {
        FileIdToName(g, name);
        return ModelCreate(name, position, 0, nullptr);
    }
    // Uses the current player's sex, or sex 0 without one, and tries the other sex when that one
    // has no geometry.
    CICompositePlayer* player = CpsPlayerOf(nullptr);
    uint32_t sex = player ? player->sex : 0;
    uint32_t geometry = GeometryOf(r, sex);
    if (!geometry) {
        sex = 1 - sex;
        geometry = GeometryOf(r, sex);
    }
    if (!geometry) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", m.model);
        return ModelCreate(L"", position, 0, nullptr);
    }
    // The record's profession is four bits of the file's header, but only
    // professions 0-10 have sheets to paint into: refuse the rest here, so
    // that nothing past this point is painted for them.
    const uint32_t q = CpsHeaderProfession(r[0]);
    if (q > 10) {
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): composite item %u names profession %u, which has no body",
                   m.model, q);
        return ModelCreate(L"", position, 0, nullptr);
    }
    // The skeleton comes from the race of the profession's chapter, the same fallback the data
    // lists use.
    const uint32_t chapter = ConstCharProfessionChapter(q);
    const uint32_t race = chapter ? chapter - 1 : 0;
    const uint32_t* skeleton = First(kCpsKindSkeleton, race, q);
    if (!skeleton || !GeometryOf(skeleton, sex)) {
        LogPrintfA(2, "Composite: Failed to find skeleton for composite item %u", m.model);
        return ModelCreate(L"", position, 0, nullptr);
    }
    // The model is built at quality 1 from the skeleton and the item's single geometry. A
    // temporary component supplies the item's textures and dye for one paint and is cleared before
    // returning.
    HModel model = CpsCreateSkeletonModel(GeometryOf(skeleton, sex), 1, position, kModelNoSlotTextures);
    ASSERT(model);
    MdlCombinePartIds(model, 1, &geometry, nullptr);
    ICps::Component part = {};
    CpsComponentSet(&part, m.model, sex, 1, nullptr);
    if (!ConstItemColorIsDefault(m.dyeWord, m.flags)) {
        float dye[5];
        ConstItemColorGetDye(m.dyeWord, m.flags, m.dyeByte, dye);
        CpsComponentSetDye(&part, dye);
    }
    const uint32_t c = ComponentOfClass(CpsHeaderClass(r[0]));
    if (c != kNone)
        CpsComponentPaint(&part, model, q, sex, c, 1);
    else
        LogPrintfA(2, "CICompositePlayer::CreateItemModel(): Undefined component for composite item %u.", m.model);
    CpsComponentClear(&part);
    return model;
}
