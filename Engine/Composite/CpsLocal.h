#pragma once
#include "Cps.h"
#include "List.h"
#include <cstdint>

// The composite classes and the parts they are made of, for the module's
// own files and its tests.

class CIComposite;

namespace ICps {

// Membership of one of the module's lists; the list's element is the node.
struct Node {
    ListLink link;
    CIComposite* owner;
};

// The colour of a component texture: five adjustment values.
struct ColorMod {
    bool set;
    float values[5];
};

// One body or item part of a player composite.
struct Component {
    uint32_t flags;
    uint32_t fieldOffset;  // 0 for sex 0, 5 for sex 1
    CompositeId id;        // 0 when empty
    uint32_t geometry;
    HGrTexture textures[4];
    ColorMod modifier1;  // texture 0, painted into sheet 1
    ColorMod modifier0;  // texture 2, painted into sheet 0
};

}  // namespace ICps

// Component flags.
enum : uint32_t {
    kCpsCompColor0 = 0x1,    // texture 0 coloured through modifier 1, masked by texture 1
    kCpsCompColor2 = 0x2,    // texture 2 coloured through modifier 0, masked by texture 3
    kCpsCompQuality1 = 0x8,
    kCpsCompKeepBase = 0x10,
    kCpsCompLowRes = 0x1E0,  // bits 5-8: texture 0-3 is a low-resolution substitute
};

// The plain composite: nine slots and four link positions at which item
// models hang on the body model. The virtual operations are the ones a
// player composite changes.
class CIComposite : public CRefObject {
public:
    CIComposite();
    ~CIComposite() override;

    virtual uint32_t GetSlotClassFlags(uint32_t slot);
    virtual void ApplySlot(uint32_t slot);
    virtual void RedyeSlot(uint32_t slot);
    virtual void RemoveSlot(uint32_t slot);
    // Non-zero when no work is left.
    virtual uint32_t Refresh();
    virtual uint32_t AcceptLinkedModel(HModel model);
    // 11 (none) keeps costumes from replacing slots.
    virtual uint32_t GetProfession();
    // The content files of the models it wears: each slot's model file, or
    // the files of the slot's composite record.
    virtual void AppendModelFiles(Array<uint32_t>* files);

    void SetSlotItem(uint32_t slot, uint32_t item, uint32_t dye);
    void RefreshItem(uint32_t item);
    void Queue();

    HModel model = nullptr;
    uint32_t dirtyLinks = 0;
    HModel linked[kCpsLinkPositions] = {};
    uint8_t linkSlot[kCpsLinkPositions];
    CompositeSlotRecord records[kCpsSlotCount] = {};
    uint32_t items[kCpsSlotCount] = {};
    uint32_t overrides[kCpsSlotCount] = {};
    ICps::Node all;
    ICps::Node refresh;

protected:
    uint32_t BaseRefresh();
    void BaseApply(uint32_t slot);
    void BaseRedye(uint32_t slot);
    void BaseRemove(uint32_t slot);
    uint32_t BaseClassFlags(uint32_t slot);

private:
    uint32_t ComputeOverride(uint32_t slot, uint32_t item);
    void ReapplyDependents(uint32_t slot);
};

// A monster: a plain composite over a model made for its class, whose
// skin its class shares.
class CICompositeMonster : public CIComposite {};

constexpr uint8_t kCpsNoSlot = 9;
// The link location keys of the four link positions.
extern const uint32_t kCpsLinkKeys[kCpsLinkPositions];
// The link position of a type code: 0-3, -1 for both 0 and 1, -2 for none.
int32_t CpsLinkPositionOf(uint32_t typeCode);
// The scale of a linked item: the body's declared scale, or from its height
// when it declares none (1.0).
float CpsLinkScale(float declared, float height);

// The player composite.
class CICompositePlayer : public CIComposite {
public:
    ~CICompositePlayer() override;

    uint32_t GetSlotClassFlags(uint32_t slot) override;
    void ApplySlot(uint32_t slot) override;
    void RedyeSlot(uint32_t slot) override;
    void RemoveSlot(uint32_t slot) override;
    uint32_t Refresh() override;
    uint32_t AcceptLinkedModel(HModel model) override;
    uint32_t GetProfession() override;
    // The body parts' records as well.
    void AppendModelFiles(Array<uint32_t>* files) override;

    // Fills everything but the model; false when no assets were found.
    bool Build(uint32_t flags, uint32_t quality, uint32_t appearance);
    uint32_t SetItem(CompositeId id, uint32_t dyeWord, uint32_t itemFlags, uint32_t dyeByte);
    void RemoveItem(uint32_t slot);
    uint32_t SetAppearance(uint32_t appearance, float* scale);
    void SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItems, uint32_t hideItems);
    void SetEmblem(uint32_t team, const CompositeCapeRecord* cape);
    void ClearEmblem();
    void ClearItems();
    void GetItems(CpsPlayerItems* out);
    void ClearComponent(uint32_t c);
    void SetUpBase();

    uint32_t appearance = 0;
    ICps::Component base[kCpsComponents] = {};
    uint32_t geometryFlags[16] = {};
    uint8_t geometryPosition[kCpsComponents];
    ICps::Component itemParts[kCpsComponents] = {};
    uint16_t geometryDirty = 0xFFFF;
    uint16_t textureDirty = 0xFFFF;
    uint32_t pending = 0;
    uint16_t baseShown = 0xFFFF;
    uint16_t itemsShown = 0xFFFF;
    uint32_t creationFlags = 0;
    uint32_t profession = 0;
    uint32_t quality = 0;
    uint32_t race = 0;
    uint32_t sex = 0;
    // The last geometry list handed to the model, and the components the
    // last refresh painted.
    uint32_t geometryIds[16] = {};
    uint32_t geometryCount = 0;
    uint32_t painted = 0;

private:
    void ChooseFace();
    void ChooseHair();
    void CostumeVisibility();
    void Hide(uint32_t mask);
    void Show(uint32_t mask);
};

float CpsPlayerScale(uint32_t profession, uint32_t sex, uint32_t heightField);
CICompositePlayer* CpsPlayerOf(HCompositePlayer player);  // null: the current one
CIComposite* CpsCompositeOf(HHandle composite);
HCompositePlayer CpsHandleOfPlayer(CICompositePlayer* player);

// Components (texture sheets and their painting).
void CpsComponentSet(ICps::Component* c, CompositeId id, uint32_t sex, uint32_t quality, uint32_t* pending);
void CpsComponentPoll(ICps::Component* c, uint32_t* pending);
void CpsComponentClear(ICps::Component* c);
uint32_t CpsComponentGetGeometry(const ICps::Component* c, uint32_t* keepsBase);
void CpsComponentSetColor1(ICps::Component* c, const uint8_t color[5]);
void CpsComponentSetColor0(ICps::Component* c, const uint8_t color[5]);
void CpsComponentSetDye(ICps::Component* c, const float dye[5]);
void CpsComponentPaint(const ICps::Component* c, HModel model, uint32_t profession, uint32_t sex,
                       uint32_t component, uint32_t quality);
HGrTexture CpsCreateSheetTexture(uint32_t sheet, uint32_t quality, uint32_t flags);
// Where a cape's emblem is painted across the emblem sheet.
uint32_t CpsEmblemLeft(uint32_t quality);
HModel CpsCreateSkeletonModel(uint32_t skeleton, uint32_t quality, Vec3 position, uint32_t flags);

// The texture cache. Flags: bit 0 half resolution, bit 1 a substitute from
// the low-resolution file when the file is missing.
HGrTexture CpsCacheGetTexture(uint32_t fileId, uint32_t flags, uint32_t* substitute);
HGrTexture CpsCacheSynthesize(uint32_t lowResFile);
void CpsCacheFreeAll();
uint32_t CpsCacheCount();  // both caches
// A monster's model with its class's skin, hue-shifted once per class.
HModel CpsCacheBuildMonster(uint32_t agent, uint32_t classId, Vec3 position);
// An agent's model, made of its composite ids when its appearance asks.
HModel CpsCacheBuildCharacterModel(uint32_t agent, uint32_t modelFile, Vec3 position, const HHandle* textures);
// Up to eight of the agent's composite ids (logged when there are more).
uint32_t CpsCharacterIds(uint32_t agent, uint32_t ids[8]);

// The module's lists.
void CpsListAdd(CIComposite* composite);
void CpsListRemove(CIComposite* composite);
// Appends the files of a composite record; nothing for an id without one.
void CpsAppendCompositeFiles(CompositeId id, Array<uint32_t>* files);
CIComposite* CpsListFirst();
CIComposite* CpsListNext(CIComposite* composite);
void CpsQueue(CIComposite* composite);
