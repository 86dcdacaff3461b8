/*
 * Builds the game view's HUD children from kHud: each one matches the map's mode, is not already
 * present, passes the special cases, and is then created with the frame proc its id selects.
 * Priority, caption and starting visibility follow. The placement tables list, for each mode, the
 * children whose stored placement the player can change; GmViewGetHudPlacementList exposes them as
 * parallel columns. GmViewApplyHudPlacement reads one stored placement into a child's frame and
 * visibility. GmViewCreateHud finishes with the start-menu shortcut buttons, and
 * GmViewShowDistrict refreshes the district drop-down when it exists.
 */
#include "FrCodes.h"
#include "GmViewLocal.h"
#include "GmStartMenu.h"
#include "PtWindow.h"
#include "GmStartMenuBase.h"
#include "GmStartMenuIcon.h"
#include "GmEffect.h"
#include "Compass.h"
#include "GmAgentStatus.h"
#include "GmBundle.h"
#include "GmMissionProgress.h"
#include "GmPerf.h"
#include "GmBlurb.h"
#include "Param.h"
#include "GmSkBarLocal.h"
#include "GmSkWarmup.h"
#include "PrApi.h"
#include "UiFrameQueue.h"
#include "GmDamage.h"
#include "GmMission.h"
#include "GmSkMonitor.h"
#include "GmWeaponBar.h"
#include "ObGameSelect.h"
#include "UiPlacementContainer.h"
#include "EdError.h"
#include "FrRect.h"
#include "GcApi.h"
#include "ItCli.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiDistrict.h"

namespace {

// kBoth children are made in either mode; the others only when the map's mode matches.
enum : uint32_t { kBoth = 0, kPlay = 1, kObserver = 2 };
// kNoPriority means keep the frame's default priority; kNotQueue means the child is not a frame
// queue, and any other queueOrder indexes kQueueOrders, so it must be between 0 and 3.
constexpr int32_t kNoPriority = 0x7fffffff;
constexpr uintptr_t kNotQueue = ~uintptr_t(0);
constexpr uint32_t kHudSkillBar = 101, kHudSkillWarmup = 104, kHudEnergy = 108, kHudHealth = 109;
constexpr uint32_t kHudMissionProgress = 84, kHudLevelProgress = 79, kHudPerf = 7, kHudBlurb = 94;
constexpr uint32_t kHudEffects = 75, kHudSkillUpkeep = 103;
constexpr uint32_t kGmViewChildMissionStatus = 85;
constexpr uint32_t kGmViewChildSkillMonitor = 102;
constexpr uint32_t kGmViewChildTarget = 111;
constexpr uint32_t kGmViewChildDamage = 14;
constexpr uint32_t kGmViewChildBundle = 11;
constexpr uint32_t kHudObserveAuto = 86;
constexpr uint32_t kHudDistrict = 76;
constexpr uint32_t kTextTrade = 1094;
constexpr uint32_t kRowInvAuxiliary = 20;
constexpr int32_t kBagAuxiliary = 6;

// flags are the create flags (replaced for the skill bar on mission maps), and priority is set
// after creation unless it is kNoPriority.
struct HudChild {
    uint32_t mode;
    uint32_t id;
    const wchar_t* name;
    uint32_t flags;
    int32_t priority;
    uintptr_t queueOrder;  // frame queues: their order among the queues
    uint32_t caption;      // text id; the customisation names the window by it
};
constexpr uint32_t kNoCaption = kGmNoCaption;

constexpr uint32_t kHudObservedParties = 88;

// In creation order: observer mode, play mode, then both.
const HudChild kHud[] = {
    {kObserver, 86, L"ObserveAuto", 0, kNoPriority, kNotQueue, 743},
    {kObserver, 88, L"ObservedPartiesHud", 0, -3, kNotQueue, 744},
    {kPlay, 92, L"NpcDialogue1", 0, kNoPriority, 3, 731},
    {kPlay, 93, L"NpcDialogue2", 0, kNoPriority, 3, 732},
    {kPlay, 11, L"Bundle", 0, 2, kNotQueue, 734},
    {kPlay, 13, L"Compass", 0, -1, kNotQueue, 735},
    {kPlay, 75, L"Effects", 4096, -2, kNotQueue, 737},
    {kPlay, 95, L"Hint", 0, kNoPriority, 2, 741},
    {kPlay, 79, L"LevelProgress", 0, kNoPriority, kNotQueue, 739},
    {kPlay, 84, L"MissionProgress", 0, kNoPriority, kNotQueue, 742},
    {kPlay, 101, L"SkillBar", 0xe000, kNoPriority, kNotQueue, 745},
    {kPlay, 104, L"SkillWarmup", 0, 1, kNotQueue, 747},
    {kPlay, 103, L"SkillUpkeep", 0x3000, kNoPriority, kNotQueue, 748},
    {kPlay, 108, L"StatEnergy", 0x92000, 1, kNotQueue, 738},
    {kPlay, 109, L"StatHealth", 0xa2000, 1, kNotQueue, 740},
    {kPlay, 112, L"BtnTrade", 0x20000, kNoPriority, kNotQueue, 39368},
    {kPlay, 113, L"WeaponBar", 0, kNoPriority, kNotQueue, 752},
    {kBoth, 94, L"Blurb", 0, kNoPriority, 0, 733},
    {kBoth, 12, L"Chat", 0, kNoPriority, kNotQueue, 845},
    {kBoth, 14, L"DamageMonitor", 0, 1, kNotQueue, 51742},
    {kBoth, 76, L"District", 8192, kNoPriority, kNotQueue, 736},  // outside instances, in a district
    {kBoth, 77, L"DnStat", 0, kNoPriority, kNotQueue, 57883},
    {kBoth, 15, L"StClock", 2048, 9, kNotQueue, 78872},
    {kBoth, 85, L"MissionStatus", 0, 4, kNotQueue, 59866},
    {kBoth, 96, L"NotifyText", 0, kNoPriority, 0, 51771},
    {kBoth, 7, L"Perf", 0, 8, kNotQueue, kNoCaption},  // only with the "perf" switch
    {kBoth, 102, L"SkillMonitor", 0, 1, kNotQueue, 746},
    {kBoth, 110, L"StartMenuBar", 32, 7, kNotQueue, 749},
    {kBoth, 111, L"Target", 0, kNoPriority, kNotQueue, 750},
};

// always set to nonzero keeps the child shown whatever its stored flag says; pref is the index of
// the child's stored placement passed to PrGetWindowPlacement.
struct PlacementRow {
    uint32_t id, always, pref;
};
// The two tables use different pref indices, so a child in both keeps a separate placement per
// mode: Chat (12) uses 4 in play and 5 as an observer.
const PlacementRow kPlayRows[] = {
    {11, 1, 3},   {12, 0, 4},   {13, 0, 7},   {14, 0, 8},   {15, 0, 6},   {76, 0, 10},  {77, 0, 11},
    {75, 0, 12},  {79, 0, 29},  {84, 0, 14},  {85, 1, 15},  {92, 0, 0},   {93, 0, 1},   {94, 0, 2},
    {95, 0, 13},  {96, 0, 17},  {101, 0, 20}, {102, 0, 21}, {103, 0, 23}, {104, 0, 24}, {110, 1, 26},
    {108, 0, 28}, {109, 0, 30}, {111, 0, 31}, {112, 0, 33}, {113, 0, 34},
};
const PlacementRow kObserverRows[] = {
    {12, 0, 5}, {14, 0, 9}, {85, 0, 16}, {86, 0, 18}, {88, 0, 19}, {102, 0, 22}, {104, 0, 25}, {110, 1, 27}, {111, 0, 32},
};

// The collected-windows record reads columns.
template <size_t N>
struct Columns {
    // Row i of the table lands at index i of each of the three arrays.
    uint32_t ids[N], always[N], prefs[N];
    // The constructor runs at compile time and transposes rows into columns.
    constexpr explicit Columns(const PlacementRow (&rows)[N]) : ids{}, always{}, prefs{} {
        for (size_t i = 0; i < N; ++i)
            ids[i] = rows[i].id, always[i] = rows[i].always, prefs[i] = rows[i].pref;
    }
};
// N is deduced from the table's length, so adding a row grows the columns with it.
constexpr Columns kPlayColumns(kPlayRows);
constexpr Columns kObserverColumns(kObserverRows);

// The queues' creation records by their order among the queues.
const UiFrameQueueCreateRecord kQueueOrders[] = {{0}, {1}, {2}, {3}};

}  // namespace

void GmViewCreateHud(HFrame view) {
    const GmViewServices* s = GmViewGetServices();
    // The mode is fixed per call; a change of mode needs the children of the other mode created by
    // another call.
    uint32_t mode = s->observerMap() ? kObserver : kPlay;
    uint32_t mission = s->missionMap();
    for (const HudChild& c : kHud) {
        if (c.mode != kBoth && c.mode != mode)
            continue;
        // Existing children are skipped, so calling this again only fills in the missing ones.
        if (FrGetChild(view, int32_t(c.id)))
            continue;
        if (c.id == kHudPerf && !ParamGetFlag(kParamPerf))
            continue;
        // A district drop-down only where there are districts; no weapon
        // sets on the instances of class 5.
        if (c.id == kHudDistrict && (mission || MsCliGetDistrictNumber() <= 0))
            continue;
        if (c.id == kGmViewChildWeaponBar && mission && MsCliIsMapKind5())
            continue;
        uint32_t flags = c.flags;
        // On mission maps the skill bar is created with different flags from its row.
        if (c.id == 101 && mission)
            flags = 0xc000;
        HFrame child;
        // Each queue gets the address of its order's record; for example Hint, with order 2, gets
        // kQueueOrders[2]. The array is static, so the address stays valid.
        if (c.queueOrder != kNotQueue)
            child = FrCreate(view, flags, int32_t(c.id), UiFrameQueueProc, uintptr_t(&kQueueOrders[c.queueOrder]),
                             c.name);
        else if (c.id == kGmViewChildClock && s->clockProc)
            child = FrCreate(view, flags, int32_t(c.id), s->clockProc, 0, c.name);
        else if (c.id == kGmViewChildConnIndicator && s->connIndicatorProc)
            child = FrCreate(view, flags, int32_t(c.id), s->connIndicatorProc, 0, c.name);
        else if (c.id == kHudMissionProgress)
            child = FrCreate(view, flags, int32_t(c.id), GmMissionProgressProc, 0, c.name);
        else if (c.id == kHudLevelProgress)
            child = FrCreate(view, flags, int32_t(c.id), GmLevelProgressProc, 0, c.name);
        else if (c.id == kHudEnergy || c.id == kHudHealth) {
            // agent lives on the stack, so its address is only valid during this create call.
            const uint32_t agent = GmSkBarGetServices()->controlledAgent();
            child = FrCreate(view, flags, int32_t(c.id), GmAgentStatusProc, uintptr_t(&agent), c.name);
        } else if (c.id == kHudSkillWarmup)
            child = FrCreate(view, flags, int32_t(c.id), GmSkWarmupProc, 0, c.name);
        else if (c.id == kHudSkillBar)
            child = FrCreate(view, flags, int32_t(c.id), GmSkBarProc, 0, c.name);
        else if (c.id == kGmViewChildChat && s->chatProc)
            child = FrCreate(view, flags, int32_t(c.id), s->chatProc, 0, c.name);
        else if (c.id == kCompassChildId)
            child = FrCreate(view, flags, int32_t(c.id), CompassFrameProc, 0, c.name);
        else if (c.id == kGmViewChildMissionStatus) {
            // Mission status is a placement container whose single placed child runs
            // GmMissionStatusProc.
            child = FrCreate(view, flags, int32_t(c.id), UiPlacementContainerProc, 0, c.name);
            UiPlacementCreateChild(child, 0, 0, GmMissionStatusProc, 0);
        } else if (c.id == kGmViewChildSkillMonitor)
            child = FrCreate(view, flags, int32_t(c.id), GmSkMonitorProc, 0, c.name);
        else if (c.id == kGmViewChildDamage)
            child = FrCreate(view, flags, int32_t(c.id), GmDamageMonitorProc, 0, c.name);
        else if (c.id == kGmViewChildWeaponBar)
            child = FrCreate(view, flags, int32_t(c.id), GmWeaponBarProc, 0, c.name);
        else if (c.id == kGmViewChildTarget)
            child = FrCreate(view, flags, int32_t(c.id), GmTargetProc, 0, c.name);
        else if (c.id == kHudPerf)
            child = FrCreate(view, flags, int32_t(c.id), GmPerfDisplayProc, 0, c.name);
        else if (c.id == kHudEffects || c.id == kHudSkillUpkeep) {
            // The effects on the own character, and the buffs it keeps up.
            child = FrCreate(view, flags, int32_t(c.id), GmEffectProc, 0, c.name);
            FrSend(child, kGmEffectSetAgentTyped, GmSkBarGetServices()->controlledAgent());
        }
        else if (c.id == kHudObserveAuto)
            child = FrCreate(view, flags, int32_t(c.id), ObCameraPanelProc, 0, c.name);
        else if (c.id == kGmViewChildBundle)
            child = FrCreate(view, flags, int32_t(c.id), GmBundleProc, 0, c.name);
        else if (c.id == kGmViewChildStartMenu)
            child = FrCreate(view, flags, int32_t(c.id), GmStartMenuButtonProc, 0, c.name);
        else if (c.id == kGmViewChildTrade)
            child = FrCreate(view, flags, int32_t(c.id), UiCtlButtonProc, uintptr_t(TextEncodeString(kTextTrade)),
                             c.name);
        else if (c.id == kHudDistrict) {
            child = FrCreate(view, flags, int32_t(c.id), UiCtlDistrictDropProc, 0, c.name);
            // GmViewShowDistrict finds the drop-down by its id, so it must come after the create.
            GmViewShowDistrict(view, uint32_t(MsCliGetDistrictNumber()));
        }
        else if (c.id == kHudObservedParties)
            child = FrCreate(view, flags, int32_t(c.id), PtObservedPartiesHostProc, 0, c.name);
        else
            child = FrCreate(view, flags, int32_t(c.id), GmPlaceholderProc, uintptr_t(c.name), c.name);
        // The skill bar is told its agent after it has been created.
        if (c.id == kHudSkillBar)
            FrSend(child, kGmSkBarSetAgentTyped, GmSkBarGetServices()->controlledAgent());
        if (c.id == kHudBlurb)
            GmViewCreateBlurb(child);
        if (c.priority != kNoPriority)
            FrSetPriority(child, c.priority);
        // kNoCaption skips the caption; only Perf has none.
        if (c.caption != kNoCaption)
            s->setCaption(child, c.caption);
        // The trade button's visibility goes through GmViewSetChildHidden under kGmHideOwnRules
        // with 0, the argument that GmViewApplyHudPlacement uses for shown; the others are hidden
        // when GmViewIsChildShown denies them.
        if (c.id == kGmViewChildTrade)
            GmViewSetChildHidden(view, c.id, 0, kGmHideOwnRules);
        else if (!GmViewIsChildShown(c.id))
            FrShow(child, 0);
        // The extra bag's window opens with the HUD, after the clock.
        if (c.id == kGmViewChildClock && !mission && ItCliHasPlayerInventory() && ItCliGetBagId(kBagAuxiliary))
            GmViewOpenWindow(view, kRowInvAuxiliary, 1, 0);
    }
    GmViewCreatePanelButtons(view);
}

// The start-menu shortcuts the player placed, from item 16 down.
void GmViewCreatePanelButtons(HFrame view) {
    // The ids run from kGmViewChildPanelFirst + kGmStartMenuItems - 1 down to
    // kGmViewChildPanelFirst; present buttons and items not shown or without an icon are skipped.
    for (uint32_t item = kGmStartMenuItems; item-- > 0;) {
        const int32_t id = int32_t(kGmViewChildPanelFirst + item);
        if (!FrGetChild(view, id) && GmStartMenuIsItemShown(item) && GmStartMenuHasIcon(item))
            GmStartMenuIconCreate(item, view, id);
    }
}

void GmViewShowDistrict(HFrame view, uint32_t district) {
    // Where no drop-down was created, such as on mission maps, this does nothing.
    HFrame drop = FrGetChild(view, int32_t(kHudDistrict));
    if (!drop)
        return;
    // The record carries map, territory, district language and the district number, in that order.
    const UiDistrictRecord record = {GmViewGetServices()->mapId(), GcGetTerritory(), MsCliGetDistrictLanguage(),
                                     int32_t(district)};
    FrSend(drop, kUiDistrictDropSetCurrent, &record);
}

void GmViewGetHudPlacementList(GmHudPlacementList* out) {
    bool observer = GmViewGetServices()->observerMap();
    out->view = GmViewGet();
    if (observer) {
        out->count = uint32_t(std::size(kObserverRows));
        out->childIds = kObserverColumns.ids, out->alwaysShown = kObserverColumns.always;
        out->prefIndices = kObserverColumns.prefs;
    } else {
        out->count = uint32_t(std::size(kPlayRows));
        out->childIds = kPlayColumns.ids, out->alwaysShown = kPlayColumns.always;
        out->prefIndices = kPlayColumns.prefs;
    }
    // total is one more than kGmViewChildCount in both modes.
    out->total = kGmViewChildCount + 1;
}

// row must be below the mode's count. A missing child is not moved, but its hidden state is still
// set from the stored flag.
void GmViewApplyHudPlacement(HFrame view, uint32_t row) {
    GmHudPlacementList list;
    GmViewGetHudPlacementList(&list);
    ASSERT(row < list.count);
    uint32_t id = list.childIds[row];
    PrWindowPlacement stored;
    PrGetWindowPlacement(list.prefIndices[row], &stored);
    if (HFrame child = FrGetChild(view, int32_t(id))) {
        FrPlacement placement;
        PrPlacementToFrame(&stored, &placement);
        FrSetPlacement(child, &placement);
    }
    // MissionStatus has always 1 in play, so it is shown even with the stored flag clear; as an
    // observer it has always 0 and follows the flag.
    GmViewSetChildHidden(view, id, list.alwaysShown[row] || (stored.flags & kPrPlacementShown), kGmHidePlacement);
}

void GmViewApplyHudPlacements(HFrame view) {
    GmHudPlacementList list;
    GmViewGetHudPlacementList(&list);
    for (uint32_t row = 0; row < list.count; ++row)
        GmViewApplyHudPlacement(view, row);
}

// It keeps what it was made with as the frame's user data, where its
// opener can see it.
uintptr_t GmPlaceholderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    // Only the create message stores data; in GmViewCreateHud that data is the child's name.
    if (message->code == kFrCodeCreate.code)
        FrSetUserData(message->frame, FrCreateData<uintptr_t>(wparam));
    return FrDefProc(message, wparam, lparam);
}
