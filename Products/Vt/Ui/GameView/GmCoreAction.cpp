/*
 * Decides which core actions a world agent offers, which one is its default, and runs the chosen
 * one. It also drives the target bar's drop menu that lists these actions. Every read of world
 * state and every command goes through the s_services table, so tests can swap the whole table at
 * once. A click runs GmCoreActionGetDefault and then GmCoreActionDo. The menu runs
 * GmCoreActionBuildList and GmCoreActionEntryLabel when it opens, and GmCoreActionRunEntry when an
 * entry is chosen. Menu values are offset from action indexes by kGmCoreMenuFirst, except the
 * call-out entry, which has its own value.
 */
#include "GmCoreAction.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "ChCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "GrBuild.h"
#include "Handle.h"
#include "TextApi.h"
#include "UiDrop.h"
#include <cwchar>
#include "GmChat.h"
#include "GmWalk.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"

namespace {

constexpr uint32_t kViewCharacter = 219, kViewGadget = 512, kViewItem = 1024;
// Tested only on characters, through CannotAct or inside GmCoreActionGetDefault after the
// character check.
constexpr uint32_t kCannotAct = 0x10;
// Bit of the equipped weapon's item model flags that RealCanAttack tests.
constexpr uint32_t kWeaponStrikes = 1u << 25;

// ---- Real services -------------------------------------------------------------

uint32_t RealStateFlags(AgentId agent) { return AvGetCharState(agent); }
// Flag 0x10 of the NPC or player record of the character the view shows.
uint32_t RealRecordFlag4(AgentId agent) { return AvIsCharClassFlagged(agent) ? 1 : 0; }
// Returns 0 when the controlled agent has nothing in equipment slot 0; otherwise returns 1 only if
// that item's model has kWeaponStrikes set.
uint32_t RealCanAttack() {
    uint32_t weapon = ChCliGetAgentEquipment(ChCliGetControlledAgentId(), 0);
    if (!weapon)
        return 0;
    return ItCliGetItemModel(weapon).flags & kWeaponStrikes ? 1 : 0;
}
AgentId RealHovered() { return AvGetOutlined(); }
void RealSelect(AgentId agent) { AvSelectAgent(agent); }
// Reads the agent's position and plane as it is at the time of the call, then walks to that point;
// the agent is not tracked if it moves later.
void RealWalkTo(AgentId agent) {
    AgPos position{};
    AgGetAgentPlane(&position, agent);
    GmWalkToPoint(GmWalkPoint{position.x, position.y, position.plane, 0});
}
void RealAttack(AgentId agent, uint32_t callout) { ChCliSend2c(agent, callout); }
void RealFollow(AgentId agent) { ChCliSend39(agent); }
void RealTalk(AgentId agent, uint32_t callout) { ChCliSend3f(agent, callout); }
void RealPickUp(AgentId agent, uint32_t callout) { ChCliSend45(agent, callout); }
void RealUse(AgentId agent, uint32_t callout) { ChCliSend57(agent, callout); }
void RealCallout(uint32_t kind, AgentId agent) { ChCliSend28(kind, agent); }

// Positional aggregate initialisation, so the order here must match the field order of
// GmCoreActionServices exactly.
const GmCoreActionServices kReal = {
    AvGetViewType, AvGetAllegiance, RealStateFlags, AvGetPlayerNumber, RealRecordFlag4, ChCliGetControlledAgentId,
    RealCanAttack, MsCliGetMissionMap, MsCliGetMapEntryFlag, GmIsCalloutKeyHeld, RealHovered, RealSelect,
    RealWalkTo, RealAttack, RealFollow, RealTalk, RealPickUp, RealUse, RealCallout,
};
// Points at kReal unless a test installs another table; every function in this file reads through
// it.
const GmCoreActionServices* s_services = &kReal;

bool IsCharacter(AgentId agent) { return s_services->viewType(agent) == kViewCharacter; }
// False for gadgets, items and other non-characters whatever their state flags are.
bool CannotAct(AgentId agent) { return IsCharacter(agent) && (s_services->stateFlags(agent) & kCannotAct); }

// Friendly characters are talked to outside instances when their record says so.
bool Talks(AgentId agent) { return s_services->missionMap() == 0 && s_services->recordFlag4(agent); }

// Builds a bit set of action indexes offered for the agent. Follow is always offered. Gadgets add
// Use and items add PickUp. A character that can act adds Attack when its allegiance is 2 or 3 and
// the own weapon can strike. Otherwise it adds Talk when its allegiance is 6, or 1, 4 or 5 with
// Talks. For example, a player's character of allegiance 5, outside a mission map with recordFlag4
// set, gives Follow|Talk|Trade.
uint32_t OfferedSet(AgentId agent) {
    uint32_t type = s_services->viewType(agent);
    uint32_t set = 0;
    if (type == kViewGadget) {
        set = 1u << kGmCoreFollow | 1u << kGmCoreUse;
    } else if (type == kViewItem) {
        set = 1u << kGmCoreFollow | 1u << kGmCorePickUp;
    } else if (type != kViewCharacter) {
        set = 1u << kGmCoreFollow;
    } else {
        uint32_t allegiance = s_services->allegiance(agent);
        set = 1u << kGmCoreFollow;
        if (!CannotAct(agent)) {
            if ((allegiance == 2 || allegiance == 3) && s_services->canAttack())
                set |= 1u << kGmCoreAttack;
            else if (allegiance == 6 || ((allegiance == 1 || allegiance == 4 || allegiance == 5) && Talks(agent)))
                set |= 1u << kGmCoreTalk;
        }
    }
    // Non-characters count as allegiance 7, so Trade is withheld only from allegiance 3 characters
    // that have a player number.
    uint32_t allegiance = type == kViewCharacter ? s_services->allegiance(agent) : 7;
    if (s_services->playerNumber(agent) && allegiance != 3)
        set |= 1u << kGmCoreTrade;
    return set;
}

}  // namespace

const GmCoreActionServices* GmCoreActionGetServices() { return s_services; }
// Passing null restores kReal, so tests can always undo their doubles.
void GmCoreActionSetServices(const GmCoreActionServices* services) { s_services = services ? services : &kReal; }

// Picks the action a plain click runs. It depends only on view type, then on the cannot-act flag,
// then on allegiance. For example, an allegiance 2 character gives Attack with a striking weapon
// and Follow without one.
uint32_t GmCoreActionGetDefault(AgentId agent) {
    uint32_t type = s_services->viewType(agent);
    ASSERT(type);
    if (type == kViewGadget)
        return kGmCoreUse;
    if (type == kViewItem)
        return kGmCorePickUp;
    if (type != kViewCharacter)
        return kGmCoreNone;
    if (s_services->stateFlags(agent) & kCannotAct)
        return kGmCoreFollow;
    switch (s_services->allegiance(agent)) {
    case 2:
    case 3:
        return s_services->canAttack() ? kGmCoreAttack : kGmCoreFollow;
    case 6:
        return kGmCoreTalk;
    case 1:
    case 4:
    case 5:
        return Talks(agent) ? kGmCoreTalk : kGmCoreFollow;
    default:
        return kGmCoreNone;
    }
}

// Writes the default action's menu value first, then the other offered actions in the fixed order
// below, then the call-out entry. For example, an allegiance 3 character with a striking weapon
// gives {24, 25, 3} and returns 3. OfferedSet holds at most three actions, so at most four values
// are written.
uint32_t GmCoreActionBuildList(AgentId agent, uint32_t* out) {
    ASSERT(out);
    uint32_t n = 0;
    if (!agent || !s_services->viewType(agent) || s_services->mapEntryFlag())
        return 0;
    AgentId own = s_services->ownAgent();
    // Targeting yourself, or being unable to act, leaves only the call-out entry.
    if (agent == own || (own && CannotAct(own))) {
        out[n++] = kGmCoreMenuCallout;
        return n;
    }
    uint32_t set = OfferedSet(agent);
    uint32_t first = GmCoreActionGetDefault(agent);
    // A default of kGmCoreNone is never listed first. Clearing its bit keeps the loop below from
    // listing it twice.
    if (first < kGmCoreNone && (set & 1u << first)) {
        out[n++] = kGmCoreMenuFirst + first;
        set &= ~(1u << first);
    }
    for (uint32_t action : {kGmCoreAttack, kGmCorePickUp, kGmCoreUse, kGmCoreFollow, kGmCoreTalk, kGmCoreTrade})
        if (set & 1u << action)
            out[n++] = kGmCoreMenuFirst + action;
    out[n++] = kGmCoreMenuCallout;
    return n;
}

// Maps a menu value to a text id. The Follow entry gets a different label depending on whether
// GmCoreActionDo would follow the agent or walk to it, using the same test Do uses.
uint32_t GmCoreActionEntryLabel(uint32_t value, AgentId agent) {
    switch (value) {
    case kGmCoreMenuCallout:
        return 38888;
    case kGmCoreMenuNone:
        return 38889;
    case kGmCoreMenuFirst + kGmCoreAttack:
        return 38887;
    case kGmCoreMenuFirst + kGmCoreFollow:
        return agent && IsCharacter(agent) && !CannotAct(agent) ? 38890 : 38891;
    case kGmCoreMenuFirst + kGmCoreTalk:
        return 38892;
    case kGmCoreMenuFirst + kGmCorePickUp:
        return 38893;
    case kGmCoreMenuFirst + kGmCoreTrade:
        return 38894;
    case kGmCoreMenuFirst + kGmCoreUse:
        return 38895;
    default:
        ASSERT(!"core action menu value out of the table");
        return 38889;
    }
}

// callout is 1 only when noCallout is 0 and the call-out key is held; it is passed on to the
// command sent.
void GmCoreActionDo(uint32_t action, AgentId agent, uint32_t noCallout) {
    ASSERT(action < kGmCoreNone);
    // A menu stays open while the server takes the agent out of the world:
    // the choice then comes after the agent's view is gone.
    if (!s_services->viewType(agent)) {
        LogPrintfA(2, "GmCoreActionDo(): agent %u has no view; action %u is not taken", agent, action);
        return;
    }
    uint32_t callout = !noCallout && s_services->calloutHeld() ? 1 : 0;
    switch (action) {
    case kGmCoreAttack:
        s_services->attack(agent, callout);
        // An attack on the outlined agent also selects it.
        if (agent == s_services->hoveredAgent())
            s_services->selectAgent(agent);
        return;
    case kGmCoreFollow:
        if (IsCharacter(agent) && !CannotAct(agent))
            s_services->follow(agent);
        else
            s_services->walkTo(agent);
        // Following or walking sends its call-out as a separate message, since neither command
        // takes a callout argument.
        if (callout)
            s_services->callout(3, agent);
        return;
    case kGmCoreTalk:
        s_services->talk(agent, callout);
        return;
    case kGmCorePickUp:
        s_services->pickUp(agent, callout);
        return;
    case kGmCoreTrade:
        // Trade sends no command itself; it broadcasts a request with a pointer to the local agent
        // id, valid only during the broadcast.
        FrBroadcast(kGmEvtTradeRequest, &agent);
        return;
    // Reached only by kGmCoreUse, the one index below kGmCoreNone without its own case.
    default:
        s_services->use(agent, callout);
        return;
    }
}

void GmCoreActionRunEntry(uint32_t value, AgentId agent) {
    if (value == kGmCoreMenuCallout) {
        // The call-out kind depends on whether the agent cannot act. Any other value must be an
        // action's menu value and runs with the call-out allowed.
        s_services->callout(CannotAct(agent) ? 0 : 10, agent);
        return;
    }
    ASSERT(value >= kGmCoreMenuFirst && value < kGmCoreMenuFirst + kGmCoreNone);
    GmCoreActionDo(value - kGmCoreMenuFirst, agent, 0);
}

// ---- The action menu ------------------------------------------------------------

namespace {

// Per-control state owned through the frame's userData. Every set message below calls Clear before
// storing, so at most one of agent, name, valueA and valueB is non-zero at a time.
struct CCoreActionMenu {
    HFrame frame;
    AgentId agent;
    wchar_t name[20];
    uint32_t valueA;
    uint32_t valueB;
};

const UiDropMenuCreate kMenu = {UiCtlDropButtonProc, 0};

// Child 0 is the drop menu created on kFrCodeCreate.
HFrame Menu(const CCoreActionMenu* object) { return FrGetChild(object->frame, 0); }

// Only an agent target produces entries. A name or value target, or an agent with no view or with
// the map-entry flag set, gets the single disabled kGmCoreMenuNone entry.
void Fill(CCoreActionMenu* object) {
    uint32_t values[kGmCoreMenuMax];
    uint32_t n = object->agent ? GmCoreActionBuildList(object->agent, values) : 0;
    if (!n) {
        UiDropMenuItem item = {kGmCoreMenuNone, nullptr, nullptr, 0, TextEncodeString(38889)};
        FrSend(Menu(object), kUiDropMenuAddDisabled, &item);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        UiDropMenuItem item = {values[i], nullptr, nullptr, 0,
                               TextEncodeString(GmCoreActionEntryLabel(values[i], object->agent))};
        FrSend(Menu(object), kUiDropMenuAdd, &item);
    }
}

void Run(CCoreActionMenu* object, uint32_t value) {
    ASSERT(value < kGmCoreMenuNone);
    GmCoreActionRunEntry(value, object->agent);
}

void Clear(CCoreActionMenu* object) {
    object->agent = 0;
    object->name[0] = 0;
    object->valueA = object->valueB = 0;
}

// Box kinds 1 to 5 of the menu's button: solid quads.
void DrawBox(HFrame frame, const FrBoxRequest* request) {
    // Kinds outside 1 to 5 draw nothing; kind k uses colour k - 1. The material handle is closed
    // after the model is added.
    static const uint32_t kColours[5] = {0xFF404040u, 0xFF808080u, 0x80FFFFFFu, 0x808080FFu, 0x8080FF80u};
    if (request->kind < 1 || request->kind > 5)
        return;
    HGrMaterial material = GrBuildSolidMaterial(kColours[request->kind - 1], 0x3e0, 0);
    FrAddModel(frame, request->rect, material, Vec2{1, 1}, Vec2{0, 0}, request->layer, request->model);
    HandleClose(material);
}

}  // namespace

// Empties the drop menu's entries; Fill adds them again from the stored agent the next time the
// menu reports that it opened.
void GmCoreActionRefresh(HFrame control) {
    if (HFrame menu = FrGetChild(control, 0))
        FrSend(menu, kUiDropMenuEmpty);
}

uintptr_t GmCoreActionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    switch (message->code) {
    // These codes can arrive before the object exists, so they are answered before userData is
    // read.
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        break;
    }
    auto* object = reinterpret_cast<CCoreActionMenu*>(*message->userData);
    switch (message->code) {
    // Allocates the state and stores it in userData before creating the drop menu child, which
    // later notifications rely on.
    case kFrCodeCreate.code:
        ASSERT(!object);
        object = new CCoreActionMenu{message->frame, 0, {}, 0, 0};
        *message->userData = uintptr_t(object);
        FrCreate(message->frame, 128, 0, UiCtlDropMenuProc, uintptr_t(&kMenu), nullptr);
        return 0;
    case kFrCodeDestroy.code:
        delete object;
        *message->userData = 0;
        return 0;
    default:
        break;
    }
    ASSERT(object);
    switch (message->code) {
    case kFrCodeBoxRequest.code:
        DrawBox(message->frame, FrWParam(kFrCodeBoxRequest, wparam));
        return 0;
    // Only notifications from the drop menu (child 0) are handled; "opened" fills it and "chosen"
    // runs the value.
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        if (notify->childId != 0)
            return 0;
        if (notify->code == kUiDropMenuNotifyOpened.code)
            Fill(object);
        else if (notify->code == kUiDropMenuNotifyChosen.code)
            Run(object, FrWParam(kUiDropMenuNotifyChosen, notify));
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* measure = FrWParam(kFrCodeMeasure, wparam);
        FrMeasure(measure->size, Menu(object), Vec2{measure->availableWidth, measure->availableHeight});
        return 0;
    }
    // Setting the same agent again does nothing; a different one clears the state, and 0 leaves
    // the control empty.
    case kGmCoreSetAgent.code: {
        const AgentId agent = FrWParam(kGmCoreSetAgent, wparam);
        if (agent == object->agent)
            return 0;
        Clear(object);
        if (!agent)
            return 0;
        ASSERT(s_services->viewType(agent));
        object->agent = agent;
        GmCoreActionRefresh(message->frame);
        return 0;
    }
    // An empty or null name clears the state. A new name must be shorter than 20 characters so it
    // fits in name with its terminator.
    case kGmCoreSetName.code: {
        const wchar_t* name = FrWParam(kGmCoreSetName, wparam);
        if (name && name[0] && wcscmp(name, object->name) == 0)
            return 0;
        Clear(object);
        if (!name || !name[0])
            return 0;
        ASSERT(wcslen(name) < 20);
        wcscpy(object->name, name);
        GmCoreActionRefresh(message->frame);
        return 0;
    }
    // Both values share one path: the same value does nothing, 0 clears, and any other value
    // replaces the whole state with that one value.
    case kGmCoreSetValueA.code:
    case kGmCoreSetValueB.code: {
        const bool a = message->code == kGmCoreSetValueA.code;
        const uint32_t value = a ? FrWParam(kGmCoreSetValueA, wparam) : FrWParam(kGmCoreSetValueB, wparam);
        uint32_t& slot = a ? object->valueA : object->valueB;
        if (value == slot)
            return 0;
        Clear(object);
        if (!value)
            return 0;
        (a ? object->valueA : object->valueB) = value;
        GmCoreActionRefresh(message->frame);
        return 0;
    }
    default:
        return FrDefProc(message, wparam, lparam);
    }
}
