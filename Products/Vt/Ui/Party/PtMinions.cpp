/*
 * Shows the party's minion and spirit agents in two collapsible groups. Each group is a header
 * over a frame list. The roster is filled at creation from PyCli's minion list and then kept
 * current by the minion add and remove broadcasts. PtMinionRosterProc routes frame messages to a
 * CMinionRoster, and PtMinionWindowProc hosts that roster in a scroll view. The roster raises a
 * changed flag on every entry or visibility change, and the window takes and clears that flag
 * through kPtRosterTakeChanged when the view reports a resize, then resizes itself. Headers stay
 * hidden until their list gains an entry.
 */
#include "CtlFrameList.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"

// The minion roster: the own party's allied agents that are minions (NPC
// flag 0x100) or spirits (0x4000), which the party roster leaves out, in
// two groups. Its selection is kept but lights no entry.

namespace {

constexpr uint32_t kNpcMinion = 0x100, kNpcObserved = 0x400, kNpcSpirit = 0x4000;
constexpr uint32_t kMinionsText = 88052, kSpiritsText = 94075;
constexpr uint32_t kMouseFlags = 0x11;
constexpr float kShift = 5;

class CMinionRoster : public UiClassWindow {
public:
    // Taken from the first creation word; OnEvent drops events whose party differs.
    uint32_t party = 0;
    // Set to 1 by every entry or group visibility change, and read and reset only through
    // kPtRosterTakeChanged.
    uint32_t changed = 0;
    // Last selection passed through Select, or an empty record after a deselect.
    PtRosterSelection selection = {};

    // Any list id other than kPtMinionList maps to the spirits header.
    static int32_t HeaderOf(int32_t list) {
        return list == kPtMinionList ? kPtMinionListHeader : kPtMinionSpiritsHeader;
    }

    void OnCreate(const uintptr_t* create) override {
        party = uint32_t(create[0]);
        // In join mode no lists or headers are created and no broadcasts are registered, so the
        // roster stays empty.
        if (FrTestStyle(frame, kPtRosterJoinMode))
            return;
        for (const auto& g :
             {std::pair<int32_t, uint32_t>{kPtMinionList, kMinionsText}, {kPtMinionSpirits, kSpiritsText}}) {
            FrCreate(frame, 0x300, g.first, CtlFrameListProc, 0, nullptr);
            HFrame header = FrCreate(frame, 0x2300, HeaderOf(g.first), UiCtlGroupHeaderProc,
                                     uintptr_t(TextEncodeString(g.second)), nullptr);
            // Each header starts open but hidden; Add shows it once its list gains an entry.
            FrSend(header, kUiGroupHeaderSetOpen, 1);
            FrShow(header, 0);
        }
        // Lists the minions already known, then registers for the broadcasts that bring later
        // changes.
        for (uint32_t i = 0, n = PyCliGetPartyMinionCount(party); i < n; ++i) {
            const uint32_t* agent = PyCliGetPartyMinion(party, i);
            ASSERT(agent);
            Add(*agent);
        }
        FrRegisterBroadcast(frame, kPyCliEventMinionAdd.code);
        FrRegisterBroadcast(frame, kPyCliEventMinionRemove.code);
    }

    void Add(uint32_t agent) {
        const uint32_t flags = PtGetServices()->npcFlags(agent);
        if (!(flags & (kNpcMinion | kNpcSpirit)))
            return;
        // In observer look only agents that also carry the observed flag are listed.
        if (FrTestStyle(frame, kPtRosterObserverLook) && !(flags & kNpcObserved))
            return;
        // An agent with both flags goes to the spirits list.
        const int32_t listId = flags & kNpcSpirit ? kPtMinionSpirits : kPtMinionList;
        HFrame list = FrGetChild(frame, listId);
        ASSERT(list);
        // The agent id is the item id, so a repeated add of the same agent is logged and dropped.
        if (CtlFrameListGetItem(list, int32_t(agent))) {
            LogPrintfA(2, "PtMinionRosterProc(): agent %u is already listed; ignored", agent);
            return;
        }
        // record and agent live on this stack frame, so their pointers are valid only during
        // CtlFrameListAddItem.
        const PtEntryCreate record = {party, &agent};
        HFrame item = CtlFrameListAddItem(list, int32_t(agent), {FrTestStyle(frame, 0x7FFF), PtTeamAgentEntryProc,
                                                                 uintptr_t(&record)});
        // New entries follow the roster's enabled state.
        FrEnable(item, FrIsEnabled(frame));
        FrShow(FrGetChild(frame, HeaderOf(listId)), 1);
        changed = 1;
    }

    void Remove(uint32_t agent) {
        // Picks the list by the same spirit test as Add.
        const int32_t listId = PtGetServices()->npcFlags(agent) & kNpcSpirit ? kPtMinionSpirits : kPtMinionList;
        HFrame list = FrGetChild(frame, listId);
        ASSERT(list);
        if (CtlFrameListGetItem(list, int32_t(agent)))
            FrSend(list, kCtlFrameListRemove, int32_t(agent));
        // The header is hidden once its list is empty, even when the agent was not listed; changed
        // is set either way.
        if (FrAsk(list, kCtlFrameListIsEmpty))
            FrShow(FrGetChild(frame, HeaderOf(listId)), 0);
        changed = 1;
    }

    void Select(const PtRosterSelection& s) {
        const bool current = selection.selected && selection.kind == s.kind && selection.id == s.id;
        // A deselect is ignored unless it names the current selection; a select always goes
        // through, even when it repeats the current one.
        if (!s.selected && !current)
            return;
        // A deselect clears the stored record entirely rather than keeping its kind and id.
        selection = s.selected ? s : PtRosterSelection{};
        PtRosterSelection told = s;
        FrNotify(frame, kPtRosterNotifySelection, &told);
    }

    void OnEnableChanged(int32_t enabled) override {
        // The roster, both lists and every entry follow the new enabled state together.
        FrMouseSetFlags(frame, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
        for (int32_t id : {kPtMinionList, kPtMinionSpirits}) {
            HFrame list = FrGetChild(frame, id);
            // The lists are absent in join mode.
            if (!list)
                continue;
            FrMouseSetFlags(list, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
            for (HFrame item = FrGetChildByOrder(list, kFrFirstChild, 0); item;
                 item = FrGetChildByOrder(list, kFrNextChild, item))
                FrEnable(item, int(enabled));
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Opening or closing a header shows or hides its list and forces a new layout and size.
        if (n->childId == kPtMinionListHeader || n->childId == kPtMinionSpiritsHeader) {
            if (n->code != kUiGroupHeaderNotifyOpen.code)
                return;
            FrShow(FrGetChild(frame, n->childId == kPtMinionListHeader ? kPtMinionList : kPtMinionSpirits),
                   n->wparam ? 1 : 0);
            FrRequestLayout(frame);
            FrInvalidateSize(frame);
            changed = 1;
            return;
        }
        // Header ids above kPtMinionSpirits end here, as do non-item notes and item notes without
        // a payload.
        if (n->childId > kPtMinionSpirits || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (note->code == kPtEntryNotifySelect.code)
            if (const PtRosterSelection* s = FrWParam(kPtEntryNotifySelect, note))
                Select(*s);
    }

    // Each header and list sits 5 units above its running place; the
    // measured height leaves those 5 units out.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Children go top first in decreasing y: with client height 100 and a 20-high header, y
        // becomes 80 and the header is placed at 85; a 50-high list after it gets y 30 and
        // position 35.
        float y = r->clientHeight;
        for (int32_t listId : {kPtMinionList, kPtMinionSpirits}) {
            for (HFrame f : {FrGetChild(frame, HeaderOf(listId)), FrGetChild(frame, listId)}) {
                if (!f || !FrIsShown(f))
                    continue;
                Vec2 size = {0, 0};
                // Each shown child is measured against the full client size and then stretched to
                // the full width.
                FrMeasure(&size, f, {r->clientWidth, r->clientHeight});
                FrSetSize(f, {r->clientWidth, size.y});
                y -= size.y;
                FrSetPosition(f, {0, y + kShift});
            }
        }
    }
    // Height is the sum of the shown headers and lists; width is whatever is available.
    void Measure(const FrMeasureRecord* r) {
        float height = 0;
        for (int32_t id : {kPtMinionListHeader, kPtMinionList, kPtMinionSpiritsHeader, kPtMinionSpirits}) {
            HFrame f = FrGetChild(frame, id);
            if (!f || !FrIsShown(f))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, f, {r->availableWidth, r->availableHeight});
            height += size.y;
        }
        *r->size = {r->availableWidth, height};
    }

    void OnEvent(uint32_t code, uintptr_t w) {
        // Events for another party, and every event in join mode, are ignored.
        if (PtEventParty(code, w) != party || FrTestStyle(frame, kPtRosterJoinMode))
            return;
        if (code == kPyCliEventMinionAdd.code) {
            // An add event without a minion pointer is dropped.
            if (const uint32_t* minion = FrWParam(kPyCliEventMinionAdd, w)->minion)
                Add(*minion);
        } else if (code == kPyCliEventMinionRemove.code) {
            Remove(FrWParam(kPyCliEventMinionRemove, w)->value);
        }
    }
};

}  // namespace

uintptr_t PtMinionRosterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kPtRosterGetSelection.code: {
        PtRosterSelection* out = FrWParam(kPtRosterGetSelection, w);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<CMinionRoster>(m)->selection;
        return 0;
    }
    // A second ask with no change in between returns 0.
    case kPtRosterTakeChanged.code: {
        auto* roster = UiCtlInstanceGetObject<CMinionRoster>(m);
        const uint32_t was = roster->changed;
        roster->changed = 0;
        return was;
    }
    case kFrCodeMeasure.code: {
        // The default measure runs first, and the roster then overwrites the size with its own.
        const uintptr_t result = UiCtlInstance<CMinionRoster>(m, w, l);
        UiCtlInstanceGetObject<CMinionRoster>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    case kPyCliEventMinionAdd.code:
    case kPyCliEventMinionRemove.code:
        // Minion broadcasts update the roster and then go to FrDefProc rather than the instance
        // handler.
        UiCtlInstanceGetObject<CMinionRoster>(m)->OnEvent(m->code, w);
        return FrDefProc(m, w, l);
    default: break;
    }
    return UiCtlInstance<CMinionRoster>(m, w, l);
}

uintptr_t PtMinionWindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMayClose.code:
        // The close query goes to the parent together with the close message's lparam.
        FrNotify(m->frame, kPtMinionWindowNotifyMayClose, {}, FrLParam(kFrCodeMayClose, l));
        return 0;
    case kFrCodeCreate.code: {
        // The scroll view creates a PtMinionRosterProc frame as its content.
        const CtlViewChild content = {0, PtMinionRosterProc, 0};
        FrCreate(m->frame, 0x20380, 0, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        PtRegisterPartyEvents(m->frame);
        return 0;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // The window resizes only when the view reports a resize and the roster had a pending
        // change; the ask also clears that change.
        if (n->childId == 0 && n->code == kCtlViewNotifyResized.code &&
            FrSend(CtlViewGetContent(n->frame), kPtRosterTakeChanged))
            PtFrameResize(m->frame);
        return 0;
    }
    case kFrCodeMeasure.code: {
        // The window measures as its scroll view, child 0.
        HFrame content = FrGetChild(m->frame, 0);
        ASSERT(content);
        const auto* r = FrWParam(kFrCodeMeasure, w);
        FrMeasure(r->size, content, {r->availableWidth, r->availableHeight});
        return 0;
    }
    default: break;
    }
    // Any other party event also resizes the window; other messages return 0 without default
    // handling.
    if (PtIsPartyEvent(m->code))
        PtFrameResize(m->frame);
    return 0;
}
