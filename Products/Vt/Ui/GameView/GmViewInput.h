#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include "FrKey.h"
#include "FrMouse.h"
#include <cstdint>
#include "ChCli.h"
#include "GmView.h"

// The game view's input: key actions, clicks, camera drags and the wheel
// on the world. The view hands these frame codes here; main event context
// only.

// Click flags as the framework gives them (its pressed mask): bit 0 left,
// bit 1 right, bit 2 middle.
enum : uint32_t {
    kGmClickLeft = 0x1,
    kGmClickRight = 0x2,
    kGmClickMiddle = 0x4,
};

// HUD children the keys talk to (their codes in HudCodes.h).
enum : uint32_t {
    kGmViewChildCompass = 13,
    kGmViewChildWeaponBar = 113,
};

// Bits of the view's flags that held keys set.
enum : uint32_t {
    kGmViewNamesA = 0x4000,
    kGmViewNamesB = 0x8000,
    kGmViewSkillToggle = 0x10000,
};

// The walking control and the selection as the input reaches them. The
// walking control numbers its click flags 0 left, 1 middle, 2 right.
struct GmViewInputServices {
    // 1 when the action is a walking key (the walking control took it).
    uint32_t (*walkKeyDown)(uint32_t action);
    void (*walkKeyUp)(uint32_t action);
    void (*walkMouseDown)(uint32_t clickFlags);
    void (*walkMouseUp)(uint32_t clickFlags);
    void (*walkMouseMove)(const float point[2]);
    void (*walkMouseStart)();
    void (*walkMouseStop)();
    void (*captureCursor)(uint32_t button);
    uint32_t (*selected)();
    uint32_t (*hovered)();
    void (*select)(uint32_t agent);  // 0 clears
    uint32_t (*controlledWithView)();
    // Items and gold put down in the world, and items used on an agent.
    uint32_t (*itemQuantity)(uint32_t item);
    uint32_t (*itemModelFlags)(uint32_t item);
    uint32_t (*itemMayLeaveBag)(uint32_t item);
    const uint16_t* (*itemName)(uint32_t item);
    uint32_t (*goldCarried)();
    void (*dropItem)(uint32_t item);
    void (*dropGold)(uint32_t amount);
    void (*useItemOnAgent)(uint32_t agent, uint32_t item);
    // The core actions: the default one for an agent (0-5, 6 for none) and
    // doing it; the character's category byte; the call-out to the party.
    uint32_t (*defaultAction)(uint32_t agent);
    void (*doAction)(uint32_t action, uint32_t agent);
    uint32_t (*category)(uint32_t agent);  // 7 without a character view
    uint32_t (*charState)(uint32_t agent);
    uint32_t (*calloutKeyHeld)();
    void (*callout)(uint32_t kind, uint32_t agent);
    // The map allows the developer's follow click (its flags word's bit 4).
    uint32_t (*mapFollowClick)();
    void (*walkToPoint)(const float point[2]);
    // Which agents show their names: the category mask the views test.
    void (*setNameMask)(uint32_t mask);
    // Selects the agent nearest the player among those the mask takes.
    void (*selectNearest)(uint32_t mask);
    // The next (forward 1) or previous agent the mask takes after the
    // selection; whether an agent is one the mask takes.
    void (*selectStep)(uint32_t mask, uint32_t forward);
    uint32_t (*matches)(uint32_t agent, uint32_t mask);
    // The own party by position: players (kind 0, id the player number)
    // first, then heroes, henchmen and others (kind 1, id the agent).
    uint32_t (*partySize)();
    uint32_t (*partyMember)(uint32_t position, uint32_t* kind, uint32_t* id);
    uint32_t (*partyTarget)();  // the agent the party named last, 0 none
    uint32_t (*playerAgent)(uint32_t player);
    uint32_t (*agentPlayer)(uint32_t agent);  // 0 for an agent that is no player
    uint32_t (*hasView)(uint32_t agent);
    const wchar_t* (*playerName)(uint32_t player);  // the raw name; null when unknown
    const wchar_t* (*whisperPartner)();             // null for none
    void (*useSkillSlot)(uint32_t slot);            // the controlled agent's bar, slot 0-7
    uint32_t (*mapClass)();
    uint32_t (*templatesAllowed)();
    // Key 175: the server drops the current action and the walk stops;
    // key 205: the server acts on the character's referenced agent.
    void (*cancelAction)();
    void (*actOnReferenced)();
    uint32_t (*mayCreatePvpItems)();  // the character may make PvP items
    // Part of a stack put down in the world: count of the item's quantity.
    void (*dropItems)(uint32_t item, uint32_t count);
};
const GmViewInputServices* GmViewGetInputServices();
// null puts the real ones back.
void GmViewSetInputServices(const GmViewInputServices* services);

// The key actions of selection, the party, the skill bar, the bags, the
// templates, the chat and the start menu (GmViewKeys.cpp): true when the
// action was one of them.
bool GmViewSelectKey(HFrame view, uint32_t action, uint32_t modifiers);
// 1 when the action opens start-menu items and none of them is usable
// here: the key does nothing.
uint32_t GmViewStartMenuGate(uint32_t action);

// Registers the view's key actions (and the fly camera's keys while it is
// requested).
void GmViewRegisterKeys(HFrame view);
// Drops every key registration of the view and makes them again, the
// walking keys first (off observer maps).
void GmViewReregisterKeys(HFrame view);
// The input codes 30, 32, 34 and 42-45; 1 when the code was one of them.
uint32_t GmViewInputProc(HFrame view, uint32_t code, uintptr_t wparam);

void GmViewKeyAction(HFrame view, const FrKeyMsg* key);
void GmViewKeyRelease(HFrame view, const FrKeyMsg* key);
void GmViewMouseDown(HFrame view, const FrMouseMsg* mouse);
void GmViewMouseMove(HFrame view, const FrMouseMsg* mouse);
void GmViewMouseLook(HFrame view, const FrMouseMsg* mouse);
void GmViewMouseUp(HFrame view, const FrMouseMsg* mouse);
void GmViewMouseWheel(HFrame view, const FrMouseMsg* mouse);
// The hover point: a new x or y sets flag 0x1; inside and dragPick set or
// clear flags 0x100 and 0x200.
void GmViewSetHoverPoint(const float point[2], uint32_t inside, uint32_t dragPick);
// Swaps bits 1 and 2: the framework's right and middle become the walking
// control's middle and right.
uint32_t GmViewWalkClickFlags(uint32_t clickFlags);

// Drag and drop onto the world (GmViewDrag.cpp): code 40 answers whether
// the world takes the drag, code 38 puts it down.
enum : uint32_t {
    kGmViewChildDropConfirm = 91,
    kGmTextDropWhileTrading = 1111,
    kGmTextDropAfterTrade = 1112,
};
void GmViewDragQuery(HFrame view, const FrDragMsg* drag);
void GmViewDrop(HFrame view, const FrDragMsg* drag);
// A single item: dropped at once, or asked about first while a trade is
// open or ended less than a minute ago.
void GmViewConfirmItemDestroy(HFrame view, uint32_t item);
// The view's notification from its child; 1 when it was the drop question's.
uint32_t GmViewDropNotify(const FrNotifyRecord* notify);

// Interaction with an agent (GmViewInteract.cpp). mode: 2 tells the camera
// of the interaction; 2 without 1 asks only (a query); 4, and 1 without 2,
// assert. A query answers the character's category less one, or the
// default action; other calls answer 0.
uint32_t GmViewInteract(HFrame view, uint32_t agent, uint32_t interact, uint32_t mode);
// The hint that clicking agents with nothing to offer gets the player.
enum : uint32_t {
    kGmViewChildHint = 95,
    kGmTextClickHint = 2243,
};
// A hint as the character client announces it (display milliseconds 0:
// the text's reading time).
using GmViewHintRecord = ChCliHintEvent;

// A plain left click on the world: picks an agent (UI event 0x100000b1
// {2, agent}, {3, agent} for a double click) or walks to the point.
enum : uint32_t {
};
void GmViewWorldClick(HFrame view, const FrMouseMsg* mouse);

// The category mask of the agents whose names show, from the name bits of
// the view's flags (0x4000 group A, 0x8000 group B, 0x2000 extra);
// targeting leaves out what only shows names.
uint32_t GmViewNameMask(uint32_t bits, uint32_t targeting);
// Hands the mask of the view's current bits to the agent views.
void GmViewUpdateNameMask();
