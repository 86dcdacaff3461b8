/*
 * Keeps a row of agent dolls for the player's own character and the heroes the player owns in the
 * party, plus one selected agent. Placeholder slots pad the row so that dolls and placeholders
 * fill kGmPosseSlots while there are fewer dolls than that. Every roster shares the selection
 * through s_shared. A roster that changes it stores the new agent there and broadcasts
 * kGmPosseEvtSelection, and each roster then selects s_shared. Party events rebuild the row or add
 * or remove one doll, each ending with the slot fill. Player and party data come through the table
 * s, which GmPosseSetServices can swap.
 */
#include "GmPosseRoster.h"
#include "ChCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrLayout.h"
#include "FrRect.h"
#include "GmAgentDoll.h"
#include "Log.h"
#include "MsCli.h"
#include "Prop.h"
#include "PyCli.h"
#include "UiCtlInstance.h"
#include <algorithm>

namespace {

constexpr const char* kSource = "GmPosseRoster";
constexpr uint32_t kDollStyle = 0x7300, kPlaceholderStyle = 0x3300;
// Slots are at most 45 wide and 1.5 times as tall as wide.
constexpr float kMaxSlotWidth = 45, kSlotAspect = 1.5f;
constexpr uint32_t kPresetFace = 3;

// Colours as bytes blue, green, red, alpha.
constexpr GmDollColour kNormal = {{96, 0, 16, 255}, 1};
constexpr GmDollColour kSelected = {{80, 208, 240, 255}, 0};
constexpr GmDollColour kPlaceholder = {{0, 0, 0, 255}, 1};
constexpr GmDollFraming kFraming = {0, 0, kGmDollNoPreset};

uint32_t RealHero(uint32_t party, uint32_t i, uint32_t* agent, uint32_t* owner) {
    const PartyClient::Hero* hero = PyCliGetPartyHero(party, i);
    if (!hero)
        return 0;
    *agent = hero->agent;
    *owner = hero->owner;
    return 1;
}
// A thread without a party client (a window shown outside a game) has no
// party.
uint32_t RealOwnParty() { return PropGet(kPropSlotParty) ? PyCliGetOwnPartyId() : 0; }
// Initialised by position, so the order must follow the field order of GmPosseServices.
constexpr GmPosseServices kReal = {ChCliGetControlledAgentId, MsCliGetPlayerNumber, ChCliGetPlayerAgentId,
                                   RealOwnParty,              PyCliGetPartyHeroCount, RealHero};
const GmPosseServices* s = &kReal;

// The selection every roster shares.
uint32_t s_rosters = 0;
// s_rosters counts the live rosters, and s_shared is the agent they all show as selected. The last
// roster to go resets s_shared to 0, and the next first one seeds it again.
uint32_t s_shared = 0;

// A doll's id is kGmPosseDollBase plus its agent. Placeholders use ids 0 to kGmPosseSlots - 1, so
// the two ranges are told apart by id alone.
bool IsDollId(int32_t id) { return id >= kGmPosseDollBase && id <= 0x1FFFFFF; }
bool IsSlotId(int32_t id) { return IsDollId(id) || (id >= 0 && id < int32_t(kGmPosseSlots)); }

class CPosseRoster : public UiClassWindow {
public:
    uint32_t selected = 0;

    ~CPosseRoster() {
        ASSERT_AS(s_rosters, kSource);
        if (!--s_rosters)
            s_shared = 0;
    }

    HFrame Doll(uint32_t agent) const { return FrGetChild(frame, kGmPosseDollBase + int32_t(agent)); }

    void OnCreate(const uintptr_t*) override {
        // Before the map client knows the player (a window kept open
        // across map loads) there is no character to select yet: the
        // roster starts without a selection and takes the player's own
        // character with the party's first rebuild.
        if (!s_rosters++)
            s_shared = s->controlledAgent();
        // Later rosters start on whatever selection the first ones share.
        selected = s_shared;
        GmPosseRosterRebuild();
        for (uint32_t code : {uint32_t(kPyCliEventOwnParty.code), uint32_t(kPyCliEventHeroAdd.code), uint32_t(kPyCliEventHeroRemove.code),
                              kGmPosseEvtSelection.code})
            FrRegisterBroadcast(frame, code);
    }

    // The children that take a slot, in child order.
    void Slots(Array<HFrame>* out) const {
        // Children still being destroyed stay in the child order, so they are skipped here and in
        // DollCount to keep counts and layout right.
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            if (IsSlotId(FrGetChildId(c)) && !FrIsDestroying(c))
                out->Add(c);
    }
    uint32_t DollCount() const {
        uint32_t n = 0;
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            n += IsDollId(FrGetChildId(c)) && !FrIsDestroying(c);
        return n;
    }

    void GmPosseRosterAddDoll(uint32_t agent) {
        // Requires a nonzero agent below kGmPosseDollBase that has no doll yet; callers filter for
        // this first.
        ASSERT_AS(agent && agent < uint32_t(kGmPosseDollBase) && !Doll(agent), kSource);
        HFrame doll = FrCreate(frame, kDollStyle, kGmPosseDollBase + int32_t(agent), GmAgentDollProc, 0, nullptr);
        FrSend(doll, kGmAgentDollSetAgent, agent);
        FrSend(doll, kGmAgentDollSetFraming, &kFraming);
        const GmDollPose pose = {kPresetFace, 1};
        FrSend(doll, kGmAgentDollSetPose, &pose);
        FrSend(doll, kGmAgentDollSetColour, &kNormal);
        // Every doll gets the normal colour first; the selected agent's doll is then recoloured
        // and given highlight B.
        if (agent == selected) {
            FrSend(doll, kGmAgentDollSetColour, &kSelected);
            FrSend(doll, kGmAgentDollHighlightB, 1);
        }
    }

    void GmPosseRosterFillSlots() {
        const uint32_t dolls = DollCount();
        // Example: with 3 dolls, placeholder ids 0 to kGmPosseSlots - 4 are kept or created and
        // the rest are destroyed. With kGmPosseSlots or more dolls, none remain.
        uint32_t wanted = dolls >= kGmPosseSlots ? 0 : kGmPosseSlots - dolls;
        for (int32_t id = 0; id < int32_t(kGmPosseSlots); ++id) {
            HFrame child = FrGetChild(frame, id);
            if (wanted) {
                --wanted;
                if (!child) {
                    child = FrCreate(frame, kPlaceholderStyle, id, GmAgentDollProc, 0, nullptr);
                    FrSend(child, kGmAgentDollSetFraming, &kFraming);
                    FrSend(child, kGmAgentDollSetColour, &kPlaceholder);
                }
                // The placeholders follow the dolls.
                FrMoveInOrder(child, 1, 0);
            } else if (child) {
                FrDestroy(child);
            }
        }
        // The slot count changed, and OnMeasure's width depends on it.
        FrInvalidateSize(frame);
    }

    void GmPosseRosterRebuild() {
        Array<HFrame> dolls(kGmPosseSlots);
        // All doll children are collected before any is destroyed, so the walk over the child
        // order does not run over frames being removed.
        for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
            if (IsDollId(FrGetChildId(c)))
                dolls.Add(c);
        for (HFrame d : dolls)
            FrDestroy(d);
        const uint32_t player = s->playerNumber();
        // The player's own doll is added first, so it leads the heroes in child order.
        if (uint32_t own = s->playerAgent(player))
            GmPosseRosterAddDoll(own);
        const uint32_t party = s->ownParty();
        const uint32_t count = party ? s->heroCount(party) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t agent = 0, owner = 0;
            ASSERT_AS(s->hero(party, i, &agent, &owner), kSource);
            // The party's heroes come from the server: one without an agent
            // yet, or shown already, gets no second doll.
            if (owner == player && agent && agent < uint32_t(kGmPosseDollBase) && !Doll(agent))
                GmPosseRosterAddDoll(agent);
        }
        // A selection lost in the rebuild, or never set, falls back to the player's own agent.
        if (!selected || !Doll(selected))
            GmPosseRosterSelect(s->playerAgent(player));
        GmPosseRosterFillSlots();
    }

    void GmPosseRosterSelect(uint32_t agent) {
        if (agent == selected)
            return;
        const uint32_t previous = selected;
        selected = agent;
        // The first selection from 0 does not notify the parent; each later change does, and
        // restores the old doll's normal colour.
        if (previous) {
            FrNotify(frame, kGmPosseNotifySelected, agent);
            if (HFrame old = Doll(previous)) {
                FrSend(old, kGmAgentDollSetColour, &kNormal);
                FrSend(old, kGmAgentDollHighlightB);
            }
        }
        if (HFrame doll = agent ? Doll(agent) : 0) {
            FrSend(doll, kGmAgentDollSetColour, &kSelected);
            FrSend(doll, kGmAgentDollHighlightB, 1);
        }
        // s_shared is updated before the broadcast. When the broadcast returns to each roster,
        // Select(s_shared) is a no-op here and only brings the other rosters in line, so it does
        // not broadcast again.
        if (agent != s_shared) {
            s_shared = agent;
            FrBroadcast(kGmPosseEvtSelection);
        }
    }

    void OnHeroJoined(const PyCliHeroEvent* e) {
        // Only events with party 0 and a hero record count; heroes of other owners and heroes
        // already shown are skipped.
        if (!e || e->party != 0 || !e->hero)
            return;
        const PartyClient::Hero* hero = e->hero;
        if (hero->owner != s->playerNumber())
            return;
        if (!hero->agent || Doll(hero->agent))
            return;
        // A doll's child id is its agent above kGmPosseDollBase: an agent
        // the ids cannot hold gets no doll.
        if (hero->agent >= uint32_t(kGmPosseDollBase)) {
            LogPrintfA(2, "GmPosseRosterProc(): hero agent %u is past the dolls' ids; no doll", hero->agent);
            return;
        }
        GmPosseRosterAddDoll(hero->agent);
        GmPosseRosterFillSlots();
    }

    void OnHeroLeft(const PyCliHeroRemoveEvent* e) {
        if (!e || e->party != 0 || e->owner != s->playerNumber())
            return;
        const uint32_t agent = e->agent;
        // The party's heroes come from the server: one that got no doll as
        // it joined (its agent past the dolls' ids) has none to take away.
        HFrame doll = agent < uint32_t(kGmPosseDollBase) ? Doll(agent) : 0;
        // An agent outside the doll ids is looked up as no doll and only logged.
        if (!doll) {
            LogPrintfA(2, "GmPosseRosterProc(): hero agent %u leaves without a doll", agent);
            return;
        }
        // The selection moves to the controlled agent before the doll goes, so the selection never
        // names a destroyed doll.
        if (agent == selected)
            GmPosseRosterSelect(s->controlledAgent());
        FrDestroy(doll);
        GmPosseRosterFillSlots();
    }

    float GmPosseRosterSlotSize(float available) const {
        Array<HFrame> slots(kGmPosseSlots);
        Slots(&slots);
        if (slots.Empty())
            return 0;
        // Example: 300 wide over 8 slots gives 37.5, so the slots are 37.5 by 56.25; 500 over 8
        // would give 62.5, capped at 45. A negative width counts as 0.
        return std::min(kMaxSlotWidth, std::max(0.0f, available) / float(slots.Count()));
    }

    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        const float w = GmPosseRosterSlotSize(laid->clientWidth);
        FrRect rect = {0, 0, laid->clientWidth, laid->clientHeight};
        Array<HFrame> slots(kGmPosseSlots);
        Slots(&slots);
        // Each slot is docked at the top left and its width cut from the rect, so slots run left
        // to right in child order, dolls before placeholders.
        FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, w, w * kSlotAspect, 0, 0, 0, 0};
        for (HFrame c : slots)
            FrDock(c, kFrDockTop | kFrDockLeft | kFrDockCutWidth, &rect, &size);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        Array<HFrame> slots(kGmPosseSlots);
        Slots(&slots);
        const float w = GmPosseRosterSlotSize(m->availableWidth);
        *m->size = {w * float(slots.Count()), w * kSlotAspect};
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (!IsDollId(n->childId))
            return;
        // The child id minus the doll base gives back the agent.
        const uint32_t agent = uint32_t(n->childId - kGmPosseDollBase);
        if (n->code == kGmAgentDollNotifyPressed.code) {
            const FrMouseMsg* mouse = FrWParam(kGmAgentDollNotifyPressed, n);
            if (mouse && mouse->button == 0)
                GmPosseRosterSelect(agent);
        } else if (n->code == kGmAgentDollNotifyHover.code) {
            // Hover is passed on as highlight A, so it stays separate from the selection's
            // highlight B.
            FrSend(n->frame, kGmAgentDollHighlightA, FrWParam(kGmAgentDollNotifyHover, n));
        }
    }
};

}  // namespace

uintptr_t GmPosseRosterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Roster messages are handled only once the instance object exists; before that everything
    // goes to UiCtlInstance.
    if (m->userData && *m->userData) {
        CPosseRoster* roster = UiCtlInstanceGetObject<CPosseRoster>(m);
        switch (m->code) {
        case kGmPosseGetSelected.code:
            ASSERT_AS(l, kSource);
            *FrLParam(kGmPosseGetSelected, l) = roster->selected;
            return FrDefProc(m, w, l);
        case kGmPosseSelect.code:
            roster->GmPosseRosterSelect(FrWParam(kGmPosseSelect, w));
            return FrDefProc(m, w, l);
        case kPyCliEventOwnParty.code:
            roster->GmPosseRosterRebuild();
            return FrDefProc(m, w, l);
        case kPyCliEventHeroAdd.code:
            roster->OnHeroJoined(FrWParam(kPyCliEventHeroAdd, w));
            return FrDefProc(m, w, l);
        case kPyCliEventHeroRemove.code:
            roster->OnHeroLeft(FrWParam(kPyCliEventHeroRemove, w));
            return FrDefProc(m, w, l);
        case kGmPosseEvtSelection.code:
            // Each roster, the sender included, takes the shared selection.
            roster->GmPosseRosterSelect(s_shared);
            return FrDefProc(m, w, l);
        default:
            break;
        }
    }
    return UiCtlInstance<CPosseRoster>(m, w, l);
}

// Null restores the real services.
void GmPosseSetServices(const GmPosseServices* services) { s = services ? services : &kReal; }
