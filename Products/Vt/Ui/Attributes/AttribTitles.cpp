/*
 * Builds the titles page as a scroll view holding a sorted frame list of title rows, and supplies
 * the text and progress helpers those rows use. CTitlesTab adds a row for each title
 * ChCliNextTitle yields, sorts them with Compare, and stripes them so each row knows whether it is
 * first or last. Each CTitleRow listens for title and player-rank broadcasts and refreshes its
 * button, bar and track text. After a title change a row sends kRowNotifyChanged so the page
 * re-sorts it and restripes, while a title broadcast for a title not yet listed adds a new row.
 */
#include "Attrib.h"
#include "AttribLocal.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ConstChar.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include "UiProgress.h"
#include "UiTip.h"

// The titles page: one row per title the character has points in, with a
// bar toward the next track, the track reached and a button that makes the
// title the displayed one. Finished titles come first. The page sends only
// the displayed title's choice; everything else it reads from the
// character client, whose title texts (name and description) are the bar
// line's and the tooltip's format texts.

namespace {

// This value in the next-threshold word marks a finished title.
constexpr uint32_t kComplete = 0xFFFFFFFFu;
// Title flag bits: with kTenths the bar runs to a fixed 1000, and the threshold form of the bar
// text is used only when kBarShowsThreshold is set and kTenths is not.
constexpr uint32_t kTenths = 0x1, kBarShowsThreshold = 0x2;
constexpr uint32_t kTextPointsOfThreshold = 32924, kTextTitleName = 30909, kTextCompleteTip = 27531;
constexpr uint32_t kTextDisplayFrom = 32619, kTextLineBreak = 7;
constexpr uint32_t kBarKind = 6;
constexpr float kRowGap = 6;
// Item notice a row sends to the page after a title broadcast about its own title.
constexpr FrNotice<> kRowNotifyChanged{6};

using ChCli::CNote;
using ChCli::CTitle;

// A title counts only once the server has described it; otherwise every helper treats it as
// missing.
const CTitle* Title(uint32_t title) { return ChCliGetTitleDescription(title) ? ChCliGetTitle(title) : nullptr; }
uint32_t Word(const CTitle* t, uint32_t word) { return t->words[word]; }
bool Complete(const CTitle* t) { return Word(t, kChCliTitleNextThreshold) == kComplete; }

// The grammatical form of track names: the player's appearance word's
// field 6.
uint32_t NameForm() {
    const uint32_t* appearance = ChCliGetPlayerAppearance(MsCliGetPlayerNumber());
    // Returns form 0 when the player has no appearance record.
    return appearance ? ChCliAppearanceGet(6, appearance[3]) : 0;
}

// A server text usable as an encoded string, or null (logged).
const uint16_t* ServerText(const wchar_t* text, const char* what, uint32_t title) {
    const uint16_t* encoded = reinterpret_cast<const uint16_t*>(text);
    // Null or invalid text is logged at level 2 and yields null, so each caller falls back to its
    // own text.
    if (encoded && TextIsValid(encoded))
        return encoded;
    LogPrintfA(2, "AttribTitlesTabProc(): title %u has no usable %s", title, what);
    return nullptr;
}

// A track the server has described, or null; asked often (the sort), so
// an undescribed one is not logged each time.
const CNote* Track(uint32_t track) { return ChCliGetNoteText(track, 0, 0) ? ChCliGetNote(track) : nullptr; }

// A track's name, decorated with its points when asked; null when the
// server has not described the track.
const uint16_t* TrackName(uint32_t track, bool decorated, uint32_t title) {
    const CNote* note = Track(track);
    // A note whose own text is unusable yields null (and is logged), even when ChCliGetNoteText
    // could still format it.
    if (!note || !ServerText(note->text, "track name", title))
        return nullptr;
    return reinterpret_cast<const uint16_t*>(ChCliGetNoteText(track, NameForm(), decorated ? 1 : 0));
}
// 0 for an undescribed track; the sort, the track text and AttribTitleTrackText all treat 0 as
// having no threshold.
uint32_t TrackThreshold(uint32_t track) {
    const CNote* note = Track(track);
    return note ? note->words[kChCliNoteValue] : 0;
}

const uint16_t* ConstTitleText(uint32_t title) {
    // Title numbers outside the constant table use TextEncodeString(1).
    const ConstChar::CTitle* row = title < ConstTitleTable().Count() ? ConstTitleGet(title) : nullptr;
    return TextEncodeString(row ? row->nameId : 1);
}

// The tooltip: what the next track needs, or the finished title's track.
class CAttribTitleTip : public UiTipSource {
public:
    uint32_t title = 0;
    const uint16_t* GetText() override { return AttribTitleTipText(title); }
    // Reports a change only for a title broadcast whose wparam is this tip's title;
    // GetBroadcastCodes registers that single code.
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        return code == kChCliEventTitle.code && wparam == title;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventTitle.code); }
};
// base must come first, because MakeTitleTip casts the base record pointer back to this struct to
// read title.
struct TitleTipRecord {
    UiTipSourceRecord base;
    uint32_t title;
};
UiTipSource* MakeTitleTip(const UiTipSourceRecord* record) {
    auto* tip = new CAttribTitleTip;
    tip->title = reinterpret_cast<const TitleTipRecord*>(record)->title;
    return tip;
}

class CTitleRow : public CAttribPageRow {
public:
    uint32_t title = 0;

    void OnCreate(const uintptr_t* create) override {
        // create[0] is the title number itself, passed as the item's creation value by
        // CTitlesTab::Add.
        title = uint32_t(create[0]);
        FrCreate(frame, 0x18300, kAttribTitleButton, UiCtlButtonProc, 0, nullptr);
        HFrame bar = FrCreate(frame, 0x300, kAttribTitleBar, UiProgressMeterProc, 0, nullptr);
        FrMouseSetFlags(bar, 0, 0xFFFFFFFFu);
        FrSend(bar, kUiProgressMeterKind, kBarKind);
        FrCreate(frame, 0x80300, kAttribTitleTrackName, CtlTextProc, 0, nullptr);
        FrSetTipPlacement(frame, 10, 3, {32, 0});
        const TitleTipRecord tip = {{MakeTitleTip}, title};
        FrSetTip(frame, 0, UiTipSourceProc, &tip, sizeof tip);
        // Runs while flags are still 0; AttribStripeRows later tells the row its real place
        // through kAttribRowSetFlags.
        UpdateDivider();
        Refresh();
        FrRegisterBroadcast(frame, kChCliEventPlayerRank.code);
        FrRegisterBroadcast(frame, kChCliEventTitle.code);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // A left press anywhere on the row is passed to the title button as a click.
        if (mouse->button == 0 && mouse->pressed)
            FrSend(Child(kAttribTitleButton), kCtlBtnClick);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kAttribTitleButton || n->code != kCtlBtnNotifyClicked.code)
            return;
        // The button's checked state after the click decides between choosing this title and
        // clearing the displayed one.
        uint32_t checked = 0;
        FrSend(Child(kAttribTitleButton), kCtlBtnGetChecked, {}, &checked);
        if (checked)
            ChCliSetTitle(title);
        else
            ChCliClearTitle();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Arrange(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Measuring runs the same docking as layout but accumulates sizes into total instead of
        // moving the children.
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        Arrange(&rect, &total);
        *m->size = total;
    }

    // Docks button, track name and bar in that order, each taking space from rect, then restores
    // the left and right edges so the gap and divider below span the full width. The first row
    // gets no top gap; the last gets neither the lower gap nor the divider.
    void Arrange(FrRect* rect, Vec2* total) {
        auto dock = [&](HFrame child, uint32_t dockFlags) {
            // Missing children are skipped, so a row without a divider child still lays out.
            if (!child)
                return;
            if (total)
                FrDockMeasure(child, dockFlags, rect, total, nullptr);
            else
                FrDock(child, dockFlags, rect, nullptr);
        };
        auto inset = [&](uint32_t edge, float amount) {
            if (total)
                FrRectInsetAccumulate(edge, rect, amount, total);
            else
                FrRectInset(edge, rect, amount);
        };
        if (!(flags & kAttribRowFirst))
            inset(kFrDockTop, kRowGap);
        const float left = rect->x0, right = rect->x1;
        dock(Child(kAttribTitleButton), 0x94);
        dock(Child(kAttribTitleTrackName), 0x114);
        dock(Child(kAttribTitleBar), 0x130);
        rect->x0 = left;
        rect->x1 = right;
        if (!(flags & kAttribRowLast)) {
            inset(kFrDockTop, kRowGap);
            dock(Child(kAttribTitleDivider), 0x130);
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    int32_t DividerId() const override { return kAttribTitleDivider; }

    void Refresh() {
        const CTitle* t = Title(title);
        // Does nothing for a title the server has not described.
        if (!t)
            return;
        const uint32_t track = Word(t, kChCliTitleTrack);
        HFrame button = Child(kAttribTitleButton);
        // The button is checked when the local player's rank equals this title's current track.
        FrSend(button, kCtlBtnSetChecked, ChCliGetPlayerRank(MsCliGetPlayerNumber()) == track);
        // Example: track 2 with display track 3 hides and disables the button; once the track
        // reaches 3 it shows and can be clicked.
        const bool displayable = track >= Word(t, kChCliTitleDisplayTrack);
        FrShow(button, displayable);
        FrEnable(button, displayable);

        const AttribTitleFill fill = AttribTitleProgress(t->words);
        HFrame bar = Child(kAttribTitleBar);
        FrSend(bar, kCtlProgressSetMaximum, fill.maximum);
        FrSend(bar, kCtlProgressSetValue, fill.value);
        FrSend(bar, kCtlProgressSetCaption, AttribTitleBarText(title));
        CtlTextSetText(Child(kAttribTitleTrackName), AttribTitleTrackText(title));
    }
};

class CTitlesTab : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        // Rows are added before Stripe so the first and last flags match the initial list.
        HFrame view = FrCreate(frame, 0x20080, kAttribTitlesView, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        FrAddHandler(view, UiCtlPanelProc, 0);
        FrSend(List(), kCtlFrameListSetCompare, Compare);
        uint32_t index = 0;
        // ChCliNextTitle returns ~0u when there are no more titles.
        for (uint32_t title = ChCliNextTitle(&index); title != ~0u; title = ChCliNextTitle(&index))
            Add(title);
        Stripe();
        FrRegisterBroadcast(frame, kChCliEventTitle.code);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, kAttribTitlesView), {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only kRowNotifyChanged from an item of the view is handled: that row is re-sorted, and
        // every row is restriped because the move can change which rows are first and last.
        if (n->childId != kAttribTitlesView || n->code != kCtlFrameListNotifyItem.code)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (!note || note->code != kRowNotifyChanged.code)
            return;
        FrSend(List(), kCtlFrameListSortItem, note->childId);
        Stripe();
    }
    HFrame List() const { return CtlViewGetContent(FrGetChild(frame, kAttribTitlesView)); }
    void Add(uint32_t title) { CtlFrameListAddItem(List(), int32_t(title), {0, AttribTitleRowProc, title}); }
    void OnTitle(uint32_t title) {
        // Titles already listed and titles the server has not described are skipped; a new row is
        // added and striped in.
        if (CtlFrameListGetItem(List(), int32_t(title)) || !Title(title))
            return;
        Add(title);
        Stripe();
    }
    void Stripe() { AttribStripeRows(List()); }
    // Gives 1 when AttribTitleCompare is true and 0 otherwise; when either title is undescribed it
    // returns 0 if a is described and 1 if it is not.
    static int Compare(HFrame a, HFrame b) {
        const CTitle* ta = Title(uint32_t(FrGetChildId(a)));
        const CTitle* tb = Title(uint32_t(FrGetChildId(b)));
        if (!ta || !tb)
            return ta ? 0 : 1;
        return AttribTitleCompare(ta->words, TrackThreshold(Word(ta, kChCliTitleTrack)), tb->words,
                                  TrackThreshold(Word(tb, kChCliTitleTrack)))
                   ? 1
                   : 0;
    }
};

}  // namespace

// The bar caption is the title's name text used as a format, with the points text as argument 10.
// With kBarShowsThreshold and without kTenths the points read against the next threshold, or
// against the track start once the title is complete; otherwise ChCliFormatTitleValue formats
// them. Returns null when the title or its name text is unusable.
const uint16_t* AttribTitleBarText(uint32_t title) {
    const CTitle* t = Title(title);
    if (!t)
        return nullptr;
    const uint32_t flags = Word(t, kChCliTitleFlags), points = Word(t, kChCliTitlePoints);
    const uint16_t* p;
    if ((flags & kBarShowsThreshold) && !(flags & kTenths)) {
        const uint32_t threshold = Complete(t) ? Word(t, kChCliTitleTrackStart) : Word(t, kChCliTitleNextThreshold);
        p = TextEncodeStringArgs(kTextPointsOfThreshold, 1, points, 2, threshold, 0);
    } else {
        p = ChCliFormatTitleValue(flags, points);
    }
    const uint16_t* format = ServerText(t->name, "progress text", title);
    return format ? TextEncodeIdWordsArgs(format, 10, p, 0) : nullptr;
}

// Uses the decorated track name when the current track has a non-zero threshold and a usable name;
// otherwise it uses the constant title name through kTextTitleName.
const uint16_t* AttribTitleTrackText(uint32_t title) {
    const CTitle* t = Title(title);
    const uint16_t* name = nullptr;
    if (t && TrackThreshold(Word(t, kChCliTitleTrack)) != 0)
        name = TrackName(Word(t, kChCliTitleTrack), true, title);
    return name ? name : TextEncodeStringArgs(kTextTitleName, 10, ConstTitleText(title), 0);
}

// A finished title shows its reached track and title name. Otherwise the description text is
// formatted with the next track's name and threshold. A line naming the display track is added
// when the track start is non-zero and the display track is not yet reached. An undescribed title,
// or a missing format or next track, gives TextEncodeString(1).
const uint16_t* AttribTitleTipText(uint32_t title) {
    const CTitle* t = Title(title);
    if (!t)
        return TextEncodeString(1);
    if (Complete(t)) {
        const uint16_t* track = TrackName(Word(t, kChCliTitleTrack), false, title);
        return TextEncodeStringArgs(kTextCompleteTip, 10, track ? track : TextEncodeString(1), 11,
                                    ConstTitleText(title), 0);
    }
    const uint16_t* format = ServerText(t->description, "tooltip text", title);
    const uint16_t* next = TrackName(Word(t, kChCliTitleNextTrack), false, title);
    if (!format || !next)
        return TextEncodeString(1);
    const uint16_t* text = TextEncodeIdWordsArgs(
        format, 10, next, 11, ChCliFormatTitleValue(Word(t, kChCliTitleFlags), Word(t, kChCliTitleNextThreshold)),
        0);
    if (Word(t, kChCliTitleTrackStart) != 0 && Word(t, kChCliTitleTrack) < Word(t, kChCliTitleDisplayTrack))
        if (const uint16_t* display = TrackName(Word(t, kChCliTitleDisplayTrack), false, title))
            text = TextEncodeAppendArgs(TextEncodeAppend(text, kTextLineBreak), kTextDisplayFrom, 10, display, 0);
    return text;
}

// Example: start 100, next 300 and points 250 give value 150 of maximum 200; points 50 give 0 of
// 200. With kTenths, 1500 points give 1000 of 1000, and a complete title gives 1 of 1.
AttribTitleFill AttribTitleProgress(const uint32_t* words) {
    if (words[kChCliTitleFlags] & kTenths) {
        const uint32_t points = words[kChCliTitlePoints];
        return {points < 1000 ? points : 1000, 1000};
    }
    if (words[kChCliTitleNextThreshold] == kComplete)
        return {1, 1};
    const uint32_t start = words[kChCliTitleTrackStart];
    const uint32_t next = words[kChCliTitleNextThreshold], points = words[kChCliTitlePoints];
    // Server values: a threshold below the start or points outside the
    // track show an empty bar rather than a wrapped one.
    const uint32_t maximum = next > start ? next - start : 0;
    const uint32_t value = points > start ? points - start : 0;
    return {value < maximum ? value : maximum, maximum};
}

// Returns completeB when exactly one title is complete. Otherwise it compares classes, where a
// zero threshold is class 2 and any other takes the low flag bit, returning classA > classB. Then
// it returns thresholdA < thresholdB, and last compares fill fractions. Compare turns true into 1.
bool AttribTitleCompare(const uint32_t* a, uint32_t thresholdA, const uint32_t* b, uint32_t thresholdB) {
    const bool completeA = a[kChCliTitleNextThreshold] == kComplete;
    const bool completeB = b[kChCliTitleNextThreshold] == kComplete;
    if (completeA != completeB)
        return completeB;
    auto rank = [](const uint32_t* t, uint32_t threshold) { return threshold == 0 ? 2u : t[kChCliTitleFlags] & 1; };
    const uint32_t classA = rank(a, thresholdA), classB = rank(b, thresholdB);
    if (classA != classB)
        return classA > classB;
    if (thresholdA != thresholdB)
        return thresholdA < thresholdB;
    const AttribTitleFill fa = AttribTitleProgress(a), fb = AttribTitleProgress(b);
    // value / maximum compared without dividing; an empty maximum counts as 0.
    const uint64_t left = fa.maximum ? uint64_t(fa.value) * (fb.maximum ? fb.maximum : 1) : 0;
    const uint64_t right = fb.maximum ? uint64_t(fb.value) * (fa.maximum ? fa.maximum : 1) : 0;
    return left <= right;
}

// Handles a row's place flags, player-rank broadcasts and title broadcasts; only a title broadcast
// for this row notifies the page, which then re-sorts it.
uintptr_t AttribTitleRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAttribRowSetFlags.code:
        UiCtlInstanceGetObject<CTitleRow>(m)->SetFlags(FrWParam(kAttribRowSetFlags, w));
        return 0;
    case kChCliEventPlayerRank.code: {
        const ChCliPlayerRankEvent* record = FrWParam(kChCliEventPlayerRank, w);
        // Rank events for other players are ignored, because the button's checked state follows
        // the local player's rank.
        if (record && record->player == MsCliGetPlayerNumber())
            UiCtlInstanceGetObject<CTitleRow>(m)->Refresh();
        return 0;
    }
    case kChCliEventTitle.code: {
        auto* row = UiCtlInstanceGetObject<CTitleRow>(m);
        if (w == row->title) {
            row->Refresh();
            FrNotify(m->frame, kRowNotifyChanged);
        }
        return 0;
    }
    default:
        return UiCtlInstance<CTitleRow>(m, w, l);
    }
}

uintptr_t AttribTitlesTabProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The page takes title broadcasts itself only to add missing rows; rows already listed refresh
    // from their own copy of the broadcast.
    if (m->code == kChCliEventTitle.code) {
        UiCtlInstanceGetObject<CTitlesTab>(m)->OnTitle(FrWParam(kChCliEventTitle, w));
        return 0;
    }
    return UiCtlInstance<CTitlesTab>(m, w, l);
}
