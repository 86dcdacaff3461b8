#pragma once
#include "FrApi.h"
#include <cstdint>
#include "GmMission.h"
#include "ChCli.h"
#include "PtSearch.h"
#include "PyCli.h"
#include "ChCliObserver.h"
#include "FrPayload.h"
#include "PtCodes.h"

// The party window of the game view and the panels around the roster: in
// explorable areas and missions the own party's roster, in outposts the
// formation panel (mission or battle button, invite panel with the roster,
// member and leave buttons, join panel, mode panel), in observer mode the
// observer panel. Main event context only.

// The game view's party window: FrCreate(view, 32, 89, PtFrameProc, 0,
// L"Party"); more windows for observed parties as child 134.
uintptr_t PtFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPtFrameRoster = 0,     // scroll view with the roster
    kPtFrameFormation = 1,
    kPtFrameObserver = 2,
};
// The party window's codes and notifications are in PtCodes.h.
// The window's size after a party change: its default size (FrGetMinSize)
// from its content, and, once it has been laid out, its size.
void PtFrameResize(HFrame window);

// The redirect dialog, the game view's child 90 "DlgRedirect": the
// manager of the party may send the party on (party request 0xAE).
uintptr_t PtRedirectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The party window's requests to the game view, and the tint it takes.
inline constexpr FrEvent<> kPtEvtHeroesWindow{0x1000019F};
inline constexpr FrEvent<uint32_t> kPtEvtBattleWindow{0x100001A3};  // 1 open, 0 close
inline constexpr FrEvent<> kPtEvtPartySearch{0x100001A8};
inline constexpr FrEvent<> kPtEvtRandomTint{0x100001A9};

// The formation panel and its parts.
uintptr_t PtFormationProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPtFormMain = 0,
    kPtFormMember = 1,
    kPtFormLeave = 2,
    kPtFormSearch = 4,
    kPtFormSeparator = 6,
    kPtFormMode = 7,
    kPtFormInvite = 8,
    kPtFormJoin = 9,
    kPtFormErrorDialog = 10,
    kPtFormWarnDialog = 11,
};
enum : uint32_t {
};
// The formation's flags: bit 0 waiting for a confirmation or busy from
// outside, bit 1 a request is out; and the remembered battle key.
struct PtFormationState {
    uint32_t battleKey;
    uint32_t flags;
};
bool PtFormationGetState(HFrame formation, PtFormationState* out);

// The invite panel: the own roster, the invite button and the name field.
uintptr_t PtInvitePanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPtInviteRoster = 0,
    kPtInviteButton = 1,
    kPtInviteName = 2,
};
struct PtInviteTarget {
    uint32_t kind;  // 0 none, 1 henchman agent, 2 player number
    uint32_t id;
};
bool PtInvitePanelGetTarget(HFrame panel, PtInviteTarget* out);

// Buttons. Action kinds: 0 the member action, 1 leave, 2 heroes window,
// 3 party search. The invite button notifies its parent 9 on a release.
uintptr_t PtActionButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtInviteButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtModePanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtModeButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Their codes and notifications are in PtCodes.h.

// The join panel: the inviting parties and accept and decline.
uintptr_t PtJoinPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPtJoinRoster = 0,
    kPtJoinAccept = 1,
    kPtJoinDecline = 2,
};

// Observer mode's party panel: a button per observed party (child id
// handle + 1) and a menu button (child 0) in the switch, below them the
// chosen party's roster. It tells its window 6 with the new party after
// every rebuild, 7 with {x0, y0, x1, y1, party} when the menu button was
// pressed, 8 when the roster changed size.
uintptr_t PtObserveProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveSwitchProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObserveButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The minion roster window of registry row 28 "PartyMinions": the own
// party's allied agents that the party roster leaves out.
uintptr_t PtMinionWindowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtMinionRosterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : int32_t {
    kPtMinionList = 1,
    kPtMinionSpirits = 2,
    kPtMinionListHeader = 4,
    kPtMinionSpiritsHeader = 5,
};

// The observers' strip of rosters: the game view's child 88 hosts it.
uintptr_t PtObservedPartiesHostProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtObservedPartiesHudProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
enum : uint32_t {
};
constexpr int32_t kPtHudRosterBase = 0x1000000;
