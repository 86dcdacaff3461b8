/*
 * Dresses a composite character model slot by slot and picks an idle stance from the item held,
 * with every outside call going through the services table s so that tests can replace them.
 * Setting slot 0 or 1 sets both hand slots again and then calls UiCharModelSetStance, which walks
 * the stance row for the item's type and plays the first sequence the model has. The preview
 * lights are counted in s_lights: the first acquire builds one zone with two directional lights
 * from kLights, the last release closes them, and UiCharModelApplyLights needs them held.
 */
#include "UiPreview.h"
#include "Cps.h"
#include "EdError.h"
#include "MdlTex.h"
#include <iterator>

namespace {

constexpr const char* kSource = "UiCharModel";

// The fields are filled by position, so this order must match the field order of
// UiCharModelServices.
constexpr UiCharModelServices kRealServices = {
    ItCliItemExists, ItCliGetItemModel, CpsSetSlotItem, ModelGetSequence, ModelPlaySequence,
    ModelGetLightingMode, GrLightZoneCreate, GrLightCreateInZone, GrLightSetColor, GrLightSetVector,
    GrModelsSetLightZone, HandleClose,
};
const UiCharModelServices* s = &kRealServices;

// A bit of the item model's flags that makes a main-hand item empty the off-hand slot in
// UiCharModelSetSlot.
constexpr uint32_t kTwoHanded = 0x200000;
// The item type that an empty hand counts as.
constexpr uint32_t kNoItemType = 46;

// Idle stances by preference: the first letter whose sequence the model
// has is played.
constexpr char kStances[kUiCharModelStanceRows][kUiCharModelStanceLength + 1] = {
    "usthbcr", "stuhbcr", "wstuhcr", "hbwsucr", "bswuhcr", "tsrcubh",
    "phbuscr", "rswcubh", "crswuhb", "dswtuhc", "yhcwsur", "atrswch",
};

struct TypeRow {
    uint32_t type;
    uint32_t row;
};
// Maps an item type to a row of kStances. Any type not listed, kNoItemType among them, falls to
// row 0; type 24, for example, gives row 1, "stuhbcr".
constexpr TypeRow kTypeRows[] = {
    {1, 2},  {2, 2},  {12, 2}, {27, 2}, {24, 1},  {15, 3},  {5, 4},
    {28, 5}, {6, 6},  {22, 7}, {26, 8}, {32, 9}, {35, 10}, {36, 11},
};

// A letter's sequence id is kSequenceBase + 23 * kSequenceStep + the letter's index. Any other
// character, such as the zero padding after a row's letters, asks for kSequenceBase +
// kSequenceStep instead.
constexpr uint32_t kSequenceBase = 0x30000000u;
constexpr uint32_t kSequenceStep = 65302307u;

// Each light is created with colour 'created' at its intensity, and its colour is then set again
// to 'set' at the lighting scale.
struct Light {
    uint8_t created[3];
    float intensity;
    Vec3 direction;
    uint8_t set[3];
};
constexpr Light kLights[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};

// count is the number of previews holding the lights; zone and lights are non-null only while
// count is above zero.
struct Lights {
    uint32_t count = 0;
    HGrLightZone zone = nullptr;
    HGrLight lights[std::size(kLights)] = {};
    uint32_t lightingMode = 0;
};
Lights s_lights;

// Item 0, or an item the item client does not know, becomes 0, the empty slot.
uint32_t Existing(uint32_t item) { return item && s->itemExists(item) ? item : 0; }

}  // namespace

// Worked values: 'a' gives 0 and 'h' gives 7. 'u' gives 19, one less for being past 'k'. 'v' gives
// 15: two less for 'k' and 'v', then four more. 'z' gives 21, four less.
uint32_t UiCharModelLetterIndex(char c) {
    uint32_t index = uint32_t(c - 'a');
    index -= (c >= 'k') + (c >= 'v') + (c >= 'z') + (c == 'z');
    if (c == 'v')
        index -= 4;
    return index;
}

uint32_t UiCharModelStanceRowOfType(uint32_t type) {
    for (const TypeRow& r : kTypeRows)
        if (r.type == type)
            return r.row;
    return 0;
}

void UiCharModelSetStance(HModel model, uint32_t item, uint32_t blend) {
    if (!model)
        AssertFail("", kSource, __LINE__);
    // With no item the type is kNoItemType, which has no row in kTypeRows, so empty hands use row
    // 0.
    uint32_t type = item ? s->itemModel(item).typeCode : kNoItemType;
    const char* letters = kStances[UiCharModelStanceRowOfType(type)];
    uint32_t row = 0;
    // Each row has seven letters, so positions 7 to 11 are zero padding and each tries the
    // non-letter sequence. If no sequence is found, row stays 0.
    for (uint32_t i = 0; i < kUiCharModelStanceLength; ++i) {
        char c = letters[i];
        uint32_t id = (c >= 'a' && c <= 'z') ? kSequenceBase + 23 * kSequenceStep + UiCharModelLetterIndex(c)
                                             : kSequenceBase + kSequenceStep;
        uint32_t count = 0, first = 0;
        s->getSequence(model, id, &count, &first);
        if (count) {
            row = first;
            break;
        }
    }
    // The play flags are 18 when blending and 16 otherwise.
    s->playSequence(model, row, blend ? 18 : 16);
}

void UiCharModelSetSlot(HHandle composite, HModel model, const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                        uint32_t flags) {
    ASSERT(items);
    // A hidden slot is emptied with dye 0, whatever item the array holds for it.
    bool hidden = (slot == 4 && (flags & kUiCharModelHideSlot4)) || (slot == 7 && (flags & kUiCharModelHideSlot7)) ||
                  (slot == 8 && (flags & kUiCharModelHideSlot8));
    if (hidden) {
        s->setSlot(composite, slot, 0, 0);
        return;
    }
    auto dye = [&](uint32_t at) { return dyes ? dyes[at] : 0u; };
    // Slots other than the two hands are set on their own, with no change of stance.
    if (slot != 0 && slot != 1) {
        s->setSlot(composite, slot, Existing(items[slot]), dye(slot));
        return;
    }
    const uint32_t blend = flags & kUiCharModelBlend;
    const uint32_t main = Existing(items[0]), off = Existing(items[1]);
    // A two-handed main-hand item empties the off-hand slot even when items[1] holds an item, and
    // its own stance is played.
    if (main && (s->itemModel(main).flags & kTwoHanded)) {
        s->setSlot(composite, 1, 0, 0);
        s->setSlot(composite, 0, main, dye(0));
        UiCharModelSetStance(model, main, blend);
        return;
    }
    // Both hand slots are set again even when only one changed, off-hand first. Setting slot 0
    // with an empty main hand plays the empty-hand stance even if an off-hand item is held.
    s->setSlot(composite, 1, off, dye(1));
    s->setSlot(composite, 0, main, dye(0));
    UiCharModelSetStance(model, slot == 0 ? main : off, blend);
    // The main weapon's stance wins over the off-hand item's.
    if (slot == 1 && main)
        UiCharModelSetStance(model, main, blend);
}

void UiCharModelLightsAcquire() {
    // The lighting mode is read on every acquire, but only the first acquire uses it to scale the
    // lights.
    s_lights.lightingMode = s->lightingMode();
    if (s_lights.count++)
        return;
    // Under the pre-game scene's lighting the previews would be too bright
    // at full strength.
    const float scale = s_lights.lightingMode ? 0.5f : 1.0f;
    s_lights.zone = s->zoneCreate(1);
    for (uint32_t i = 0; i < std::size(kLights); ++i) {
        const Light& l = kLights[i];
        HGrLight light = s->lightCreate(s_lights.zone, kGrLightDirectional, l.created, l.intensity * scale);
        s->lightSetColor(light, l.set, scale);
        s->lightSetVector(light, l.direction, 0);
        s_lights.lights[i] = light;
    }
}

void UiCharModelLightsRelease() {
    // Releasing more times than acquiring fails the assertion before the count can wrap below
    // zero.
    if (!s_lights.count)
        AssertFail("", kSource, __LINE__);
    if (--s_lights.count)
        return;
    for (HGrLight& light : s_lights.lights) {
        s->close(light);
        light = nullptr;
    }
    s->close(s_lights.zone);
    s_lights.zone = nullptr;
}

void UiCharModelApplyLights(uint32_t count, const HGrModel* models) {
    // Applying the lights asserts that they are held (the zone exists) and that count and models
    // are both non-empty.
    if (!s_lights.zone || !count || !models)
        AssertFail("", kSource, __LINE__);
    s->modelsSetZone(count, models, s_lights.zone);
}

void UiCharModelSetServices(const UiCharModelServices* services) { s = services ? services : &kRealServices; }
