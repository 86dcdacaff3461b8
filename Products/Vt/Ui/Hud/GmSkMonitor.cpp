/*
 * Shows recent skill uses per agent. The monitor frame creates one panel per agent the first time
 * a skill-times or agent-value broadcast names that agent, hands that first event to the new
 * panel, and from then on the panel hears the broadcasts itself. A panel turns each use into a
 * progress item: an activation that it later completes or interrupts, or an instant use that it
 * fills at once. Each item fades out some seconds after its use. Only the selected agent's panel
 * is visible; a selection change fades panels in and out, and a destroyed character view removes
 * its agent's panel. Panels ask their parent for the selection.
 */
#include "GmSkMonitor.h"
#include "FrCodes.h"
#include "GmHelpGuide.h"
#include "GmChat.h"
#include "GmCtlSkProgress.h"
#include "ChCliCommand.h"
#include "ConstSkill.h"
#include "AvSelect.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>

namespace {

constexpr const char* kSource = "GmSkMonitor";
// The largest agent id the monitor accepts; kGmSkMonitorPanelBase plus this is 0x1FFFFFE, so every
// panel id fits in int32_t.
constexpr uint32_t kMaxAgent = 0xFFFFFE;
constexpr uint32_t kPanelStyle = 0x80;
constexpr uint32_t kItemStyle = 0x100;
constexpr float kSelectFade = 0.1f;
constexpr float kItemFadeIn = 0.1f;
// Seconds an item stays after its activation time has run out before its fade-out begins; see
// CreateItem.
constexpr float kItemLinger = 5.0f;
constexpr float kItemFadeOut = 1.0f;

// Null means the real skill progress control; GmSkMonitorSetItemProc swaps in another procedure.
FrProc s_itemProc = nullptr;

FrProc ItemProc() { return s_itemProc ? s_itemProc : GmCtlSkProgressProc; }

// State of the monitor frame: the agent whose panel is shown, and a counter that gives each panel
// it shows a higher priority than the one before.
struct Monitor {
    uint32_t selected;
    uint32_t nextPriority;
};
// State of one agent's panel; item ids cycle through the activation range and the instant range
// independently of each other.
struct Panel {
    uint32_t agent;
    int32_t activation;  // the current activation item's id
    int32_t instant;     // the next instant item's id
    uint32_t nextPriority;
};

// The frame's user data holds the pointer stored at creation. The assert requires it to be set, so
// this must not run after the destroy case has cleared it.
template <class T>
T* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<T*>(*m->userData);
}

// Next id in first..last, wrapping: Advance(kGmSkMonitorActivationLast, ...) gives
// kGmSkMonitorActivationFirst, and any id past last wraps as well.
int32_t Advance(int32_t id, int32_t first, int32_t last) { return id >= last ? first : id + 1; }

// An id reused after wrapping first destroys the item that still holds it, so each id names at
// most one child. A nonzero time starts the bar, and zero shows it full at once. The timer is
// keyed by the item id and fires after the time plus kItemLinger: a 2-second activation starts
// fading at 7 seconds, and the timer case then fades it over a second and destroys it. A negative
// time counts as zero for the timer.
void CreateItem(HFrame frame, Panel* p, int32_t id, uint32_t skill, float seconds) {
    if (HFrame old = FrGetChild(frame, id))
        FrDestroy(old);
    HFrame item = FrCreate(frame, kItemStyle, id, ItemProc(), 0, nullptr);
    FrSend(item, kGmSkProgressSetSkill, skill);
    if (seconds != 0.0f)
        FrSend(item, kGmSkProgressStart, &seconds);
    else
        FrSend(item, kGmSkProgressCompletedFull);
    FrFade(item, 0.0f, 1.0f, kItemFadeIn, kFrFadeFromStart);
    FrTimerSet(frame, uint32_t(id), std::max(0.0f, seconds) + kItemLinger);
    FrSetPriority(item, int32_t(p->nextPriority++));
}

// The help guide remembers the skills of the agent the player looks at.
// Skill ids come from the server: one past the table is logged, not noted.
void NoteSkill(HFrame panel, const Panel* p, uint32_t skill) {
    if (!skill)
        return;
    // The monitor answers with its selected agent; the agent outlined under the mouse counts as
    // well.
    const AgentId selected = FrAsk(FrGetParent(panel), kGmSkMonitorGetSelected);
    if (p->agent != selected && p->agent != AvGetOutlined())
        return;
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmSkMonitorPanelProc(): skill %u has no row", skill);
        return;
    }
    GmHelpGuideNoteSkill(skill);
}

// The use an event tells of, read through the event's own record: false
// for an event without one.
bool UseOf(uint32_t code, uintptr_t w, GmSkUseEvent* out) {
    switch (code) {
    case kAvEventSkillTimes.code:
        if (const AvCharSkillTimesEvent* e = FrWParam(kAvEventSkillTimes, w)) {
            *out = {e->agent, e->skill, e->first};
            return true;
        }
        return false;
    // The agent-value event's value is taken as the skill id; instant uses carry no time.
    case kChCliEventAgentValue.code:
        if (const ChCliAgentValueEvent* e = FrWParam(kChCliEventAgentValue, w)) {
            *out = {e->agent, e->value, 0.0f};
            return true;
        }
        return false;
    case kAvEventSkillRelease.code:
    case kAvEventSkillEnd.code:
        // Both release and end are read through the end event's declaration, so the two codes
        // share one record type.
        if (const AvCharSkillEvent* e = FrWParam(kAvEventSkillEnd, w)) {
            *out = {e->agent, e->skill, 0.0f};
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Every panel hears every agent's broadcasts, so uses by other agents are dropped first.
void PanelEvent(HFrame frame, Panel* p, uint32_t code, const GmSkUseEvent* e) {
    if (!e || e->agent != p->agent)
        return;
    NoteSkill(frame, p, e->skill);
    switch (code) {
    case kAvEventSkillTimes.code:
        // The previous activation's item keeps running on its own.
        p->activation = Advance(p->activation, kGmSkMonitorActivationFirst, kGmSkMonitorActivationLast);
        CreateItem(frame, p, p->activation, e->skill, e->seconds);
        break;
    case kChCliEventAgentValue.code:
        if (!e->skill)
            return;
        // Instant items take the current id and then advance, so the first one uses
        // kGmSkMonitorInstantFirst. Activations advance before they create.
        CreateItem(frame, p, p->instant, e->skill, 0.0f);
        p->instant = Advance(p->instant, kGmSkMonitorInstantFirst, kGmSkMonitorInstantLast);
        break;
    case kAvEventSkillRelease.code:
    case kAvEventSkillEnd.code:
        if (!e->skill)
            return;
        // An end reaches only the item at the current activation id. Moving the id afterwards
        // keeps the finished item out of reach of later ends, and the next activation takes a
        // fresh id.
        if (HFrame item = FrGetChild(frame, p->activation))
            FrSend(item, code == kAvEventSkillRelease.code ? kGmSkProgressCompleted : kGmSkProgressInterrupted);
        p->activation = Advance(p->activation, kGmSkMonitorActivationFirst, kGmSkMonitorActivationLast);
        break;
    }
}

// Activation items fill the client area, and instant items are shifted by half the smaller side.
// For 40 by 30, d is 30 and the offset is (15, -15). Any other child id fails an assertion.
void Arrange(HFrame frame, float w, float h) {
    const float d = std::min(w, h);
    for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(frame, kFrNextChild, child)) {
        int32_t id = FrGetChildId(child);
        if (id >= kGmSkMonitorActivationFirst && id <= kGmSkMonitorActivationLast)
            FrSetRect(child, {0.0f, 0.0f}, {w, h});
        else if (id >= kGmSkMonitorInstantFirst && id <= kGmSkMonitorInstantLast)
            FrSetRect(child, {d * 0.5f, -d * 0.5f}, {w, h});  // half a size down and right
        else
            AssertFail("", kSource, __LINE__);
    }
}

// Zero and ids above kMaxAgent are refused, which keeps the panel id arithmetic in range.
bool AgentOk(const GmSkUseEvent* e) { return e && e->agent && e->agent <= kMaxAgent; }

}  // namespace

void GmSkMonitorSetItemProc(FrProc proc) { s_itemProc = proc; }

uintptr_t GmSkMonitorPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        uint32_t agent = uint32_t(*FrWParam(kFrCodeCreate, w));
        ASSERT_AS(agent, kSource);
        // The activation id starts at the range's first value, but the first activation advances
        // before it creates, so activation items begin at the next id.
        auto* p = static_cast<Panel*>(MemAlloc(sizeof(Panel), kMemZero, kSource, __LINE__));
        *p = {agent, kGmSkMonitorActivationFirst, kGmSkMonitorInstantFirst, 0};
        *m->userData = reinterpret_cast<uintptr_t>(p);
        FrMouseSetFlags(m->frame, 0, ~0u);
        // Registers every code in the numeric range from release through skill times.
        for (uint32_t code = kAvEventSkillRelease.code; code <= kAvEventSkillTimes.code; ++code)
            FrRegisterBroadcast(m->frame, code);
        break;
    }
    case kFrCodeDestroy.code:
        MemFree(Object<Panel>(m));
        *m->userData = 0;
        break;
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        Arrange(m->frame, r->clientWidth, r->clientHeight);
        break;
    }
    case kFrCodeChildNotify.code: {
        // A left-button press on an item with the call-out key held names
        // the agent's skill in the chat. The item passes the press record
        // of its picture on.
        auto* n = FrWParam(kFrCodeChildNotify, w);
        const FrMouseMsg* press =
            n->code == kGmSkProgressNotifyPressed.code ? FrWParam(kGmSkProgressNotifyPressed, n) : nullptr;
        if (press && press->button == 0 && GmIsCalloutKeyHeld()) {
            const uint32_t skill = FrAsk(n->frame, kGmSkProgressGetSkill);
            ChCliSend2a(Object<Panel>(m)->agent, skill);
        }
        break;
    }
    // Each item's timer id is its child id, so the timer finds the item to fade; an id with no
    // child is skipped.
    case kFrCodeTimer.code:
        if (HFrame item = FrGetChild(m->frame, int32_t(FrWParam(kFrCodeTimer, w)->id)))
            FrFade(item, 1.0f, 0.0f, kItemFadeOut, kFrFadeDestroy);
        return 0;
    case kAvEventSkillRelease.code:
    case kChCliEventAgentValue.code:
    case kAvEventSkillEnd.code:
    case kAvEventSkillTimes.code:
    {
        GmSkUseEvent use = {};
        if (UseOf(m->code, w, &use))
            PanelEvent(m->frame, Object<Panel>(m), m->code, &use);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}

uintptr_t GmSkMonitorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* s = static_cast<Monitor*>(MemAlloc(sizeof(Monitor), kMemZero, kSource, __LINE__));
        // A selection above kMaxAgent is clamped, so it cannot form a panel id out of range.
        s->selected = std::min<uint32_t>(AvGetSelected(), kMaxAgent);
        *m->userData = reinterpret_cast<uintptr_t>(s);
        FrMouseSetFlags(m->frame, 0, ~0u);
        for (uint32_t code : {uint32_t(kAvEventCharViewDestroyed.code), kAvEventSelection.code, uint32_t(kChCliEventAgentValue.code),
                              uint32_t(kAvEventSkillTimes.code)})
            FrRegisterBroadcast(m->frame, code);
        break;
    }
    case kFrCodeDestroy.code:
        MemFree(Object<Monitor>(m));
        *m->userData = 0;
        break;
    case kChCliEventAgentValue.code:
    case kAvEventSkillTimes.code: {
        GmSkUseEvent use = {};
        const GmSkUseEvent* e = UseOf(m->code, w, &use) ? &use : nullptr;
        if (!AgentOk(e)) {
            // Agent ids come from the game server.
            LogPrintfA(2, "GmSkMonitorProc(): skill use by agent %u ignored", e ? e->agent : 0u);
            return 0;
        }
        // Example: agent 5 gets panel id 0x1000005.
        int32_t id = kGmSkMonitorPanelBase + int32_t(e->agent);
        if (FrGetChild(m->frame, id))
            return 0;  // the panel hears the event itself
        Monitor* s = Object<Monitor>(m);
        // The agent is the panel's creation parameter, which the panel reads back in its create
        // case.
        HFrame panel = FrCreate(m->frame, kPanelStyle, id, GmSkMonitorPanelProc, e->agent, nullptr);
        // The new panel hears the event that made it as it came; it reads
        // the words through the event's own declaration.
        FrSendMessage(panel, m->code, w, l);
        // A panel for another agent starts invisible but still collects items, so selecting that
        // agent later shows its recent uses.
        if (e->agent == s->selected)
            FrSetPriority(panel, int32_t(s->nextPriority++));
        else
            FrSetAlpha(panel, 0.0f);
        return 0;
    }
    case kGmSkMonitorGetSelected.code:
        if (AgentId* out = FrLParam(kGmSkMonitorGetSelected, l))
            *out = Object<Monitor>(m)->selected;
        return 0;
    case kAvEventSelection.code: {
        Monitor* s = Object<Monitor>(m);
        const AvSelectionEvent* e = FrWParam(kAvEventSelection, w);
        const uint32_t agent = e ? e->selected : 0;
        // The previous panel is faded out first. When the same agent is selected again, the
        // fade-in issued next is the later call on that panel.
        if (HFrame old = s->selected ? FrGetChild(m->frame, kGmSkMonitorPanelBase + int32_t(s->selected)) : 0)
            FrFade(old, 1.0f, 0.0f, kSelectFade, 0);
        if (agent && agent <= kMaxAgent)
            if (HFrame now = FrGetChild(m->frame, kGmSkMonitorPanelBase + int32_t(agent))) {
                FrFade(now, 0.0f, 1.0f, kSelectFade, 0);
                FrSetPriority(now, int32_t(s->nextPriority++));
            }
        // Stored even when it is zero or out of range; no panel id can then match it.
        s->selected = agent;
        return 0;
    }
    case kAvEventCharViewDestroyed.code: {
        // The event's word is the agent id itself.
        uint32_t agent = FrWParam(kAvEventCharViewDestroyed, w);
        if (agent && agent <= kMaxAgent)
            if (HFrame panel = FrGetChild(m->frame, kGmSkMonitorPanelBase + int32_t(agent)))
                FrDestroy(panel);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}
