#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the party family's windows that carry a
// record, declared once with what they carry (FrPayload.h): the mission
// choice between the formation panel, the party window, the game view and
// the mission selection window.

namespace PartyClient {
struct FormationLists;
}
struct MsCliObservedMatch;
struct PtRosterCounts;
struct PtRosterSelection;
struct PtFormationState;
struct PtInviteTarget;
template <class T>
struct Array;

// A mission offer as the party client keeps it: map ids, each a row of the
// mission table, and the options {value, name text id, description text id}.
using MissionChoiceRecord = PartyClient::FormationLists;

// The player's answer to an offer: one of its map ids and an option value.
struct MissionChoiceResult {
    uint32_t map;
    uint32_t option;
};
static_assert(sizeof(MissionChoiceResult) == 8);

// The party window (PtFrameProc).
// The answer to the offer, passed on to the formation as its code 72.
inline constexpr FrCode<const MissionChoiceResult*> kPtFrameEnterMission{71};
// The formation's outside busy flag (0 also when the selection window is gone).
inline constexpr FrCode<uint32_t> kPtFrameBusy{73};
// A mission start to confirm: the address of the formation's pointer to the
// offer, which stays good while the formation waits for the answer.
inline constexpr FrNotice<const MissionChoiceRecord* const*> kPtFrameNotifyConfirm{8};

// The formation panel (PtFormationProc).
inline constexpr FrCode<const MissionChoiceResult*> kPtFormEnterMission{72};  // the map at most 876
inline constexpr FrCode<uint32_t> kPtFormBusy{73};
inline constexpr FrNotice<const MissionChoiceRecord* const*> kPtFormNotifyConfirm{6};

// The mission selection window (GmSelectMissionProc): the player's choice.
inline constexpr FrNotice<const MissionChoiceResult*> kGmSelectMissionNotifyChosen{6};
// Its option panel: the option's value (written); the map whose options
// show (0 the random entry).
inline constexpr FrCode<FrNone, uint32_t*> kGmMissionOptionGetValue{70};
inline constexpr FrCode<uint32_t> kGmMissionOptionShowMap{71};
// A mission entry to its list: pressed; double-clicked.
inline constexpr FrNotice<> kGmMissionEntryNotifyPressed{7};
inline constexpr FrNotice<> kGmMissionEntryNotifyDoubleClicked{8};
// An entry's highlight: 1 the mouse is over the entry, 0 not; 1 selected,
// 0 not.
inline constexpr FrCode<uint32_t> kGmMissionHighlightHover{70};
inline constexpr FrCode<uint32_t> kGmMissionHighlightSelected{71};

// ---- The observe window's match list (ObGameSelect, ObLocal) ----

// The auto-observe control: count down again; it tells its parent when the
// countdown has run out.
inline constexpr FrCode<> kObAutoRestart{70};
inline constexpr FrNotice<> kObAutoNotifyElapsed{6};

// The observe request is done: the server answered it.
inline constexpr FrEvent<> kEventObserveDone{0x1000010B};

// The match list (the window's child 1). A match record is the mission
// client's, good until its next complete list.
inline constexpr FrCode<const MsCliObservedMatch*> kObListAdd{70};
inline constexpr FrCode<> kObListClear{71};
// The kind (kObCollect...), and the array the match ids are appended to.
inline constexpr FrCode<uint32_t, Array<uint32_t>*> kObListCollect{72};
inline constexpr FrCode<uint32_t> kObListRemove{73};  // the match id
// The selected match; selects the first one when none is.
inline constexpr FrCode<FrNone, uint32_t*> kObListSelection{74};
inline constexpr FrNotice<uint32_t> kObListNotifyOpened{6};  // a category opened (1) or closed (0)
inline constexpr FrNotice<> kObListNotifyActivated{7};  // a match was double-clicked
inline constexpr FrNotice<uint32_t> kObListNotifySelected{8};  // the match id, 0 for none

// A category of the list.
inline constexpr FrCode<> kObCategoryClear{70};
inline constexpr FrCode<const MsCliObservedMatch*> kObCategoryAdd{72};
inline constexpr FrCode<uint32_t, Array<uint32_t>*> kObCategoryCollect{73};  // as kObListCollect
inline constexpr FrCode<FrNone, uint32_t*> kObCategoryIsEmpty{74};
inline constexpr FrCode<FrNone, Array<wchar_t>*> kObCategoryCaption{75};  // the caption's text and its 0
inline constexpr FrCode<FrNone, uint32_t*> kObCategorySelected{76};  // the match id, 0 for none
inline constexpr FrCode<uint32_t> kObCategoryRemove{77};  // the match id
inline constexpr FrCode<FrNone, uint32_t*> kObCategorySelectFirst{78};  // the match id, 0 when empty
// A category's notifications, which reach the list inside its frame list's
// note.
inline constexpr FrNotice<> kObCategoryNotifyPicked{7};
inline constexpr FrNotice<int32_t> kObCategoryNotifyActivated{8};  // the row's match id
inline constexpr FrNotice<uint32_t> kObCategoryNotifyOpened{9};  // 1 open, 0 closed
inline constexpr FrNotice<> kObCategoryNotifyResort{10};
inline constexpr FrNotice<uint32_t> kObCategoryNotifySelected{11};  // the match id

// The match card: the match id to show, 0 hides the card.
inline constexpr FrCode<uint32_t> kObCardShow{71};
// A match row's notifications to its frame list: a click, a double click.
inline constexpr FrNotice<> kObEntryNotifyPicked{7};
inline constexpr FrNotice<> kObEntryNotifyActivated{8};

// ---- The roster and its entries (PtRoster) ----

// The roster.
inline constexpr FrCode<PtRosterSelection*> kPtRosterGetSelection{70};
inline constexpr FrCode<> kPtRosterTakeChanged{71};  // answers the changed flag and clears it
inline constexpr FrCode<PtRosterCounts*> kPtRosterGetCounts{72};
// To its parent: 1 when its first member came, 0 when its last went; the
// selection after every change.
inline constexpr FrNotice<uint32_t> kPtRosterNotifyCount{6};
inline constexpr FrNotice<const PtRosterSelection*> kPtRosterNotifySelection{7};

// An entry: the roster's selection.
inline constexpr FrCode<const PtRosterSelection*> kPtEntrySelection{70};
// An entry's report of a selection to the roster, and an allied agent's
// change (its agent id).
inline constexpr FrNotice<const PtRosterSelection*> kPtEntryNotifySelect{7};
inline constexpr FrNotice<uint32_t> kPtEntryNotifyAgent{6};

// A hero entry's slot index: set by its player entry; asked (-1 before one
// was given).
inline constexpr FrCode<uint32_t> kPtHeroSetSlot{72};
inline constexpr FrCode<FrNone, int32_t*> kPtHeroGetSlot{74};
// A player entry's heroes in slot order (agent ids, 0 free): an array of
// kPtMaxHeroes the entry fills.
inline constexpr FrCode<uint32_t*> kPtPlayerGetHeroes{75};

// The assist button: its side and its active flag (answered by the gets).
inline constexpr FrCode<> kPtAssistGetSide{81};
inline constexpr FrCode<uint32_t> kPtAssistSetSide{82};
inline constexpr FrCode<uint32_t> kPtAssistSetActive{83};
inline constexpr FrCode<> kPtAssistGetActive{84};

// ---- The party search window (PtSearch) ----

// The lists (pages 1 and 2): the selected id (0 none); the own party's size
// (the party list uses it); the party list re-evaluates its filter.
inline constexpr FrCode<FrNone, uint32_t*> kPtSearchGetSelection{70};
inline constexpr FrCode<uint32_t> kPtSearchPartySize{71};
inline constexpr FrCode<> kPtSearchRefilter{72};
// A member row (besides the frame list's selection codes): 1 in the own
// party, 0 not.
inline constexpr FrCode<uint32_t> kPtSearchRowInParty{73};
// The description box: the buffer's size in characters and the buffer;
// the length without trailing white space; the type; reload (1: clear the
// text).
inline constexpr FrCode<uint32_t, wchar_t*> kPtSearchDescGetText{70};
inline constexpr FrCode<FrNone, uint32_t*> kPtSearchDescGetLength{71};
inline constexpr FrCode<FrNone, uint32_t*> kPtSearchDescGetType{72};
inline constexpr FrCode<uint32_t> kPtSearchDescReload{73};
// The lists' and the box's notifications to their parent: a row was
// double-clicked (the box: its text was confirmed); the selected id, 0 none
// (the box: its new type).
inline constexpr FrNotice<> kPtSearchNotifyActivated{6};
inline constexpr FrNotice<uint32_t> kPtSearchNotifyChanged{7};

// ---- The party window's buttons and panels (PtWindow) ----

// The action buttons: the roster's selection; press (as a click); the
// tooltip's text id (answered); a mode button's drawn state 0, 1 or 2
// (answered).
inline constexpr FrCode<const PtRosterSelection*> kPtActionSelection{81};
inline constexpr FrCode<> kPtActionPress{82};
inline constexpr FrCode<> kPtActionGetTip{83};
inline constexpr FrCode<> kPtModeGetState{84};
inline constexpr FrNotice<> kPtActionNotifyActed{9};
inline constexpr FrNotice<> kPtActionNotifyShown{10};

// The invite panel: its roster's selection, and its roster's new size.
inline constexpr FrNotice<const PtRosterSelection*> kPtInviteNotifySelection{6};
inline constexpr FrNotice<> kPtInviteNotifyResized{7};
// The join panel: 1 when its roster has a party, 0 when it has none.
inline constexpr FrNotice<uint32_t> kPtJoinNotifyCount{6};

// ---- The observers' panel (PtObserve) and the party window (PtFrame) ----

// An observed party's menu as its button asks for it: the button's rect on
// the screen {x, y, right, bottom} and the party's handle.
struct PtObserveMenu {
    uint32_t x, y, right, bottom;
    uint32_t party;
};
static_assert(sizeof(PtObserveMenu) == 20);

// The panel: the roster's height (answered, and written when asked for);
// the party of a menu to show.
inline constexpr FrCode<FrNone, float*> kPtObserveRosterHeight{70};
inline constexpr FrCode<const PtObserveMenu*> kPtObserveChoose{71};
// The switch: its current party; the party of a menu, without telling.
inline constexpr FrCode<FrNone, uint32_t*> kPtObserveGetCurrent{70};
inline constexpr FrCode<const PtObserveMenu*> kPtObserveSetCurrent{71};
// A party button: its party's handle.
inline constexpr FrCode<uint32_t> kPtObserveSetParty{81};
// The switch's and the panel's notifications: the party now shown; the
// menu asked for; (the panel) its roster's new size.
inline constexpr FrNotice<uint32_t> kPtObserveNotifyParty{6};
inline constexpr FrNotice<const PtObserveMenu*> kPtObserveNotifyMenu{7};
inline constexpr FrNotice<> kPtObserveNotifyResized{8};

// The party window: the formation's state, 1 for the observer panel, else 0
// (answered); a menu for the observer panel.
inline constexpr FrCode<> kPtFrameGetState{70};
inline constexpr FrCode<const PtObserveMenu*> kPtFrameObserve{72};
// To the game view: may close (the veto word); an observed party to open a
// window for.
inline constexpr FrNotice<FrNone, uint32_t*> kPtFrameNotifyMayClose{6};
inline constexpr FrNotice<const PtObserveMenu*> kPtFrameNotifyObserve{7};

// The formation: its state, 2 forming, 3 forming not allowed, 4 join panel
// shown; the invite panel's height (both answered); its flags.
inline constexpr FrCode<> kPtFormGetState{70};
inline constexpr FrCode<> kPtFormInviteHeight{71};
inline constexpr FrCode<PtFormationState*> kPtFormationGetFlags{86};
// To the party window: the join panel's height changed; a resize.
inline constexpr FrNotice<const float*> kPtFormNotifyJoinHeight{7};
inline constexpr FrNotice<> kPtFormNotifyResized{8};

// The invite panel's target.
inline constexpr FrCode<PtInviteTarget*> kPtInviteGetTarget{85};

// A battle entry to its list: pressed; double-clicked.
inline constexpr FrNotice<> kPtBattleEntryNotifyPressed{7};
inline constexpr FrNotice<> kPtBattleEntryNotifyDoubleClicked{8};
// The minion window to the game view: may close (the veto word).
inline constexpr FrNotice<FrNone, uint32_t*> kPtMinionWindowNotifyMayClose{6};
// The mode panel: its buttons again, after a change of the party.
inline constexpr FrCode<> kPtModeRefresh{70};
