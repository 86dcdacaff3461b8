/*
 * Runs the template load dialog. It builds four buttons, a summary pane and a template list, binds
 * them to one agent and one template kind given at creation, and loads the selected template onto
 * that agent. Selection changes from the list go through OnChildNotify into UpdateButtons, which
 * asks Fits whether the entry can be applied and shows the reason as the Load button's tip.
 * Loading re-checks Fits, applies the equipment or skill template, reports the outcome in chat and
 * closes the dialog. Hero deactivation, party lock and profession broadcasts reach
 * TemplatesLoadProc and either refresh the buttons or detach the agent.
 */
#include "Templates.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmAgentName.h"
#include "Log.h"
#include "PyCli.h"
#include "RtlMath.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiTip.h"
#include <algorithm>

// The load dialog: puts a stored template on the character or a hero,
// offering only what the agent can take and telling why not otherwise.

namespace {

constexpr uint32_t kChatChannel = 10;
// Text identifiers handed to TextEncodeString and TextEncodeStringArgs for button captions, the
// agent-gone note and the chat messages after a load.
constexpr uint32_t kTextCancel = 24, kTextLoad = 50491, kTextOpenFolder = 59775, kTextParent = 27;
constexpr uint32_t kTextRescan = 59046, kTextLiteral = 8, kTextAgentGone = 54099;
constexpr uint32_t kTextLoaded = 50524, kTextInvalid = 54096, kTextUnreadable = 54097, kTextFailed = 54098;
constexpr uint32_t kWarningColour = 0xFFFC423Bu;
constexpr uint32_t kButtonStyle = 0x20100;
// OnSizeChanged and OnMeasure both add kListHeight into the dialog height, so the two sums must
// keep the same terms.
constexpr float kButtonMinWidth = 100, kListHeight = 120;

// Returns 0 for a child that is missing or already being destroyed, so later updates during
// teardown get 0 rather than a dying frame.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

HFrame Button(HFrame parent, int32_t id, uint32_t text) {
    return FrCreate(parent, kButtonStyle, id, UiCtlButtonProc, uintptr_t(TextEncodeString(text)), nullptr);
}

// Counts 16-bit units up to the terminator and returns the byte size including it. Three
// characters give 2 * (3 + 1) = 8. The result is passed as the tip data length.
uint32_t EncodedBytes(const uint16_t* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return 2 * (n + 1);
}

// One load dialog's state. kind and agent are fixed at creation, except that agent drops to 0 when
// its hero is deactivated, and after that every Fits call fails.
class CLoad : public UiClassWindow {
public:
    uint32_t kind = kTemplateKindNone;
    uint32_t agent = 0;
    Array<uint16_t> agentName;  // encoded, as the character client names the agent

    HFrame List() const { return Live(frame, kTemplatesLoadChildList); }
    // agentName always ends with the 0 that OnCreate appends, so a count above 1 means at least
    // one character was gathered. Otherwise an encoded literal is built on each call.
    const uint16_t* AgentName() const {
        return agentName.Count() > 1 ? agentName.Data() : TextEncodeStringArgs(kTextLiteral, 7, L"", 0);
    }

    void OnCreate(const uintptr_t* create) override {
        // create[0] points at two words: the kind, which must be 0 or 1, and an agent id, which
        // must be nonzero.
        const auto* r = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(r && r[0] <= 1 && r[1]);
        kind = r[0];
        agent = r[1];
        const wchar_t* name = ChCliGetAgentName(agent);
        if (!name)
            LogPrintfA(2, "TemplatesLoadProc(): agent %u has no name yet", agent);
        // When GmEncodedName yields nothing, agentName ends up holding only the terminator added
        // below.
        if (const uint16_t* text = GmEncodedName(name, "TemplatesLoadProc"))
            for (const uint16_t* p = text; *p; ++p)
                agentName.Add(*p);
        agentName.Add(0);
        Button(frame, kTemplatesLoadChildCancel, kTextCancel);
        Button(frame, kTemplatesLoadChildLoad, kTextLoad);
        Button(frame, kTemplatesLoadChildOpen, kTextOpenFolder);
        Button(frame, kTemplatesLoadChildRescan, kTextRescan);
        HFrame summary = FrCreate(frame, 0x1100, kTemplatesLoadChildSummary, TemplatesSummaryProc, 0, nullptr);
        FrSend(summary, kTemplatesSummarySetAgent, agent);
        // The list gets its agent and kind before the first UpdateButtons call queries its
        // selection.
        HFrame list = FrCreate(frame, 0, kTemplatesLoadChildList, TemplatesListProc, 0, nullptr);
        FrSend(list, kTemplatesListSetAgent, agent);
        FrSend(list, kTemplatesListSetKind, kind);
        UpdateButtons();
        // These registrations route the three events to TemplatesLoadProc, which handles them
        // before the instance dispatch.
        FrRegisterBroadcast(frame, kChCliEventHeroDeactivated.code);
        FrRegisterBroadcast(frame, kPyCliEventLock.code);
        // Whether a skill template fits turns on the primary profession.
        FrRegisterBroadcast(frame, kChCliEventProfessions.code);
    }
    void OnDestroy() override { agentName.Free(); }

    // Whether the entry can go on the agent now; the reason when not.
    bool Fits(uint32_t entry, const uint16_t** reason) const {
        *reason = nullptr;
        // A zero entry or a detached agent fails with no reason, which leaves Load disabled with
        // no tip.
        if (!entry || !agent)
            return false;
        const uint32_t type = AcctCliTemplateGetType(entry);
        ASSERT(type <= 1);
        uint32_t flags = 0;
        if (type == kTemplateKindEquip) {
            EquipTemplate t;
            uint32_t profession = kTemplatesNoProfession;
            // An equipment template that cannot be read also fails without a reason. The skill
            // branch below does the same.
            if (!AcctCliTemplateLoadEquipment(entry, &t, nullptr))
                return false;
            if (TemplatesEquipCanApply(agent, &t, &flags, &profession))
                return true;
            *reason = TemplatesReasonText(agent, flags, profession <= 10 ? profession : 0, 0);
            return false;
        }
        SkillTemplate t;
        if (!AcctCliTemplateLoadSkill(entry, &t, nullptr))
            return false;
        if (!TemplatesSkillCanApply(agent, &t, &flags)) {
            *reason = TemplatesReasonText(agent, flags, t.primary, t.secondary);
            return false;
        }
        // The party lock is checked only on this skill path and gives no reason text. A
        // kPyCliEventLock broadcast re-runs UpdateButtons, so the enabled state follows the lock.
        return !PyCliIsPartyLocked();
    }

    void UpdateButtons() {
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        HFrame load = Live(frame, kTemplatesLoadChildLoad);
        HFrame open = Live(frame, kTemplatesLoadChildOpen);
        // A folder selection swaps Load for Open. A nonzero entry is a folder to enter and a zero
        // entry is the parent, and that choice picks Open's caption.
        if (!s.isTemplate) {
            CtlBtnSetText(open, TextEncodeString(s.entry ? kTextOpenFolder : kTextParent));
            FrShow(open, 1);
            FrShow(load, 0);
            FrEnable(load, 0);
            FrClearTip(load);
            FrRequestLayout(frame);
            return;
        }
        FrShow(load, 1);
        FrShow(open, 0);
        const uint16_t* reason = nullptr;
        // Load is enabled only when Fits passes. A reason, when given, becomes the tip together
        // with its byte length.
        FrEnable(load, Fits(s.entry, &reason) ? 1 : 0);
        if (reason)
            FrSetTip(load, 0, UiTipTextProc, reason, EncodedBytes(reason));
        else
            FrClearTip(load);
        // The layout reruns because which button is shown may have changed.
        FrRequestLayout(frame);
    }

    void Load() {
        TemplatesSelection s{};
        FrSend(List(), kTemplatesListGetSelection, &s);
        // A double click on a template that does not fit presses a
        // disabled button: nothing happens.
        const uint16_t* reason = nullptr;
        if (!s.isTemplate || !Fits(s.entry, &reason))
            return;
        // result stays kAcctCliResultOk unless the loader writes a failure code into it.
        uint32_t result = kAcctCliResultOk, ok = 0;
        const uint32_t type = AcctCliTemplateGetType(s.entry);
        if (type == kTemplateKindEquip) {
            EquipTemplate t;
            ok = AcctCliTemplateLoadEquipment(s.entry, &t, &result);
            if (ok)
                TemplatesEquipApply(agent, &t);
        } else {
            SkillTemplate t;
            ok = AcctCliTemplateLoadSkill(s.entry, &t, &result);
            if (ok)
                TemplatesSkillApply(agent, &t);
        }
        // A failed load with result kAcctCliResultFile picks kTextUnreadable. Any failure other
        // than invalid or file falls through to kTextFailed.
        const uint32_t text = ok                                  ? kTextLoaded
                              : result == kAcctCliResultInvalid   ? kTextInvalid
                              : result == kAcctCliResultFile      ? kTextUnreadable
                                                                  : kTextFailed;
        // The message is filled with the agent name, the kind's text and the entry's display name.
        CommCliShowMessage(kChatChannel, TextEncodeStringArgs(text, 10, AgentName(), 11, TemplatesGetKindText(0, kind),
                                                              9, AcctCliTemplateGetDisplayName(s.entry), 0));
        // The dialog closes after every attempt that passed Fits, whether the load succeeded or
        // not.
        FrDestroy(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kTemplatesLoadChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        case kTemplatesLoadChildLoad:
            if (n->code == kCtlBtnNotifyClicked.code)
                Load();
            return;
        case kTemplatesLoadChildOpen:
            if (n->code == kCtlBtnNotifyClicked.code) {
                // Open enters the selected folder or its parent. The buttons are refreshed right
                // away because the selection may now be a different entry.
                FrSend(List(), kTemplatesListOpen);
                UpdateButtons();
            }
            return;
        case kTemplatesLoadChildRescan:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrSend(List(), kTemplatesListRescan);
            return;
        case kTemplatesLoadChildList: {
            HFrame summary = Live(frame, kTemplatesLoadChildSummary);
            if (n->code == kTemplatesListNotifyChanged.code) {
                UpdateButtons();
                // A changed list clears the summary. Only a selected template sets it, so
                // selecting a folder leaves the previous summary in place.
                FrSend(summary, kTemplatesSummarySetEntry, 0u);
            } else if (n->code == kTemplatesListNotifyOpen.code) {
                // Opening from the list, as a double click does, goes through Load, which
                // re-checks Fits.
                Load();
            } else if (n->code == kTemplatesListNotifySelected.code) {
                UpdateButtons();
                const TemplatesSelection* s = FrWParam(kTemplatesListNotifySelected, n);
                if (s && s->isTemplate)
                    FrSend(summary, kTemplatesSummarySetEntry, s->entry);
            }
            return;
        }
        default:
            return;
        }
    }

    void OnHeroGone(const ActiveHero* hero) {
        // Only the deactivation of this dialog's own hero counts. Other heroes, and a dialog
        // already detached, are ignored.
        if (!hero || !agent || hero->agent != agent)
            return;
        // With agent at 0, Fits returns false from here on, so Load stays disabled and Load()
        // returns early.
        agent = 0;
        // A warning naming the lost agent is created, and OnSizeChanged lays it over the list
        // area.
        HFrame note = FrCreate(frame, 0x24080, kTemplatesLoadChildAgentGone, CtlTextProc,
                               uintptr_t(TextEncodeStringArgs(kTextAgentGone, 10, AgentName(), 0)), nullptr);
        FrAddHandler(note, UiCtlTipProc, 0);
        FrMouseSetFlags(note, 17, 0);
        FrSetPriority(note, 1);
        FrSend(note, kCtlTextSetColour, &kWarningColour);
        // The list and summary are detached too, then the buttons are refreshed for the agentless
        // state.
        FrSend(List(), kTemplatesListSetAgent, 0u);
        FrSend(Live(frame, kTemplatesLoadChildSummary), kTemplatesSummarySetAgent, 0u);
        UpdateButtons();
    }

    // Buttons along the bottom, the summary above them, the list at the top.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        // TemplatesDockButtonRow places the four buttons and returns the height the row takes.
        const float a = TemplatesDockButtonRow(frame, whole, kTemplatesLoadChildCancel, kTemplatesLoadChildLoad, kTemplatesLoadChildOpen,
                                               kTemplatesLoadChildRescan, kButtonMinWidth);
        FrRect rest = whole;
        FrRectInset(kFrDockBottom, &rest, a);
        FrRectInset(kFrDockBottom, &rest, 1);
        const float beforeSummary = rest.y1 - rest.y0;
        FrDock(Live(frame, kTemplatesLoadChildSummary), kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rest,
               nullptr);
        // The summary's height is taken as how much its docking cut from rest.
        const float summary = beforeSummary - (rest.y1 - rest.y0);
        FrRectInset(kFrDockBottom, &rest, 3);
        // The dialog's default height holds the buttons, the list's rows
        // and the summary as they are laid out now.
        FrSetDefaultSize(frame, {0, float(MathRoundU(a + kListHeight + 1 + summary + 3))});
        FrDock(List(), kFrDockFullWidth | kFrDockFullHeight, &rest, nullptr);
        // The agent-gone note exists only after OnHeroGone. It is docked over the list region
        // using a copy of rest.
        if (HFrame note = Live(frame, kTemplatesLoadChildAgentGone)) {
            FrRect cover = rest;
            FrDock(note, kFrDockFullWidth | kFrDockFullHeight, &cover, nullptr);
        }
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 summary{}, button{};
        FrMeasure(&summary, Live(frame, kTemplatesLoadChildSummary), {m->availableWidth, 0});
        FrMeasure(&button, Live(frame, kTemplatesLoadChildCancel), {0, 0});
        // The width is the summary's at the available width, but never less than three
        // minimum-width buttons. The height uses the same sum as OnSizeChanged, with the cancel
        // button's height standing for the row.
        m->size->x = std::max(summary.x, 3 * kButtonMinWidth);
        m->size->y = float(MathRoundU(button.y + kListHeight + 1 + summary.y + 3));
    }
};

}  // namespace

// The three registered broadcasts go straight to the CLoad instance. Codes at or above
// kFrFirstControlCode go to FrDefProc, and the rest go to UiCtlInstance for CLoad.
uintptr_t TemplatesLoadProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventHeroDeactivated.code:
        UiCtlInstanceGetObject<CLoad>(m)->OnHeroGone(FrWParam(kChCliEventHeroDeactivated, w));
        return 0;
    case kPyCliEventLock.code:
    case kChCliEventProfessions.code:
        UiCtlInstanceGetObject<CLoad>(m)->UpdateButtons();
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CLoad>(m, w, l);
}
