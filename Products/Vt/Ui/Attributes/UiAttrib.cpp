/*
 * Implements two kinds of character-window frames. The attribute tooltip keeps the agent and
 * attribute it was created for and builds its text into a reused buffer through FillAttribTip. It
 * rebuilds that text when a points or row broadcast arrives for the same agent, and for rows also
 * the same attribute; GmTipCharAttribProc does this filtering before passing other messages to the
 * frame object. The stat row pairs a UiCtlStatProc child with a tooltip source, both keyed by the
 * stat index, and refreshes its number when a stat broadcast names its stat. StatTexts maps stat
 * indexes to label and tip text ids for both.
 */
#include "UiAttrib.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "ConstItem.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "UiTip.h"

namespace {

constexpr uint32_t kChildStyle = 640;
constexpr float kTipWidth = 400.0f;
constexpr uint32_t kTextPlain = 8;     // its one argument, shown as it stands
constexpr uint32_t kTextNoName = 3;
constexpr uint32_t kTextNameSeparator = 2;

enum : uint32_t {
    kTextRanksEqual = 707,
    kTextRanksDiffer = 708,
    kTextLower = 709,
    kTextLowerNotHere = 710,
    kTextRaise = 711,
    kTextRaiseShort = 712,
};

// ---- attribute tooltip

struct AttribTip : UiClassWindow {
    // Agent and attribute index are copied from the creation record, and broadcasts are matched
    // against them.
    AgentId agent = 0;
    uint32_t attribute = 0;
    // The buffer is cleared and refilled on every rebuild, then handed to the multi-line child 0.
    Array<uint16_t> text;
};

// Each line after the first starts on a line of its own.
void NewLine(Array<uint16_t>* text) {
    // An empty buffer means this is the first line, so no break goes before it.
    if (text->count)
        TextAppendToBuffer(text, kTextPlain, 7, L"\n", 0);
}

void FillAttribTip(AttribTip* t) {
    // A missing row is replaced by one whose ranks and costs are all zero, so the tip still shows
    // the name with rank 0.
    ChCliAttribRow none = {t->attribute, 0, 0, 0, 0};
    const ChCliAttribRow* row = ChCliGetAgentAttribute(t->agent, t->attribute);
    if (!row)
        row = &none;
    // A rank below 0 stands for "none yet", which the player reads as 0.
    uint32_t base = row->baseRank < 0 ? 0 : uint32_t(row->baseRank);
    uint32_t current = row->effectiveRank < 0 ? 0 : uint32_t(row->effectiveRank);
    uint32_t refund = uint32_t(row->rankCost);
    uint32_t cost = uint32_t(row->nextRankCost);
    const uint16_t* name = TextEncodeString(ConstAttribNameId(t->attribute));
    auto has = [&](uint32_t bit) { return FrTestStyle(t->frame, bit) != 0; };

    Array<uint16_t>& text = t->text;
    text.Clear();
    if (has(kGmTipAttribRanks)) {
        NewLine(&text);
        TextAppendToBuffer(&text, current == base ? kTextRanksEqual : kTextRanksDiffer, 1, base, 2, current, 10,
                           name, 0);
    }
    if (has(kGmTipAttribLower)) {
        NewLine(&text);
        TextAppendToBuffer(&text, kTextLower, 1, refund, 2, base, 3, base - 1, 10, name, 0);
        // Lowering is free only where the map allows changing attributes.
        if (MsCliGetMissionMap() != 0 && !(MsCliGetStateFlags() & 1)) {
            NewLine(&text);
            TextAppendIdToBuffer(&text, kTextLowerNotHere);
        }
    }
    if (has(kGmTipAttribRaise)) {
        NewLine(&text);
        TextAppendToBuffer(&text, kTextRaise, 1, cost, 2, base, 3, base + 1, 10, name, 0);
        int32_t points = ChCliGetAttributePoints(t->agent);
        // Both sides are widened to 64 bits before comparing. With 3 points and a cost of 5, the
        // extra line shows a shortfall of 2.
        if (int64_t(points) < int64_t(row->nextRankCost)) {
            NewLine(&text);
            TextAppendToBuffer(&text, kTextRaiseShort, 10, name, 1, uint32_t(row->nextRankCost - points), 0);
        }
    }
    // With no style bit set, the tip falls back to the name, a separator and the attribute's
    // description, joined without line breaks.
    if (!has(kGmTipAttribRanks) && !has(kGmTipAttribLower) && !has(kGmTipAttribRaise)) {
        TextAppendStringToBuffer(&text, name);
        TextAppendIdToBuffer(&text, kTextNameSeparator);
        TextAppendIdToBuffer(&text, ConstAttribDescriptionId(t->attribute));
    }
    // Child 0 is the multi-line text made in OnCreate, so it must exist before the first fill.
    CtlTextMlSetText(FrGetChild(t->frame, 0), text.data);
}

class AttribTipWindow : public AttribTip {
public:
    ~AttribTipWindow() = default;
    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmTipCharAttribRecord*>(create[0]);
        ASSERT(record && record->attribute < kChCliAttribRows);
        agent = record->agent;
        attribute = record->attribute;
        HFrame child = FrCreate(frame, kChildStyle, 0, CtlTextMlProc, 0, nullptr);
        // The tip leaves the mouse to its owner, which hides it on leaving.
        FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        // The first fill comes after the text child is made. The broadcasts registered next keep
        // the text current.
        FillAttribTip(this);
        FrRegisterBroadcast(frame, kChCliEventAttribPoints.code);
        FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // The tip is at most 400 wide, or narrower when less is available, and its height is
        // whatever the text needs at that width.
        float width = measure->availableWidth < kTipWidth ? measure->availableWidth : kTipWidth;
        FrMeasure(measure->size, FrGetChild(frame, 0), {width, measure->availableHeight});
    }
};

// ---- stat rows

void StatTexts(uint32_t stat, uint32_t* label, uint32_t* tip) {
    // Only stats 9 and 13 have their own label and tip. Every other stat gets text 3 for both,
    // which CharStat logs.
    switch (stat) {
    case 9:
        *label = 768;
        *tip = 769;
        return;
    case 13:
        *label = 772;
        *tip = 773;
        return;
    default:
        *label = kTextNoName;
        *tip = kTextNoName;
    }
}

class StatTipSource : public UiTipSource {
public:
    uint32_t stat = 0;
    const uint16_t* GetText() override {
        uint32_t label, tip;
        StatTexts(stat, &label, &tip);
        // Only stat 13 fills in arguments; other stats show their tip text as it is.
        if (stat != 13)
            return TextEncodeString(tip);
        // Experience still needed to the next level, and that level's mark.
        int32_t have = ChCliGetCharStat(13), next = ChCliGetCharStat(14);
        // Example: stat 13 at 1200 and stat 14 at 2000 give arguments 800 and 2000.
        return TextEncodeStringArgs(tip, 1, uint32_t(next - have), 2, uint32_t(next), 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        // Only sources for stat 13 react, and only to broadcasts for stats 13 or 14, the two
        // values their text is built from. The result is 1 or 0.
        return code == kChCliEventStat.code && stat == 13 && (wparam == 13 || wparam == 14);
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventStat.code); }
};

// base must stay the first member, because MakeStatTipSource casts the UiTipSourceRecord pointer
// it receives back to this record to read stat.
struct StatTipRecord {
    UiTipSourceRecord base;
    uint32_t stat;
};

// Called with the record that CharStat::OnCreate passes to FrSetTip together with this function.
UiTipSource* MakeStatTipSource(const UiTipSourceRecord* record) {
    auto* source = new StatTipSource;
    source->stat = reinterpret_cast<const StatTipRecord*>(record)->stat;
    return source;
}

class CharStat : public UiClassWindow {
public:
    // Starts one past the last stat, then is set from the creation parameter, which must be below
    // kChCliStatCount.
    uint32_t stat = kChCliStatCount;

    void OnCreate(const uintptr_t* create) override {
        auto* value = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(value && *value < kChCliStatCount);
        stat = *value;
        uint32_t label, tip;
        StatTexts(stat, &label, &tip);
        // A stat without its own label still gets a row showing text 3, plus a log line.
        if (label == kTextNoName)
            LogPrintfA(2, "GmCharStat has no name for stat %u.", stat);
        HFrame row = FrCreate(frame, kChildStyle, 0, UiCtlStatProc, 0, nullptr);
        FrSend(row, kUiStatSetLabel, TextEncodeString(label));
        StatTipRecord record = {{MakeStatTipSource}, stat};
        FrSetTip(row, 0, UiTipSourceProc, &record, sizeof record);
        ShowValue();
        FrRegisterBroadcast(frame, kChCliEventStat.code);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        FrMeasure(measure->size, FrGetChild(frame, 0), {measure->availableWidth, measure->availableHeight});
    }
    // Reads the current value on each call. OnCreate calls it once, and GmCharStatProc calls it
    // again for matching stat broadcasts.
    void ShowValue() { FrSend(FrGetChild(frame, 0), kUiStatSetNumber, ChCliGetCharStat(stat)); }
};

}  // namespace

uintptr_t GmTipCharAttribProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        FrAnswerTipProc(m, w);
        return 0;
    case kChCliEventAttribPoints.code: {
        auto* t = UiCtlInstanceGetObject<AttribTipWindow>(m);
        // Point changes for other agents are ignored. A change for this agent rebuilds every line,
        // since the raise shortfall depends on points.
        if (FrWParam(kChCliEventAttribPoints, w)->agent == t->agent)
            FillAttribTip(t);
        return 0;
    }
    case kChCliEventAttribRow.code: {
        auto* t = UiCtlInstanceGetObject<AttribTipWindow>(m);
        const ChCliAttribRowEvent* event = FrWParam(kChCliEventAttribRow, w);
        // A row event is used only when it carries a row for this agent's attribute; a null row is
        // skipped.
        if (event->agent == t->agent && event->row && event->row->attribute == t->attribute)
            FillAttribTip(t);
        return 0;
    }
    default:
        return UiCtlInstance<AttribTipWindow>(m, w, l);
    }
}

uintptr_t GmCharStatProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventStat.code) {
        auto* s = UiCtlInstanceGetObject<CharStat>(m);
        // The broadcast's wparam is a stat index, compared with this row's stat.
        if (w == s->stat)
            s->ShowValue();
        return 0;
    }
    return UiCtlInstance<CharStat>(m, w, l);
}
