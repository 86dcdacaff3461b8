#pragma once
#include "Agent.h"
#include "AvAgent.h"
#include "MdlApi.h"
#include "RtlMath.h"
#include <cstdint>
#include "FrPayload.h"

// Item views: items lying in the world are agents, each shown by an item
// view (type 1024) that builds the item's model in its dye, lets it fall
// out of the character or gadget that dropped it, puts a marker under it,
// labels it with its name and owner, answers whether the player may pick
// it up and goes with a sound and a UI event when it is picked up. Main
// event context only.

enum : uint32_t {
    kAvItemLanded = kAvFlagType8000,
    kAvItemReserved = kAvFlagType10000,  // a character's pickup is under way
    kAvItemMarkerFile = 23098,
    kAvItemDropFile = 84584,
    kAvItemDropLink = 36543,          // where the item hangs under the drop model
    kAvItemIdleSequence = 809390854,  // played by the item's model at creation
    kAvTrigItemLanded = 20,           // the drop animation has ended
    kAvItemFilterOwned = 0x1000000,   // filter bit: items the player may take
    kAvItemClassDrawnInCinematic1 = 6,
    kAvItemClassDrawnInCinematic2 = 21,
};

// The item's appearance as the item client describes it.
struct AvItemLook {
    uint32_t model;  // model file id, or a composite id with class flag 0x4
    uint8_t itemClass;
    uint8_t dyeByte;
    uint16_t dyeWord;
    uint32_t word;
    uint32_t classFlags;  // 0x4 composite model; 0x8 label when strong only; 0x2000 no marker
};
enum : uint32_t {
    kAvItemComposite = 0x4,
    kAvItemLabelStrong = 0x8,
    kAvItemNoMarker = 0x2000,
};

struct AvItemPickupEvent {
    uint32_t item;
    AgentId picker;
};
static_assert(sizeof(AvItemPickupEvent) == 8);
// An item was picked up (payload valid only during the broadcast).
inline constexpr FrEvent<const AvItemPickupEvent*> kAvEventItemPickedUp{0x100000F4};

// The item client as the views ask it; the client registers it. Texts are
// encoded strings valid until the texts' next release. Without a source no
// item exists.
struct AvItemSource {
    bool (*exists)(uint32_t item);
    // Asked only for items that exist.
    AvItemLook (*look)(uint32_t item);
    // flags: 0xfe, plus 1 for the player's own item.
    const uint16_t* (*name)(uint32_t item, uint32_t flags);
    const uint16_t* (*description)(uint32_t item);
};
// Answers the source it replaces (the item client registers one at start-up).
const AvItemSource* AvItemSetSource(const AvItemSource* source);
// The look of an item the source holds; false (out untouched) otherwise.
bool AvItemGetLook(uint32_t item, AvItemLook* out);

// What the modules around the item views plug in; null entries do
// nothing. The dye starts as the colour adjustment of the model's texture
// slot 1.
struct AvItemHooks {
    // A sound file (file id) played once at the point.
    void (*playSound)(uint32_t file, Vec3 at);
    // Five colour-adjustment values (brightness, contrast, hue, saturation,
    // value) for the model's dyed texture.
    void (*dye)(HModel model, const float adjust[5]);
};
AvItemHooks& AvItemGetHooks();
void AvItemResetHooks();

// The land and pickup sounds of an item class.
struct AvItemSounds {
    uint32_t land, pickup;
};
AvItemSounds AvItemClassSounds(uint32_t itemClass);

// The views' item places (AvPlugins) and the shutdown step of the pending
// drops; done while statics are built, again by tests that emptied them.
void AvItemPlugIn();
// The character views' places: a dead character's carried item starts its
// drop (how is unused); the model file of an item (0 for a composite or an
// unknown item).
void AvItemDropCarried(IAgentView* view, uint32_t how);
uint32_t AvItemModelFile(uint32_t item);

// The view's part of the agent-view API.
IAgentView* AvItemCreate(AgentId agent, uint32_t itemId);
// animated: the drop animation plays first.
void AvItemLand(IAgentView* view, bool animated);
void AvItemRebuild(IAgentView* view);
void AvItemSetOwnerOf(IAgentView* view, AgentId owner);
void AvItemReserve(IAgentView* view, AgentId picker);
void AvItemRemoveUnlessReserved(IAgentView* view);
// The picker's pickup animation has reached its moment.
void AvItemsPickedUp(AgentId picker);
void AvItemAnnounceDrop(AgentId item);
// Pending drops and pickups forgotten (shutdown).
void AvItemShutdown();

// The API's item operations; each ignores an agent without an item view.
// The dropper of an announced item (any view, or none) lands it when its
// drop starts: a character when it dies, a gadget when it opens. An item
// that has a view already does not wait for its drop; item 0 and a second
// announcement while the first waits are refused with a log line.
void AvAnnounceDroppedItem(AgentId item, AgentId dropper);
void AvSetItemOwner(AgentId item, AgentId owner);
void AvRebuildItem(AgentId item);
// A picker with a character view reserves the item until its pickup
// animation completes it; any other picker takes it at once.
void AvPickUpItem(AgentId item, AgentId picker);
uint32_t AvGetItemId(AgentId item);
AgentId AvGetItemOwner(AgentId item);
bool AvItemIsLanded(AgentId item);
