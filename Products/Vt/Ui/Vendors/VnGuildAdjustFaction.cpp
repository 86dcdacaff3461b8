/*
 * Builds the guild faction-adjustment vendor page and the confirmation panel inside it, both
 * driven through the two window procs at the end. The page takes its side from the vendor record,
 * asks the framework to decode the player's display name, and shows a status line, an optional
 * title, the panel and two buttons according to eligibility. The panel compares the typed text
 * with that name and reports a match, which the page keeps in `flags` together with a pending bit
 * that is set while an Adjust request awaits its answer. Broadcast stat, guild and service events
 * registered at creation re-run the refresh and clear the pending state. In each class one `Steps`
 * routine drives both layout and measurement, so the placed size and the measured size follow the
 * same sequence.
 */
#include "VnLocal.h"
#include <algorithm>
#include <iterator>
#include <optional>
#include "CtApi.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GuCli.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"

// Faction adjustment (vendor kind 6): at a character of one side of the
// two-sided conflict, a guild member with 5000 points of that side moves
// the guild's standing towards it. The page says why it can or cannot, and
// asks for the player's own name, typed exactly, before Adjust works.

namespace {

// Words of a side's row.
enum : uint32_t {
    kWordPoints = 0,
    kWordOtherPoints = 2,
    kWordTitle = 3,
    kWordEligible = 4,
    kWordLeansAway = 5,
    kWordFewPoints = 6,
    kWordGuildAway = 7,
    kWordNearly = 8,
    kWordNoGuild = 9,
    kWordCaption = 10,
    kWordPrompt = 11,
};
// One row per side, indexed by the `kWord*` constants above. Entries 0 and 2 are stat ids, and the
// rest are text ids. The `side` values used to index it are normalised to 0 or 1.
const uint32_t kSides[2][12] = {
    {1, 2, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 4, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};
// Both are outside 0..1, so a leaning or guild side of 4 never equals a real side.
constexpr uint32_t kNoLeaning = 4, kNoSide = 4;
constexpr uint32_t kTextAdjust = 1010, kTextExit = 967, kTextHint = 1009;
// Bits of `CFactionPage::flags`: the match bit mirrors the panel's `match`, and the pending bit is
// set between `Adjust` and `OnResult`.
constexpr uint32_t kMatchBit = 1, kPendingBit = 2;
constexpr uint32_t kStrip = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;       // 304
constexpr uint32_t kButtonRow = kFrDockBottom | kFrDockRight | kFrDockCutWidth;     // 137
constexpr float kButtonWidth = 120, kMeasureWidth = 272;
// Each of these is registered as a broadcast in `CFactionPage::OnCreate` and is dispatched in
// `VnGuildAdjustFactionProc`.
constexpr uint32_t kPageEvents[] = {kChCliEventStat.code,      kChCliEventServiceValue.code,    kChCliEventServiceClose.code,
                                    kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kGuCliEventFaction.code};

// Returns the guild name of the alliance leader, or an empty string when there is no leader or no
// name, so callers can pass it straight into text arguments without a null check.
const wchar_t* GuildName() {
    const uint32_t lead = GuCliGetAllianceLeader();
    const wchar_t* name = lead ? GuCliGetGuildName(lead) : nullptr;
    return name ? name : L"";
}

void NoMouse(HFrame frame) { FrMouseSetFlags(frame, 0, ~0u); }

// ---- The confirmation panel ------------------------------------------------------

class CConfirmPanel : public UiClassWindow {
public:
    // Set from the first create parameter, which the page passes as its own side.
    uint32_t side = kNoSide;
    // Is 1 only while a non-empty name is known and the edit text equals it.
    uint32_t match = 0;
    wchar_t name[kVnFactionNameChars + 1] = {};

    void OnCreate(const uintptr_t* create) override {
        side = uint32_t(create[0]);
        const uint32_t* row = VnFactionSideRow(side);
        HFrame caption = FrCreate(frame, 0x300, kFactionPanelChildCaption, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(caption, TextEncodeString(row[kWordCaption]));
        NoMouse(caption);
        FrSetPriority(caption, 8);
        HFrame prompt = FrCreate(frame, 0x300, kFactionPanelChildPrompt, CtlTextMlProc, 0, nullptr);
        NoMouse(prompt);
        HFrame edit = FrCreate(frame, 0x92E300, kFactionPanelChildEdit, UiCtlEditProc, 0, L"Name");
        FrSend(edit, kCtlEditSetMaximum, kVnFactionNameChars);
        FrSend(edit, kCtlEditSetHint, TextEncodeString(kTextHint));
    }

    void OnEnableChanged(int32_t enabled) override {
        FrEnable(FrGetChild(frame, kFactionPanelChildEdit), enabled ? 1 : 0);
    }

    // The typed text against the name, code unit by code unit: another
    // letter case is another name.
    void Compare(bool notify) {
        // The buffer is zeroed and one unit longer than the read limit, so it stays terminated
        // even when the edit is full.
        wchar_t typed[kVnFactionNameChars + 1] = {};
        CtlEditGetText(FrGetChild(frame, kFactionPanelChildEdit), typed, kVnFactionNameChars);
        // An empty `name` never matches, so nothing typed can match before the page has supplied
        // the name.
        const uint32_t now = name[0] && !StrCompareW(typed, name, kVnFactionNameChars) ? 1 : 0;
        // Only a change of state is recorded and reported, so repeated edits with the same result
        // send no notification.
        if (now == match)
            return;
        match = now;
        if (notify)
            FrNotify(frame, kFactionPanelNotifyMatch, now);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kFactionPanelChildEdit)
            return;
        if (n->code == kCtlEditNotifyChanged.code) {
            // The parent fills this in from its own `name`, which stays null until that name is
            // decoded; in that case the stored name and `match` stay as they were.
            const wchar_t* asked = nullptr;
            FrNotify(frame, kFactionPanelNotifyAskName, &asked);
            if (asked) {
                StrCopyW(name, asked, kVnFactionNameChars + 1);
                Compare(true);
            }
        } else if (n->code == kCtlEditNotifyEnter.code && match) {
            FrNotify(frame, kFactionPanelNotifyEnter);
        }
    }

    void SetName(const wchar_t* text) {
        ASSERT(text);
        StrCopyW(name, text, kVnFactionNameChars + 1);
        const uint32_t* row = VnFactionSideRow(side);
        CtlTextMlSetText(FrGetChild(frame, kFactionPanelChildPrompt),
                         TextEncodeStringArgs(row[kWordPrompt], 7, name, 8, GuildName(), 0));
        // Does not notify, because the page reads `match` back with `kFactionPanelGetMatch` right
        // after sending the name.
        Compare(false);
    }

    template <class Step, class Inset>
    void Steps(Step step, Inset inset) {
        // Caption, a gap of one font height, prompt, the same gap, then the edit and half a gap.
        // `OnSizeChanged` and `OnMeasure` both run this sequence so their results agree.
        const float h = FrFontGetHeight(0);
        step(kFactionPanelChildCaption);
        inset(h);
        step(kFactionPanelChildPrompt);
        inset(h);
        step(kFactionPanelChildEdit);
        inset(h / 2);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Steps([&](int32_t id) { FrDock(FrGetChild(frame, id), kStrip, &rect, nullptr); },
              [&](float by) { FrRectInset(kFrDockTop, &rect, by); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Without an available width, the panel measures at `kMeasureWidth`, and its height is
        // bounded by `kVnMeasureLimit`.
        FrRect rect = {0, 0, m->availableWidth ? m->availableWidth : kMeasureWidth, kVnMeasureLimit};
        Vec2 total{};
        Steps([&](int32_t id) { FrDockMeasure(FrGetChild(frame, id), kStrip, &rect, &total, nullptr); },
              [&](float by) { FrRectInsetAccumulate(kFrDockTop, &rect, by, &total); });
        *m->size = total;
    }
};

// ---- The page ---------------------------------------------------------------------

class CFactionPage : public UiClassWindow {
public:
    // Heap buffer of `kVnFactionNameChars + 1` units, allocated on the first decode and freed in
    // the destructor.
    wchar_t* name = nullptr;  // absent until the own name is decoded
    uint32_t side = kNoSide;
    uint32_t flags = 0;

    ~CFactionPage() { MemFree(name); }

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnWordsRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnGuildAdjustFaction);
        // Any nonzero first word selects side 1, otherwise side 0.
        side = record->words[0] ? 1 : 0;
        const uint32_t* row = VnFactionSideRow(side);
        HFrame title = FrCreate(frame, 0x8300, kVnFactionChildTitle, CtlTextProc, 0, nullptr);
        FrSetPriority(title, 3);
        CtlTextSetText(title, TextEncodeStringArgs(row[kWordTitle], 1, kVnFactionAmount, 2, kVnFactionAmount, 0));
        HFrame status = FrCreate(frame, 0x300, kVnFactionChildStatus, CtlTextMlProc, 0, nullptr);
        NoMouse(status);
        // The side is passed as the panel's create parameter, which `CConfirmPanel::OnCreate`
        // reads as `create[0]`.
        HFrame panel = FrCreate(frame, 0x300, kVnFactionChildPanel, FactionConfirmPanelProc, side, L"Confirm");
        FrAddHandler(panel, UiFrameBorderProc, kUiPanelLookB);
        // The button starts disabled, and `UpdateButton` enables it only after a name match.
        FrCreate(frame, 0x20300 | kFrStyleDisabled, kVnFactionChildAdjust, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextAdjust)), L"BtnAdjust");
        FrCreate(frame, 0x20300, kVnFactionChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnClose");
        // The name is the server's: without one the page waits and Adjust
        // stays off.
        if (const wchar_t* own = VnGetGuildServices()->playerDisplayName())
            FrDecodeText(frame, reinterpret_cast<const uint16_t*>(own), 0);
        else
            LogPrintfA(2, "VnGuildAdjustFactionProc(): the player has no name yet");
        // Refreshes before registering for events, so the first state comes from current values
        // and does not wait for a broadcast.
        RefreshAll();
        for (uint32_t code : kPageEvents)
            FrRegisterBroadcast(frame, code);
    }

    const uint32_t* Row() const { return VnFactionSideRow(side); }
    uint32_t Leaning() const { return VnGetGuildServices()->factionLeaning(); }
    int32_t Points() const { return VnGetServices()->charStat(Row()[kWordPoints]); }
    void Standing(uint32_t* guildSide, uint32_t* amount) const { GuCliGetAllianceFaction(guildSide, amount); }

    // Eligible except for points: the player has an own guild, the player's leaning is none or
    // this side, and the guild's standing side is exactly this side.
    bool EligibleWithoutPoints() const {
        uint32_t guildSide = kNoSide, amount = 0;
        Standing(&guildSide, &amount);
        const uint32_t leaning = Leaning();
        return GuCliGetOwnGuildIndex() && (leaning == kNoLeaning || leaning == side) && guildSide == side;
    }
    bool Eligible() const { return EligibleWithoutPoints() && Points() >= int32_t(kVnFactionAmount); }

    void UpdateStatus() {
        uint32_t guildSide = kNoSide, amount = 0;
        Standing(&guildSide, &amount);
        const int32_t points = Points();
        // The word is chosen by `VnFactionStatusWord`, and the arguments fill slots 1 to 3, 7 and
        // 8 with the guild's standing amount, the player's points, the required amount, the
        // player's name and the alliance leader's guild name.
        const uint32_t word = VnFactionStatusWord(side, Leaning(), GuCliGetOwnGuildIndex() != 0, guildSide, points);
        CtlTextMlSetText(FrGetChild(frame, kVnFactionChildStatus),
                         TextEncodeStringArgs(Row()[word], 1, amount, 2, uint32_t(points), 3, kVnFactionAmount, 7,
                                              name ? name : L"", 8, GuildName(), 0));
    }

    void UpdateTitle() {
        HFrame title = FrGetChild(frame, kVnFactionChildTitle);
        const int show = EligibleWithoutPoints() ? 1 : 0;
        // Shows or hides the title and requests layout only when the state changes, because layout
        // depends on which children are shown.
        if ((FrIsShown(title) != 0) != (show != 0)) {
            FrShow(title, show);
            FrRequestLayout(frame);
        }
    }

    void UpdatePanel() {
        HFrame panel = FrGetChild(frame, kVnFactionChildPanel);
        const bool e0 = Eligible();
        if ((FrIsShown(panel) != 0) != e0) {
            FrShow(panel, e0 ? 1 : 0);
            FrRequestLayout(frame);
        }
        // Disabling the panel also disables its edit through `CConfirmPanel::OnEnableChanged`, so
        // no typing is possible while a request is pending.
        FrEnable(panel, e0 && !(flags & kPendingBit) ? 1 : 0);
    }

    void UpdateButton() {
        HFrame adjust = FrGetChild(frame, kVnFactionChildAdjust);
        const bool e0 = Eligible();
        if ((FrIsShown(adjust) != 0) != e0) {
            FrShow(adjust, e0 ? 1 : 0);
            FrRequestLayout(frame);
        }
        // Adjust is enabled only when the player is eligible, the typed name matches, and no
        // request is pending.
        FrEnable(adjust, e0 && (flags & kMatchBit) && !(flags & kPendingBit) ? 1 : 0);
    }

    void RefreshAll() {
        UpdateTitle();
        UpdateStatus();
        UpdatePanel();
        UpdateButton();
    }

    void OnTextDecoded(const FrDecodedText* decoded) override {
        // Only slot 0, the slot used for the own name in `OnCreate`, is accepted.
        if (!decoded || decoded->slot != 0 || !decoded->text)
            return;
        // Reallocates to the fixed size each time, so the first decode allocates the buffer from
        // null and later decodes reuse it.
        name = static_cast<wchar_t*>(MEM_REALLOC(name, (kVnFactionNameChars + 1) * sizeof(wchar_t), 0));
        CtApiCopyName(name, decoded->text, kVnFactionNameChars + 1);
        UpdateStatus();
        HFrame panel = FrGetChild(frame, kVnFactionChildPanel);
        // Updates the panel's prompt and makes it compare silently, then the next lines copy its
        // result into the match bit.
        FrSend(panel, kFactionPanelSetName, name);
        uint32_t match = 0;
        FrSend(panel, kFactionPanelGetMatch, {}, &match);
        flags = match ? flags | kMatchBit : flags & ~kMatchBit;
        UpdateButton();
    }

    void Adjust() {
        // Enter in the box presses the button; a disabled one does nothing.
        if (!FrIsEnabled(FrGetChild(frame, kVnFactionChildAdjust)) || (flags & kPendingBit))
            return;
        // Marks the request as pending and disables both controls before sending it, so a second
        // press or Enter cannot send a duplicate while the first is outstanding.
        flags |= kPendingBit;
        UpdatePanel();
        UpdateButton();
        VnGetGuildServices()->adjustFaction(0, side, kVnFactionAmount);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnFactionChildAdjust:
            if (n->code == kCtlBtnNotifyClicked.code)
                Adjust();
            return;
        case kVnFactionChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotifyParentClose(frame);
            return;
        case kVnFactionChildPanel:
            if (n->code == kFactionPanelNotifyMatch.code) {
                flags = n->wparam ? flags | kMatchBit : flags & ~kMatchBit;
                UpdateButton();
            } else if (n->code == kFactionPanelNotifyEnter.code) {
                // Clicks the button rather than calling `Adjust` directly, so the press takes the
                // same path as a mouse click.
                FrSend(FrGetChild(frame, kVnFactionChildAdjust), kCtlBtnClick);
            } else if (n->code == kFactionPanelNotifyAskName.code && n->wparam) {
                *FrWParam(kFactionPanelNotifyAskName, n) = name;
            }
            return;
        default:
            return;
        }
    }

    void OnStat(uint32_t stat) {
        // Both stat ids are taken from this side's row, and a change to either one re-evaluates
        // eligibility and the status text.
        if (stat == Row()[kWordPoints] || stat == Row()[kWordOtherPoints])
            RefreshAll();
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Ignores answers of other kinds and answers that arrive when no request of this page is
        // pending.
        if (kind != kVnGuildAdjustFaction || !(flags & kPendingBit))
            return;
        // Clears the pending bit before any error dialog, so the controls are re-enabled either
        // way. A service-close event arrives here with no error and ends the pending request
        // without a dialog.
        flags &= ~kPendingBit;
        UpdatePanel();
        UpdateButton();
        if (error) {
            // Destroys any earlier error dialog first, so at most one dialog with this child id
            // exists.
            if (HFrame old = FrGetChild(frame, kVnFactionChildError))
                FrDestroy(old);
            UiShowErrorDialog(frame, kVnFactionChildError,
                              TextEncodeString(VnErrorTextId(kVnGuildAdjustFaction, *error)), 0, 0);
        }
    }

    // Status at the top, the title under it when shown, the buttons at the
    // bottom right and the panel between.
    template <class Step, class Inset, class Buttons>
    void Steps(Step step, Inset inset, Buttons buttons) {
        const float h = FrFontGetHeight(0);
        step(kVnFactionChildStatus);
        inset(kFrDockTop, h);
        HFrame title = FrGetChild(frame, kVnFactionChildTitle);
        if (FrIsShown(title)) {
            step(kVnFactionChildTitle);
            inset(kFrDockTop, h);
        }
        // The buttons are docked before the panel, and the bottom is cut by the tallest button, so
        // the panel fills only the space left between the title and the buttons.
        inset(kFrDockBottom, buttons());
        if (FrIsShown(FrGetChild(frame, kVnFactionChildPanel)))
            step(kVnFactionChildPanel);
    }
    // `row` is a copy, and each dock cuts its width from the right, so Close takes the right edge
    // and Adjust sits to its left. Hidden buttons are skipped. The function returns 0 when neither
    // button is shown.
    float DockButtons(FrRect row, bool place) {
        float tallest = 0;
        for (int32_t id : {kVnFactionChildClose, kVnFactionChildAdjust}) {
            HFrame button = FrGetChild(frame, id);
            if (!FrIsShown(button))
                continue;
            FrDockSize size = {kFrDockWidthAtLeast, kButtonWidth, 0, 0, 0, 0, 0};
            if (place) {
                FrDock(button, kButtonRow, &row, &size);
            } else {
                Vec2 unused{};
                // The measured button size is not added here; its height reaches the total through
                // the bottom inset in `Steps`.
                FrDockMeasure(button, kButtonRow, &row, &unused, &size);
            }
            tallest = std::max(tallest, size.outHeight);
        }
        return tallest;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rect = whole;
        Steps([&](int32_t id) { FrDock(FrGetChild(frame, id), kStrip, &rect, nullptr); },
              [&](uint32_t edge, float by) { FrRectInset(edge, &rect, by); },
              [&] { return DockButtons(whole, true); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Unlike the panel, the page always measures at `kMeasureWidth` and does not use the
        // available width.
        const FrRect whole = {0, 0, kMeasureWidth, kVnMeasureLimit};
        FrRect rect = whole;
        Vec2 total{};
        Steps([&](int32_t id) { FrDockMeasure(FrGetChild(frame, id), kStrip, &rect, &total, nullptr); },
              [&](uint32_t edge, float by) { FrRectInsetAccumulate(edge, &rect, by, &total); },
              [&] { return DockButtons(whole, false); });
        *m->size = total;
    }
};

}  // namespace

// Any nonzero side selects row 1, otherwise row 0.
const uint32_t* VnFactionSideRow(uint32_t side) { return kSides[side ? 1 : 0]; }

// The checks go in a fixed order, and the first one that applies wins. For example, side 0 with
// leaning 1 gives `kWordLeansAway` whatever the guild state, while side 0 with no leaning, a
// guild, and guild side 1 gives `kWordGuildAway`.
uint32_t VnFactionStatusWord(uint32_t side, uint32_t leaning, bool hasGuild, uint32_t guildSide, int32_t points) {
    side = side ? 1 : 0;
    if (leaning != kNoLeaning && leaning != side)
        return kWordLeansAway;
    if (!hasGuild)
        return kWordNoGuild;
    // A guild side of `kNoSide` passes this check, whereas `EligibleWithoutPoints` requires the
    // guild side to equal the side.
    if (guildSide == 1 - side)
        return kWordGuildAway;
    // Points below `kVnFactionNear` give `kWordFewPoints`, points from `kVnFactionNear` up to but
    // not including `kVnFactionAmount` give `kWordNearly`, and points of `kVnFactionAmount` or
    // more give `kWordEligible`.
    if (points < int32_t(kVnFactionNear))
        return kWordFewPoints;
    if (points >= int32_t(kVnFactionAmount))
        return kWordEligible;
    return kWordNearly;
}

uintptr_t FactionConfirmPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Answers the page's match query by writing through the pointer in the lparam.
    case kFactionPanelGetMatch.code:
        *FrLParam(kFactionPanelGetMatch, l) = UiCtlInstanceGetObject<CConfirmPanel>(m)->match;
        return 0;
    case kFactionPanelSetName.code:
        UiCtlInstanceGetObject<CConfirmPanel>(m)->SetName(FrWParam(kFactionPanelSetName, w));
        return 0;
    default:
        break;
    }
    // Codes at or above `kFrFirstControlCode` go to the default procedure, and the rest go to the
    // instance dispatcher that owns the `CConfirmPanel` object.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CConfirmPanel>(m, w, l);
}

uintptr_t VnGuildAdjustFactionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Handles the broadcasts registered in `CFactionPage::OnCreate` and passes each one to the
    // page object, ignoring service events whose payload pointer is null.
    case kChCliEventStat.code:
        UiCtlInstanceGetObject<CFactionPage>(m)->OnStat(FrWParam(kChCliEventStat, w));
        return 0;
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kGuCliEventFaction.code:
        UiCtlInstanceGetObject<CFactionPage>(m)->RefreshAll();
        return 0;
    case kChCliEventServiceValue.code:
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            UiCtlInstanceGetObject<CFactionPage>(m)->OnResult(e->kind, e->value);
        return 0;
    case kChCliEventServiceClose.code:
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            UiCtlInstanceGetObject<CFactionPage>(m)->OnResult(*kind, std::nullopt);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CFactionPage>(m, w, l);
}
