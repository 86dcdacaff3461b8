#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvAgent.h"
#include "MsCli.h"
#include "UiDistrict.h"
#include "ChCli.h"
#include "CiCli.h"
#include "PyCli.h"
#include "FrPayload.h"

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
// District list kinds the map client travels by (0 to this, in the low five
// bits); the map table answers 17 for a map it has no row for.
constexpr uint32_t kUiTravelListKindMax = 16;

UiTravelRecord UiTravelEmpty();
UiTravelRecord UiTravelToMission(int32_t mission);
UiTravelRecord UiTravelToDistrict(int32_t mission, uint32_t district, int32_t language, int32_t territory);
UiTravelRecord UiTravelToTarget(const uint32_t target[4]);
UiTravelRecord UiTravelBackRecord();
// A kind-1 record whose mission's type is 2, 14 or 18.
uint32_t UiTravelIsSpecialMission(const UiTravelRecord& record);

// The screen manager's UI events and the payloads they carry (valid only
// during the broadcast).
// The character screens and the screen manager: a play request starts
// {1, 0}, or play ended {0, 0}.
struct UiGameEnteredEvent {
    uint32_t entered;
    uint32_t zero;
};
// A leave request of the world: with a nonzero first word, the second says
// which (see the screen manager); {0, 0} from the screens and the view. The
// map client hears it too, so the record and the event are its (MsCli.h).
using UiWorldReadyEvent = MsCliWorldReadyEvent;
static_assert(sizeof(UiGameEnteredEvent) == 8);
inline constexpr FrEvent<const UiGameEnteredEvent*> kUiEvtGameEntered{0x10000050};
inline constexpr FrEvent<> kUiEvtForMapClient{0x1000008D};  // handed on to the map client as it came
inline constexpr auto kUiEvtWorldReady = kMsCliEventWorldReady;
inline constexpr FrEvent<> kUiEvtRatingStart{0x10000142};
inline constexpr FrEvent<> kUiEvtRatingStop{0x10000143};
// Questions to the character creation, answered in the word (preset 0).
inline constexpr FrEvent<uint32_t*> kUiEvtCharCreateOpen{0x10000167};
inline constexpr FrEvent<uint32_t*> kUiEvtDisconnectTaken{0x10000168};
// The start menu's items.
inline constexpr FrEvent<> kUiEvtLeaveGame{0x1000016C};
inline constexpr FrEvent<> kUiEvtOptions{0x1000016D};
inline constexpr FrEvent<> kUiEvtPlayStored{0x1000016F};
inline constexpr FrEvent<> kUiEvtTravelCancelled{0x10000171};
// Travel to the one mission this event names (549), as a mission travel.
inline constexpr FrEvent<> kUiEvtTravelFixedMission{0x10000176};
// Travel to a target instance: its 16-byte id (the guild hall's: the
// guild's id).
inline constexpr FrEvent<const uint8_t*> kUiEvtTravelTarget{0x10000177};
inline constexpr FrEvent<> kUiEvtTravelStored{0x10000178};
inline constexpr FrEvent<> kUiEvtTravelBack{0x10000179};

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
