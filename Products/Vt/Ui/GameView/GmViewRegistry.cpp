/*
 * Holds the table of in-game windows that are opened by row, the code that opens, toggles, places,
 * reopens and closes them, and the game view's dispatch of child notifications. A row's child id
 * is kGmViewChildRegistryFirst plus the row's index, so each lookup turns a row into an id, or an
 * id back into a row, by that offset. GmViewOpenWindow records a remembered row's shown state in
 * the preferences and GmViewReopenWindows reads it back. GmViewPlaceWindow and
 * GmViewStorePlacement move window placements between the preferences and the frames.
 * GmViewOnChildNotify first tries other handlers, then routes by child id to the registry windows,
 * the party windows, the panel buttons and the start-menu shortcuts.
 */
#include "FrCodes.h"
#include "GmViewLocal.h"
#include "GmChatCodes.h"
#include "GmMapCodes.h"
#include "GmViewInput.h"
#include "Atn.h"
#include "Attrib.h"
#include "GmDye.h"
#include "FeatBoard.h"
#include "GmFriends.h"
#include "GmHairStyle.h"
#include "GmMercenaryRoster.h"
#include "GmHelpGuide.h"
#include "GmMapWindow.h"
#include "Guild.h"
#include "Compass.h"
#include "ConstKey.h"
#include "EdError.h"
#include "FrForm.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "InvAccount.h"
#include "InvBag.h"
#include "GmAgentCommander.h"
#include "GmAgentDialogue.h"
#include "GmPetCommander.h"
#include "GmNpc.h"
#include "GmSelectMission.h"
#include "GmSkDialogs.h"
#include "GmDeckBuilder.h"
#include "GmStartMenuBase.h"
#include "GmStartMenuCodes.h"
#include "GmStartMenuIcon.h"
#include "GmVote.h"
#include "GmTrade.h"
#include "ObGameSelect.h"
#include "PrApi.h"
#include "Templates.h"
#include "PtBattleGuide.h"
#include "Quest.h"
#include "PvpItemCreate.h"
#include "Score.h"
#include "TextApi.h"
#include "Time.h"
#include "PtSearch.h"
#include "PtWindow.h"
#include "UiCtlDialog.h"
#include "Vn.h"

namespace {

// Short names for the "none" values so each row fits on one line. A row field equal to one of
// these skips the step it drives: the caption, the shortcut, the panel checks or the placement.
constexpr uint32_t N = kGmNoCaption, NA = kGmNoKeyAction, NP = kGmNoPanel, NR = kGmNoPref;
// ROW gives a row the placeholder procedure and ROWP names one; both make the form name a wide
// literal. Fields in order: procedure, form name, dialog flags (handed to UiCtlDialogProc, where
// bits 0x8 and 0x10 keep the stored width and height), creation flags, keep bits (bit 0
// remembered, bit 1 reopened without a panel), caption text, key action, start-menu panel and
// placement pref.
#define ROW(name, dialog, creation, keep, caption, action, panel, pref) \
    {GmPlaceholderProc, L##name, dialog, creation, keep, caption, action, panel, pref}
#define ROWP(proc, name, dialog, creation, keep, caption, action, panel, pref) \
    {proc, L##name, dialog, creation, keep, caption, action, panel, pref}

// Every in-game window that is opened by row. The windows' own procedures
// come with their modules; until then each row opens a placeholder.
const GmWindowRow kRegistry[] = {
    ROWP(GmAgentCommanderProc, "AgentCommander0", 0x63, 0x20, 1, N, 220, NP, 51),
    ROWP(GmAgentCommanderProc, "AgentCommander1", 0x63, 0x20, 1, N, 221, NP, 52),
    ROWP(GmAgentCommanderProc, "AgentCommander2", 0x63, 0x20, 1, N, 222, NP, 53),
    ROWP(GmAgentCommanderProc, "AgentCommander3", 0x63, 0x20, 1, N, 294, NP, 94),
    ROWP(GmAgentCommanderProc, "AgentCommander4", 0x63, 0x20, 1, N, 295, NP, 95),
    ROWP(GmAgentCommanderProc, "AgentCommander5", 0x63, 0x20, 1, N, 296, NP, 96),
    ROWP(GmAgentCommanderProc, "AgentCommander6", 0x63, 0x20, 1, N, 297, NP, 97),
    {GmAnnouncementProc, L"Announcement", 0x59, 0x20, 0, 823, NA, NP, NR},
    ROWP(AttribFrameProc, "Attributes", 0x59, 0x20, 1, 706, 138, 1, 54),
    ROWP(AutoTournProc, "AutoTourn", 0x59, 0x20, 0, N, NA, NP, 55),
    ROWP(GmDeckBuilderProc, "DeckBuilder", 0x59, 0x20, 1, N, 143, 2, 56),
    {GmDyeProc, L"Dye", 0x59, 0x20, 0, 56399, NA, NP, 57},
    ROWP(FeatBoardProc, "FeatBoard", 0x59, 0x20, 0, N, NA, NP, NR),
    {FriendsWindowProc, L"Friends", 0x59, 0x20, 1, 1343, 185, 4, 58},
    {GuildFrameProc, L"Guild", 0x59, 0x20, 1, 1344, 186, 5, 59},
    {GmHairStyleProc, L"HairStyle", 0x41, 0x20, 0, 84433, NA, NP, 60},
    {GmHelpGuideProc, L"HelpGuide", 0x59, 0x20, 1, 69097, 228, 6, 61},
    ROWP(InventoryProc, "Inventory", 0x41, 0x20, 1, N, 139, 7, 62),
    ROWP(InvAccountProc, "InvAccount", 0x41, 0x20, 0, 795, NA, NP, 63),
    ROWP(InvAggregateProc, "InvAggregate", 0x59, 0x20, 1, 843, 184, 0, 64),
    ROWP(InvAuxProc, "InvAuxiliary", 0x41, 0, 32, 802, NA, NP, 65),
    ROWP(InvEquipSetProc, "InvEquipSet", 0x41, 0x20, 0, 1161, NA, NP, NR),
    ROWP(InvUpgradeProc, "InvUpgrade", 0x41, 0x30, 0, 39909, NA, NP, 91),
    ROWP(MapWindow, "MapWindow", 0x59, 0x20, 1, N, 182, 9, 66),
    {GmMercenaryRosterProc, L"MercenaryRoster", 0x41, 0x20, 0, 93655, NA, NP, NR},
    {GmNpcInteractProc, L"NPCInteract", 0x1, 0x20, 0, N, NA, NP, NR},
    {ObserveSelectProc, L"ObserveSelect", 0x59, 0x20, 1, 827, 194, 10, 68},
    {PartyBattleProc, L"PartyBattle", 0x59, 0x20, 0, N, NA, NP, 71},
    ROWP(PtMinionWindowProc, "PartyMinions", 0x59, 0x20, 3, 88052, 253, NP, 93),
    ROWP(PartySearchProc, "PartySearch", 0x59, 0x20, 1, 52266, 191, 14, 73),
    ROWP(GmPetCommanderProc, "PetCommanderPlayer", 0x63, 0x20, 0, N, 223, NP, 74),
    ROWP(GmPetCommanderProc, "PetCommanderHero0", 0x63, 0x20, 0, N, 224, NP, 75),
    ROWP(GmPetCommanderProc, "PetCommanderHero1", 0x63, 0x20, 0, N, 225, NP, 76),
    ROWP(GmPetCommanderProc, "PetCommanderHero2", 0x63, 0x20, 0, N, 226, NP, 77),
    ROWP(GmPetCommanderProc, "PetCommanderHero3", 0x63, 0x20, 0, N, 254, NP, 98),
    ROWP(GmPetCommanderProc, "PetCommanderHero4", 0x63, 0x20, 0, N, 255, NP, 99),
    ROWP(GmPetCommanderProc, "PetCommanderHero5", 0x63, 0x20, 0, N, 256, NP, 100),
    ROWP(GmPetCommanderProc, "PetCommanderHero6", 0x63, 0x20, 0, N, 257, NP, 101),
    {PvpItemCreateProc, L"PvpItemCreate", 0x59, 0x20, 0, 50515, 218, NP, 78},
    {QuestLogProc, L"Quest", 0x59, 0x20, 1, 1116, 142, 15, 79},
    ROWP(InvSalvageProc, "Salvage", 0x41, 0x30, 0, 38526, NA, NP, 80),
    {ScoreChartProc, L"ScoreChart", 0x59, 0x20, 1, 1151, 189, 16, 81},
    {GmSelectMissionProc, L"SelectMission", 0x59, 0x20, 0, 836, NA, NP, 83},
    ROWP(GmSkCaptureProc, "DlgSkillCapture", 0x59, 0x20, 0, 860, NA, NP, NR),
    ROWP(GmSkPlaceProc, "DlgSkillPlace", 0x1, 0x20, 0, N, NA, NP, NR),
    ROWP(GmSkTomeProc, "SkillTome", 0x59, 0x20, 0, N, NA, NP, 84),
    ROWP(TemplatesCodeProc, "TempltCodeEquip", 0x41, 0x20, 0, 50525, 209, NP, NR),
    ROWP(TemplatesCodeProc, "TempltCodeSkill", 0x41, 0x20, 0, 50526, 210, NP, NR),
    ROWP(TemplatesLoadProc, "TempltLoadEquip", 0x59, 0x20, 0, 50525, 209, NP, 85),
    ROWP(TemplatesLoadProc, "TempltLoadSkill", 0x59, 0x20, 0, 50526, 210, NP, 85),
    ROWP(TemplatesManageProc, "TempltManage", 0x59, 0x20, 0, 54203, 211, NP, 87),
    ROWP(TemplatesSaveProc, "TempltSaveEquip", 0x59, 0x20, 0, 50530, 212, NP, 88),
    ROWP(TemplatesSaveProc, "TempltSaveSkill", 0x59, 0x20, 0, 50531, 213, NP, 89),
    {GmTradeProc, L"DlgTrade", 0x41, 0x20, 0, N, NA, NP, 90},
    ROWP(VnFrameProc, "Vendor", 0x59, 0x20, 0, N, NA, NP, NR),
    ROWP(VnFrameProc, "NPCInteract", 0x41, 0x20, 0, N, NA, NP, NR),
    {GmVoteProc, L"Vote", 0x0, 0x30, 0, N, NA, NP, NR},
};
#undef ROW
#undef ROWP
// The build fails if a row is added or removed without changing kGmRegistryRows, which bounds
// every loop and id range below.
static_assert(std::size(kRegistry) == kGmRegistryRows);

// These indexes count on the table's order, e.g. 17 is Inventory and 53 DlgTrade. Inserting a row
// shifts all of them and the party file's rows 27 and 29 as well.
constexpr uint32_t kRowVendor = 54, kRowDlgTrade = 53, kRowTemplateFirst = 46, kRowSelectMission = 42;
constexpr uint32_t kRowInventory = 17, kRowInvAggregate = 19, kRowInvEquipSet = 21, kRowMapWindow = 23;

// type_identity_t keeps wparam out of deduction, so W comes from the code alone and a literal such
// as 0 converts to it. Nothing is sent while the party window is absent.
template <class W>
void ToParty(HFrame view, FrCode<W> code, std::type_identity_t<W> wparam) {
    if (HFrame party = FrGetChild(view, int32_t(kGmViewChildParty)))
        FrSend(party, code, wparam);
}

// The record comes from the server through the party window: one the
// window cannot show is refused here, and the party window is told the
// choice is over (busy 0) as if the window had closed. The selection window
// takes the pointer to the offer's pointer as its creation parameter.
void OpenMissionChoice(HFrame view, const MissionChoiceRecord* const* offer) {
    if (!GmSelectMissionCheckRecord(offer ? *offer : nullptr, "GmViewOnChildNotify")) {
        ToParty(view, kPtFrameBusy, 0);
        return;
    }
    // userData is non-zero here, so an open selection window is destroyed and made again with this
    // offer rather than only brought forward.
    GmViewOpenWindow(view, kRowSelectMission, 1, uintptr_t(offer));
}

void OnMissionWindowNotify(HFrame view, const FrNotifyRecord* notify) {
    if (notify->code == kGmSelectMissionNotifyChosen.code) {
        const MissionChoiceResult* result = FrWParam(kGmSelectMissionNotifyChosen, notify);
        if (!result)
            return;
        // The party window gets the address of this local copy, which lives only until FrSend
        // returns.
        const MissionChoiceResult copy = *result;
        ToParty(view, kPtFrameEnterMission, &copy);
    } else if (notify->code == kFrNotifyDestroyed.code) {
        // The selection window going away, however it closed, ends the choice the same way a
        // refused record does.
        ToParty(view, kPtFrameBusy, 0);
    }
}

// A panel is a start-menu item: offered when the item is usable here.
uint32_t StartMenuOffers(uint32_t panel) { return GmStartMenuIsItemUsable(panel); }

// The caption is set only for rows that have one. The shortcut is set only when the row's key
// action is bound to a real key. The position that FrFindKeyAction fills is not used.
void SetCaption(HFrame window, const GmWindowRow& row) {
    const GmViewServices* s = GmViewGetServices();
    if (row.caption < kGmNoCaption)
        s->setCaption(window, row.caption);
    uint32_t position = 0, key = 0;
    if (row.keyAction != kGmNoKeyAction && FrFindKeyAction(row.keyAction, &position, &key) &&
        key != kConstKeyNone)
        s->setShortcut(window, key);
}

}  // namespace

// Rows at or past kGmRegistryRows trip the assert. The returned pointer points into the static
// table, so it never dangles.
const GmWindowRow* GmViewGetRow(uint32_t row) {
    ASSERT(row < kGmRegistryRows);
    return &kRegistry[row];
}

// Keep bit 0 and bit 1. PartyMinions (keep 3) is both remembered and reopened, while Attributes
// (keep 1) is only remembered.
uint32_t GmViewIsRowRemembered(uint32_t row) { return GmViewGetRow(row)->keep & 1; }
uint32_t GmViewIsRowReopened(uint32_t row) { return GmViewGetRow(row)->keep >> 1 & 1; }

// Indexes 0 to 6 map onto rows 46 to 52, TempltCodeEquip through TempltSaveSkill, in table order;
// e.g. index 2 gives row 48, TempltLoadEquip.
uint32_t GmViewTemplateRow(uint32_t index) {
    ASSERT(index <= 6);
    return kRowTemplateFirst + index;
}

// A remembered row's shown state is saved first, on open and close alike, so the preference
// follows every call. Closing destroys any window and returns 0. Opening an existing window
// without userData only activates it. With userData the window is destroyed and made again, so the
// new data reaches its creation.
HFrame GmViewOpenWindow(HFrame view, uint32_t row, uint32_t open, uintptr_t userData) {
    const GmWindowRow& r = *GmViewGetRow(row);
    if (r.keep & 1)
        PrSetWindowShown(r.pref, open ? 1 : 0);
    // GmViewSavePlacement and GmViewOnChildNotify undo this same offset to get the row back.
    int32_t id = int32_t(kGmViewChildRegistryFirst + row);
    HFrame child = FrGetChild(view, id);
    if (!open) {
        if (child)
            FrDestroy(child);
        return 0;
    }
    if (child) {
        if (!userData) {
            FrActivateWindow(child);
            return child;
        }
        FrDestroy(child);
    }
    // The placeholder windows name themselves by their form.
    uintptr_t data = r.proc == GmPlaceholderProc && !userData ? uintptr_t(r.name) : userData;
    HFrame window = FrCreate(view, r.creationFlags, id, r.proc, data, r.name);
    // A child the view keeps hidden is created hidden.
    if (!GmViewIsChildShown(uint32_t(id)))
        FrShow(window, 0);
    FrAddHandler(window, UiCtlDialogProc, r.dialogFlags);
    SetCaption(window, r);
    FrSetLayoutName(view, L"GmView-Dialog");
    // Dialog flags 0x59 keep both stored sizes, since bits 0x8 and 0x10 are set. Flags 0x41 and
    // 0x63 keep neither, so those windows take their own size again. Rows without a pref stay
    // where FrCreate put them.
    if (r.pref < kGmNoPref)
        GmViewPlaceWindow(window, r.dialogFlags & 0x8, r.dialogFlags & 0x10, r.pref);
    return window;
}

// Opens the row when its child is absent and closes it when the child is present. For a remembered
// row, closing also clears its shown preference.
HFrame GmViewToggleWindow(HFrame view, uint32_t row) {
    bool exists = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)) != 0;
    return GmViewOpenWindow(view, row, !exists, 0);
}

// A window that does not keep a stored width or height takes its own again
// on that axis (0: the form's or the measured size): one anchored edge
// stays where it was, an unanchored window keeps its centre.
void GmViewPlaceWindow(HFrame window, uint32_t keepWidth, uint32_t keepHeight, uint32_t pref) {
    // Prefs run from 0 to 101. GmViewOpenWindow makes this call only for rows whose pref is below
    // kGmNoPref.
    ASSERT(pref <= 101);
    PrWindowPlacement stored;
    PrGetWindowPlacement(pref, &stored);
    FrPlacement placement;
    PrPlacementToFrame(&stored, &placement);
    FrSetPlacement(window, &placement);
    if (!keepWidth)
        FrSetWidth(window, 0);
    if (!keepHeight)
        FrSetHeight(window, 0);
}

// The inverse of GmViewPlaceWindow: the frame's current placement is converted and saved under
// pref.
void GmViewStorePlacement(HFrame window, uint32_t pref) {
    ASSERT(pref <= 101);
    FrPlacement placement;
    FrGetPlacement(window, &placement);
    PrWindowPlacement stored;
    PrPlacementFromFrame(pref, &placement, &stored);
    PrSetWindowPlacement(pref, &stored);
}

// A row comes back only when it is remembered, was last recorded as shown, and either has a
// start-menu panel usable here or sets keep bit 1. E.g. Quest (keep 1, panel 15) returns if panel
// 15 is usable; AgentCommander0 (keep 1, no panel) never does; PartyMinions (keep 3, no panel)
// does.
void GmViewReopenWindows(HFrame view) {
    for (uint32_t row = 0; row < kGmRegistryRows; ++row) {
        const GmWindowRow& r = kRegistry[row];
        if (!(r.keep & 1) || (r.panel == kGmNoPanel && !(r.keep & 2)) || !PrIsWindowShown(r.pref))
            continue;
        if (r.panel != kGmNoPanel && !StartMenuOffers(r.panel))
            continue;
        GmViewOpenWindow(view, row, 1, 0);
    }
}

// Applies each row's caption and shortcut again, and only to the windows that are open.
void GmViewRefreshCaptions(HFrame view) {
    for (uint32_t row = 0; row < kGmRegistryRows; ++row)
        if (HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)))
            SetCaption(window, kRegistry[row]);
}

// Null, invalid and foreign frames are ignored. A registry window stores under its row's pref,
// except Vendor, whose row has none and stores under kGmPrefVendorSmall. The party window stores
// under kGmPrefParty. Prefs above 101 are not stored.
void GmViewSavePlacement(HFrame view, HFrame moved) {
    if (!moved || !FrIsValid(moved) || FrGetParent(moved) != view)
        return;
    int32_t id = FrGetChildId(moved);
    if (id >= int32_t(kGmViewChildRegistryFirst) && id < int32_t(kGmViewChildRegistryFirst + kGmRegistryRows)) {
        uint32_t row = uint32_t(id) - kGmViewChildRegistryFirst;
        uint32_t pref = row == kRowVendor ? kGmPrefVendorSmall : kRegistry[row].pref;
        if (pref <= 101)
            GmViewStorePlacement(moved, pref);
    } else if (id == int32_t(kGmViewChildParty)) {
        GmViewStorePlacement(moved, kGmPrefParty);
    }
}

// Every registry window except DlgTrade is closed through FrClose, and the chat, if present,
// collapses.
void GmViewCloseAllWindows(HFrame view) {
    for (uint32_t row = 0; row < kGmRegistryRows; ++row) {
        if (row == kRowDlgTrade)
            continue;
        if (HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)))
            FrClose(window);
    }
    if (HFrame chat = FrGetChild(view, kGmViewChildChat))
        FrSend(chat, kGmChatCollapse);
}

// The row each panel toggles; panels 3 and 12 broadcast, 8, 11 and 13 do
// what their key actions do (the world map, the leave-observer prompt, the
// party window button).
static constexpr uint32_t kPanelRows[kGmNoPanel] = {19, 8, 10, kGmRowNone, 13, 14, 16, 17, kGmRowNone,
                                                    23, 26, kGmRowNone, kGmRowNone, kGmRowNone, 29, 39, 41};

// Panel 13 is the party window button.
static constexpr uint32_t kPartyWindowPanel = 13;

// The checks run in a fixed order. The panel must be in range and usable, and panel 14
// (PartySearch) needs a party. Then the special panels run their own actions and the rest toggle
// their kPanelRows row; e.g. panel 7 toggles row 17, Inventory.
void GmViewOpenPanel(HFrame view, uint32_t panel) {
    if (panel >= kGmNoPanel || !StartMenuOffers(panel))
        return;
    if (panel == 14 && !GmViewGetServices()->inParty())
        return;
    // Outside a mission map, panel 13 falls through to its kGmRowNone entry and does nothing.
    if (panel == kPartyWindowPanel && GmViewGetServices()->missionMap()) {
        GmViewPartyWindowButton(view);
        return;
    }
    if (panel == 8) {
        GmViewToggleWorldMap(view);
        return;
    }
    if (panel == 11) {
        GmViewLeaveObserverPrompt(view);
        return;
    }
    if (panel == 3 || panel == 12) {
        FrBroadcast(panel == 3 ? kUiEvtLeaveGame : kUiEvtOptions);
        return;
    }
    if (kPanelRows[panel] != kGmRowNone)
        GmViewToggleWindow(view, kPanelRows[panel]);
}

// The Inventory window shows the equipment bag while the all-bags window
// is open (that one holds the others), and the player's own choice of bag
// closes the all-bags window.
static uintptr_t InventoryNotify(HFrame view, uint32_t row, const FrNotifyRecord* notify) {
    // Covers only the Inventory and InvAggregate rows. Only the AskAllBags question gets a
    // non-zero answer: 1 while the all-bags window is open.
    const int32_t inventory = int32_t(kGmViewChildRegistryFirst + kRowInventory);
    const int32_t allBags = int32_t(kGmViewChildRegistryFirst + kRowInvAggregate);
    if (row == kRowInventory && notify->code == kInvNotifyAskAllBags.code)
        return FrGetChild(view, allBags) ? 1 : 0;
    if (row == kRowInventory && notify->code == kInvNotifyPlayerOpened.code)
        GmViewOpenWindow(view, kRowInvAggregate, 0, 0);
    // The equipment pane's two buttons: the weapon sets and the PvP items.
    if (row == kRowInventory && notify->code == kInvNotifyWeaponSets.code)
        GmViewToggleWindow(view, kRowInvEquipSet);
    if (row == kRowInventory && notify->code == kInvNotifyPvpItems.code)
        GmViewTogglePvpItems(view);
    // When the all-bags window appears, Inventory switches to the equipment bag. When it goes
    // away, Inventory reopens its preferred bag.
    if (row == kRowInvAggregate && (notify->code == kFrNotifyCreated.code || notify->code == kFrNotifyDestroyed.code))
        if (HFrame window = FrGetChild(view, inventory))
            FrSend(window, notify->code == kFrNotifyCreated.code ? kInvShowEquipmentBag : kInvReopenPreferred);
    return 0;
}

namespace {

// Shortcuts: a list entry dropped on the screen (the start-menu bar's 9),
// a shortcut dropped on the start button (its 9) or moved (its 11).
void OnShortcutNotify(HFrame view, int32_t id, const FrNotifyRecord* notify) {
    // A dropped item at or past kGmStartMenuItems is ignored. The icon's child id is the panel
    // base plus the item.
    if (id == int32_t(kGmViewChildStartMenu) && notify->code == kGmStartMenuNotifyDropped.code) {
        const GmStartMenuDrop* drop = FrWParam(kGmStartMenuNotifyDropped, notify);
        if (drop->item < kGmStartMenuItems)
            GmStartMenuIconMove(drop->item, view, int32_t(kGmViewChildPanelFirst + drop->item), drop->point);
        return;
    }
    // From here on only panel icons count, and their item is their offset from
    // kGmViewChildPanelFirst.
    if (id < int32_t(kGmViewChildPanelFirst) || id >= int32_t(kGmViewChildPanelFirst + kGmNoPanel))
        return;
    const uint32_t item = uint32_t(id) - kGmViewChildPanelFirst;
    if (notify->code == kGmStartMenuIconNotifyRemove.code)
        GmStartMenuIconRemove(item, view, id);
    else if (notify->code == kGmStartMenuIconNotifyMoved.code)
        GmStartMenuIconMove(item, view, id, *FrWParam(kGmStartMenuIconNotifyMoved, notify));
}

}  // namespace

// The trade window: gone, the trade button may show again for the agent
// under the pointer; a trade that ended is remembered (a drop soon after
// asks first); the full view brings the inventory beside it.
static void OnTradeWindowNotify(HFrame view, const FrNotifyRecord* notify) {
    switch (notify->code) {
    case kFrNotifyDestroyed.code:
        GmViewUpdateTradeButton(view, GmViewGetNpcServices()->hoveredAgent());
        return;
    case kGmTradeNotifyEnded.code:
        GmViewGetState()->lastTradeMs = TimeGetMs();
        return;
    case kGmTradeNotifyViewed.code:
        GmViewOpenWindow(view, kRowInventory, 1, 0);
        FrSetLayoutName(view, L"GmView-Trade");
        GmViewSetChildHidden(view, kGmViewChildTrade, 0, kGmHideOwnRules);
        return;
    default:
        return;
    }
}

// A registry window's notification; row is its child id less 18.
static uintptr_t GmViewOnWindowNotify(HFrame view, uint32_t row, const FrNotifyRecord* notify) {
    // The inventory rows return here, so none of the steps below run for them.
    if (row == kRowInventory || row == kRowInvAggregate)
        return InventoryNotify(view, row, notify);
    // The frame is on its way out through its own close: only the
    // remembered shown state is left to clear.
    if (notify->code == kFrNotifyMayClose.code && (kRegistry[row].keep & 1))
        PrSetWindowShown(kRegistry[row].pref, 0);
    // These row tests are not exclusive; each helper checks its own codes, and a notification may
    // reach more than one step.
    if (row == kRowSelectMission)
        OnMissionWindowNotify(view, notify);
    if (row == kRowMapWindow && notify->code == kGmMapWindowNotifyDropped.code) {
        // A compass flag dropped on the map goes where it was dropped.
        if (HFrame compass = FrGetChild(view, kGmViewChildCompass))
            FrSend(compass, kCompassPlaceAtWorld, FrWParam(kGmMapWindowNotifyDropped, notify));
    }
    if (row == kRowDlgTrade)
        OnTradeWindowNotify(view, notify);
    return 0;
}

uintptr_t GmViewOnChildNotify(HFrame view, const FrNotifyRecord* notify) {
    // If any of these four handlers claims the notification, handling ends with 0.
    if (GmViewDropNotify(notify) || GmViewItemNotify(notify) || GmViewKitNotify(notify) || GmViewHudNotify(view, notify))
        return 0;
    int32_t id = notify->childId;
    if (id == kGmViewChildWorldMap && notify->code == kGmMapWorldNotifyClose.code) {
        GmViewCloseWorldMap(view);
        return 0;
    }
    // Registry windows are matched by id range. GmViewOnWindowNotify's value is non-zero only for
    // InventoryNotify's answer, and it is the only result passed back.
    if (id >= int32_t(kGmViewChildRegistryFirst) && id < int32_t(kGmViewChildRegistryFirst + kGmRegistryRows))
        return GmViewOnWindowNotify(view, uint32_t(id) - kGmViewChildRegistryFirst, notify);
    // Takes the error dialog and the close and observe notices of the party and extra windows. It
    // returns false for the party window's confirm, which the next step handles.
    if (GmViewOnPartyWindowNotify(view, id, notify))
        return 0;
    if (id == int32_t(kGmViewChildParty) && notify->code == kPtFrameNotifyConfirm.code) {
        // The confirm carries the address of the offer's pointer, which is passed on unchanged.
        OpenMissionChoice(view, FrWParam(kPtFrameNotifyConfirm, notify));
        return 0;
    }
    // A panel button pressed, or the start-menu bar asking for a panel.
    if (id >= int32_t(kGmViewChildPanelFirst) && id < int32_t(kGmViewChildPanelFirst + kGmNoPanel) &&
        notify->code == kGmStartMenuIconNotifyClicked.code)
        GmViewOpenPanel(view, uint32_t(id) - kGmViewChildPanelFirst);
    else if (id == int32_t(kGmViewChildStartMenu) && notify->code == kGmStartMenuNotifyChosen.code)
        GmViewOpenPanel(view, FrWParam(kGmStartMenuNotifyChosen, notify));
    else
        OnShortcutNotify(view, id, notify);
    // Every path except the inventory answer returns 0.
    return 0;
}
