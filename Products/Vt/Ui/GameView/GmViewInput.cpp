/*
 * Turns the game view's keyboard and mouse messages into actions: GmViewInputProc passes each
 * framework code to a key or mouse handler and reports it handled. Every call into the world goes
 * through the services table s_input points at, which can be replaced and is restored to the real
 * calls when given null. Key registration picks inclusive action ranges by map mode. A key press
 * passes through gates in a fixed order before a switch on its code, and a release undoes what
 * holding the key did. Name-display bits live in the view's flags and are turned into an agent
 * mask by GmViewNameMask.
 */
#include "GmViewInput.h"
#include "FrCodes.h"
#include "Templates.h"
#include "GmViewDev.h"
#include "GmChat.h"
#include "GmCoreAction.h"
#include "GmWalk.h"
#include "GmViewLocal.h"
#include "GmCam.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ItCli.h"
#include "MsCli.h"
#include "PrApi.h"
#include "PyCli.h"
#include "CtApi.h"
#include "GmSkHelpers.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "FrRect.h"
#include <cmath>
#include <iterator>

// ---- The real services ---------------------------------------------------------

namespace {
// The walk takes the movement keys, the buttons held on the ground and
// the pointer's moves.
uint32_t WalkKeyDown(uint32_t action) {
    // The handled flag is returned so that GmViewKeyAction can stop at a walk key; on key up it is
    // ignored.
    uint32_t handled = 0;
    GmWalkKeyDown(action, &handled);
    return handled;
}
void WalkKeyUp(uint32_t action) {
    uint32_t handled = 0;
    GmWalkKeyUp(action, &handled);
}
void WalkMouseDown(uint32_t flags) { GmWalkMouseButtons(flags, 1); }
void WalkMouseUp(uint32_t flags) { GmWalkMouseButtons(flags, 0); }
uint32_t Selected() { return AvGetSelected(); }
uint32_t Hovered() { return AvGetOutlined(); }
void Select(uint32_t agent) { AvSelectAgent(agent); }
// This returns 0 when there is no controlled agent or it has no view, and callers then do nothing.
uint32_t ControlledWithView() {
    AgentId agent = ChCliGetControlledAgentId();
    return agent && AvHasView(agent) ? agent : 0;
}

// An item that does not exist gives 0 instead of reaching the item queries.
uint32_t ItemQuantity(uint32_t item) { return ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0; }
uint32_t ItemModelFlags(uint32_t item) { return ItCliItemExists(item) ? ItCliGetItemModel(item).flags : 0; }
// The item client answers for the bags once it keeps the rules of leaving
// them; until then an item that exists may leave.
uint32_t ItemMayLeaveBag(uint32_t item) { return ItCliItemExists(item) ? 1 : 0; }
const uint16_t* ItemName(uint32_t item) { return ItCliGetItemName(item, 0, 1); }
uint32_t GoldCarried() { return ItCliGetGoldCharacter(); }
// Putting items and gold down and using items on agents are the character
// client's messages, which it does not send yet.
void DropItem(uint32_t) {}
void DropGold(uint32_t) {}
void DropItems(uint32_t, uint32_t) {}
void UseItemOnAgent(uint32_t, uint32_t) {}

// The core actions on a clicked agent, and the call-out to the party
// while the chat's call-out key is held.
uint32_t DefaultAction(uint32_t agent) { return AvHasView(agent) ? GmCoreActionGetDefault(agent) : 6; }
void DoAction(uint32_t action, uint32_t agent) {
    if (action < 6 && AvHasView(agent))
        GmCoreActionDo(action, agent, 0);
}
uint32_t Category(uint32_t agent) { return AvGetAllegiance(agent); }
uint32_t CharState(uint32_t agent) { return agent ? AvGetCharState(agent) : 0; }
void Callout(uint32_t kind, uint32_t agent) { ChCliSend28(kind, agent); }
uint32_t MapFollowClick() { return MsCliGetMapFlag4(); }
// A click on the ground walks there.
void WalkToPoint(const float pointer[2]) { GmWalkClickGround(pointer); }
void SetNameMask(uint32_t mask) { AvSetNameMask(mask); }
void SelectNearest(uint32_t mask) { AvTargetNearestAgent(mask); }
void SelectStep(uint32_t mask, uint32_t forward) {
    if (forward)
        AvTargetNextAgent(mask);
    else
        AvTargetPreviousAgent(mask);
}
uint32_t Matches(uint32_t agent, uint32_t mask) { return AvMatchesFilter(agent, mask) ? 1 : 0; }
// Without an own party the size is 0; otherwise it adds players, heroes, henchmen and minions.
uint32_t PartySize() {
    const uint32_t party = PyCliGetOwnPartyId();
    if (!party)
        return 0;
    return PyCliGetPartyPlayerCount(party) + PyCliGetPartyHeroCount(party) + PyCliGetPartyHenchmanCount(party) +
           PyCliGetPartyMinionCount(party);
}
// A member kind 0 stays 0 and any other kind becomes 1; on a 0 return the out values are left as
// they were.
uint32_t PartyMember(uint32_t position, uint32_t* kind, uint32_t* id) {
    const uint32_t party = PyCliGetOwnPartyId();
    const PartyClient::Member* member = party ? PyCliGetPartyMember(party, position) : nullptr;
    if (!member)
        return 0;
    *kind = member->kind == 0 ? 0 : 1;
    *id = member->id;
    return 1;
}
// Only the first targeting player (index 0) is read; with none the target is 0.
uint32_t PartyTarget() {
    const PartyClient::Player* player = PyCliGetTargetingPlayer(0);
    return player ? player->target : 0;
}
uint32_t PlayerAgent(uint32_t player) { return ChCliGetPlayerAgentId(player); }
uint32_t AgentPlayer(uint32_t agent) { return AvGetPlayerNumber(agent); }
uint32_t HasView(uint32_t agent) { return AvHasView(agent) ? 1 : 0; }
// A slot is used only when the controlled agent has a view.
void UseSkillSlot(uint32_t slot) {
    if (const uint32_t agent = ControlledWithView())
        GmSkUseBarSlot(agent, slot);
}
uint32_t MapClass() { return MsCliIsMapKind5() ? 5 : 0; }
// The template windows' equipment side needs the account's template
// feature, which no client keeps yet: it is on.
uint32_t TemplatesAllowed() { return 1; }
// The cancel message is sent first, then walking stops.
void CancelAction() {
    ChCliSend2e();
    GmWalkStop();
}
void ActOnReferenced() { ChCliSend34(); }

// The table is filled by position and must follow the field order of GmViewInputServices.
const GmViewInputServices kRealServices = {
    WalkKeyDown, WalkKeyUp,  WalkMouseDown, WalkMouseUp,   GmWalkPointerMoved, GmWalkHoldBegin,
    GmWalkHoldEnd, FrMouseCaptureCursor, Selected, Hovered,  Select,        ControlledWithView,
    ItemQuantity, ItemModelFlags, ItemMayLeaveBag, ItemName, GoldCarried, DropItem,
    DropGold,    UseItemOnAgent, DefaultAction, DoAction, Category, CharState,
    GmIsCalloutKeyHeld, Callout, MapFollowClick, WalkToPoint, SetNameMask, SelectNearest,
    SelectStep, Matches, PartySize, PartyMember, PartyTarget, PlayerAgent, AgentPlayer, HasView,
    ChCliGetPlayerRawName, CtGetLastWhisperPartner, UseSkillSlot, MapClass, TemplatesAllowed,
    CancelAction, ActOnReferenced, TemplatesIsPvpCharacter, DropItems,
};
}  // namespace

static const GmViewInputServices* s_input = &kRealServices;
const GmViewInputServices* GmViewGetInputServices() { return s_input; }
void GmViewSetInputServices(const GmViewInputServices* services) { s_input = services ? services : &kRealServices; }

// ---- Key registration ------------------------------------------------------------

namespace {
struct ActionRange {
    uint16_t first, last;
};
}  // namespace

// The ranges are inclusive and registered only outside observer maps; 194 also appears in
// kKeysAlways.
static const ActionRange kKeysOffObserver[] = {
    {175, 175}, {204, 204}, {129, 132}, {178, 181}, {205, 205}, {134, 134}, {143, 143}, {138, 139},
    {194, 194}, {253, 253}, {142, 142}, {202, 203}, {184, 184}, {301, 301}, {164, 171}, {229, 252},
    {262, 293},
};
static const ActionRange kKeysAlways[] = {
    {128, 128}, {176, 176}, {206, 207}, {133, 133}, {140, 140}, {185, 186}, {228, 228}, {194, 194},
    {191, 191}, {189, 189}, {182, 182}, {302, 303}, {209, 213}, {144, 144}, {208, 208}, {218, 218},
    {136, 136}, {190, 190}, {161, 161}, {137, 137}, {148, 148}, {304, 304}, {150, 157}, {198, 201},
    {147, 147}, {188, 188}, {195, 195}, {149, 149}, {227, 227}, {158, 158}, {196, 197}, {159, 160},
    {300, 300}, {305, 306}, {214, 217}, {258, 261}, {219, 222}, {294, 297}, {223, 226}, {254, 257},
};

// Each range registers every code from first to last, so {129, 132} registers four codes.
static void RegisterRanges(HFrame view, const ActionRange* ranges, uint32_t count) {
    for (uint32_t r = 0; r < count; ++r)
        for (uint32_t code = ranges[r].first; code <= ranges[r].last; ++code)
            FrKeyRegister(view, code, 4);
}

// Dev keys are added only when developer commands are on, and fly keys only while camera mode 2 is
// requested.
void GmViewRegisterKeys(HFrame view) {
    if (!GmViewGetServices()->observerMap())
        RegisterRanges(view, kKeysOffObserver, uint32_t(std::size(kKeysOffObserver)));
    RegisterRanges(view, kKeysAlways, uint32_t(std::size(kKeysAlways)));
    if (GmViewGetDevServices()->devEnabled())
        GmViewRegisterDevKeys(view);
    if (GmCamGetModeRequest(2))
        GmCamRegisterFlyKeys(view);
}

// Everything is unregistered first, so calling this after a mode or setting change leaves exactly
// the set the current state selects.
void GmViewReregisterKeys(HFrame view) {
    FrKeyUnregisterAll(view);
    if (!GmViewGetServices()->observerMap())
        GmWalkRegisterKeys(view);
    GmViewRegisterKeys(view);
}

// ---- Keys ----------------------------------------------------------------------------

enum : uint32_t {
    kRowNpcDialog = 25,
    kRowNpcTrader = 55,
    kActionWorldMap = 140,
    kActionPartyWindow = 191,  // off mission maps the party search
};

static uint32_t Flags() { return GmViewGetState()->flags; }
static void SetFlag(uint32_t flag, uint32_t on) {
    GmViewState* state = GmViewGetState();
    state->flags = on ? state->flags | flag : state->flags & ~flag;
}

static void HoldNames(uint32_t action, uint32_t held);
enum : uint32_t {
    kPrefNamesA = 89,
    kPrefNamesB = 90,
    kNamesExtra = 0x2000,
};

// A missing child makes the send do nothing.
template <class W, class... A>
static void SendChild(HFrame view, uint32_t id, FrCode<W> code, A... w) {
    if (HFrame child = FrGetChild(view, int32_t(id)))
        FrSend(child, code, w...);
}

// Keys that only pass a code to a HUD child: the weapon bar's sets and the
// compass's hero flag modes.
static bool ChildAction(HFrame view, uint32_t action, uint32_t modifiers) {
    // Weapon keys 129 to 132 select sets 0 to 3, and 134 cycles backward when modifier bit 4 is
    // held. Compass keys 214 to 217 send 0 to 3 and 258 to 261 send 4 to 7, so 260 sends 6.
    if (action >= 129 && action <= 132) {
        SendChild(view, kGmViewChildWeaponBar, kGmWeaponBarSelect, action - 129);
        return true;
    }
    if (action == 134) {
        SendChild(view, kGmViewChildWeaponBar, kGmWeaponBarCycle, modifiers & 4 ? 0u : 1u);
        return true;
    }
    if (action >= 214 && action <= 217) {
        SendChild(view, kGmViewChildCompass, kCompassKeyCommand, action - 214);
        return true;
    }
    if (action >= 258 && action <= 261) {
        SendChild(view, kGmViewChildCompass, kCompassKeyCommand, action - 258 + 4);
        return true;
    }
    if (action == 219) {
        SendChild(view, kGmViewChildCompass, kCompassClearAll);
        return true;
    }
    if (action == 161) {
        // The chat toggles: from the log alone it expands, from any other
        // state it goes back to the log. It answers its query in a word
        // the asker owns.
        HFrame chat = FrGetChild(view, int32_t(kGmViewChildChat));
        if (chat)
            FrSend(chat, FrAsk(chat, kGmChatIsLogOnly) ? kGmChatExpand : kGmChatCollapse);
        return true;
    }
    // With modifier bit 2 held, 136 falls through and returns false.
    if (action == 136 && !(modifiers & 2)) {
        SendChild(view, kGmViewChildChat, kGmChatOpenInput);
        SendChild(view, kGmViewChildChat, kGmChatFocusInput);
        return true;
    }
    return false;
}

// The NPC interaction windows close when the player walks or clicks away.
static void CloseDialogs(HFrame view) {
    // Only windows that exist are closed, so nothing is opened by mistake.
    for (uint32_t row : {kRowNpcDialog, kRowNpcTrader})
        if (FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)))
            GmViewOpenWindow(view, row, 0, 0);
}

// The mouse-down and wheel handlers check this; a key press checks the two conditions separately
// so the world map key still works.
static uint32_t Blocked() {
    return GmViewGetServices()->cinematicRunning() || (Flags() & kGmViewWorldMapFull);
}

namespace {
struct ToggleRow {
    uint16_t action, row;
};
}  // namespace

// Off mission maps the PvP equipment window, for a character that may make
// PvP items (one made for PvP); its key and the equipment pane's button
// toggle it.
constexpr uint32_t kActionPvpItems = 218, kRowPvpItemCreate = 38;

void GmViewTogglePvpItems(HFrame view) {
    // On mission maps, or for a character that may not make PvP items, the key does nothing.
    if (!GmViewGetServices()->missionMap() && s_input->mayCreatePvpItems())
        GmViewToggleWindow(view, kRowPvpItemCreate);
}

// Each action maps to the row it toggles; for example 143, the key the hero warnings name for the
// deck builder, toggles row 10, the deck builder's row.
static const ToggleRow kToggles[] = {
    {138, 8},  {139, 17}, {142, 39}, {143, 10}, {182, 23}, {184, 19},
    {185, 13}, {186, 14}, {189, 41}, {228, 16}, {253, 28},
};

void GmViewKeyAction(HFrame view, const FrKeyMsg* key) {
    ASSERT(key);
    // The order of the gates decides which step wins a key: the world map key comes before the
    // full-map check so it can close the map, and walking comes before child actions, so a code
    // the walk claims never reaches them.
    uint32_t action = key->code;
    // The developer keys first, when developer commands are on.
    if (GmViewGetDevServices()->devEnabled() && GmViewDevKey(view, action, key->modifiers))
        return;
    if (GmCamGetModeRequest(2)) {
        uint32_t handled = 0;
        GmCamFlyKeyDown(action, &handled);
        if (handled)
            return;
    }
    // The cinematic check follows the dev and fly keys, so those keep working during a cinematic.
    if (GmViewGetServices()->cinematicRunning())
        return;
    if (GmViewStartMenuGate(action))
        return;
    if (action == kActionWorldMap) {
        GmViewToggleWorldMap(view);
        return;
    }
    if (Flags() & kGmViewWorldMapFull)
        return;
    // Walking takes keys only outside observer maps and fly mode, and a walk key closes the NPC
    // windows.
    if (!GmViewGetServices()->observerMap() && !GmCamGetModeRequest(2) && s_input->walkKeyDown(action)) {
        CloseDialogs(view);
        return;
    }
    if (ChildAction(view, action, key->modifiers))
        return;
    // Off mission maps 191 goes on down and ends in GmViewCommanderKey unless an earlier step
    // takes it.
    if (action == kActionPartyWindow && GmViewGetServices()->missionMap()) {
        GmViewPartyWindowButton(view);
        return;
    }
    if (GmViewSelectKey(view, action, key->modifiers))
        return;
    // The scan is linear and stops at the first matching action.
    for (const ToggleRow& t : kToggles) {
        if (t.action == action) {
            GmViewToggleWindow(view, t.row);
            return;
        }
    }
    switch (action) {
        case 133:
            GmViewCloseAllWindows(view);
            return;
        case kActionPvpItems:
            GmViewTogglePvpItems(view);
            return;
        case 137:
        case 148:
        case 304:
            HoldNames(action, 1);
            return;
        case 144:
            GmCamSetLookBehind(1);
            return;
        case 128:
        case 204: {
            // The selected agent wins over the hovered one; 204 passes 1 as the interaction's
            // third argument and 128 passes 0.
            uint32_t agent = s_input->selected() ? s_input->selected() : s_input->hovered();
            GmViewInteract(view, agent, action == 204 ? 1 : 0, 0);
            return;
        }
        case 147:
            // For example, off mission maps mask B gives 0x2000001.
            s_input->selectNearest(GmViewNameMask(kGmViewNamesB, 1));
            return;
        case 188:
            s_input->selectNearest(GmViewNameMask(kGmViewNamesA, 1));
            return;
        case 195:
            s_input->selectNearest(GmViewNameMask(kNamesExtra, 1));
            return;
        case 160:
            if (uint32_t agent = s_input->controlledWithView())
                s_input->select(agent);
            return;
        case 176:
            GmCamSetFreeLook(1);
            return;
        case 206:
        case 207:
            GmCamZoomSteps(action == 206 ? 1 : -1);
            return;
        case 208:
            SetFlag(kGmViewSkillToggle, 1);
            return;
        case 227:
            s_input->select(0);
            return;
        // With nothing selected the hovered agent is selected first, and the focus toggles on the
        // result.
        case 301: {
            if (!s_input->selected())
                s_input->select(s_input->hovered());
            GmCamToggleFocus(s_input->selected());
            return;
        }
        case 302:
            // A first press lets go of the target, a second closes the windows.
            if (s_input->selected())
                s_input->select(0);
            else
                GmViewCloseAllWindows(view);
            return;
        default:
            GmViewCommanderKey(action);
            return;  // other codes without an entry do nothing
    }
}

void GmViewKeyRelease(HFrame view, const FrKeyMsg* key) {
    ASSERT(key);
    // Releases are not blocked by cinematics or the world map, so held name, look and skill states
    // always end; fly and walk also receive the release.
    if (GmViewGetDevServices()->devEnabled() && GmViewQuickToggle(view, key->code, key->modifiers))
        return;
    switch (key->code) {
        case 137:
        case 148:
        case 304:
            HoldNames(key->code, 0);
            break;
        case 144:
            GmCamSetLookBehind(0);
            break;
        case 176:
            GmCamSetFreeLook(0);
            break;
        case 208:
            SetFlag(kGmViewSkillToggle, 0);
            break;
        default:
            break;
    }
    if (GmCamGetModeRequest(2)) {
        uint32_t handled = 0;
        GmCamFlyKeyUp(key->code, &handled);
    }
    if (!GmViewGetServices()->observerMap())
        s_input->walkKeyUp(key->code);
}

// ---- Names ----------------------------------------------------------------------------

uint32_t GmViewNameMask(uint32_t bits, uint32_t targeting) {
    // Targeting clears 0x600 only after group A's bits are added, and the extra bits are added
    // after that, so theirs survive. For example, A off mission while targeting gives 0x6a0 &
    // ~0x600 = 0x0a0; on a mission map in play it gives 0xa000093.
    const GmViewServices* sv = GmViewGetServices();
    uint32_t mission = sv->missionMap();
    uint32_t mask = 0;
    if (bits & kGmViewNamesB)
        mask |= mission ? 0x2008u : 0x2000001u;
    if (bits & kGmViewNamesA) {
        if (!mission)
            mask |= 0x6a0u;
        else
            mask |= sv->observerMap() ? 0x8000693u : 0xa000693u;
        if (targeting)
            mask &= ~0x600u;
    }
    if (bits & kNamesExtra)
        mask |= 0x1000600u;
    return mask;
}

void GmViewUpdateNameMask() {
    // Only the two group bits are passed, with targeting 0.
    uint32_t bits = Flags() & (kGmViewNamesA | kGmViewNamesB);
    s_input->setNameMask(GmViewNameMask(bits, 0));
}

// While held, a name group shows the other way round from its preference.
static void HoldNames(uint32_t action, uint32_t held) {
    // Holding 137 shows group A opposite to its preference and releasing restores the preference.
    // Holding 304 turns both on; releasing turns off only the groups whose preference is off.
    switch (action) {
        case 137:
            SetFlag(kGmViewNamesA, held ? !PrGetFlag(kPrefNamesA) : PrGetFlag(kPrefNamesA) != 0);
            break;
        case 148:
            SetFlag(kGmViewNamesB, held ? !PrGetFlag(kPrefNamesB) : PrGetFlag(kPrefNamesB) != 0);
            break;
        case 304:
            if (held) {
                SetFlag(kGmViewNamesA | kGmViewNamesB, 1);
            } else {
                if (!PrGetFlag(kPrefNamesA))
                    SetFlag(kGmViewNamesA, 0);
                if (!PrGetFlag(kPrefNamesB))
                    SetFlag(kGmViewNamesB, 0);
            }
            break;
        default:
            // An action outside the three leaves the mask untouched.
            return;
    }
    GmViewUpdateNameMask();
}

// ---- Mouse ----------------------------------------------------------------------------

uint32_t GmViewWalkClickFlags(uint32_t flags) {
    // Bits 1 and 2 swap and the others stay: 2 becomes 4, 5 becomes 3 and 6 stays 6.
    return (flags & ~6u) | ((flags & 2u) << 1) | ((flags & 4u) >> 1);
}

void GmViewSetHoverPoint(const float point[2], uint32_t inside, uint32_t dragPick) {
    // kGmViewHoverMoved is set only when the point changes and is never cleared here.
    GmViewState* state = GmViewGetState();
    if (point[0] != state->hover[0] || point[1] != state->hover[1]) {
        state->hover[0] = point[0];
        state->hover[1] = point[1];
        state->flags |= kGmViewHoverMoved;
    }
    SetFlag(kGmViewMouseOverWorld, inside);
    SetFlag(kGmViewDragPick, dragPick);
}

// Framework buttons: 0 left, 1 right, 2 middle.
void GmViewMouseDown(HFrame view, const FrMouseMsg* mouse) {
    // A plain left click goes to the world click; a left press with other buttons held starts
    // walking outside observer maps. A right press without the middle button, or a middle press
    // without the right, requests camera mode 5 and captures the cursor.
    ASSERT(mouse);
    if (Blocked())
        return;
    uint32_t observer = GmViewGetServices()->observerMap();
    uint32_t flags = mouse->pressed;
    switch (mouse->button) {
        case 0:
            if (flags == kGmClickLeft)
                GmViewWorldClick(view, mouse);
            else if (!observer) {
                CloseDialogs(view);
                s_input->walkMouseStart();
            }
            break;
        case 1:
            if (!(flags & kGmClickMiddle)) {
                GmCamSetModeRequest(5, 1);
                s_input->captureCursor(1);
            }
            break;
        case 2:
            if (!(flags & kGmClickRight)) {
                GmCamSetModeRequest(5, 1);
                s_input->captureCursor(2);
            }
            break;
        default:
            break;
    }
    // The walk receives every press outside observer maps, with bits 1 and 2 swapped.
    if (!observer)
        s_input->walkMouseDown(GmViewWalkClickFlags(flags));
}

void GmViewMouseMove(HFrame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    const float point[2] = {mouse->x, mouse->y};
    GmViewSetHoverPoint(point, mouse->over ? 1 : 0, 0);
    if (!GmViewGetServices()->observerMap())
        s_input->walkMouseMove(point);
}

void GmViewMouseLook(HFrame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    GmCamRotateInput(mouse->pressed, mouse->x, mouse->y);
}

void GmViewMouseUp(HFrame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    // Button-up is not blocked, so a camera mode 5 request made before a cinematic is still
    // withdrawn.
    uint32_t observer = GmViewGetServices()->observerMap();
    if (mouse->button == 0) {
        if (!observer)
            s_input->walkMouseStop();
    } else if (mouse->button == 1 || mouse->button == 2) {
        GmCamSetModeRequest(5, 0);
    }
    if (!observer)
        s_input->walkMouseUp(GmViewWalkClickFlags(mouse->pressed));
}

void GmViewMouseWheel(HFrame, const FrMouseMsg* mouse) {
    ASSERT(mouse);
    if (Blocked())
        return;
    // The wheel's delta rides in the button word, 120 a notch.
    GmCamZoomSteps(int32_t(mouse->button) / 120);
}

uint32_t GmViewInputProc(HFrame view, uint32_t code, uintptr_t wparam) {
    // Handled codes return 1; any other code returns 0 and is left to the caller.
    switch (code) {
        case kFrCodeKeyDown.code:
            GmViewKeyAction(view, FrWParam(kFrCodeKeyDown, wparam));
            return 1;
        case kFrCodeKeyUp.code:
            GmViewKeyRelease(view, FrWParam(kFrCodeKeyUp, wparam));
            return 1;
        case kFrCodeMouseDown.code:
            GmViewMouseDown(view, FrWParam(kFrCodeMouseDown, wparam));
            return 1;
        case kFrCodeMouseMove.code:
            GmViewMouseMove(view, FrWParam(kFrCodeMouseMove, wparam));
            return 1;
        case kFrCodeMouseCaptured.code:
            GmViewMouseLook(view, FrWParam(kFrCodeMouseCaptured, wparam));
            return 1;
        case kFrCodeMouseUp.code:
            GmViewMouseUp(view, FrWParam(kFrCodeMouseUp, wparam));
            return 1;
        case kFrCodeMouseWheel.code:
            GmViewMouseWheel(view, FrWParam(kFrCodeMouseWheel, wparam));
            return 1;
        case kFrCodeDragOver.code:
            GmViewDragQuery(view, FrWParam(kFrCodeDragOver, wparam));
            return 1;
        case kFrCodeDrop.code:
            GmViewDrop(view, FrWParam(kFrCodeDrop, wparam));
            return 1;
        default:
            return 0;
    }
}
