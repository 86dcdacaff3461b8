#include "GmViewLocal.h"
#include "At.h"
#include "EdError.h"
#include "FrBroadcast.h"

// The labels above agents as the view makes and ends them: floating texts
// and numbers, speech bubbles, name plates and party markers are children
// of the view whose id is a base plus the agent or the event's key. Several
// children may share an id, so ending them takes every one.

namespace {

constexpr int32_t kLabelPriority = -7;
constexpr uint32_t kPlateStyle = 256;

const uint32_t kLabelEvents[] = {
    kGmEvtLabelCharState, kGmEvtFloatText,  kGmEvtFloatTextEnd, kGmEvtFloatNumber, kGmEvtFloatNumberEnd,
    kGmEvtFloatModel,     kGmEvtFloatModelEnd, kGmEvtBubble,    kGmEvtBubbleEnd,   kGmEvtNameShown,
    kGmEvtNameHidden,     kGmEvtNameChanged,
};

void DestroyAll(HFrame view, int32_t id) {
    while (HFrame child = FrGetChild(view, id))
        FrDestroy(child);
}

// The first word of every label record is its key.
uint32_t KeyOf(uintptr_t record) { return *reinterpret_cast<const uint32_t*>(record); }

void CreateLabel(HFrame view, uint32_t base, uint32_t style, FrProc proc, uintptr_t record, bool priority) {
    HFrame label = FrCreate(view, style, GmViewMakeChildId(base, KeyOf(record)), proc, record, nullptr);
    if (priority)
        FrSetPriority(label, kLabelPriority);
}

}  // namespace

void GmViewRegisterLabelEvents(HFrame view) {
    for (uint32_t code : kLabelEvents)
        FrRegisterBroadcast(view, code);
}

void GmViewAddBubble(HFrame view, const AtMonologRecord* record) {
    ASSERT(record);
    DestroyAll(view, GmViewMakeChildId(kAtChildBubble, record->agent));
    CreateLabel(view, kAtChildBubble, 0, AtMonologProc, uintptr_t(record), true);
}

// Never on mission maps, world-1 maps, map types 13 and 19, or maps with
// the flags 0x80010.
bool GmViewPartyMarkersAllowed() {
    const GmEventServices* e = GmViewGetEventServices();
    uint32_t type = e->mapType();
    return GmViewGetNpcServices()->mapWorld() != 1 && !GmViewGetServices()->missionMap() && type != 19 &&
           type != 13 && !(e->mapFlags() & 0x80010);
}

void GmViewAddPartyMarker(HFrame view, uint32_t player, uint32_t partySize) {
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
    // White for a party of one; a larger party's marker has no red.
    const AtPartyRecord record = {player, partySize, partySize == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu};
    HFrame marker = FrCreate(view, kPlateStyle, id, AtPartyProc, uintptr_t(&record), nullptr);
    FrSetPriority(marker, kLabelPriority);
}

bool GmViewOnLabelEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kGmEvtLabelCharState: {
        auto* state = reinterpret_cast<const uint32_t*>(wparam);
        if (int32_t(state[1]) < 0)
            if (HFrame plate = FrGetChild(view, GmViewMakeChildId(kAtChildName, state[0])))
                FrSendMessage(plate, kAtEvtCharState, wparam, 0);
        return true;
    }
    case kGmEvtFloatText:
        CreateLabel(view, kAtChildFloat, 0, AtFloatProc, wparam, true);
        return true;
    case kGmEvtFloatNumber:
        CreateLabel(view, kAtChildFloat, 0, AtModelNumberProc, wparam, true);
        return true;
    case kGmEvtFloatModel:
        CreateLabel(view, kAtChildFloat, 0, AtModelTextProc, wparam, true);
        return true;
    case kGmEvtFloatTextEnd:
    case kGmEvtFloatNumberEnd:
    case kGmEvtFloatModelEnd:
        DestroyAll(view, GmViewMakeChildId(kAtChildFloat, KeyOf(wparam)));
        return true;
    case kGmEvtBubble:
        GmViewAddBubble(view, reinterpret_cast<const AtMonologRecord*>(wparam));
        return true;
    case kGmEvtBubbleEnd:
        DestroyAll(view, GmViewMakeChildId(kAtChildBubble, KeyOf(wparam)));
        return true;
    case kGmEvtNameShown:
        CreateLabel(view, kAtChildName, kPlateStyle, AtNameProc, wparam, false);
        return true;
    case kGmEvtNameHidden:
        DestroyAll(view, GmViewMakeChildId(kAtChildName, KeyOf(wparam)));
        return true;
    case kGmEvtNameChanged:
        if (HFrame plate = FrGetChild(view, GmViewMakeChildId(kAtChildName, KeyOf(wparam))))
            FrSendMessage(plate, kAtEvtNameUpdate, wparam, 0);
        return true;
    default:
        return false;
    }
}
