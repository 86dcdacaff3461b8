/*
 * Shows the parties of one tournament round as a scrolling list of collapsible categories of rows.
 * The list reads the round's entries through MsCliGetTournamentEntry and sorts them into
 * categories by stage. A category is created the first time a party goes into it, and it creates
 * and fills one row per party it is sent. In the paired mode, each mutual pair of opponents gets
 * two consecutive slots, and slot numbers 0 to 3 let the first row paint a band over both rows.
 * SetRound picks what to read and clears the old rows. Refresh rebuilds every row from scratch,
 * and SetMode only takes effect on the next Refresh.
 */
#include "File.h"
#include "AtnLocal.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Log.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include "UiTip.h"
#include "UiArt.h"
#include <iterator>
#include <vector>

// The parties of one tournament round, in categories; in the paired mode
// two opponents sit on consecutive rows and alternate matches are banded.

namespace {

// The strip texture painted at the left of a pair; kStripLayer is also the paint layer bit that
// OnPaint tests before drawing it.
constexpr uint32_t kStripFile = 294240, kStripLayer = 2;
constexpr float kStripWidth = 48;

constexpr uint32_t kTextNoTableOpen = 61758, kTextNoTable = 61759;
constexpr uint32_t kTextNameTag = 2654, kTextLiteral = 8, kTextSeeded = 61757, kTextNamed = 64873;
constexpr uint32_t kTextNumber = 4, kTextNoFigure = 63455, kTextScore = 59857, kTextTime = 59855;
constexpr uint32_t kColourPlain = 0xFFF0F0F0, kColourGrey = 0xFFA0A0A0;
// Indexed by slot / 2, so pairs in slots 0/1 use the first colour and pairs in slots 2/3 the
// second, alternating match by match.
constexpr uint32_t kBandColours[2] = {0x40FFFFFF, 0x20FFFFFF};
constexpr float kRowHeight = 32;
// Slots 0 to 3 belong to the two alternating pair positions; any row outside a match gets this
// value, which gives it no insets, band or strip.
constexpr uint32_t kSlotOutside = 4;
constexpr uint32_t kResultBye = 5;
constexpr uint32_t kStageUnknown = 4;
enum : uint32_t { kModePaired = 0, kModePlain = 1, kModeNone = 2 };

// Every access to a child goes through this, so a child that is being torn down is treated as
// absent and gets no more messages.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// FrSetTip is given the byte size of the text including its terminator: five UTF-16 units give (5
// + 1) * 2 = 12 bytes.
void SetTip(HFrame frame, uint32_t text) {
    const uint16_t* tip = TextEncodeString(text);
    uint32_t length = 0;
    while (tip[length])
        ++length;
    FrMouseSetFlags(frame, 0x10, 0);
    FrSetTip(frame, 0x1000, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
    FrSetTipPlacement(frame, 10, 3, {0, 0});
}

}  // namespace

// What a category gives each of its rows.
struct AtnPartyRowRecord {
    // The number of the category the row sits in; CAtnPartyRow::Fill reads it to choose the colour
    // and which figures to show.
    uint32_t category;
    // The list's stage at the time of the Refresh that built the row.
    uint32_t stage;
    // 0 and 1 are the first and second rows of a match in the first band colour, 2 and 3 the same
    // in the second, and kSlotOutside means not in a match.
    uint32_t slot;
    // Read by Fill through MsCliGetTournamentEntry; the row keeps only the slot, not this pointer.
    const MsCliMatchEntry* party;
};

namespace {

// ---- The header -------------------------------------------------------------------

class CAtnPartyListHeader : public UiClassWindow {
public:
    // Five heading columns with ids 1 to 5; column 2 gets its text only from SetKind, and columns
    // with no tip id get no tip.
    void OnCreate(const uintptr_t*) override {
        FrSetFont(frame, 3);
        static const struct {
            int32_t id;
            uint32_t style, text, tip;
        } kColumns[] = {{1, 0x84000, 59851, 61752}, {2, 0x82000, 0, 0}, {3, 0x84000, 59853, 61751},
                        {4, 0x84000, 59852, 61753}, {5, 0x84000, 61754, 61755}};
        for (const auto& c : kColumns) {
            HFrame column = FrCreate(frame, c.style, c.id, CtlTextProc, c.text ? uintptr_t(TextEncodeString(c.text)) : 0,
                                     nullptr);
            if (c.tip)
                SetTip(column, c.tip);
        }
    }
    // Kind 1 gets its own heading and tip for column 2; any other kind, including the 0 sent when
    // the tournament is missing, gets the other pair.
    void SetKind(uint32_t kind) {
        HFrame column = Live(frame, 2);
        if (!column)
            return;
        CtlTextSetText(column, TextEncodeString(kind == 1 ? 59849 : 59850));
        SetTip(column, kind == 1 ? 61749 : 61750);
    }
    // The widths and 2-unit gaps mirror CAtnPartyRow::OnSizeChanged so each heading sits over a
    // row column: 1 over row child 1 (40), 5 over 4 (100), 4 over 2 (80) and 3 over 3 (80). Column
    // 2 takes what is left, as the row's name does.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
        auto fixed = [&](int32_t id, uint32_t flags, float width) {
            if (HFrame c = Live(frame, id)) {
                FrDockSize size = {kFrDockWidthFixed, width, 0, 0, 0, 0, 0};
                FrDock(c, flags, &rect, &size);
            }
        };
        fixed(1, 0x94, 40);
        FrRectInset(kFrDockLeft, &rect, 2);
        fixed(5, 0x98, 100);
        FrRectInset(kFrDockRight, &rect, 2);
        fixed(4, 0x98, 80);
        FrRectInset(kFrDockRight, &rect, 2);
        fixed(3, 0x98, 80);
        FrRectInset(kFrDockRight, &rect, 2);
        if (HFrame c = Live(frame, 2))
            FrDock(c, 0x30, &rect, nullptr);
    }
    // The height comes from column 1 alone, plus 4, at the full available width.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size = {0, 0};
        if (HFrame c = Live(frame, 1))
            FrMeasure(&size, c, {m->availableWidth, 0});
        *m->size = {m->availableWidth, size.y + 4};
    }
};

// ---- A row --------------------------------------------------------------------------

class CAtnPartyRow : public UiClassWindow {
public:
    // Starts at 5, which is not a paired slot, so a row paints no band and takes no insets until
    // Fill sets its slot.
    uint32_t slot = 5;

    // Child 0 holds the name line and children 1 to 4 the figure columns, which Fill shows only
    // when the stage is not 0.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0xa0000, 0, CtlTextProc, 0, nullptr);
        for (int32_t id = 1; id <= 4; ++id)
            FrCreate(frame, 0xa4000, id, CtlTextProc, 0, nullptr);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }

    // The name and tag are copied into fixed buffers of 32 and 5 characters, so longer ones are
    // cut. A nonzero seed picks the seeded pattern; otherwise any stage but 0 uses the named
    // pattern, and stage 0 shows the name line bare.
    void Fill(const AtnPartyRowRecord& r) {
        slot = r.slot;
        const MsCliMatchEntry& p = *r.party;
        // Only rows of category 2 while the stage is 2 are greyed.
        const uint32_t colour = r.stage == 2 && r.category == 2 ? kColourGrey : kColourPlain;
        wchar_t name[32] = {}, tag[5] = {};
        StrCopyW(name, p.name, 32);
        StrCopyW(tag, p.tag, 5);
        const uint16_t* n = tag[0] ? TextEncodeStringArgs(kTextNameTag, 7, name, 8, tag, 0)
                                   : TextEncodeStringArgs(kTextLiteral, 7, name, 0);
        const uint32_t seed = AtnPartySeed(p);
        const uint16_t* line = seed           ? TextEncodeStringArgs(kTextSeeded, 10, n, 1, seed, 0)
                               : r.stage != 0 ? TextEncodeStringArgs(kTextNamed, 10, n, 0)
                                              : n;
        Set(0, line, colour);
        for (int32_t id = 1; id <= 4; ++id)
            if (HFrame c = Live(frame, id))
                FrShow(c, r.stage != 0 ? 1 : 0);
        if (r.stage != 0) {
            // Category 1 rows read the B figures and all others the A figures; the six values are
            // used as s[0] to s[5] below.
            const uint32_t* s = r.category == 1 ? AtnPartyFiguresB(p) : AtnPartyFiguresA(p);
            const uint32_t figure = AtnPartyFigure(p);
            Set(1, figure ? TextEncodeStringArgs(kTextNumber, 1, figure, 0) : TextEncodeString(kTextNoFigure), colour);
            // The first number shown is the sum s[3] + s[0], followed by s[1] and s[2].
            Set(2, TextEncodeStringArgs(kTextScore, 1, s[3] + s[0], 2, s[1], 3, s[2], 0), colour);
            wchar_t t[4] = {};
            // Zero-pads s[4] to three digits, so 7 becomes "007", and shows it after s[5].
            StrPrintfW(t, 4, L"%03u", s[4]);
            Set(3, TextEncodeStringArgs(kTextTime, 1, s[5], 7, t, 0), colour);
            Set(4, TextEncodeString(AtnPartyResultTextId(AtnPartyResult(p))), colour);
        }
        // Showing or hiding columns changes the docking, and the slot may have changed, so both
        // the layout and the painted band must be redone.
        FrRequestLayout(frame);
        FrClearContent(frame);
    }

    // Both rows of a pair take 11 on insets[0]; the first row of a pair also sets insets[3] and
    // the second sets insets[1]. Rows outside a match keep the insets they are given.
    void OnQueryInsets(float* insets) override {
        if (!insets)
            return;
        if (slot == 0 || slot == 2)
            insets[0] = 11, insets[3] = 4;
        else if (slot == 1 || slot == 3)
            insets[0] = 11, insets[1] = 4;
    }

    // The first row of a match paints the band over both its rows.
    void OnPaint(const FrPaintInfo* paint) override {
        // Only slots 0 and 2 paint, so the second row of a pair (slot 1 or 3) and rows outside a
        // match draw no band.
        if (!paint || (slot != 0 && slot != 2))
            return;
        // 4 in from the row's sides, in the row's own coordinates: placed
        // back by the insets, as its content is drawn from the client's corner.
        const FrRect band = UiArtFrameRect(frame, {4, -paint->height, paint->width - 4, paint->height});
        // With y growing upward, the band runs from one row height below this row's origin to its
        // top, so it also covers the pair's second row.
        if (paint->layers & 1) {
            HGrMaterial solid = GrBuildSolidMaterial(kBandColours[slot / 2], 0x3e0, 0);
            FrAddModel(frame, band, solid, {1, 1}, {0, 0}, 0, nullptr);
            HandleClose(solid);
        }
        // The strip at the left marks the pair; it keeps 3 units clear of
        // the band's ends.
        if (paint->layers & (1u << kStripLayer)) {
            wchar_t name[8] = {};
            FileIdToName(kStripFile, name);
            // The strip's height follows the band, so it also spans both rows of the pair.
            const FrRect strip = {paint->own.x0, band.y0 + 3, paint->own.x0 + kStripWidth, band.y1 - 3};
            FrAddTexture(frame, strip, name, {64, 64}, {16, 0}, {48, 64}, 0, 0, kStripLayer, nullptr);
        }
    }

    // Hidden columns are skipped, so on a stage-0 row the name gets the whole width. Column 4
    // docks first at the right, then 2 and 3 to its left, and each docked column leaves a 2-unit
    // gap.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 4);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
        auto fixed = [&](int32_t id, uint32_t flags, float width, uint32_t edge) {
            HFrame c = Live(frame, id);
            if (!c || !FrIsShown(c))
                return;
            FrDockSize size = {kFrDockWidthFixed, width, 0, 0, 0, 0, 0};
            FrDock(c, flags, &rect, &size);
            FrRectInset(edge, &rect, 2);
        };
        fixed(1, 0xc4, 40, kFrDockLeft);
        fixed(4, 0xc8, 100, kFrDockRight);
        fixed(2, 0xc8, 80, kFrDockRight);
        fixed(3, 0xc8, 80, kFrDockRight);
        if (HFrame c = Live(frame, 0))
            FrDock(c, 0x60, &rect, nullptr);
    }
    // Every row has the same fixed height, which the paired band relies on when it reaches one row
    // height down.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, kRowHeight}; }

private:
    // Sets both text and colour on a child, if the child is live.
    void Set(int32_t id, const uint16_t* text, uint32_t colour) {
        if (HFrame c = Live(frame, id)) {
            CtlTextSetText(c, text);
            FrSend(c, kCtlTextSetColour, &colour);
        }
    }
};

// ---- A category ---------------------------------------------------------------------

class CAtnPartyCategory : public UiClassWindow {
public:
    // 3 is neither a folding category (1 or 2) nor the headerless category 0; Set replaces it.
    uint32_t category = 3;
    // Counts the rows added since the last Clear.
    uint32_t rows = 0;

    // Child 0 is the fold header and child 1 the list of rows; both frames clear their mouse
    // flags.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x300, 0, UiCtlGroupHeaderProc, 0, nullptr);
        HFrame list = FrCreate(frame, 0x4200, 1, CtlFrameListProc, 0, nullptr);
        FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }

    // Category 0 hides its header and always shows its rows. Any other category gets a title for
    // the stage, and its open state is read from the preference flag, where a set flag means
    // folded.
    void Set(uint32_t c, uint32_t stage) {
        category = c;
        HFrame header = Live(frame, 0);
        if (c == 0) {
            if (header)
                FrShow(header, 0);
            ShowRows(true);
            return;
        }
        if (header) {
            FrShow(header, 1);
            FrSend(header, kUiGroupHeaderSetName, TextEncodeString(AtnCategoryTitleId(stage, c)));
        }
        const bool expanded = !PrGetFlag(FlagIndex());
        if (header)
            FrSend(header, kUiGroupHeaderSetOpen, expanded ? 1 : 0);
        ShowRows(expanded);
    }

    // Only the header's open notification for categories 1 and 2 is handled. The flag stored is
    // the inverse of open, so folding sets it and opening clears it, and it is kept across
    // rebuilds.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != 0 || n->code != kUiGroupHeaderNotifyOpen.code || (category != 1 && category != 2))
            return;
        PrSetFlag(FlagIndex(), n->wparam ? 0 : 1);
        ShowRows(n->wparam != 0);
    }

    // The row is filled through kAtnPartyRowFill right after it is added.
    void Add(const AtnPartyRowRecord* r) {
        HFrame list = Live(frame, 1);
        if (!list || !r)
            return;
        if (HFrame row = CtlFrameListAddItem(list, 0, CtlFrameListItemDef{0, AtnPartyRowProc, 0}))
            FrSend(row, kAtnPartyRowFill, r);
        ++rows;
    }
    void Clear() {
        if (HFrame list = Live(frame, 1))
            FrSend(list, kCtlFrameListClear);
        rows = 0;
    }

    // The header docks at the top and the list takes the rest; hidden children are skipped, so a
    // folded category lays out only its header.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        HFrame header = Live(frame, 0), list = Live(frame, 1);
        if (header && FrIsShown(header))
            FrDock(header, 0x130, &rect, nullptr);
        if (list && FrIsShown(list))
            FrDock(list, 0x60, &rect, nullptr);
    }
    // Adds up the heights of the shown children, so a folded category measures as just its header.
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        for (int32_t id : {0, 1})
            if (HFrame c = Live(frame, id); c && FrIsShown(c))
                FrDockMeasure(c, 0x130, &rect, &total, nullptr);
        *m->size = {m->availableWidth, total.y};
    }

private:
    // Only categories 1 and 2 fold; their state is kept in flags 0 and 1.
    uint32_t FlagIndex() const { return category == 1 ? 0 : 1; }

    // Both layout and size are invalidated so that the outer list re-measures this category after
    // folding or unfolding.
    void ShowRows(bool show) {
        if (HFrame list = Live(frame, 1))
            FrShow(list, show ? 1 : 0);
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }
};

// ---- The list -----------------------------------------------------------------------

class CAtnPartyList : public UiClassWindow {
public:
    // The round number sent by SetRound, read when the entries are looked up.
    uint32_t round = 0;
    // Set by each Refresh from AtnTournamentStage and passed to every category and row it creates.
    uint32_t stage = kStageUnknown;
    // kModeNone until a mode is sent; any value other than kModePlain builds paired categories.
    uint32_t mode = kModeNone;
    uint32_t tournament = 0;
    // The round whose bad opponent was logged: the list is rebuilt every
    // few seconds, and one line per round is enough.
    uint32_t loggedTournament = 0, loggedRound = 0;

    // Child 0 scrolls the categories under the column header; child 1 scrolls one text used when
    // there is no table. Refresh shows exactly one of the two.
    void OnCreate(const uintptr_t*) override {
        HFrame view = FrCreate(frame, 0x20000, 0, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0, CtlFrameListProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiCtlPanelProc, 0);
        const CtlViewChild header = {0, AtnPartyListHeaderProc, 0};
        CtlViewSetHeader(view, &header);
        HFrame empty = FrCreate(frame, 0x20000, 1, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild text = {0, CtlTextProc, 0};
        CtlViewSetContent(empty, &text);
        FrAddHandler(empty, UiCtlPanelProc, 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        for (int32_t id : {0, 1})
            if (HFrame c = Live(frame, id)) {
                FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
                FrDock(c, 0x60, &rect, nullptr);
            }
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }

    // Clears the old round's rows at once, so nothing stale shows before the next Refresh, and
    // switches the header to the tournament's kind.
    void SetRound(const uint32_t* which) {
        if (!which)
            return;
        tournament = which[0], round = which[1];
        if (HFrame list = Categories())
            FrSend(list, kCtlFrameListClear);
        const MsCliTournament* t = MsCliGetTournament(tournament);
        if (HFrame header = Header())
            FrSend(header, kAtnPartyHeaderSetKind, t ? t->kind : 0);
    }

    // Rebuilds every category from the current entries. Stage 0 puts all parties in a headerless
    // category 0. Stage 1 fills category 1, and stage 2 fills category 1 followed by a plain
    // category 2. Stage 3 and any other value fill category 2. Categories 1 and 2 are paired
    // unless the mode is kModePlain.
    void Refresh() {
        HFrame list = Categories();
        if (!list)
            return;
        FrSend(list, kCtlFrameListClear);
        const MsCliTournament* t = MsCliGetTournament(tournament);
        // A round's parties arrive as one list; none yet reads as no table.
        const bool table = t && MsCliGetTournamentListCount(tournament, round) != 0;
        stage = t ? AtnTournamentStage(*t) : kStageUnknown;
        if (HFrame view = Live(frame, 0))
            FrSend(view, kCtlViewShowHeader, table && stage != 0 ? 1 : 0);
        if (table) {
            switch (stage) {
            case 0: Plain(0); break;
            case 1: mode == kModePlain ? Plain(1) : Paired(1); break;
            case 2:
                mode == kModePlain ? Plain(1) : Paired(1);
                Plain(2);
                break;
            default: mode == kModePlain ? Plain(2) : Paired(2); break;
            }
        }
        if (HFrame view = Live(frame, 0))
            FrShow(view, table ? 1 : 0);
        if (HFrame empty = Live(frame, 1)) {
            FrShow(empty, table ? 0 : 1);
            if (!table)
                if (HFrame text = CtlViewGetContent(empty))
                    CtlTextSetText(text, TextEncodeString(stage == 0 ? kTextNoTableOpen : kTextNoTable));
        }
    }

private:
    HFrame Categories() const {
        HFrame view = Live(frame, 0);
        return view ? CtlViewGetContent(view) : 0;
    }
    HFrame Header() const {
        HFrame view = Live(frame, 0);
        return view ? CtlViewGetHeader(view) : 0;
    }
    // Returns null past the last entry, which is what ends the loops in Plain.
    const MsCliMatchEntry* Party(uint32_t index) const { return MsCliGetTournamentEntry(tournament, round, index); }

    // Uses the category number as the item id, so each category is created once, on the first
    // party that goes into it. It is sent its number and the stage only then.
    void Add(const MsCliMatchEntry* party, uint32_t c, uint32_t slot) {
        HFrame list = Categories();
        if (!list)
            return;
        HFrame category = CtlFrameListGetItem(list, int32_t(c));
        if (!category) {
            category = CtlFrameListAddItem(list, int32_t(c), CtlFrameListItemDef{0, AtnPartyCategoryProc, 0});
            if (!category)
                return;
            const uint32_t set[2] = {c, stage};
            FrSend(category, kAtnPartyCategorySet, set);
        }
        const AtnPartyRowRecord r = {c, stage, slot, party};
        FrSend(category, kAtnPartyCategoryAdd, &r);
    }

    // Every row is placed outside a match. Category 1 leaves out parties of kind 2, as Paired
    // does.
    void Plain(uint32_t c) {
        for (uint32_t i = 0; const MsCliMatchEntry* p = Party(i); ++i)
            if (c != 1 || AtnPartyKind(*p) != 2)
                Add(p, c, kSlotOutside);
    }

    // Mutual opponents in matches; a one-sided pairing, an opponent that
    // names no party, or two byes go after all matches.
    void Paired(uint32_t c) {
        // done marks parties already placed as half of a match; single collects parties that are
        // listed after all matches, in index order.
        const uint32_t count = MsCliGetTournamentListCount(tournament, round);
        std::vector<uint8_t> done(count), single(count);
        // Alternates between 0 and 2 for each match, so consecutive matches use the two band
        // colours: the first pair gets 0/1, the next 2/3, then 0/1 again.
        uint32_t slot = 0;
        // Starts true if this tournament and round were already logged, so a rebuild writes no
        // second line.
        bool logged = loggedTournament == tournament && loggedRound == round;
        for (uint32_t b = 0; b < count; ++b) {
            const MsCliMatchEntry* p = Party(b);
            if (!p || (c == 1 && AtnPartyKind(*p) == 2) || done[b])
                continue;
            // -1 means no opponent, and such a party goes straight to single.
            const int32_t opponent = p->g4;
            if (opponent != -1) {
                // A negative value other than -1 is treated like an opponent that is not there.
                const MsCliMatchEntry* q = opponent >= 0 ? Party(uint32_t(opponent)) : nullptr;
                if (!q) {
                    if (!logged)
                        LogPrintfA(2, "AtnPartyList: tournament %u round %u: party %u names opponent %d, which is not there",
                                   tournament, round, b, opponent);
                    logged = true;
                    loggedTournament = tournament, loggedRound = round;
                } else if (q->g4 == int32_t(b) &&
                           !(AtnPartyResult(*p) == kResultBye && AtnPartyResult(*q) == kResultBye)) {
                    Add(p, c, slot);
                    Add(q, c, slot + 1);
                    done[b] = 1;
                    // Marks only indices within done.
                    if (uint32_t(opponent) < count)
                        done[uint32_t(opponent)] = 1;
                    slot = slot == 0 ? 2 : 0;
                    continue;
                }
            }
            single[b] = 1;
        }
        for (uint32_t b = 0; b < count; ++b)
            if (single[b])
                if (const MsCliMatchEntry* p = Party(b))
                    Add(p, c, kSlotOutside);
    }
};

template <class T>
T* Object(const FrMessage* m) {
    return UiCtlInstanceGetObject<T>(m);
}

}  // namespace

// Category 1 has one title; category 2 has a separate title at stage 2; every other category has
// none.
uint32_t AtnCategoryTitleId(uint32_t stage, uint32_t category) {
    if (category == 1)
        return 73507;
    if (category == 2)
        return stage == 2 ? 73509 : 73508;
    return kAtnNoName;
}

// Out-of-range results, and results 0 and 11, map to kAtnNoName.
uint32_t AtnPartyResultTextId(uint32_t result) {
    static const uint32_t kTexts[] = {kAtnNoName, 61760, 61761, 61762, 61763, 63121, 63126,
                                      61764,      61765, 63123, 63122, kAtnNoName, 63125, 63247};
    return result < std::size(kTexts) ? kTexts[result] : kAtnNoName;
}

// Private codes are handled here; other control codes are swallowed, and everything else goes to
// the shared instance handler.
uintptr_t AtnPartyListHeaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kAtnPartyHeaderSetKind.code) {
        Object<CAtnPartyListHeader>(m)->SetKind(FrWParam(kAtnPartyHeaderSetKind, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAtnPartyListHeader>(m, w, l);
}

uintptr_t AtnPartyRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kAtnPartyRowFill.code) {
        // A null record is ignored.
        if (const AtnPartyRowRecord* record = FrWParam(kAtnPartyRowFill, w))
            Object<CAtnPartyRow>(m)->Fill(*record);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAtnPartyRow>(m, w, l);
}

uintptr_t AtnPartyCategoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // 70 adds a row as 71 does.
    case kAtnPartyCategoryAdd.code - 1:
    case kAtnPartyCategoryAdd.code: Object<CAtnPartyCategory>(m)->Add(FrWParam(kAtnPartyCategoryAdd, w)); return 0;
    case kAtnPartyCategoryClear.code: Object<CAtnPartyCategory>(m)->Clear(); return 0;
    case kAtnPartyCategorySet.code: {
        const uint32_t* set = FrWParam(kAtnPartyCategorySet, w);
        if (set)
            Object<CAtnPartyCategory>(m)->Set(set[0], set[1]);
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnPartyCategory>(m, w, l);
    }
}

uintptr_t AtnPartyListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAtnPartyRefresh.code: Object<CAtnPartyList>(m)->Refresh(); return 0;
    case kAtnPartySetRound.code: Object<CAtnPartyList>(m)->SetRound(FrWParam(kAtnPartySetRound, w)); return 0;
    // Only stores the mode; the rows change on the next kAtnPartyRefresh.
    case kAtnPartySetMode.code: Object<CAtnPartyList>(m)->mode = FrWParam(kAtnPartySetMode, w); return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnPartyList>(m, w, l);
    }
}
