#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvAgent.h"
#include "AvChar.h"
#include "ChCli.h"
#include "CiCli.h"
#include "UiGame.h"
#include "FrPayload.h"
#include "GmViewCodes.h"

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
// The camera's eye and target of the view's last frame update.
void GmViewGetLook(float eye[3], float target[3]);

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
