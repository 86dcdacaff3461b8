/*
 * Builds and maintains the party roster window. On creation, CPartyRoster fills its frame lists
 * from the party client: players, henchmen and minions, plus the incoming or outgoing offers when
 * missionMap reports 0. It then keeps those lists in step through the broadcasts it registers for,
 * which OnEvent routes to Add, Remove, Classify and ClearHenchmen. These helpers keep per-kind
 * counters and the single selection beside the lists, and they raise the changed flag. Entry
 * clicks reach Select through OnChildNotify; Select tells the old and new entries and then
 * notifies the parent. PtRosterProc answers the roster's queries and passes other frame messages
 * to the instance.
 */
#include "PtRoster.h"
#include "Array.h"
#include "CtlFrameList.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Log.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"

// The roster keeps its counters and its selection itself: the lists only
// hold the entry frames. What the party events name comes from the server,
// so an event that would add a member twice or remove more than the roster
// holds is logged and ignored.

namespace {

constexpr uint32_t kListStyle = 0x300, kHeaderStyle = 0x2300, kCaptionStyle = 0x2300;
constexpr uint32_t kAlliedHeaderText = 56559, kCommandedHeaderText = 51862;
// NPC flag bits tested by Classify against npcFlags of an agent.
constexpr uint32_t kNpcMinion = 0x100, kNpcObserved = 0x400, kNpcSpirit = 0x4000;
constexpr uint32_t kMouseFlags = 0x11;
constexpr uint32_t kKindCount = 10;

// The selection kind and counter of each list; kinds of none for the
// allied agents, which are not counted.
constexpr uint32_t kListKind[6] = {kPtSelectPlayer, kPtSelectHenchman, kPtSelectInviting,
                                   kPtSelectNone,   kPtSelectNone,     kPtSelectInvited};

class CPartyRoster : public UiClassWindow {
public:
    // Party id taken from the first creation word; events for other parties are dropped by
    // OnEvent.
    uint32_t party = 0;
    // Set to 1 by every add, remove, clear and header toggle; kPtRosterTakeChanged reads it and
    // resets it to 0.
    uint32_t changed = 0;
    // At most one entry is selected at a time; kind 0 means nothing is selected.
    PtRosterSelection selection = {};
    // byKind is indexed by selection kind and total is the sum over counted kinds; both change
    // only through Add, Remove and ClearHenchmen.
    PtRosterCounts counts = {};

    // Returns a null frame for a list that was not created in this mode, e.g. kPtRosterPlayers in
    // join mode or both offer lists when missionMap is non-zero.
    HFrame List(int32_t id) const { return FrGetChild(frame, id); }
    bool JoinMode() const { return FrTestStyle(frame, kPtRosterJoinMode) != 0; }
    // The roster's own style bits within 0x7FFF, handed to each entry it creates.
    uint32_t ItemStyle() const { return FrTestStyle(frame, 0x7FFF); }

    // Lists and headers are created before anything is added, because Add asserts that its list
    // exists. Broadcasts are registered only after the initial fill. Join mode returns before the
    // member lists are filled, since only the inviting list exists then.
    void OnCreate(const uintptr_t* create) override {
        party = uint32_t(create[0]);
        const PtServices* s = PtGetServices();
        if (!JoinMode()) {
            for (int32_t id : {kPtRosterPlayers, kPtRosterHenchmen, kPtRosterCommanded, kPtRosterAllied})
                FrCreate(frame, kListStyle, id, CtlFrameListProc, 0, nullptr);
            // Both headers start hidden; Classify shows one when its first agent arrives.
            MakeHeader(kPtRosterCommandedHeader, kCommandedHeaderText);
            MakeHeader(kPtRosterAlliedHeader, kAlliedHeaderText);
        }
        if (FrTestStyle(frame, kPtRosterCaption)) {
            HFrame caption = FrCreate(frame, kCaptionStyle, kPtRosterCaptionChild, CtlTextMlProc, 0, nullptr);
            CtlTextMlSetText(caption, PtGetInstancePartyName(party));
            if (FrTestStyle(frame, kPtRosterCaptionFaint))
                FrSetAlpha(caption, 0.7f);
        }
        if (s->missionMap() == 0) {
            Array<uint32_t> ids;
            if (JoinMode()) {
                FrCreate(frame, kListStyle, kPtRosterInviting, CtlFrameListProc, 0, nullptr);
                PyCliCopyIncomingOffers(&ids);
                for (uint32_t id : ids)
                    AddParty(kPtRosterInviting, id);
                // When there are offers, join mode starts with the first inviting party selected.
                if (ids.Count())
                    Select({kPtSelectInviting, 1, ids[0]});
                FrRegisterBroadcast(frame, kPyCliEventIncoming.code);
            } else {
                FrCreate(frame, kListStyle, kPtRosterInvited, CtlFrameListProc, 0, nullptr);
                PyCliCopyOutgoingOffers(&ids);
                for (uint32_t id : ids)
                    AddParty(kPtRosterInvited, id);
                FrRegisterBroadcast(frame, kPyCliEventOutgoing.code);
            }
            ids.Free();
            FrRegisterBroadcast(frame, kPyCliEventUnlinked.code);
        }
        if (JoinMode())
            return;
        for (uint32_t i = 0, n = PyCliGetPartyPlayerCount(party); i < n; ++i)
            AddPlayer(PyCliGetPartyPlayer(party, i));
        for (uint32_t i = 0, n = PyCliGetPartyHenchmanCount(party); i < n; ++i)
            AddHenchman(PyCliGetPartyHenchman(party, i));
        // Minions go through Classify, which may place them in the commanded list, place them in
        // the allied list, or drop them.
        for (uint32_t i = 0, n = PyCliGetPartyMinionCount(party); i < n; ++i) {
            const uint32_t* agent = PyCliGetPartyMinion(party, i);
            ASSERT(agent);
            Classify(*agent);
        }
        for (uint32_t code : {uint32_t(kPyCliEventHenchmanAdd.code), uint32_t(kPyCliEventHenchmanRemove.code),
                              uint32_t(kPyCliEventHenchmenClear.code), uint32_t(kPyCliEventPlayerAdd.code), uint32_t(kPyCliEventPlayerRemove.code),
                              uint32_t(kPyCliEventMinionAdd.code), uint32_t(kPyCliEventMinionRemove.code)})
            FrRegisterBroadcast(frame, code);
    }

    void MakeHeader(int32_t id, uint32_t text) {
        // The header is created open, so its list shows once the header itself is shown.
        HFrame header = FrCreate(frame, kHeaderStyle, id, UiCtlGroupHeaderProc, uintptr_t(TextEncodeString(text)),
                                 nullptr);
        FrSend(header, kUiGroupHeaderSetOpen, 1);
        FrShow(header, 0);
    }

    // ---- items ----

    bool Add(int32_t listId, int32_t itemId, uint32_t style, FrProc proc, uintptr_t data, const char* what) {
        HFrame list = List(listId);
        ASSERT(list);
        // A second add of the same id is logged and refused, so counters never count one entry
        // twice.
        if (CtlFrameListGetItem(list, itemId)) {
            LogPrintfA(2, "PtRosterProc(): party %u: %s %d is already in the roster; ignored", party, what,
                       int(itemId));
            return false;
        }
        HFrame item = CtlFrameListAddItem(list, itemId, {style, proc, data});
        // The new item takes the roster's current enabled state, because OnEnableChanged only
        // reaches items that exist when it runs.
        FrEnable(item, FrIsEnabled(frame));
        // kListKind is indexed by list id, so listId must be 0 to 5. Allied and commanded agents
        // map to kPtSelectNone and leave the counters untouched.
        const uint32_t kind = kListKind[listId];
        if (kind != kPtSelectNone) {
            ++counts.byKind[kind];
            Count(+1);
        }
        changed = 1;
        return true;
    }

    void Count(int32_t step) {
        const uint32_t before = counts.total;
        // A negative step wraps in unsigned arithmetic: with a total of 5, Count(-3) adds
        // 0xFFFFFFFD and yields 2.
        counts.total += uint32_t(step);
        // The parent is notified only when total crosses zero. Going 0 to 1 sends 1 and 1 to 0
        // sends 0, while 1 to 2 sends nothing.
        if ((before == 0) != (counts.total == 0))
            FrNotify(frame, kPtRosterNotifyCount, counts.total ? 1u : 0u);
    }

    void AddPlayer(const PartyClient::Player* player) {
        ASSERT(player);
        // The record is a local, so its address passed as creation data is valid only while Add
        // runs.
        const PtEntryCreate record = {party, player};
        Add(kPtRosterPlayers, int32_t(player->number), ItemStyle(), PtPlayerEntryProc, uintptr_t(&record), "player");
    }
    void AddHenchman(const PartyClient::Henchman* henchman) {
        ASSERT(henchman);
        const PtEntryCreate record = {party, henchman};
        Add(kPtRosterHenchmen, int32_t(henchman->agent), ItemStyle(), PtHenchmanEntryProc, uintptr_t(&record),
            "henchman");
    }
    bool AddParty(int32_t listId, uint32_t id) {
        // Inviting-party entries get style 0x8000 and invited ones get 0. The creation data is the
        // party id itself rather than a record.
        return Add(listId, int32_t(id), listId == kPtRosterInviting ? 0x8000u : 0u, PtPartyEntryProc, id, "party");
    }

    void Classify(uint32_t agent) {
        const PtServices* s = PtGetServices();
        const uint32_t flags = s->npcFlags(agent);
        // With the observer look, only agents carrying kNpcObserved are listed at all.
        if (FrTestStyle(frame, kPtRosterObserverLook) && !(flags & kNpcObserved))
            return;
        int32_t listId;
        // Commandability is tested before the minion and spirit flags. A commandable agent with
        // flag 0x100 goes to the commanded list, while one that is not commandable is dropped.
        if (s->isCommandable(agent))
            listId = kPtRosterCommanded;
        else if (flags & (kNpcMinion | kNpcSpirit))
            return;
        else
            listId = kPtRosterAllied;
        const PtEntryCreate record = {party, &agent};
        if (Add(listId, int32_t(agent), ItemStyle(), PtTeamAgentEntryProc, uintptr_t(&record), "allied agent"))
            FrShow(Header(listId), 1);
    }
    HFrame Header(int32_t listId) const {
        // Any list id other than kPtRosterCommanded yields the allied header.
        return FrGetChild(frame, listId == kPtRosterCommanded ? kPtRosterCommandedHeader : kPtRosterAlliedHeader);
    }

    bool Remove(int32_t listId, int32_t itemId, const char* what) {
        HFrame list = List(listId);
        ASSERT(list);
        if (!CtlFrameListGetItem(list, itemId)) {
            LogPrintfA(2, "PtRosterProc(): party %u: %s %d is not in the roster; ignored", party, what, int(itemId));
            return false;
        }
        const uint32_t kind = kListKind[listId];
        // A counted removal is refused if either its kind counter or the total is already 0, so
        // neither wraps below zero.
        if (kind != kPtSelectNone && (!counts.byKind[kind] || !counts.total)) {
            LogPrintfA(2, "PtRosterProc(): party %u: removing %s %d leaves the count below 0; ignored", party, what,
                       int(itemId));
            return false;
        }
        // The successor of a removed inviting party is found while it is
        // still in the list. A player takes a selected hero of his with him.
        uint32_t heroOwner = 0;
        // selection.id is unpacked as a member key whatever its kind; heroOwner is only used when
        // the selection is a hero.
        PtUnpackMemberKey(selection.id, &heroOwner, nullptr);
        // Removing player 5 also drops a selected hero whose member key holds player number 5.
        const bool wasSelected = selection.selected && kind != kPtSelectNone &&
                                 ((selection.kind == kind && selection.id == uint32_t(itemId)) ||
                                  (kind == kPtSelectPlayer && selection.kind == kPtSelectHero &&
                                   heroOwner == uint32_t(itemId)));
        int32_t next = 0;
        bool hasNext = false;
        // The neighbour after the removed party is preferred and the one before is the fallback.
        // If neither exists, hasNext stays false and the selection simply ends.
        if (wasSelected && kind == kPtSelectInviting) {
            HFrame found = 0;
            CtlFrameListFindItem(list, kCtlFrameListAfter, itemId, &found, &next);
            if (!found)
                CtlFrameListFindItem(list, kCtlFrameListBefore, itemId, &found, &next);
            hasNext = found != 0;
        }
        FrSend(list, kCtlFrameListRemove, int32_t(itemId));
        if (kind != kPtSelectNone) {
            --counts.byKind[kind];
            Count(-1);
        }
        changed = 1;
        if (wasSelected) {
            // The item is gone: the selection leaves it without a message.
            PtRosterSelection off = selection;
            off.selected = 0;
            selection = {};
            // With a successor, Select both tells the new entry and notifies the parent. Otherwise
            // only the parent hears, through a record naming the removed item with selected 0.
            if (hasNext)
                Select({kPtSelectInviting, 1, uint32_t(next)});
            else
                FrNotify(frame, kPtRosterNotifySelection, &off);
        }
        return true;
    }

    void RemoveAgent(uint32_t agent) {
        // The allied list is searched before the commanded one, and the first list holding the
        // agent wins. These kinds are uncounted, so only the header visibility changes.
        for (int32_t listId : {kPtRosterAllied, kPtRosterCommanded}) {
            HFrame list = List(listId);
            if (!list || !CtlFrameListGetItem(list, int32_t(agent)))
                continue;
            Remove(listId, int32_t(agent), "allied agent");
            // The header hides again once its list has no entries left.
            if (FrAsk(list, kCtlFrameListIsEmpty))
                FrShow(Header(listId), 0);
            return;
        }
        LogPrintfA(2, "PtRosterProc(): party %u: allied agent %u is not in the roster; ignored", party, agent);
    }

    void ClearHenchmen() {
        HFrame list = List(kPtRosterHenchmen);
        ASSERT(list);
        // The selected henchman hears of it while its entry is there.
        if (selection.selected && selection.kind == kPtSelectHenchman)
            Clear();
        FrSend(list, kCtlFrameListClear);
        // All henchmen leave in one Count step. With 3 henchmen and a total of 3, total drops to 0
        // and a single notification of 0 is sent.
        const uint32_t n = counts.byKind[kPtSelectHenchman];
        counts.byKind[kPtSelectHenchman] = 0;
        if (n)
            Count(-int32_t(n));
        changed = 1;
    }

    // ---- selection ----

    HFrame ItemOf(const PtRosterSelection& s) const {
        // Maps a selection to its entry frame. A hero maps to its player's entry, found through
        // the player number in the member key. The entry must still exist.
        int32_t listId, itemId = int32_t(s.id);
        switch (s.kind) {
        case kPtSelectHenchman: listId = kPtRosterHenchmen; break;
        case kPtSelectHero: {
            uint32_t player = 0;
            PtUnpackMemberKey(s.id, &player, nullptr);
            listId = kPtRosterPlayers, itemId = int32_t(player);
            break;
        }
        case kPtSelectInviting: listId = kPtRosterInviting; break;
        case kPtSelectInvited: listId = kPtRosterInvited; break;
        case kPtSelectPlayer: listId = kPtRosterPlayers; break;
        default: ASSERT(!"selection of an unknown kind"); return 0;
        }
        HFrame list = List(listId);
        ASSERT(list);
        HFrame item = CtlFrameListGetItem(list, itemId);
        ASSERT(item);
        return item;
    }

    void Select(PtRosterSelection s) {
        // A deselect is ignored unless it names the current selection, so a stale deselect from an
        // entry cannot clear another entry's selection.
        const bool current = selection.kind == s.kind && selection.id == s.id && selection.selected;
        if (!s.selected && !current)
            return;
        // The old entry is told with selected 0, and selection holds that record while the message
        // is sent. Reselecting the current entry therefore sends it a deselect and then a select.
        if (selection.kind && selection.selected) {
            PtRosterSelection old = selection;
            old.selected = 0;
            selection = old;
            FrSend(ItemOf(old), kPtEntrySelection, &old);
        }
        if (s.selected) {
            selection = s;
            FrSend(ItemOf(s), kPtEntrySelection, &s);
        } else {
            selection = {};
        }
        // After a deselect the selection is empty, so the parent gets the deselect record itself,
        // e.g. {kPtSelectPlayer, 0, 5}.
        PtRosterSelection told = selection.kind ? selection : s;
        FrNotify(frame, kPtRosterNotifySelection, &told);
    }
    void Clear() {
        // A selection with kind set always has selected 1 here, because Select stores {} rather
        // than an unselected record.
        if (!selection.kind)
            return;
        PtRosterSelection off = selection;
        off.selected = 0;
        Select(off);
    }

    // ---- frame codes ----

    void OnEnableChanged(int32_t enabled) override {
        // Reaches the roster, every existing list from id 0 to 5 with each of its items, and the
        // caption. The headers are not touched.
        FrMouseSetFlags(frame, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
        for (int32_t id = kPtRosterPlayers; id <= kPtRosterInvited; ++id) {
            HFrame list = List(id);
            if (!list)
                continue;
            FrMouseSetFlags(list, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
            for (HFrame item = FrGetChildByOrder(list, kFrFirstChild, 0); item;
                 item = FrGetChildByOrder(list, kFrNextChild, item))
                FrEnable(item, int(enabled));
        }
        if (HFrame caption = FrGetChild(frame, kPtRosterCaptionChild)) {
            FrMouseSetFlags(caption, enabled ? kMouseFlags : 0, enabled ? 0 : ~0u);
            FrEnable(caption, int(enabled));
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Toggling a header shows or hides its list and forces a new layout and size, since the
        // roster's height changes with it.
        if (n->childId == kPtRosterAlliedHeader || n->childId == kPtRosterCommandedHeader) {
            if (n->code != kUiGroupHeaderNotifyOpen.code)
                return;
            const int32_t listId = n->childId == kPtRosterAlliedHeader ? kPtRosterAllied : kPtRosterCommanded;
            FrShow(List(listId), n->wparam ? 1 : 0);
            FrRequestLayout(frame);
            FrInvalidateSize(frame);
            changed = 1;
            return;
        }
        // Only item notifications from the six lists are handled; ids 7 to 9 were dealt with above
        // or are ignored.
        if (n->childId < kPtRosterPlayers || n->childId > kPtRosterInvited || n->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (!note)
            return;
        if (note->code == kPtEntryNotifySelect.code) {
            if (const PtRosterSelection* s = FrWParam(kPtEntryNotifySelect, note))
                Select(*s);
        } else if (note->code == kPtEntryNotifyAgent.code) {
            const uint32_t agent = FrWParam(kPtEntryNotifyAgent, note);
            HFrame allied = List(kPtRosterAllied), commanded = List(kPtRosterCommanded);
            // An agent that is already commanded is left alone. An allied one is removed and
            // classified again, so it moves to the commanded list once it becomes commandable.
            if (allied && CtlFrameListGetItem(allied, int32_t(agent)) &&
                !CtlFrameListGetItem(commanded, int32_t(agent))) {
                RemoveAgent(agent);
                Classify(agent);
            }
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Children are stacked from y = clientHeight downward in y. For example, with clientHeight
        // 300 and a 20-high caption, the caption sits at y 280 and the next frame ends at y 278.
        const float w = r->clientWidth;
        float y = r->clientHeight;
        Vec2 size;
        if (HFrame caption = FrGetChild(frame, kPtRosterCaptionChild)) {
            FrMeasure(&size, caption, {w - 8, r->clientHeight});
            FrSetSize(caption, {w - 8, size.y});
            FrSetPosition(caption, {0, y - size.y});
            y -= size.y + 2;
        }
        for (int32_t id = kPtRosterPlayers; id <= kPtRosterInvited; ++id) {
            HFrame list = List(id);
            if (!list)
                continue;
            // For the commanded and allied lists, the header is placed just before its list;
            // hidden headers and collapsed lists take no space.
            for (HFrame f : {id == kPtRosterCommanded || id == kPtRosterAllied ? Header(id) : HFrame(0), list}) {
                if (!f || !FrIsShown(f))
                    continue;
                FrMeasure(&size, f, {w, r->clientHeight});
                FrSetSize(f, {w, size.y});
                FrSetPosition(f, {0, y - size.y});
                y -= size.y;
            }
        }
    }

    // Adds the same heights that OnSizeChanged uses, including the 2-unit gap after the caption,
    // so the measured size matches the layout.
    void Measure(const FrMeasureRecord* r) {
        Vec2 size;
        float height = 0;
        if (HFrame caption = FrGetChild(frame, kPtRosterCaptionChild)) {
            FrMeasure(&size, caption, {0, 0});
            height += size.y + 2;
        }
        for (int32_t id = kPtRosterPlayers; id <= kPtRosterInvited; ++id) {
            HFrame list = List(id);
            if (!list)
                continue;
            for (HFrame f : {id == kPtRosterCommanded || id == kPtRosterAllied ? Header(id) : HFrame(0), list}) {
                if (!f || !FrIsShown(f))
                    continue;
                FrMeasure(&size, f, {r->availableWidth, r->availableHeight});
                height += size.y;
            }
        }
        *r->size = {r->availableWidth, height};
    }

    // ---- party events ----

    void OnEvent(uint32_t code, uintptr_t w) {
        // Every event handled here carries a payload, so a null wparam is dropped.
        if (!w)
            return;
        switch (code) {
        case kPyCliEventIncoming.code: {
            const uint32_t inviting = *FrWParam(kPyCliEventIncoming, w);
            // Selects a newly added inviting party only when it is the sole one, so an existing
            // selection is kept.
            if (List(kPtRosterInviting) && AddParty(kPtRosterInviting, inviting) &&
                counts.byKind[kPtSelectInviting] == 1)
                Select({kPtSelectInviting, 1, inviting});
            return;
        }
        case kPyCliEventOutgoing.code:
            if (List(kPtRosterInvited))
                AddParty(kPtRosterInvited, *FrWParam(kPyCliEventOutgoing, w));
            return;
        case kPyCliEventUnlinked.code: {
            const PyCliUnlinkedEvent* u = FrWParam(kPyCliEventUnlinked, w);
            // Reasons 0 and 2 remove from the inviting list, and 1 and 3 from the invited list;
            // any other reason changes nothing.
            if (u->reason == 0 || u->reason == 2) {
                if (List(kPtRosterInviting))
                    Remove(kPtRosterInviting, int32_t(u->party), "party");
            } else if (u->reason == 1 || u->reason == 3) {
                if (List(kPtRosterInvited))
                    Remove(kPtRosterInvited, int32_t(u->party), "party");
            }
            return;
        }
        default:
            break;
        }
        // Member events are skipped in join mode, where the member lists do not exist, and when
        // they concern another party.
        if (JoinMode() || PtEventParty(code, w) != party)
            return;
        switch (code) {
        case kPyCliEventHenchmanAdd.code:
            if (const PartyClient::Henchman* h = FrWParam(kPyCliEventHenchmanAdd, w)->henchman)
                AddHenchman(h);
            break;
        case kPyCliEventHenchmanRemove.code:
            Remove(kPtRosterHenchmen, int32_t(FrWParam(kPyCliEventHenchmanRemove, w)->value), "henchman");
            break;
        case kPyCliEventHenchmenClear.code: ClearHenchmen(); break;
        case kPyCliEventPlayerAdd.code:
            if (const PartyClient::Player* p = FrWParam(kPyCliEventPlayerAdd, w)->player)
                AddPlayer(p);
            break;
        case kPyCliEventPlayerRemove.code:
            Remove(kPtRosterPlayers, int32_t(FrWParam(kPyCliEventPlayerRemove, w)->value), "player");
            break;
        case kPyCliEventMinionAdd.code:
            if (const uint32_t* minion = FrWParam(kPyCliEventMinionAdd, w)->minion)
                Classify(*minion);
            break;
        case kPyCliEventMinionRemove.code: RemoveAgent(FrWParam(kPyCliEventMinionRemove, w)->value); break;
        default: break;
        }
    }
};

}  // namespace

uintptr_t PtRosterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kPtRosterGetSelection.code: {
        PtRosterSelection* out = FrWParam(kPtRosterGetSelection, w);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<CPartyRoster>(m)->selection;
        return 0;
    }
    case kPtRosterGetCounts.code: {
        PtRosterCounts* out = FrWParam(kPtRosterGetCounts, w);
        ASSERT(out);
        *out = UiCtlInstanceGetObject<CPartyRoster>(m)->counts;
        return 0;
    }
    case kPtRosterTakeChanged.code: {
        CPartyRoster* roster = UiCtlInstanceGetObject<CPartyRoster>(m);
        // Read-and-clear: a second call with no change in between returns 0.
        const uint32_t was = roster->changed;
        roster->changed = 0;
        return was;
    }
    case kFrCodeMeasure.code: {
        // The instance handles the measure first, then Measure overwrites the size with the
        // stacked height of the children.
        const uintptr_t result = UiCtlInstance<CPartyRoster>(m, w, l);
        UiCtlInstanceGetObject<CPartyRoster>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    default:
        break;
    }
    // Control-range codes reaching an instance whose user data is set are treated as the
    // broadcasts registered in OnCreate.
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyRoster>(m)->OnEvent(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartyRoster>(m, w, l);
}

void PtRosterGetCounts(HFrame roster, PtRosterCounts* out) {
    ASSERT(out);
    *out = {};
    FrSend(roster, kPtRosterGetCounts, out);
}
