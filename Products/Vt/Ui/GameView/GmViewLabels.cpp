#include "GmViewLocal.h"
#include "At.h"
#include "AvAgent.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliQuery.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FriendApi.h"
#include "GmPerson.h"
#include "GuCli.h"
#include "GuildLocal.h"
#include <cstddef>

// The labels above agents as the view makes and ends them: floating texts
// and numbers, speech bubbles, name plates and party markers are children
// of the view whose id is a base plus the agent or the event's key. Several
// children may share an id, so ending them takes every one.

namespace {

constexpr int32_t kLabelPriority = -7;
constexpr uint32_t kPlateStyle = 256;

const uint32_t kLabelEvents[] = {
    kAvEventCharState.code, kAvEventPostText.code,  kGmEvtFloatTextEnd.code, kAvEventPostCombat.code, kGmEvtFloatNumberEnd.code,
    kAvEventPostBubble.code,     kGmEvtFloatModelEnd.code, kChCliEventAgentText.code,    kGmEvtBubbleEnd.code,   kAvEventLabelShown.code,
    kAvEventLabelHidden.code,     kAvEventLabelChanged.code,   kFriendEventChanged.code, kGuCliEventMemberUpdate.code,
    kAvEventCharViewCreated.code, kChCliEventPlayerGroup.code,
};

// The agent views' floating-number record is the number label's creation
// record: kind, other agent and number sit where the label reads them.
static_assert(offsetof(AvFloatEvent, word1) == offsetof(AtModelRecord, kind) &&
              offsetof(AvFloatEvent, words[5]) == offsetof(AtModelRecord, other) &&
              offsetof(AvFloatEvent, words[6]) == offsetof(AtModelRecord, number) &&
              sizeof(AvFloatEvent) == sizeof(AtModelRecord));

// Player characters; on observer maps every character of a player.
constexpr uint32_t kPlayerViews = 0x2000100, kObserverPlayerViews = 0x100;

bool RealPlayerParty(uint32_t player, uint32_t* head, uint32_t* size) {
    return ChCliGetPlayerLeaderGroupInfo(player, head, size);
}
uint32_t RealAgentPlayer(uint32_t agent) { return AvGetPlayerNumber(agent); }
void RealListAgents(uint32_t mask, Array<uint32_t>* out) { AvListAgents(mask, out); }
const GmPartyMarkerServices kRealMarkerServices = {RealPlayerParty, RealAgentPlayer, RealListAgents};
const GmPartyMarkerServices* s_markerServices = &kRealMarkerServices;

void DestroyAll(HFrame view, int32_t id) {
    while (HFrame child = FrGetChild(view, id))
        FrDestroy(child);
}

// The first word of every label record is its key.
// The agent views' label record is the plate's record word for word.
AtNameRecord NameRecordOf(const AvLabelEvent& e) {
    return {e.agent,      e.visible,    e.visibleAgain, e.text,       e.style,       e.colour,
            e.extra,      e.selected,   e.secondText,   e.secondColour, e.secondExtra};
}

// The label takes the event's record as its creation record; its agent is
// the key of its child id.
template <class Record>
void CreateLabel(HFrame view, uint32_t base, uint32_t style, FrProc proc, const Record* record, bool priority) {
    HFrame label = FrCreate(view, style, GmViewMakeChildId(base, record->agent), proc,
                            reinterpret_cast<uintptr_t>(record), nullptr);
    if (priority)
        FrSetPriority(label, kLabelPriority);
}

// Person notices: a friend or guild member who comes online (kind 0) or
// goes offline (kind 1) is told in the chat. Both events carry the status
// from before the change. A friend's first status after the login comes
// from "not set" (4) and tells nothing, so the whole list does not
// announce itself at every login; only the friends list speaks, not the
// ignored or the client's own lists.
void OnFriendChanged(const FriendChangeEvent* e) {
    if (!e || !e->entry || !GmPersonExists())
        return;
    const FriendEntry* f = e->entry;
    if (f->kind != kFriendKindFriend)
        return;
    const bool online = f->status != 0 && f->status != kFriendStatusNotSet;
    if (e->status == 0 && online && f->characterName[0])
        GmPersonSetSecondName(f->characterName, f->name);
    else if (e->status != 0 && e->status != kFriendStatusNotSet && f->status == 0)
        GmPersonSetSecondNameAlt(f->characterName, f->name);
}

// A guild member's change: {the member's name as the guild client hands it
// out, the time and the status before}.
void OnGuildMemberChanged(const GuCliMemberUpdateEvent* record) {
    GuildMemberRec m;
    if (!record || !GmPersonExists() || !GuildMemberFromName(record->name, &m))
        return;
    const bool before = record->previousValueC != 0, now = m.status != 0;
    if (before == now)
        return;
    if (now)
        GmPersonSetThirdName(m.characterName, m.memberName);
    else
        GmPersonSetThirdNameAlt(m.characterName, m.memberName);
}

}  // namespace

void GmViewRegisterLabelEvents(HFrame view) {
    for (uint32_t code : kLabelEvents)
        FrRegisterBroadcast(view, code);
}

void GmViewAddBubble(HFrame view, const AtMonologRecord* record) {
    ASSERT(record);
    DestroyAll(view, GmViewMakeChildId(kAtChildBubble, record->agent));
    CreateLabel(view, kAtChildBubble, 0, AtMonologProc, record, true);
}

// Never on mission maps, world-1 maps, map types 13 and 19, or maps with
// the flags 0x80010.
bool GmViewPartyMarkersAllowed() {
    const GmEventServices* e = GmViewGetEventServices();
    uint32_t type = e->mapType();
    return GmViewGetNpcServices()->mapWorld() != 1 && !GmViewGetServices()->missionMap() && type != 19 &&
           type != 13 && !(e->mapFlags() & 0x80010);
}

const GmPartyMarkerServices* GmViewGetPartyMarkerServices() { return s_markerServices; }

void GmViewSetPartyMarkerServices(const GmPartyMarkerServices* services) {
    s_markerServices = services ? services : &kRealMarkerServices;
}

// Only over a player who heads a party: the party's record then carries the
// player's own number.
void GmViewAddPartyMarker(HFrame view, uint32_t player) {
    if (!GmViewPartyMarkersAllowed())
        return;
    const AtServices* s = AtGetServices();
    AtAgentId agent = s->playerAgent(player);
    if (!agent || !s->hasView(agent))
        return;
    int32_t id = GmViewMakeChildId(kAtChildParty, agent);
    DestroyAll(view, id);
    if (agent == s->localAgent())
        return;
    uint32_t head = 0, partySize = 0;
    if (!s_markerServices->playerParty(player, &head, &partySize) || head != player)
        return;
    // White for a party of one; a larger party's marker has no red.
    const AtPartyRecord record = {player, partySize, partySize == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu};
    HFrame marker = FrCreate(view, kPlateStyle, id, AtPartyProc, uintptr_t(&record), nullptr);
    FrSetPriority(marker, kLabelPriority);
}

void GmViewCreatePartyMarkers(HFrame view) {
    if (!GmViewPartyMarkersAllowed())
        return;
    Array<uint32_t> agents(64);
    s_markerServices->listAgents(GmViewGetServices()->observerMap() ? kObserverPlayerViews : kPlayerViews, &agents);
    for (uint32_t agent : agents)
        if (uint32_t player = s_markerServices->agentPlayer(agent))
            GmViewAddPartyMarker(view, player);
}

bool GmViewOnLabelEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kAvEventCharViewCreated.code:
        // Another handler of the view follows the agent too.
        if (uint32_t player = s_markerServices->agentPlayer(FrWParam(kAvEventCharViewCreated, wparam)))
            GmViewAddPartyMarker(view, player);
        return false;
    case kChCliEventPlayerGroup.code:
        GmViewAddPartyMarker(view, FrWParam(kChCliEventPlayerGroup, wparam));
        return true;
    case kAvEventCharState.code: {
        const AvCharStateEvent* state = FrWParam(kAvEventCharState, wparam);
        if (int32_t(state->state) < 0)
            if (HFrame plate = FrGetChild(view, GmViewMakeChildId(kAtChildName, state->agent)))
                FrSend(plate, kAtCodeCharState, state);
        return true;
    }
    case kAvEventPostText.code:
        CreateLabel(view, kAtChildFloat, 0, AtFloatProc, FrWParam(kAvEventPostText, wparam), true);
        return true;
    case kAvEventPostCombat.code:
        CreateLabel(view, kAtChildFloat, 0, AtModelNumberProc, FrWParam(kAvEventPostCombat, wparam), true);
        return true;
    case kAvEventPostBubble.code:
        CreateLabel(view, kAtChildFloat, 0, AtModelTextProc, FrWParam(kAvEventPostBubble, wparam), true);
        return true;
    case kGmEvtFloatTextEnd.code:
    case kGmEvtFloatNumberEnd.code:
    case kGmEvtFloatModelEnd.code:
        // The three ends carry the same record.
        DestroyAll(view, GmViewMakeChildId(kAtChildFloat, *FrWParam(kGmEvtFloatTextEnd, wparam)));
        return true;
    case kChCliEventAgentText.code: {
        const ChCliAgentTextEvent* e = FrWParam(kChCliEventAgentText, wparam);
        // No time and no shortening: the bubble times itself by the text.
        const AtMonologRecord bubble = {e->agent, reinterpret_cast<const uint16_t*>(e->text), e->zero[0], e->zero[1]};
        GmViewAddBubble(view, &bubble);
        return true;
    }
    case kFriendEventChanged.code:
        OnFriendChanged(FrWParam(kFriendEventChanged, wparam));
        return true;
    case kGuCliEventMemberUpdate.code:
        OnGuildMemberChanged(FrWParam(kGuCliEventMemberUpdate, wparam));
        return true;
    case kGmEvtBubbleEnd.code:
        DestroyAll(view, GmViewMakeChildId(kAtChildBubble, *FrWParam(kGmEvtBubbleEnd, wparam)));
        return true;
    case kAvEventLabelShown.code: {
        const AtNameRecord plate = NameRecordOf(*FrWParam(kAvEventLabelShown, wparam));
        CreateLabel(view, kAtChildName, kPlateStyle, AtNameProc, &plate, false);
        return true;
    }
    case kAvEventLabelHidden.code:
        DestroyAll(view, GmViewMakeChildId(kAtChildName, FrWParam(kAvEventLabelHidden, wparam)));
        return true;
    case kAvEventLabelChanged.code: {
        const AtNameRecord record = NameRecordOf(*FrWParam(kAvEventLabelChanged, wparam));
        if (HFrame plate = FrGetChild(view, GmViewMakeChildId(kAtChildName, record.agent)))
            FrSend(plate, kAtCodeNameUpdate, &record);
        return true;
    }
    default:
        return false;
    }
}
