/*
 * Runs two party panels as UiClassWindow objects behind frame procedures. The invite panel keeps a
 * target, either none, a henchman agent or a player number, taken from the world selection. It
 * enables its button from leadership, lock, the map's size limits and the typed name. A press
 * invites by typed name first, else the target, with at most one press per kInviteGapMs. The join
 * panel reads the selected inviting party from its roster and sends accept or decline for it.
 * PanelProc adds Measure after the instance handler, and PtInvitePanelGetTarget reads the target
 * through kPtInviteGetTarget.
 */
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrRect.h"
#include "GmAgentName.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "TextApi.h"
#include "Time.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include <cwchar>

// The invite panel (the own roster, the invite button and a name field)
// and the join panel (the parties that invite the own one, with accept and
// decline). One invite per second: a second press sends nothing until the
// target changes.

namespace {

constexpr uint32_t kInviteGapMs = 1000;
constexpr uint32_t kNameChars = 20;
constexpr uint32_t kNoName = 704;
constexpr uint32_t kAcceptText = 1219, kDeclineText = 1220;
// For a henchman, target holds the agent. For a player, it holds the player number.
constexpr uint32_t kTargetNone = 0, kTargetHenchman = 1, kTargetPlayer = 2;
// On this map type the party size checks in Allowed are skipped, but leadership and lock still
// apply.
constexpr uint32_t kMapTypeNoLimits = 4;

// A null view gives 0 without asking for content.
HFrame RosterIn(HFrame view) { return view ? CtlViewGetContent(view) : 0; }

HFrame MakeRosterView(HFrame parent, int32_t id, uint32_t viewStyle, uint32_t rosterStyle) {
    const CtlViewChild content = {rosterStyle, PtRosterProc, 0};
    return FrCreate(parent, viewStyle, id, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
}

// ---- invite panel ----

class CPartyInvitePanel : public UiClassWindow {
public:
    // The time of the last press that got through, where 0 means none yet.
    uint32_t lastInvite = 0;
    // Copied into the object, so the address sent with kPtInviteNotifySelection points at the
    // panel's own storage.
    PtRosterSelection selection = {};
    uint32_t kind = kTargetNone;
    uint32_t target = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t*) override {
        MakeRosterView(frame, kPtInviteRoster, 0x20300, 0x300);
        FrCreate(frame, 0x20100, kPtInviteButton, PtInviteButtonProc, 2, nullptr);
        HFrame name = FrCreate(frame, 0x92E100, kPtInviteName, UiCtlEditProc, 0, nullptr);
        // The name field takes at most 20 characters. The local buffers hold 21, leaving room for
        // the terminator.
        FrSend(name, kCtlEditSetMaximum, kNameChars);
        Refresh();
        if (const uint32_t agent = PtGetServices()->selectedOrHover())
            SetTarget(agent);
        for (uint32_t code : {uint32_t(kAvEventSelection.code), uint32_t(kPyCliEventHenchmanAdd.code), uint32_t(kPyCliEventHenchmanRemove.code),
                              uint32_t(kPyCliEventHeroAdd.code), uint32_t(kPyCliEventHeroRemove.code), uint32_t(kPyCliEventLeader.code),
                              uint32_t(kPyCliEventPlayerAdd.code), uint32_t(kPyCliEventPlayerRemove.code), uint32_t(kPyCliEventLock.code)})
            FrRegisterBroadcast(frame, code);
    }

    // Clears lastInvite so a new target can be invited at once. If PtGetInviteTarget fails the
    // target is none. Otherwise a non-zero player number makes a player target, and a zero one
    // makes a henchman target with the agent.
    void SetTarget(uint32_t agent) {
        lastInvite = 0;
        kind = kTargetNone, target = 0;
        uint32_t player = 0;
        if (agent && PtGetInviteTarget(agent, &player)) {
            if (player)
                kind = kTargetPlayer, target = player;
            else
                kind = kTargetHenchman, target = agent;
        }
        Refresh();
    }

    // A member change names an agent: only the one in the world's
    // selection changes the target.
    void TakeAgent(uint32_t agent) {
        // Only the selected or hovered agent retargets the panel. For any other agent only the
        // button and hint refresh. Either way layout is requested.
        if (agent && agent == PtGetServices()->selectedOrHover())
            SetTarget(agent);
        else
            Refresh();
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    bool Allowed() const {
        if (!PyCliIsLeader() || PyCliIsPartyLocked())
            return false;
        const PtServices* s = PtGetServices();
        if (s->mapType() == kMapTypeNoLimits)
            return true;
        PtMapRow row = {};
        // Without a row for the current map, inviting is refused.
        if (!s->mapRow(s->mapId(), &row))
            return false;
        // Example: with maxSize 8 and 8 members already in the party, the invite is refused.
        return PtGetPartySize(0) < row.maxSize && PyCliGetPartyPlayerCount(0) < row.maxPlayers;
    }

    uint32_t NameLength() const {
        uint32_t n = 0;
        FrSend(Child(kPtInviteName), kCtlEditGetLength, {}, &n);
        return n;
    }
    // The typed name without trailing white space.
    uint32_t TypedName(wchar_t* name) const {
        CtlEditGetText(Child(kPtInviteName), name, kNameChars + 1);
        uint32_t n = uint32_t(wcslen(name));
        // Trims trailing white space, so a name of only spaces counts as length 0 and the target
        // is used instead.
        while (n && iswspace(name[n - 1]))
            name[--n] = 0;
        return n;
    }

    void ShowChild(int32_t id, bool shown) {
        HFrame child = Child(id);
        // Layout is requested only when visibility actually changes.
        if ((FrIsShown(child) != 0) == shown)
            return;
        FrShow(child, shown ? 1 : 0);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    void Refresh() {
        const bool allowed = Allowed();
        wchar_t name[kNameChars + 1] = {};
        HFrame button = Child(kPtInviteButton);
        // The button needs leadership and room, plus either a typed name or a target.
        FrEnable(button, allowed && (TypedName(name) || kind != kTargetNone));
        FrClearContent(button);
        ShowChild(kPtInviteButton, allowed);
        ShowChild(kPtInviteName, allowed);
        if (!allowed)
            return;
        const PtServices* s = PtGetServices();
        // The hint shows the target's name, or the kNoName text when GmEncodedName gives none.
        // With no target the hint is null.
        const wchar_t* shown = kind == kTargetHenchman ? s->agentName(target)
                               : kind == kTargetPlayer ? s->playerName(target)
                                                       : nullptr;
        const uint16_t* hint = nullptr;
        if (kind != kTargetNone)
            if (!(hint = GmEncodedName(shown, "PtInvitePanelProc")))
                hint = TextEncodeString(kNoName);
        FrSend(Child(kPtInviteName), kCtlEditSetHint, hint);
    }

    void Invite() {
        const uint32_t now = TimeGetMs();
        // The signed difference survives the clock wrapping. For example, last = 4294966796 and
        // now = 204 give 704, which is under 1000, so the press is blocked.
        if (lastInvite && int32_t(now - lastInvite) < int32_t(kInviteGapMs))
            return;
        // The slot is taken before checking whether there is anything to send. A clock of 0 is
        // stored as 1 so it is not read as none.
        lastInvite = now ? now : 1;
        wchar_t name[kNameChars + 1] = {};
        // A typed name takes priority over the selected target.
        if (TypedName(name)) {
            PyCliInvitePlayerByName(name);
            return;
        }
        if (kind == kTargetHenchman) {
            ASSERT(target);
            PyCliRequestA6(target);
        } else if (kind == kTargetPlayer) {
            ASSERT(target);
            PyCliRequestA7(target);
        }
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPtInviteRoster:
            if (const PtRosterSelection* s = n->code == kPtRosterNotifySelection.code
                                                 ? FrWParam(kPtRosterNotifySelection, n)
                                                 : nullptr) {
                selection = *s;
                FrNotify(frame, kPtInviteNotifySelection, &selection);
            } else if (n->code == kCtlViewNotifyResized.code) {
                // A view resize is passed on only when the roster, asked with
                // kPtRosterTakeChanged, reports a change.
                if (FrSend(RosterIn(Child(kPtInviteRoster)), kPtRosterTakeChanged))
                    FrNotify(frame, kPtInviteNotifyResized);
            }
            return;
        case kPtInviteButton:
            if (n->code == kPtActionNotifyActed.code)
                Invite();
            return;
        case kPtInviteName:
            switch (n->code) {
            case kCtlEditNotifyChanged.code: Refresh(); break;
            case kCtlEditNotifyFocusLost.code:
                // Losing focus clears the typed text, so the target is used again for the button
                // and the hint.
                CtlEditSetText(Child(kPtInviteName), L"");
                FrSetUserData(Child(kPtInviteName), 0);
                Refresh();
                break;
            case kCtlEditNotifyEnter.code:
                // Enter presses the invite button as if clicked, then drops focus. That in turn
                // clears the field through the focus-lost case.
                FrSend(Child(kPtInviteButton), kPtActionPress);
                FrSetFocus(0);
                break;
            case kCtlEditNotifyEscape.code:
            case kCtlEditNotifyTab.code: FrSetFocus(0); break;
            default: break;
            }
            return;
        default: return;
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        HFrame button = Child(kPtInviteButton), name = Child(kPtInviteName);
        if (FrIsShown(button)) {
            // Refresh shows and hides the button and the name field together.
            ASSERT(FrIsShown(name));
            FrRect row = rect;
            FrDockSize a = {}, b = {};
            FrDock(button, 133, &row, &a);
            FrDock(name, 33, &row, &b);
            // The bottom row takes the taller of the two docked heights. The roster then gets what
            // is left after a 2-unit gap.
            FrRectInset(kFrDockBottom, &rect, a.outHeight > b.outHeight ? a.outHeight : b.outHeight);
        }
        HFrame roster = Child(kPtInviteRoster);
        if (FrIsShown(roster)) {
            FrRectInset(kFrDockBottom, &rect, 2);
            FrDock(roster, 96, &rect, nullptr);
        }
    }

    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        HFrame roster = Child(kPtInviteRoster);
        if (FrIsShown(roster)) {
            FrDockMeasure(roster, 276, &rect, &total, nullptr);
            FrRectInsetAccumulate(kFrDockTop, &rect, 2, &total);
        }
        float row = 0;
        for (int32_t id : {kPtInviteButton, kPtInviteName}) {
            HFrame child = Child(id);
            if (!FrIsShown(child))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, child, {0, 0});
            row = size.y > row ? size.y : row;
        }
        // Example: a roster of 120, the gap of 2, and a button of 24 beside a name field of 20
        // give 120 + 2 + 24 = 146. The width is always the full available width.
        total.y += row;
        *r->size = {r->availableWidth, total.y};
    }

    void OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        case kAvEventSelection.code: {
            const AvSelectionEvent* s = FrWParam(kAvEventSelection, w);
            // A null selection event gives agent 0 and clears the target.
            SetTarget(s ? s->primary : 0);
            return;
        }
        case kPyCliEventLeader.code:
        case kPyCliEventLock.code: Refresh(); return;
        default: break;
        }
        // Member changes in any party but party 0 are ignored.
        if (PtEventParty(code, w) != 0)
            return;
        switch (code) {
        case kPyCliEventHenchmanAdd.code:
            if (const PartyClient::Henchman* h = FrWParam(kPyCliEventHenchmanAdd, w)->henchman)
                TakeAgent(h->agent);
            break;
        case kPyCliEventHeroAdd.code:
            if (const PartyClient::Hero* h = FrWParam(kPyCliEventHeroAdd, w)->hero)
                TakeAgent(h->agent);
            break;
        case kPyCliEventHenchmanRemove.code: TakeAgent(FrWParam(kPyCliEventHenchmanRemove, w)->value); break;
        case kPyCliEventHeroRemove.code: TakeAgent(FrWParam(kPyCliEventHeroRemove, w)->agent); break;
        case kPyCliEventPlayerAdd.code: {
            const PartyClient::Player* player = FrWParam(kPyCliEventPlayerAdd, w)->player;
            ASSERT(player);  // the party client sends its own entry
            // The player number is turned into an agent so it can be compared with the selection.
            TakeAgent(PtGetServices()->playerAgent(player->number));
            break;
        }
        case kPyCliEventPlayerRemove.code:
            TakeAgent(PtGetServices()->playerAgent(FrWParam(kPyCliEventPlayerRemove, w)->value));
            break;
        default: break;
        }
    }
};

// ---- join panel ----

class CPartyJoinPanel : public UiClassWindow {
public:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t*) override {
        for (const auto& b :
             {std::pair<int32_t, uint32_t>{kPtJoinAccept, kAcceptText}, {kPtJoinDecline, kDeclineText}}) {
            // The buttons start disabled. Refresh enables them only for a leader with a party
            // selected.
            HFrame button = FrCreate(frame, 0x20300, b.first, UiCtlButtonProc, 0, nullptr);
            FrSend(button, kCtlBtnSetEncoded, TextEncodeString(b.second));
            FrEnable(button, 0);
        }
        MakeRosterView(frame, kPtJoinRoster, 0x20200, kPtRosterJoinMode);
        Refresh();
        FrRegisterBroadcast(frame, kPyCliEventLeader.code);
    }

    // Returns 0 when nothing is selected, otherwise the id of the selected inviting party.
    uint32_t SelectedParty() const {
        PtRosterSelection s = {};
        FrSend(RosterIn(Child(kPtJoinRoster)), kPtRosterGetSelection, &s);
        if (!s.kind || !s.selected)
            return 0;
        ASSERT(s.kind == kPtSelectInviting && s.id);
        return s.id;
    }

    void Refresh() {
        const bool manager = PyCliIsLeader() != 0;
        const bool usable = manager && SelectedParty();
        bool changed = false;
        for (int32_t id : {kPtJoinAccept, kPtJoinDecline}) {
            HFrame button = Child(id);
            FrEnable(button, usable ? 1 : 0);
            // Tracks whether any button's visibility flips, so layout is requested only then.
            changed |= (FrIsShown(button) != 0) != manager;
            FrShow(button, manager ? 1 : 0);
        }
        if (changed)
            FrRequestLayout(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kPtJoinRoster) {
            if (n->code == kPtRosterNotifyCount.code)
                FrNotify(frame, kPtJoinNotifyCount, FrWParam(kPtRosterNotifyCount, n));
            else if (n->code == kPtRosterNotifySelection.code)
                Refresh();
            return;
        }
        if ((n->childId != kPtJoinAccept && n->childId != kPtJoinDecline) || n->code != kCtlBtnNotifyClicked.code)
            return;
        const uint32_t party = SelectedParty();
        if (!party)
            return;
        // Both buttons are disabled after sending. They come back only through Refresh, on a
        // roster selection or a leader change.
        if (n->childId == kPtJoinAccept)
            PyCliRequestA3(party);
        else
            PyCliRequestA5(party);
        FrEnable(Child(kPtJoinAccept), 0);
        FrEnable(Child(kPtJoinDecline), 0);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Each button is at least 100 wide. Decline is docked before accept, and the roster fills
        // what remains.
        FrDockSize limit = {kFrDockWidthAtLeast, 100.0f, 0, 0, 0, 0, 0};
        for (int32_t id : {kPtJoinDecline, kPtJoinAccept})
            if (FrIsShown(Child(id)))
                FrDock(Child(id), 259, &rect, &limit);
        FrDock(Child(kPtJoinRoster), 96, &rect, nullptr);
    }

    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        FrDockSize limit = {kFrDockWidthAtLeast, 100.0f, 0, 0, 0, 0, 0};
        for (int32_t id : {kPtJoinDecline, kPtJoinAccept})
            if (FrIsShown(Child(id)))
                FrDockMeasure(Child(id), 259, &rect, &total, &limit);
        FrDockMeasure(Child(kPtJoinRoster), 289, &rect, &total, nullptr);
        *r->size = total;
    }
};

template <class T>
uintptr_t PanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        // The instance handler answers first, then Measure overwrites the size it wrote.
        const uintptr_t result = UiCtlInstance<T>(m, w, l);
        UiCtlInstanceGetObject<T>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    return UiCtlInstance<T>(m, w, l);
}

}  // namespace

uintptr_t PtInvitePanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Answered before any instance handling by copying the panel's kind and target into the
    // caller's record.
    if (m->code == kPtInviteGetTarget.code) {
        const auto* panel = UiCtlInstanceGetObject<CPartyInvitePanel>(m);
        PtInviteTarget* out = FrWParam(kPtInviteGetTarget, w);
        ASSERT(out);
        *out = {panel->kind, panel->target};
        return 0;
    }
    // Control codes other than kPtActionPress go to OnCode once the object exists, and are then
    // answered by the default procedure.
    if (m->code >= kFrFirstControlCode && m->code != kPtActionPress.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyInvitePanel>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return PanelProc<CPartyInvitePanel>(m, w, l);
}

// Returns false for a null frame or one without PtInvitePanelProc, leaving out unchanged.
bool PtInvitePanelGetTarget(HFrame panel, PtInviteTarget* out) {
    ASSERT(out);
    if (!panel || !FrHasHandler(panel, PtInvitePanelProc))
        return false;
    FrSend(panel, kPtInviteGetTarget, out);
    return true;
}

uintptr_t PtJoinPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // A leader change refreshes the join buttons once the object exists, then falls to the default
    // procedure.
    if (m->code == kPyCliEventLeader.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyJoinPanel>(m)->Refresh();
        return FrDefProc(m, w, l);
    }
    return PanelProc<CPartyJoinPanel>(m, w, l);
}
