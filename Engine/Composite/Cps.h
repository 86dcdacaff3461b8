#pragma once
#include "Array.h"
#include "CpsData.h"
#include "GrTex.h"
#include "Handle.h"
#include "MdlApi.h"
#include <cstdint>

// Composite models: model instances whose look is put together at run time
// from the equipment an agent wears and, for player characters, from the
// face, hair, skin, body parts, costumes, dyes and emblem of the composite
// data file. Changes only queue work; CpsUpdate, once per frame, carries it
// out. Main event context thread only.
//
// HComposite names a plain or monster composite, HCompositePlayer a player
// composite; both are typed handles with the key 'comp'. Where an operation
// takes an HCompositePlayer or null, null means the current player
// composite, and without one the operation does nothing (or answers 0).

using HComposite = HHandle;        // type "HComposite"
using HCompositePlayer = HHandle;  // type "HCompositePlayer"
constexpr uint32_t kCpsHandleKey = HandleKey('c', 'o', 'm', 'p');

enum : uint32_t {
    kCpsSlotCount = 9,   // equipment slots 0-8; 7 and 8 are the costume slots
    kCpsLinkPositions = 4,
    kCpsComponents = 8,
};

// The appearance record of an item in a slot, as the item client gives it.
struct CompositeSlotRecord {
    uint32_t model;    // model file id, or a CompositeId with kCpsItemComposite
    uint8_t typeCode;  // chooses the link position
    uint8_t dyeByte;   // second dye value, 0 for none
    uint16_t dyeWord;  // 57400 is undyed unless kCpsItemAltDye is set
    uint32_t extra;
    uint32_t flags;
};
static_assert(sizeof(CompositeSlotRecord) == 16);

// Flags of a slot record.
enum : uint32_t {
    kCpsItemCostume = 0x2,          // the model is a costume's piece
    kCpsItemComposite = 0x4,        // the model is a CompositeId
    kCpsItemAltDye = 0x20000000,    // the dye word selects the alternate colour table
    kCpsItemOverride = 0x20000006,  // what a costume piece carries
};

// Creation flags of a player composite.
enum : uint32_t {
    kCpsCreateSkeleton2 = 0x1,    // the skeleton of list kind 2 in place of kind 1
    kCpsCreateFlags272 = 0x2,     // model flags 272 in place of 256
    kCpsCreateLoadedLinks = 0x4,  // linked item models only once they are loaded
};

// The eight fields of an appearance word.
enum : uint32_t {
    kCpsAppearFace = 0,
    kCpsAppearHairColor = 1,
    kCpsAppearHairStyle = 2,
    kCpsAppearProfession = 3,
    kCpsAppearRace = 4,
    kCpsAppearHeight = 5,  // signed 4 bits
    kCpsAppearSex = 6,
    kCpsAppearSkinColor = 7,
};

// The record of CpsGetPlayerItems: the composite items of slots 4, 2, 6, 3
// and 5, in that order.
struct CpsPlayerItems {
    uint32_t appearance;
    uint32_t count;  // 0-5
    uint32_t ids[5];
    uint32_t dyeWords[5];
    uint32_t dyeValues[5];  // the dye byte (43 for 0) with kCpsItemAltDye, else 0
};
static_assert(sizeof(CpsPlayerItems) == 17 * 4);

// The guild cape description: background, detail and emblem colour codes,
// shape, detail, emblem and trim style.
struct CompositeCapeRecord {
    uint32_t backgroundColor, detailColor, emblemColor;
    uint32_t shape, detail, emblem, trim;
};
static_assert(sizeof(CompositeCapeRecord) == 28);

// Loads the composite data file; false (logged) when it is missing or
// corrupt, and the client cannot go on without it.
bool CpsInit();
// Frees the texture caches and releases the current player composite.
void CpsShutdown();
// Carries out the queued work of every composite on the refresh list; a
// composite whose work is not done (textures still arriving) stays on it.
void CpsUpdate();
// For diagnostics and tests.
uint32_t CpsLiveCount();
uint32_t CpsRefreshCount();

const uint16_t* CpsGetCompositeList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count);

// model and scale may be null; model receives a duplicate the caller closes.
HCompositePlayer CpsCreatePlayer(uint32_t flags, uint32_t quality, uint32_t appearance, Vec3 position,
                                 HModel* model, float* scale);
// Whether a composite is a player's (made by CpsCreatePlayer): only those
// take the player operations below.
bool CpsIsPlayer(HHandle composite);
// A composite over a model file (with one geometry file, or 0).
HComposite CpsCreateComposite(uint32_t modelFile, uint32_t geometryFile, Vec3 position, HModel* model,
                              float* scale);
// A monster of a class (a name reference): its model and skin from the
// class's appearance, its scale from the agent's model word.
HComposite CpsCreateMonster(uint32_t agent, uint32_t classId, Vec3 position, HModel* model, float* scale);
HModel CpsGetModel(HHandle composite);
void CpsSetCurrentPlayer(HCompositePlayer player);

uint32_t CpsGetSlotItem(HHandle composite, uint32_t slot);
// dye: a dye word that replaces the item's own, 0 for none.
void CpsSetSlotItem(HHandle composite, uint32_t slot, uint32_t item, uint32_t dye);
HModel CpsGetSlotModel(HHandle composite, uint32_t slot);
uint32_t CpsGetSlotClassFlags(HHandle composite, uint32_t slot);
// Every composite holding the item re-reads its record (a new dye).
void CpsRefreshItem(uint32_t item);
// The body's geometry from the character's composite ids.
void CpsSetCharacterGeometry(HComposite composite, uint32_t agent);

// The record's class; kCpsClassNone for 0 or an id past the records.
uint32_t CpsGetCompositeClass(CompositeId id);
bool CpsIsItemComposite(CompositeId id);
bool CpsCompositeMatches(CompositeId id, uint32_t profession, uint32_t compositeClass);
// The content files of every record from id 1 on, textures as their
// low-resolution files.
void CpsEnumAllFiles(Array<uint32_t>* files);
void CpsAddManifest(uint32_t count, const CompositeId* ids, Array<uint32_t>* files);
// The content files of the models every live composite wears (its slots'
// model files and the files of its slots' and body parts' records), so
// that a map's download keeps what is on show.
void CpsAddCurrentModelFiles(Array<uint32_t>* files);
// The files of one record; nothing for a record marked not for use.
void CpsRecordAppendFiles(const uint32_t* record, bool lowRes, Array<uint32_t>* files);

uint32_t CpsGetItemGeometry(CompositeId id);
HModel CpsCreateItemModel(uint32_t item, Vec3 position);

void CpsSetPlayerCompositeItem(HCompositePlayer player, CompositeId id, uint32_t dyeWord, uint32_t dyeByte);
void CpsClearPlayerItems(HCompositePlayer player);
uint32_t CpsGetPlayerItems(HCompositePlayer player, CpsPlayerItems* out);
// 0 when the profession, race or sex would change (a new composite is
// needed) or there is no composite; scale may be null.
uint32_t CpsSetPlayerAppearance(HCompositePlayer player, uint32_t appearance, float* scale);
void CpsSetPlayerVisibility(HCompositePlayer player, uint32_t showBase, uint32_t hideBase, uint32_t showItems,
                            uint32_t hideItems);
void CpsClearEmblem(HCompositePlayer player);
void CpsSetEmblem(HCompositePlayer player, const CompositeCapeRecord* cape);
void CpsSetEmblemTeam(HCompositePlayer player, uint32_t team);  // team 1-7

HGrTexture CpsCreateEmblemTexture(uint32_t quality);
// Paints a team's emblem (team 1-7, no cape) or a cape into texture.
void CpsPaintEmblem(HGrTexture texture, uint32_t quality, uint32_t team, const CompositeCapeRecord* cape);

// The picture of a model for the user interface. id: a model file, or a
// CompositeId when flags have kCpsItemComposite (its item geometry for the
// current player composite). A dyed item's picture is a 64 x 64 copy with
// the dye painted through the picture's mask; an undyed one, or one
// without a mask, is the model's own. Without geometry: solid white.
HGrTexture LoadUiTexture(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte);
HGrTexture CpsLoadModelUiTexture(uint32_t modelFile);  // undyed
HGrTexture CpsLoadItemUiTexture(uint32_t item);        // as the item client describes it
HGrTexture CpsLoadUiTextureFlags(uint32_t id, uint32_t flags);  // undyed
HGrTexture CpsLoadUiTextureDyed(uint32_t id, uint32_t flags, uint32_t dyeWord, uint32_t dyeByte);
