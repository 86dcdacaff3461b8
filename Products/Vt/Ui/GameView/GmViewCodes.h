#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// What other windows use of the game view: the UI events the view answers
// and the records they carry, the record the options' window collection
// fills, and the codes and notifications of the game view family's windows
// (the view and its labels, the core action and character action menus,
// the cinematic's solid layers, the blurb lines, the hint), declared once
// with what they carry (FrPayload.h).

// ---- The view (GmViewProc) ----------------------------------------------
// Frame code 16 (a framework input code; nothing on this platform sends it
// yet): the analog movement and camera axes.
struct GmViewAxes {
    float move[2];    // walking direction, (0, 0) for none
    float rotate[2];  // camera yaw and pitch rates
};
static_assert(sizeof(GmViewAxes) == 16);
inline constexpr FrCode<const GmViewAxes*> kGmViewCodeAxes{16};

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

// ---- The hint (GmHintItemProc) ----------------------------------------
// Broadcast as each hint shows.
inline constexpr FrEvent<uint32_t> kGmEvtHintShown{0x1000019A};  // the hint's kind

// The small player icon (GmPlayerIconProc).
struct GmPlayerIconState {
    uint32_t player;
    uint32_t colour;
    float side;
};
static_assert(sizeof(GmPlayerIconState) == 12);
inline constexpr FrCode<const uint32_t*> kGmPlayerIconColour{71};  // 0xAARRGGBB
inline constexpr FrCode<FrNone, GmPlayerIconState*> kGmPlayerIconGet{72};
inline constexpr FrCode<uint32_t> kGmPlayerIconSize{73};    // the side in units
inline constexpr FrCode<uint32_t> kGmPlayerIconPlayer{74};  // the player number

// The character action button (GmCharActionProc) and its list's entries.
inline constexpr FrNotice<uint32_t> kGmCharActionNotifyChosen{9};  // the action 0 to 5
inline constexpr FrCode<uint32_t> kGmCharActionEntrySetLit{70};    // 0 or 1
inline constexpr FrNotice<> kGmCharActionEntryNotifyChosen{6};

// The target bar's core action menu (GmCoreActionProc).
inline constexpr FrCode<uint32_t> kGmCoreSetAgent{70};  // the agent; 0 clears every target
// Under 20 characters; null or empty clears.
inline constexpr FrCode<const wchar_t*> kGmCoreSetName{71};
inline constexpr FrCode<uint32_t> kGmCoreSetValueA{72};  // 0 clears
inline constexpr FrCode<uint32_t> kGmCoreSetValueB{73};  // 0 clears

// The cinematic's letterbox bars and fade layer (GmCineSolidProc): its
// creation data and code 70 give the colour and the blend mode.
struct GmCineSolid {
    uint32_t colour;  // 0xAARRGGBB
    uint32_t blend;
};
static_assert(sizeof(GmCineSolid) == 8);
inline constexpr FrCode<const GmCineSolid*> kGmCineSolidSet{70};

// A line of the blurb (GmBlurbLineProc): 1 shows its bullet.
inline constexpr FrCode<uint32_t> kGmBlurbLineSetBullet{70};

