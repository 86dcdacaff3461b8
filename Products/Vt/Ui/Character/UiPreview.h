#pragma once
#include <cstdint>
#include "GrLight.h"
#include "GrModel.h"
#include "Handle.h"
#include "ItCli.h"
#include "MdlApi.h"

// What the character previews share (character select, character creation
// and the equipment doll): dressing a composite character model slot by
// slot, the idle stance that fits the weapon held, and one light zone with
// two fixed lights under which every preview model is drawn. Main event
// context only.

// Equipment arrays are indexed by slot: slot 0 the main-hand weapon,
// slot 1 the off-hand item; item 0 is an empty slot.
enum : uint32_t {
    kUiCharModelHideSlot4 = 0x1,
    kUiCharModelBlend = 0x2,  // the stance change blends
    kUiCharModelHideSlot7 = 0x4,
    kUiCharModelHideSlot8 = 0x8,
};
// dyes may be null (every dye 0).
void UiCharModelSetSlot(HHandle composite, HModel model, const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                        uint32_t flags);
// item 0: the stance of empty hands.
void UiCharModelSetStance(HModel model, uint32_t item, uint32_t blend);

// Each preview holds the lights while it is shown; the first acquire
// builds them, the last release closes them.
void UiCharModelLightsAcquire();
void UiCharModelLightsRelease();
// Puts the models in the preview light zone; the lights must be held.
void UiCharModelApplyLights(uint32_t count, const HGrModel* models);

// Stance rows and the letters' sequence numbers, for the previews' tests.
constexpr uint32_t kUiCharModelStanceRows = 12;
constexpr uint32_t kUiCharModelStanceLength = 12;
uint32_t UiCharModelStanceRowOfType(uint32_t type);
uint32_t UiCharModelLetterIndex(char letter);

// Everything of other modules that the previews call, as one table of the
// real functions; tests put doubles in its place. Null restores the real.
struct UiCharModelServices {
    bool (*itemExists)(uint32_t item);
    ItemClient::CItemModel (*itemModel)(uint32_t item);
    void (*setSlot)(HHandle composite, uint32_t slot, uint32_t item, uint32_t dye);
    void (*getSequence)(HModel model, uint32_t id, uint32_t* count, uint32_t* first);
    void (*playSequence)(HModel model, uint32_t row, uint8_t flags);
    uint32_t (*lightingMode)();
    HGrLightZone (*zoneCreate)(uint32_t flags);
    HGrLight (*lightCreate)(HGrLightZone zone, uint32_t type, const uint8_t colour[3], float intensity);
    void (*lightSetColor)(HGrLight light, const uint8_t colour[3], float intensity);
    void (*lightSetVector)(HGrLight light, Vec3 vector, uint32_t throughTransform);
    void (*modelsSetZone)(uint32_t count, const HGrModel* models, HGrLightZone zone);
    void (*close)(HHandle handle);
};
void UiCharModelSetServices(const UiCharModelServices* services);
