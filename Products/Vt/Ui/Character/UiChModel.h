#pragma once
#include <cstdint>
#include "Array.h"
#include "GrModel.h"
#include "Handle.h"
#include "MdlApi.h"

// The 3-D character shown outside the world: the portraits of the select
// strip, the figures of character creation and the pre-game scene's
// character. A composite character built from an appearance word, its
// model, the items it wears, an optional attached model and a small
// director that plays random variants of seven animation roles. The owner
// calls UiChModelUpdate once per frame and renders what it gathers.
//
// Reference counted: a new object has no reference, and its creator adds
// one at once; the last UiChModelRelease tears it down. Main event context
// only.

class CUiChModel;

constexpr uint32_t kUiChModelRoleCount = 7;
constexpr uint32_t kUiChModelSlotCount = 9;
constexpr uint32_t kUiChModelRoleFallback = 1;  // played for an empty role and after every rebuild
constexpr uint32_t kUiChModelHighlightTexture = 4;

CUiChModel* UiChModelCreate();
void UiChModelAddRef(CUiChModel* model);
void UiChModelRelease(CUiChModel* model);
uint32_t UiChModelGetRefCount(const CUiChModel* model);

// Keeps the composite when it can take the word in place (the running
// animation goes on); otherwise builds a new composite and model, which
// start role 1.
void UiChModelSetAppearance(CUiChModel* model, uint32_t appearance);
uint32_t UiChModelGetAppearance(const CUiChModel* model);
// The items need a composite (set the appearance first).
void UiChModelSetItem(CUiChModel* model, uint32_t item, uint32_t colour, uint32_t variant);
void UiChModelClearItems(CUiChModel* model);
// The chapter's default outfit for the character's profession, in the
// colour entry; an entry the item colour table does not hold is replaced by
// a random one of the table.
void UiChModelDressDefault(CUiChModel* model, uint32_t chapter, uint32_t colour);
// slot 0-8; needs composite and model.
void UiChModelSetEquipped(CUiChModel* model, uint32_t item, uint32_t slot);
void UiChModelSetPlacement(CUiChModel* model, Vec3 position, Vec3 facing);
// role 0-6; the hashes are copied.
void UiChModelSetRole(CUiChModel* model, uint32_t role, uint32_t count, const uint32_t* hashes);
// The next update starts the animation somewhere in its first half.
void UiChModelRequestRandomPhase(CUiChModel* model);
void UiChModelSetHighlight(CUiChModel* model, uint32_t highlight);
// The model of the content file, linked to the character at its own link
// key once loaded (an unloaded one is let go). One attachment at most.
void UiChModelAttachModel(CUiChModel* model, uint32_t fileId);
// The character's composite becomes the default player composite.
void UiChModelMakeCurrent(CUiChModel* model);
// What the owner sets to fade the character in (1) or out (0).
void UiChModelSetTargetFade(CUiChModel* model, float fade);
float UiChModelGetFade(const CUiChModel* model);
// Plays a random variant of a role; needs a model.
void UiChModelPlayRole(CUiChModel* model, uint32_t role, uint8_t flags);

// Advances fade and animation by step seconds and gathers the graphics
// models to draw; out, when given, receives duplicates the caller closes.
void UiChModelUpdate(CUiChModel* model, float step, Array<HGrModel>* out);
// Duplicates of what the last update gathered; the caller closes them.
void UiChModelCollectModels(CUiChModel* model, Array<HGrModel>* out);
// Nothing while the model is not loaded.
void UiChModelGetLinkLocations(CUiChModel* model, uint32_t key, Array<Vec3>* positions);
float UiChModelGetScale(const CUiChModel* model);
// The height the character would have at the smallest and the largest body
// scale, and its height now; {0, 0} (and 0) until the model is loaded and
// has been gathered.
void UiChModelGetHeightRange(CUiChModel* model, float out[2], float* current);

// Seven colour slots, each a list of colour values: the first value of
// slots 0-3 dyes the outfit item of that slot (see UiChModelRandomItems and
// UiChModelDressDefault). SetColours only stores a slot's values; SetColour
// makes value the slot's first and dyes the outfit again at once.
constexpr uint32_t kUiChModelColourSlots = 7;
void UiChModelSetColours(CUiChModel* model, uint32_t slot, uint32_t count, const uint32_t* values);
void UiChModelSetColour(CUiChModel* model, uint32_t value, uint32_t slot);
uint32_t UiChModelGetColourCount(const CUiChModel* model, uint32_t slot);
const uint32_t* UiChModelGetColours(const CUiChModel* model, uint32_t slot);
// The model's animation scale, 1 without a model.
float UiChModelAnimSpeed(const CUiChModel* model);
// The appearance changed behind the composite's back: the next update
// gives it the stored word again (in place, or with a new model).
void UiChModelMarkDirty(CUiChModel* model);
// Starter items of a profession in the four outfit slots, dyed with one
// random entry of the item colour table: pick is the chapter whose outfit
// to take, or 0 for each slot's item from a chapter chosen at random among
// those that have one. Needs a composite.
void UiChModelRandomItems(CUiChModel* model, uint32_t profession, uint32_t pick);

// For the owner and tests.
HHandle UiChModelGetComposite(const CUiChModel* model);
HModel UiChModelGetModel(const CUiChModel* model);
uint32_t UiChModelGetSequence(const CUiChModel* model);
float UiChModelGetAnimationTime(const CUiChModel* model);
uint32_t UiChModelGetGatheredCount(const CUiChModel* model);
// Live objects, for fixtures that check they leave none.
uint32_t UiChModelLiveCount();

// Everything of other modules that the character models call, one table
// of the real functions; tests put doubles in its place. Null restores the
// real.
struct UiChModelServices {
    // A player composite of the word at the position, and its model; both
    // null only when the composite data is missing.
    HHandle (*createPlayer)(uint32_t appearance, Vec3 position, HModel* model);
    // True when the composite took the word without a rebuild; scale may be null.
    bool (*setAppearance)(HHandle composite, uint32_t appearance, float* scale);
    void (*setItem)(HHandle composite, uint32_t item, uint32_t colour, uint32_t variant);
    void (*clearItems)(HHandle composite);
    void (*setDefaultPlayer)(HHandle composite);  // null releases the default
    void (*applySlot)(HHandle composite, HModel model, const uint32_t* items, uint32_t slot);
    uint32_t (*defaultItem)(uint32_t chapter, uint32_t profession, uint32_t slot, uint32_t* colour);
    uint32_t (*itemColour)(uint32_t index);  // 0 past the table
    uint32_t (*random)();
    HModel (*modelCreate)(uint32_t fileId);
    uint32_t (*modelIsLoaded)(HModel model);
    void (*modelSetPosition)(HModel model, Vec3 position, Vec3 facing);
    float (*modelGetScale)(HModel model);
    void (*modelSetAlpha)(HModel model, uint32_t alpha);
    void (*modelAddTexture)(HModel model, uint32_t id);
    void (*modelRemoveTexture)(HModel model, uint32_t id);
    uint32_t (*modelGetLinkKey)(HModel model);
    void (*modelLink)(HModel parent, uint32_t key, HModel child);
    void (*modelUnlink)(HModel parent, uint32_t key, HModel child);
    void (*modelGetLinkLocations)(HModel model, uint32_t key, Array<Vec3>* positions);
    void (*modelGetSequence)(HModel model, uint32_t hash, uint32_t* count, uint32_t* first);
    float (*modelGetSequenceLength)(HModel model, uint32_t index);
    void (*modelPlaySequence)(HModel model, uint32_t index, uint8_t flags);
    void (*modelUpdateAnimation)(HModel model, Array<HGrModel>* gathered, float step);
    // The gathered models' height (top - bottom); 0 without bounds.
    float (*modelsHeight)(uint32_t count, const HGrModel* models);
    HHandle (*duplicate)(HHandle handle);
    void (*close)(HHandle handle);
    float (*modelGetAnimScale)(HModel model);
};
void UiChModelSetServices(const UiChModelServices* services);
