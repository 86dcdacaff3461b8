#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvAgent.h"
#include "AvChar.h"
#include "ChCli.h"
#include "CiCli.h"
#include "UiGame.h"
#include "FrPayload.h"

// The game view: the frame that shows the world while a character is on a
// map and parents every in-game window. The screen manager creates it as
// its child 6 when a map has been entered (creation flags 128, the
// mission-connect flag word as user data: bit 0 = entered during a
// cinematic) and destroys it when the map is left. One view exists at a
// time; its state is reset at every creation. Main event context only.

enum : uint32_t {
    kGmViewChildCount = 134,  // child ids 0-133 carry hide reasons
    kGmViewChildCinematic = 1,
    kGmViewChildError = 4,
    kGmViewChildChat = 12,
    kGmViewChildClock = 15,
    kGmViewChildConnIndicator = 77,
    kGmViewChildRegistryFirst = 18,
    kGmViewChildParty = 89,
    kGmViewChildScore = 100,
    kGmViewChildStartMenu = 110,
    kGmViewChildTrade = 112,
    kGmViewChildPanelFirst = 114,
    kGmViewChildWorldMap = 133,
    kGmViewChildPartyExtra = 134,
};

// Frame code 16 (a framework input code; nothing on this platform sends it
// yet): the analog movement and camera axes.
struct GmViewAxes {
    float move[2];    // walking direction, (0, 0) for none
    float rotate[2];  // camera yaw and pitch rates
};
static_assert(sizeof(GmViewAxes) == 16);
inline constexpr FrCode<const GmViewAxes*> kGmViewCodeAxes{16};

// Hide reasons: a child is shown only while all four are clear.
enum : uint32_t {
    kGmHideOwnRules = 0,
    kGmHideCinematic = 1,   // children 10-133
    kGmHideWorldMap = 2,    // children 11-131
    kGmHidePlacement = 3,
};

// GmViewFlags.
enum : uint32_t {
    kGmViewHoverMoved = 0x1,
    kGmViewForcedHover = 0x2,
    kGmViewMatchStarted = 0x10,
    kGmViewEnteredInCinematic = 0x20,
    kGmViewBannerHeld = 0x40,
    kGmViewNoLeftWalkPref = 0x80,
    kGmViewMouseOverWorld = 0x100,
    kGmViewDragPick = 0x200,
    kGmViewNoGroundWalk = 0x400,
    kGmViewSecondPassModels = 0x800,
    kGmViewRendererFlag = 0x1000,
    kGmViewCinematic = 0x40000,
    kGmViewWorldMapFull = 0x80000,
};

// UI events the view answers that other windows send it (records valid
// during the broadcast).
// An agent (or a player) to select: how, and whom.
struct GmSelectRequest {
    uint32_t mode;  // 2 or 3 a click, 6 or 7 from a list, ... (double click sets bit 0)
    uint32_t id;    // the agent, or the player number
};
// An item to put on: the item and the agent that wears it.
struct GmEquipRequest {
    uint32_t item;
    uint32_t agent;
};
static_assert(sizeof(GmSelectRequest) == 8);
static_assert(sizeof(GmEquipRequest) == 8);
// The labels' ends, by the agent's key.
inline constexpr FrEvent<const uint32_t*> kGmEvtFloatTextEnd{0x1000000E};
inline constexpr FrEvent<const uint32_t*> kGmEvtFloatNumberEnd{0x10000010};
inline constexpr FrEvent<const uint32_t*> kGmEvtFloatModelEnd{0x10000012};
inline constexpr FrEvent<const uint32_t*> kGmEvtBubbleEnd{0x10000018};
// A player's name for the chat input.
inline constexpr FrEvent<const wchar_t*> kGmEvtChatName{0x10000090};
inline constexpr FrEvent<const GmSelectRequest*> kGmEvtSelect{0x100000B1};
inline constexpr FrEvent<const GmSelectRequest*> kGmEvtSelectPlayer{0x100000B2};
inline constexpr FrEvent<> kGmEvtAutoTournToggle{0x1000016A};
inline constexpr FrEvent<> kGmEvtCreditsBrowse{0x1000016B};
// The player asks for the stylist (the HairStyle window): no record. The
// view answers it, but no window of the client broadcasts it yet; it is
// declared here, with its receiver, until a sender comes.
inline constexpr FrEvent<> kGmEvtStylistAsked{0x10000193};
inline constexpr FrEvent<uint32_t> kGmEvtHeroToggle{0x10000199};  // the hero
inline constexpr FrEvent<const GmEquipRequest*> kGmEvtItemEquip{0x1000019D};
// A trade with the agent: the start menu's action and the view's trade
// button.
inline constexpr FrEvent<const uint32_t*> kGmEvtTradeRequest{0x100001A0};
inline constexpr FrEvent<const uint32_t*> kGmEvtPetToggle{0x100001AF};  // the pet

uintptr_t GmViewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// 0 while no view exists.
HFrame GmViewGet();
uint32_t GmViewGetFlags();
// Sets (shown 0) or clears (shown 1) the reason, then shows or hides the
// child when it exists. Child ids above 133 and reasons above 3 assert.
void GmViewSetChildHidden(HFrame view, uint32_t childId, uint32_t shown, uint32_t reason);
uint32_t GmViewIsChildShown(uint32_t childId);
// No reason but the one given is set for the child.
uint32_t GmViewIsChildFreeOf(uint32_t childId, uint32_t reason);
// Reason 1 covers children 10-133, reason 2 children 11-131.
void GmViewHideGroup(HFrame view, uint32_t reason, uint32_t hide);
// The child id of a label or marker: base + key, the key below 0x1000000.
int32_t GmViewMakeChildId(uint32_t base, uint32_t key);
// The view's size at the last size change; 0 x 0 without a view.
void GmViewGetSize(float size[2]);

// The HUD placement rows of the current mode, as the collected-windows
// record asks for them.
struct GmHudPlacementList {
    HFrame view;
    uint32_t count;
    const uint32_t* childIds;
    const uint32_t* alwaysShown;
    const uint32_t* prefIndices;
    uint32_t total;  // 135: every child id and the extra party windows
};
void GmViewGetHudPlacementList(GmHudPlacementList* out);
// Applies the stored placement of the current mode's row to its child.
void GmViewApplyHudPlacement(HFrame view, uint32_t row);

// Loads transform slot 1 with the look-at and sets the view's projection;
// a frustum that reaches past a million units is logged and slot 1 made an
// identity. fov is in radians and never 0.
void GmViewSetProjection(HFrame view, const float eye[3], const float target[3], float fov);

// ---- The window registry ---------------------------------------------------

enum : uint32_t {
    kGmRegistryRows = 57,
    kGmRowNone = 0xFFFFFFFFu,
    kGmNoCaption = 100298,
    kGmNoKeyAction = 298,
    kGmNoPanel = 17,
    kGmNoPref = 102,
    kGmPrefVendorSmall = 92,
    kGmPrefParty = 72,
};

struct GmWindowRow {
    FrProc proc;
    const wchar_t* name;  // the form and layout name
    uint32_t dialogFlags;  // 0x8 keeps the stored width, 0x10 the height
    uint32_t creationFlags;
    uint32_t keep;         // bit 0 shown state stored, bit 1 reopened without a panel
    uint32_t caption;      // text id, kGmNoCaption for none
    uint32_t keyAction;    // kGmNoKeyAction for none
    uint32_t panel;        // start-menu panel, kGmNoPanel for none
    uint32_t pref;         // window preference, kGmNoPref for none
};
const GmWindowRow* GmViewGetRow(uint32_t row);  // asserts row <= 56

HFrame GmViewOpenWindow(HFrame view, uint32_t row, uint32_t open, uintptr_t userData);
// The server opened a book (record {item, sound file id}): the NPC
// interaction windows close and the book window, child 10, is told.
void GmViewOpenBook(HFrame view, const uint32_t* record);
HFrame GmViewToggleWindow(HFrame view, uint32_t row);
uint32_t GmViewIsRowRemembered(uint32_t row);
uint32_t GmViewIsRowReopened(uint32_t row);
void GmViewPlaceWindow(HFrame window, uint32_t keepWidth, uint32_t keepHeight, uint32_t pref);
void GmViewStorePlacement(HFrame window, uint32_t pref);
void GmViewReopenWindows(HFrame view);
void GmViewRefreshCaptions(HFrame view);
void GmViewSavePlacement(HFrame view, HFrame moved);
void GmViewCloseAllWindows(HFrame view);
uint32_t GmViewTemplateRow(uint32_t index);  // index <= 6
// Start-menu panel 0-16: toggles its window or broadcasts its event. The
// world map overlay, the leave-observer prompt and the party window button
// (panels 8, 11 and 13) belong to the view's input and do nothing yet.
void GmViewOpenPanel(HFrame view, uint32_t panel);
enum : uint32_t {
};
