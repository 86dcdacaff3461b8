#pragma once
#include "FrApi.h"
#include <cstdint>

// The screen manager: the frame "Game", child 2 of the root frame, which
// decides which full screen the player sees (pre-game scene, account and
// character screens, loading screen, game view) and the dialogs between
// them. Main event context only.

uintptr_t UiGameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Drawing shared by the account and character screens: a procedure that
// those screens chain in front of a text control to put the bullet icon
// before its text, and the banner across the top of a screen. paint is
// the paint record of code 8 (FrPaintInfo).
uintptr_t UiGameIconPaintProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
struct FrPaintInfo;
void UiGameDrawBanner(HFrame frame, const FrPaintInfo* paint, uint32_t layer);

// A travel request as the screen manager, the map client and the party
// client pass it on. Kinds: 0 to the target instance, 1 to a mission, 2 back
// to the last outpost, 3 none.
struct UiTravelRecord {
    uint32_t target[4];  // all zero: none
    uint32_t district;
    int32_t language;    // -1 any
    int32_t mission;     // 877 none
    int32_t territory;   // -3 none
    uint32_t kind;
};
static_assert(sizeof(UiTravelRecord) == 36);

enum : uint32_t {
    kUiTravelTarget = 0,
    kUiTravelMission = 1,
    kUiTravelBack = 2,
    kUiTravelNone = 3,
};

UiTravelRecord UiTravelEmpty();
UiTravelRecord UiTravelToMission(int32_t mission);
UiTravelRecord UiTravelToDistrict(int32_t mission, uint32_t district, int32_t language, int32_t territory);
UiTravelRecord UiTravelToTarget(const uint32_t target[4]);
UiTravelRecord UiTravelBackRecord();
// A kind-1 record whose mission's type is 2, 14 or 18.
uint32_t UiTravelIsSpecialMission(const UiTravelRecord& record);

// The screen manager's UI events and the payloads they carry (valid only
// during the broadcast).
enum : uint32_t {
    kUiEvtAgentInit = 0x10000013,       // no payload
    kUiEvtGameEntered = 0x10000050,     // const uint32_t[2]
    kUiEvtWorldLeft = 0x1000006F,       // no payload
    kUiEvtLoadFade = 0x10000075,
    kUiEvtMapClient8D = 0x1000008D,
    kUiEvtCharCreate = 0x10000093,
    kUiEvtMapLoad = 0x10000096,         // MsCliMapFileEvent*: the load result goes back into it
    kUiEvtSendSummary = 0x10000099,     // const uint32_t[3] {map, value, district}
    kUiEvtWorldReady = 0x1000009B,      // const uint32_t[2]
    kUiEvtMessage = 0x100000A8,         // const uintptr_t[1] {encoded text}
    kUiEvtDisconnect = 0x1000010E,      // the error word itself
    kUiEvtLoadStart = 0x1000010F,       // const MsCliConnectStartEvent*: {mission, snapshot flag, list}
    kUiEvtRequestFailed = 0x10000110,   // const MsCliResultEvent*: {error, address, details}
    kUiEvtPreloadIcons = 0x10000111,    // wparam the count, lparam const uint32_t* ids
    kUiEvtYesNo = 0x1000013C,           // const uintptr_t[2] {sub-result, encoded text}
    kUiEvtRatingStart = 0x10000142,
    kUiEvtRatingStop = 0x10000143,
    kUiEvtCharCreateOpen = 0x10000167,  // query: uint32_t* preset 0
    kUiEvtDisconnectTaken = 0x10000168, // query: uint32_t* preset 0
    kUiEvtLeaveGame = 0x1000016C,
    kUiEvtOptions = 0x1000016D,
    kUiEvtPlayStored = 0x1000016F,
    kUiEvtTravelCancelled = 0x10000171,
    kUiEvtTravel549 = 0x10000176,
    kUiEvtTravelTarget = 0x10000177,    // const uint32_t[4]
    kUiEvtTravelStored = 0x10000178,
    kUiEvtTravelBack = 0x10000179,
    kUiEvtTravelDistrict = 0x1000017A,  // const int32_t[4] {mission, district, language, territory}
};

// Screen states (the answer of UiGetScreenState).
enum : uint32_t {
    kUiStateAccount = 0,
    kUiStateLogin = 1,
    kUiStateCharSelect = 3,
    kUiStateCharCreate = 4,
    kUiStateLoading = 7,
    kUiStateGame = 8,
    kUiStateGameLeaving = 9,
    kUiStateNone = 10,
};
