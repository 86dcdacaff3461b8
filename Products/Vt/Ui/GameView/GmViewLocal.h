#pragma once
#include "GmView.h"
#include "GmCam.h"
#include "Array.h"
#include "Handle.h"
#include "ChCliHero.h"
#include "ChCli.h"
#include <cstdint>
#include "AvAgent.h"
#include "ItCli.h"
#include "AvItem.h"
#include "AvChar.h"
#include "TrdCli.h"
#include "UiOptionsCodes.h"
#include "InvSlot.h"
#include "PtRoster.h"
#include "Templates.h"
#include "At.h"
#include "PrApi.h"
#include "MsCli.h"
#include "CiCli.h"
#include "AvSelect.h"
#include "GmSkBar.h"
#include "InvBag.h"

using HGrModel = HHandle;

// What the view calls of other modules each frame and at creation, as one
// table of the real functions; tests put recorders in their place.
struct GmViewServices {
    // Map kinds of the mission client.
    uint32_t (*missionMap)();      // 1 explorable area or mission
    uint32_t (*observerMap)();     // the map-entry flag
    uint32_t (*mapId)();
    // Time step.
    void (*walkAdvance)(float seconds);
    void (*agentViewsAdvance)(float seconds);
    void (*missionTick)(float raw);
    // Frame update.
    void (*dnPump)();
    void (*textTick)(uint32_t ms);
    int32_t (*flushSetting)();      // "MsgQueueFlushMs", default 16
    void (*flushQueued)(uint32_t periodMs);
    void (*camUpdate)(float seconds, GmCamView* out);
    void (*agentViewsSetEye)(const float eye[3], const float target[3]);
    void (*labelsAdvance)(float seconds);
    // Before render.
    void (*modelAdvance)(float seconds);
    void (*mapUpdate)(const float eye[3], const float target[3], float seconds, float light[3]);
    void (*modelViewChanged)(const float eye[3], const float target[3], const float light[3]);
    void (*mapGatherBracket)(uint32_t on);
    void (*agentViewsGather)(float seconds, Array<HGrModel>* models, Array<HHandle>* lights);
    void (*modelQueue)(const Array<HGrModel>* models);
    uint32_t (*pickAgent)(const float point[2], uint32_t mask);  // agent id or 0
    uint32_t (*agentViewType)(uint32_t agent);
    void (*setCursor)(HFrame view, uint32_t fileId);  // 0 clears the view's own cursor
    void (*animPassEnd)();
    void (*mapSecondPass)(uint32_t count, const HGrModel* models, float seconds);
    void (*modelPassEnd)();
    // The fog flag; with it set the screen is cleared to the fog colour
    // (ARGB, opaque) that it writes.
    uint32_t (*mapRender)(Array<HGrModel>* models, const Array<HHandle>* lights, float seconds, uint32_t* fogColour);
    void (*deviceFlush)();
    // Own content.
    void (*postRender)(const Array<HGrModel>* models, const Array<HHandle>* lights, uint32_t rendererFlag,
                       uint32_t fogColour);
    uint32_t (*deviceDisplayMode)();
    // Window captions: a text id, and the name of a key code beside it.
    void (*setCaption)(HFrame window, uint32_t textId);
    void (*setShortcut)(HFrame window, uint32_t keyCode);
    uint32_t (*inParty)();  // the player is in a party
    uint32_t (*cinematicRunning)();
    // The chat window's procedure (child 12); null makes the stand-in of
    // its form in its place.
    FrProc chatProc;
    // The clock (child 15) and the connection indicator (child 77); null
    // likewise.
    FrProc clockProc;
    FrProc connIndicatorProc;
    // The chat edit's name completions, on while a view lives.
    void (*chatEdit)(uint32_t on);
    // The agent views: the player's options (flag preferences 57, 58 and
    // 17), the label mask, and the view's hold on their hiding (1 begins,
    // 0 ends; hidden: whether any hiding runs).
    void (*agentOptions)(uint32_t autoCombat, uint32_t autoNonCombat, uint32_t skillText);
    void (*labelMask)(uint32_t mask);
    void (*agentHiding)(uint32_t begin);
    uint32_t (*agentsHidden)();
    uint32_t (*interfaceHidden)();
    // The observer camera's following of the action, told to the server.
    void (*observerAutoFollow)(uint32_t on);
    uint32_t (*guildCounter)(uint32_t index);  // index 0-2
};

// The label mask the preferences and the map call for, and its hand-over to
// the agent views.
uint32_t GmViewLabelMask();
void GmViewUpdateLabelMask();

const GmViewServices* GmViewGetServices();
// The PvP item window toggled where it may open (off mission maps, for a
// character that may make PvP items).
void GmViewTogglePvpItems(HFrame view);
// The trade button shown for the agent when it may be traded with, hidden
// otherwise.
void GmViewUpdateTradeButton(HFrame view, uint32_t agent);
// null puts the real ones back.
void GmViewSetServices(const GmViewServices* services);

// One byte per child id, one bit per hide reason: a child shows only while
// its byte is 0.
using GmViewHideMask = uint8_t[kGmViewChildCount];

// The view's state, reset at every creation.
struct GmViewState {
    HFrame view;
    uint32_t flags;
    GmViewHideMask hideMask;
    uint32_t createWord;
    GmCamView cam;      // the camera output of the last frame update
    uint32_t fogColour;  // what the world render left for the screen's clear
    float hover[2];
    float size[2];
    Array<HGrModel> models{64};
    // What the agent views added to the frame's list, each a reference of
    // the list's own: closed when the next frame gathers and when the view
    // goes (the map's models after them come without one).
    Array<HGrModel> gathered{64};
    Array<HHandle> lights{64};
    float interactRepeat;
    uint32_t lastTradeMs;
    uint32_t npcAgent;
    uint32_t partyExtraCount;
    uint32_t cursorType;
    uint32_t cursorCalls;
};
GmViewState* GmViewGetState();

// The world map over the view (child 133): key action 140 toggles it, its
// close button's notification closes it, view timer 1 ends its opening.
void GmViewToggleWorldMap(HFrame view);
void GmViewCloseWorldMap(HFrame view);
void GmViewWorldMapOpened(HFrame view);
uint32_t GmViewWorldMapState();  // 0 opening, 1 closed or closing, 2 open

// The question whether to leave an observed match (child 87), asked anew.
void GmViewLeaveObserverPrompt(HFrame view);

// Notifications of the registry windows, the start menu and the party
// windows (GmViewRegistry.cpp).
// The answer goes back to the child that notified.
uintptr_t GmViewOnChildNotify(HFrame view, const FrNotifyRecord* notify);
// The party windows (children 89 and 134): opened again on a change of the
// own party (0x10000112, or 0x10000129 on observer maps), by the party
// window button on mission maps; their notifications of closing and of an
// observed party to open.
void GmViewTogglePartyWindow(HFrame view, bool open);
// The player goes into the client's own list of the kind (3 played with,
// 4 traded with) by name; a player without a name is left out.
void GmViewRememberPlayer(uint32_t player, uint32_t kind);
void GmViewPartyWindowButton(HFrame view);
// Consumes the redirect offer (0x1000012D), which opens the popup child
// 90, and the party windows' requests: the battle guide opened or closed
// (0x100001A3, wparam 1 or 0, in battle outposts), the party search
// toggled (0x100001A8). The heroes button's 0x1000019F and the search
// window's 0x100001A5/0x100001A7 ask nothing of the view. The party
// changes go on to the hero commanders.
void GmViewRegisterPartyWindowEvents(HFrame view);
bool GmViewOnPartyWindowEvent(HFrame view, uint32_t code, uintptr_t wparam);
bool GmViewOnPartyWindowNotify(HFrame view, int32_t id, const FrNotifyRecord* notify);

// HUD creation and placements (GmViewHud.cpp).
void GmViewCreateHud(HFrame view);
void GmViewApplyHudPlacements(HFrame view);
// The district drop-down (child 76) shows the current map in the district.
void GmViewShowDistrict(HFrame view, uint32_t district);
// The start-menu shortcut buttons (children 114-130) that are missing.
void GmViewCreatePanelButtons(HFrame view);

// The stand-in window of an in-game window whose own procedure has not
// come: a plain dialog box named after its form.
uintptr_t GmPlaceholderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The labels above agents (GmViewLabels.cpp): the events that make and end
// them, a bubble in place of an agent's older one, and a party marker for
// a player who heads a party (again after the party changed).
struct AtMonologRecord;
void GmViewRegisterLabelEvents(HFrame view);
bool GmViewOnLabelEvent(HFrame view, uint32_t code, uintptr_t wparam);  // false: not a label event
void GmViewAddBubble(HFrame view, const AtMonologRecord* record);
void GmViewAddPartyMarker(HFrame view, uint32_t player);
bool GmViewPartyMarkersAllowed();
// A marker for the player of every player character the agent views show.
void GmViewCreatePartyMarkers(HFrame view);
// What the party markers read of the game state, as one table of the real
// functions; tests put their own in place.
struct GmPartyMarkerServices {
    // The record of the player's party: the number of the player who heads
    // it and its size; false when the player is in none.
    bool (*playerParty)(uint32_t player, uint32_t* head, uint32_t* size);
    uint32_t (*agentPlayer)(uint32_t agent);  // 0 for an agent of no player
    void (*listAgents)(uint32_t mask, Array<uint32_t>* out);  // agents whose views match
};
const GmPartyMarkerServices* GmViewGetPartyMarkerServices();
void GmViewSetPartyMarkerServices(const GmPartyMarkerServices* services);  // null: the real ones

// The world, agent and character events the view turns into HUD work
// (GmViewEvents.cpp), with what they call of other modules as a table of
// the real functions.
enum : uint32_t {
};
enum : int32_t {
    kGmViewChildCreditsRoll = 2,
    kGmViewChildCreditsBrowse = 3,
};
struct GmEventServices {
    uint32_t (*mapFlags)();
    uint32_t (*playerAgent)();  // the controlled agent, 0 without a view
    void (*shake)(float strength, float seconds);
    uint32_t (*postAvailable)();
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postColour)(uint32_t colour, float weight, float saturation);
    void (*selectAgent)(uint32_t agent);
    void (*hoverAgent)(uint32_t agent);
    uint32_t (*mapType)();
    // The party hears whom the player selected: game message 74 {player}
    // for one of its players, 72 {agent} for one of its agents.
    uint32_t (*agentPlayer)(uint32_t agent);  // 0 for an agent that is no player
    uint32_t (*isPartyPlayer)(uint32_t player);
    uint32_t (*isPartyAgent)(uint32_t agent);
    void (*selectPartyPlayer)(uint32_t player);
    void (*selectPartyAgent)(uint32_t agent);
};
// A selection by the labels, the windows or the keys: the agent (or the
// player's agent) becomes the selection and the party hears of it, unless
// key action 208 is held.
void GmViewSelect(HFrame view, uint32_t agent, uint32_t player);
const GmEventServices* GmViewGetEventServices();
void GmViewSetEventServices(const GmEventServices* services);  // null: the real ones
// The death effect's sounds and the view's farewell: a content file played
// once with flags 65.
void GmViewPlayFileSound(uint32_t fileId);
// Queues an unlock blurb of the kind (GmPopup.h) for the record of its
// event; a mission record whose word is 0 announces nothing, and a record
// the tables cannot show is logged and left out.
void GmViewUnlockBlurb(HFrame view, uint32_t kind, const void* record);
void GmViewRegisterEvents(HFrame view);
bool GmViewOnEvent(HFrame view, uint32_t code, uintptr_t wparam);  // false: not one of them
// The skill lists' group states follow the characters' attributes: false
// for every code another handler also needs.
bool GmViewOnSkillListEvent(uint32_t code, uintptr_t wparam);
// View timer 0: the error text fades out.
void GmViewOnTimer(HFrame view, uint32_t id);

// Vendors, trade, items, pets and templates (GmViewEventsNpc.cpp).
enum : uint32_t {
};
// Hero and pet commander windows (GmViewCommanders.cpp).
enum : uint32_t {
};
void GmViewRegisterCommanderEvents(HFrame view);
bool GmViewOnCommanderEvent(HFrame view, uint32_t code, uintptr_t wparam);  // false: not one of them
// Key actions 220 to 226 and 254 to 257, 294 to 297; false for others.
bool GmViewCommanderKey(uint32_t action);

struct GmNpcServices {
    uint32_t (*mapWorld)();
    uint32_t (*itemExists)(uint32_t item);
    uint32_t (*itemType)(uint32_t item);
    uint32_t (*itemBag)(uint32_t item);  // the holding bag's position, 21 for none
    void (*requestTrade)(uint32_t agent);
    uint32_t (*cancelTrade)();
    uint32_t (*agentPlayer)(uint32_t agent);
    uint32_t (*tradePartner)(HFrame window);  // the trade window's partner player
    uint32_t (*flagPref)(uint32_t index);
    void (*setFlagPref)(uint32_t index, uint32_t value);
    uint32_t (*selectedAgent)();
    uint32_t (*hoveredAgent)();
    const uint16_t* (*agentName)(uint32_t agent);  // encoded; null when none (the vendor caption)
};
const GmNpcServices* GmViewGetNpcServices();
void GmViewSetNpcServices(const GmNpcServices* services);  // null: the real ones
void GmViewRegisterNpcEvents(HFrame view);
bool GmViewOnNpcEvent(HFrame view, uint32_t code, uintptr_t wparam);  // false: not one of them

// Kits, salvage and upgrades (GmViewKit.cpp).
enum : uint32_t {
    kGmViewChildKitAskA = 98,          // the kit's confirmation boxes
    kGmViewChildKitAskB = 99,
};
struct GmKitServices {
    uint32_t (*itemExists)(uint32_t item);
    uint32_t (*itemFlags)(uint32_t item);   // the item model's flags, 0 for an item not held
    uint32_t (*itemValue)(uint32_t item);
    const uint16_t* (*itemName)(uint32_t item);  // encoded; null for an item not held
    uint32_t (*kitType)(uint32_t kit);      // the kit's upgrade kind, 46 for none
    uint32_t (*itemInventory)(uint32_t item);
    void (*kitConfirmA)();                  // game message 128
    void (*kitConfirmB)();                  // 127
    void (*kitCancel)();                    // 126
    void (*upgradeStart)(uint32_t inventory, uint32_t item);  // 134
    void (*upgradeApply)(uint32_t grade, uint32_t kit);       // 133
    void (*showText)(uint32_t channel, uint32_t textId);
};
const GmKitServices* GmViewGetKitServices();
void GmViewSetKitServices(const GmKitServices* services);  // null: the real ones
void GmViewRegisterKitEvents(HFrame view);
bool GmViewOnKitEvent(HFrame view, uint32_t code, uintptr_t wparam);  // false: not one of them
uint32_t GmViewKitNotify(const FrNotifyRecord* notify);  // 1: the notification was one of the kit boxes'

// The item windows' requests (GmViewItems.cpp): equip {item, agent}, move
// {item, bag, slot, split flag}, the gold amount to put down, and the
// answers of their amount dialogs (1 when the notification was one).
enum : uint32_t {
    kGmViewChildGoldAmount = 105,
    kGmViewChildStackDrop = 106,
    kGmViewChildSplitMove = 107,
};
void GmViewOnItemEquip(const GmEquipRequest* record);
void GmViewOnItemMove(HFrame view, const InvMoveRequest* record);
void GmViewAskGoldDrop(HFrame view);
// The amount dialog for putting part of a stack (of two or more) down.
void GmViewAskStackDrop(HFrame view, uint32_t item);
uint32_t GmViewItemNotify(const FrNotifyRecord* notify);

// The world and character events that move the camera, tell of heroes and
// guild invitations, forget item icons and open windows by row
// (GmViewEventsWorld.cpp), with what they call of other modules.
enum : uint32_t {
};
struct GmWorldEventServices {
    uint32_t (*controlledAgent)();
    int32_t (*charStat)(uint32_t stat);
    const wchar_t* (*agentName)(uint32_t agent);  // null when the agent is not active
    void (*showLine)(uint32_t channel, const uint16_t* text);
    void (*shake)(float amplitude, float seconds);
    void (*shakeSmooth)(float amplitude, float period, float seconds);
    void (*requestQuit)();
    void (*forgetItemIcon)(uint32_t item);
    // What the hero warnings read: the player's heroes (cursor from 0, null
    // at the end), a hero agent's free and total attribute points, the skill
    // in a slot of its bar, the item in the first slot of an equipment, and
    // the name of the key bound to an action (encoded).
    const ActiveHero* (*nextHero)(uint32_t* cursor);
    int32_t (*freePoints)(uint32_t agent);
    int32_t (*totalPoints)(uint32_t agent);
    uint32_t (*slotSkill)(uint32_t agent, uint32_t slot);
    uint32_t (*firstEquipped)(uint32_t inventory);
    const uint16_t* (*keyName)(uint32_t action);
    bool (*questInfo)(uint32_t quest, ChCliQuestInfo* out);
};
// The chat lines that tell the player what a hero lacks: unspent attribute
// points, and at entry (all) on mission maps an empty skill bar or weapon
// slot; hero 16's note on maps with flag 0x40000.
void GmViewHeroWarnings(const ActiveHero* hero, bool atEntry);
// At map entry, for every hero of the player.
void GmViewHeroHints();
const GmWorldEventServices* GmViewGetWorldEventServices();
void GmViewSetWorldEventServices(const GmWorldEventServices* services);  // null: the real ones
void GmViewRegisterWorldEvents(HFrame view);
// false for codes another handler of the view also needs.
bool GmViewOnWorldEvent(HFrame view, uint32_t code, uintptr_t wparam);
// The HUD children's notifications the view answers ("LevelProgress" asks
// for the deck builder, "NotifyText" for the end of the program); 1 when
// the notification was one of them.
uint32_t GmViewHudNotify(HFrame view, const FrNotifyRecord* notify);
