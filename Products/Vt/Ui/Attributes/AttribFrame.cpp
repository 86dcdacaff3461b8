/*
 * Builds the Attributes window: a header with doll, player name and professions, the stats panel,
 * and a page control holding the faction, titles and account pages, plus the account page's parts.
 * Each part is a UiClassWindow subclass driven through UiCtlInstance by a procedure that handles
 * its broadcasts first and passes everything else on. The chosen page is kept in a file static
 * that OnChildNotify writes on each selection and the next window creation reads. OnSizeChanged
 * docks the children, and OnMeasure runs the same docking in measure mode so both agree.
 */
#include "Attrib.h"
#include "AvApi.h"
#include "CharData.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ConstChar.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "GmAgentDoll.h"
#include "GmAgentName.h"
#include "GmDoll.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiAttrib.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiGroup.h"
#include "UiProgress.h"
#include "UiTip.h"
#include <algorithm>
#include "AvChar.h"

namespace {

constexpr uint32_t kEvtStat = kChCliEventStat.code;   // wparam the stat index
// CharDataExperienceBounds gives this value as the next level's start when there is no next level;
// the bar is then full.
constexpr uint32_t kTopLevelStart = 0xFFFFFFFFu;

// Starts at the faction page. Being static, it lasts across window closings and is read by each
// OnCreate.
int32_t s_rememberedPage = kAttribPageFactions;

// ---- Stats panel -----------------------------------------------------------

constexpr uint32_t kExperienceStat = 0, kLevelStat = 9, kHealthStat = 13;
constexpr uint32_t kBarKind = 4;
constexpr uint32_t kBarText = 776, kTipLow = 774, kTipHigh = 775, kTipLevel = 20;

// Experience to the next level, on the bar.
class StatsTip : public UiTipSource {
public:
    const uint16_t* GetText() override {
        const uint32_t experience = uint32_t(ChCliGetCharStat(kExperienceStat));
        uint32_t start = 0, next = 0;
        // Fills start and next with the bounds of the current level; the assert expects experience
        // to lie between them.
        CharDataExperienceBounds(experience, &start, &next);
        ASSERT(start <= experience && experience <= next);
        // Characters below level kTipLevel get one text and the rest get the other. Both show the
        // experience still needed: 1200 of a next start at 1400 gives 200.
        const uint32_t text = ChCliGetCharStat(kLevelStat) < int32_t(kTipLevel) ? kTipLow : kTipHigh;
        return TextEncodeStringArgs(text, 1, next - experience, 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        // Only a change to the experience stat rebuilds the tip.
        return code == kEvtStat && wparam == kExperienceStat;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kEvtStat); }
};
UiTipSource* MakeStatsTip(const UiTipSourceRecord*) { return new StatsTip; }

class CStats : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // Both are passed by address as creation data, and static storage keeps those addresses
        // valid after this call returns.
        static const uint32_t kLevel = kLevelStat, kHealth = kHealthStat;
        FrCreate(frame, 0x300, kAttribStatsLevel, GmCharStatProc, uintptr_t(&kLevel), nullptr);
        FrCreate(frame, 0x300, kAttribStatsHealth, GmCharStatProc, uintptr_t(&kHealth), nullptr);
        HFrame bar = FrCreate(frame, 0x300, kAttribStatsBar, UiProgressMeterProc, 0, nullptr);
        FrMouseSetFlags(bar, 17, 0);
        FrSend(bar, kUiProgressMeterKind, kBarKind);
        const UiTipSourceRecord tip = {MakeStatsTip};
        FrSetTip(bar, 0, UiTipSourceProc, &tip, sizeof tip);
        FrSetTipPlacement(bar, 8, 1, {0, 0});
        // The bar is filled once here; after that, AttribStatsProc refills it when the experience
        // stat broadcasts.
        FillBar();
        FrRegisterBroadcast(frame, kEvtStat);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The bar is docked first, and level and health share the space left below it.
        FrDock(Child(kAttribStatsBar), 0x121, &rect, nullptr);
        FrDock(Child(kAttribStatsLevel), 0x85, &rect, nullptr);
        FrDock(Child(kAttribStatsHealth), 0x89, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 bar = {0, 0}, level = {0, 0}, health = {0, 0};
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        FrDockMeasure(Child(kAttribStatsBar), 0x121, &rect, &bar, nullptr);
        FrDockMeasure(Child(kAttribStatsLevel), 0x85, &rect, &level, nullptr);
        FrDockMeasure(Child(kAttribStatsHealth), 0x89, &rect, &health, nullptr);
        *m->size = {bar.x, bar.y + std::max(level.y, health.y)};
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void FillBar() {
        const uint32_t experience = uint32_t(ChCliGetCharStat(kExperienceStat));
        uint32_t start = 0, next = 0;
        CharDataExperienceBounds(experience, &start, &next);
        // The bar shows progress within the current level, while the caption below shows the total
        // experience.
        const AttribExperienceFill fill = AttribExperienceBar(experience, start, next);
        HFrame bar = Child(kAttribStatsBar);
        FrSend(bar, kCtlProgressSetMaximum, fill.maximum);
        FrSend(bar, kCtlProgressSetValue, fill.value);
        FrSend(bar, kCtlProgressSetCaption, TextEncodeStringArgs(kBarText, 1, experience, 0));
    }
};

// ---- Account page ------------------------------------------------------------

constexpr uint32_t kAccountCaption = 59946, kAccountName = 59947, kSectionTitle = 68600;
constexpr uint32_t kCounterLabel = 68598, kCounterTip = 68599;
constexpr uint32_t kCounterIndex = 2;  // the row shows the sixth counter
constexpr uint32_t kShownCounter = 5;
constexpr uint32_t kCaptionBit = 549;
enum : int32_t { kPageName = 1, kPageCaption = 2, kPageSection = 4 };

// The account events' record, or the account client's when one came without.
const ChCliAccountRec* RecordOf(const ChCliAccountRec* record) {
    // Events whose wparam carries no record fall back to the account client's current record.
    return record ? record : ChCliGetAccountRecord();
}

class CAttribAccountCounter : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        index = uint32_t(create[0]);
        HFrame stat = FrCreate(frame, 0x300, 0, UiCtlStatProc, 0, nullptr);
        FrSend(stat, kUiStatSetLabel, TextEncodeString(kCounterLabel));
        const uint16_t* tip = TextEncodeString(kCounterTip);
        uint32_t length = 0;
        // Counts the characters so the tip gets the terminator too: 5 characters give (5 + 1) * 2
        // = 12 bytes.
        while (tip[length])
            ++length;
        FrSetTip(stat, 0x1000, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
        FrSetTipPlacement(stat, 12, 3, {0, 0});
        // A null record leaves the number unset until an account event brings a record.
        Fill(ChCliGetAccountRecord());
        for (uint32_t code : {uint32_t(kChCliEventAccountCreated.code), uint32_t(kChCliEventAccountValues.code)})
            FrRegisterBroadcast(frame, code);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 size = {0, 0};
        FrDockMeasure(FrGetChild(frame, 0), 0x14, &rect, &size, nullptr);
        *m->size = size;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, 0), {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void Fill(const ChCliAccountRec* record) {
        // The number shown is always values[kShownCounter], whatever index was given at creation.
        if (record)
            FrSend(FrGetChild(frame, 0), kUiStatSetNumber, record->values[kShownCounter]);
    }
    uint32_t index = 0;
};

uintptr_t AttribAccountCounterProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventAccountCreated.code || m->code == kChCliEventAccountValues.code) {
        // Both events refill the number from the event's record, or from the client's record when
        // the event has none.
        UiCtlInstanceGetObject<CAttribAccountCounter>(m)->Fill(RecordOf(FrWParam(kChCliEventAccountValues, w)));
        return 0;
    }
    return UiCtlInstance<CAttribAccountCounter>(m, w, l);
}

class CAttribAccountSection : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The title comes first and the list second; both are docked from the top in that order.
        HFrame title = FrCreate(frame, 0x4300, 0, CtlTextProc, uintptr_t(TextEncodeString(kSectionTitle)), nullptr);
        FrSetFont(title, 8);
        HFrame list = FrCreate(frame, 0x4300, 1, CtlFrameListProc, 0, nullptr);
        // The list holds one item, keyed and created with kCounterIndex.
        CtlFrameListAddItem(list, int32_t(kCounterIndex), {0, AttribAccountCounterProc, kCounterIndex});
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        for (int32_t id : {0, 1})
            FrDock(FrGetChild(frame, id), 0x130, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 size = {0, 0};
        for (int32_t id : {0, 1})
            FrDockMeasure(FrGetChild(frame, id), 0x112, &rect, &size, nullptr);
        *m->size = size;
    }
};
uintptr_t AttribAccountSectionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CAttribAccountSection>(m, w, l);
}

class CAttribAccountPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The caption and name lines are created first, with the name hidden until NameLine has a
        // name to show.
        FrCreate(frame, 0x300, kPageCaption, CtlTextMlProc, 0, nullptr);
        HFrame name = FrCreate(frame, 0x300, kPageName, CtlTextMlProc, 0, nullptr);
        FrShow(name, 0);
        FrCreate(frame, 0x300, kPageSection, AttribAccountSectionProc, 1, nullptr);
        // Caption and NameLine look up their children by id, so they run only after the children
        // exist.
        Caption();
        NameLine(ChCliGetAccountRecord());
        for (uint32_t code : {uint32_t(kChCliEventAccountCreated.code), uint32_t(kChCliEventAccountRenamed.code),
                              uint32_t(kChCliEventHeroAdded.code), uint32_t(kChCliEventExtraMapBit.code),
                              uint32_t(kChCliEventMapBits.code)})
            FrRegisterBroadcast(frame, code);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Arrange(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 size = {0, 0};
        Arrange(&rect, &size);
        *m->size = size;
    }
    void Arrange(FrRect* rect, Vec2* total) {
        // The frame's font height is the gap added after each shown text line.
        const float line = FrGetFontHeight(frame);
        // The name goes above the caption. A hidden or missing line takes no space, gap included.
        for (int32_t id : {kPageName, kPageCaption}) {
            HFrame child = FrGetChild(frame, id);
            if (!child || !FrIsShown(child))
                continue;
            if (total) {
                FrDockMeasure(child, 0x130, rect, total, nullptr);
                FrRectInsetAccumulate(kFrDockTop, rect, line, total);
            } else {
                FrDock(child, 0x130, rect, nullptr);
                FrRectInset(kFrDockTop, rect, line);
            }
        }
        // The section is docked into a copy so rect is not cut by the dock itself. It is asked for
        // a width of at least 120.
        FrRect copy = *rect;
        FrDockSize size = {kFrDockWidthAtLeast, 120, 0, 0, 0, 0, 0};
        HFrame section = FrGetChild(frame, kPageSection);
        if (total)
            FrDockMeasure(section, 0x94, &copy, total, &size);
        else
            FrDock(section, 0x94, &copy, &size);
        // rect is then cut by one line plus the section's height, with a negative height counted
        // as 0. For example, a line of 16 and a section of 80 take 96.
        FrRectInset(kFrDockTop, rect, line + std::max(size.outHeight, 0.0f));
    }
    void Caption() {
        const uint16_t* text = TextEncodeString(kAccountCaption);
        HFrame caption = FrGetChild(frame, kPageCaption);
        CtlTextMlSetText(caption, text);
        // The caption is hidden when the text id yields no string.
        FrShow(caption, text != nullptr);
        // Showing or hiding a line changes the page's height, so a new layout is requested.
        FrRequestLayout(frame);
    }
    void NameLine(const ChCliAccountRec* record) {
        // A null record leaves the name line as it is.
        if (!record)
            return;
        HFrame name = FrGetChild(frame, kPageName);
        // The name line shows only for a non-empty account name.
        const bool shown = record->name && record->name[0];
        if (shown)
            CtlTextMlSetText(name, TextEncodeStringArgs(kAccountName, 7, record->name, 0));
        FrShow(name, shown);
        FrRequestLayout(frame);
    }
};

uintptr_t AttribAccountPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventAccountCreated.code:
    case kChCliEventAccountRenamed.code:
        UiCtlInstanceGetObject<CAttribAccountPage>(m)->NameLine(RecordOf(FrWParam(kChCliEventAccountRenamed, w)));
        return 0;
    case kChCliEventHeroAdded.code:
    case kChCliEventMapBits.code:
        UiCtlInstanceGetObject<CAttribAccountPage>(m)->Caption();
        return 0;
    case kChCliEventExtraMapBit.code:
        // Of the extra map bits, only kCaptionBit refreshes the caption; an event without a record
        // is ignored.
        if (const ChCliExtraMapBitEvent* bit = FrWParam(kChCliEventExtraMapBit, w); bit && bit->mapId == kCaptionBit)
            UiCtlInstanceGetObject<CAttribAccountPage>(m)->Caption();
        return 0;
    default:
        return UiCtlInstance<CAttribAccountPage>(m, w, l);
    }
}

// ---- Window --------------------------------------------------------------------

constexpr uint32_t kTabFactions = 27539, kTabTitles = 27540, kTabAccount = 61659;
constexpr uint32_t kAccountPageStyle = 0x20000;
constexpr uint32_t kProfessionPair = 767;
constexpr float kDollSize = 52;
constexpr uint32_t kDollPreset = 14;  // the head and shoulders


class CAttribWindow : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x100, kAttribChildStats, AttribStatsProc, 0, nullptr);
        HFrame doll = FrCreate(frame, 0x2100, kAttribChildDoll, GmAgentDollProc, 0, nullptr);
        // The doll shows the agent the player controls at the time of creation.
        FrSend(doll, kGmAgentDollSetAgent, ChCliGetControlledAgentId());
        const GmDollPose pose = {0, 1};
        FrSend(doll, kGmAgentDollSetPose, &pose);
        const GmDollFraming framing = {0, 0, kDollPreset};
        FrSend(doll, kGmAgentDollSetFraming, &framing);
        HFrame pages = FrCreate(frame, 0x100, kAttribChildPages, UiCtlPageProc, 0, nullptr);
        // Pages are added under their page ids, and the remembered page is selected once all three
        // exist.
        CtlPageAddPage(pages, TextEncodeString(kTabFactions), 0, kAttribPageFactions, AttribFactionTabProc, 0);
        CtlPageAddPage(pages, TextEncodeString(kTabTitles), 0, kAttribPageTitles, AttribTitlesTabProc, 0);
        CtlPageAddPage(pages, TextEncodeString(kTabAccount), kAccountPageStyle, kAttribPageAccount,
                       AttribAccountPageProc, 0);
        FrSend(pages, kCtlPageSelect, uint32_t(s_rememberedPage));
        HFrame professions = FrCreate(frame, 0x80100, kAttribChildProfessions, CtlTextProc, 0, nullptr);
        FrSetFont(professions, 7);
        HFrame name = FrCreate(frame, 0x80100, kAttribChildName, CtlTextProc, 0, nullptr);
        // The name is set only when GmEncodedName returns a string; otherwise the text stays
        // empty.
        if (const uint16_t* player = GmEncodedName(ChCliGetPlayerName(MsCliGetPlayerNumber()), "AttribFrameProc"))
            CtlTextSetText(name, player);
        FrSetFont(name, 8);
        Professions();
        FrRegisterBroadcast(frame, kAvEventCharProfessions.code);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kAttribChildPages && n->code == kCtlPageNotifySelected.code)
            s_rememberedPage = FrWParam(kCtlPageNotifySelected, n);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        FrRect rect = {0, 0, w, h};
        FrDockSize doll = {kFrDockWidthFixed | kFrDockHeightFixed, kDollSize, kDollSize, 0, 0, 0, 0};
        // The doll takes a fixed 52 by 52 box; the name and professions go to its right after a
        // gap of 10.
        FrDock(Child(kAttribChildDoll), 0x94, &rect, &doll);
        FrRectInset(kFrDockLeft, &rect, 10);
        // top marks where the text block starts, so top minus the later y1 is the block's height.
        const float top = rect.y1;
        FrRectInset(kFrDockTop, &rect, 8);
        FrDock(Child(kAttribChildName), 0x114, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 6);
        FrDock(Child(kAttribChildProfessions), 0x114, &rect, nullptr);
        // The header is the taller of the doll and the text block. For example, a doll of 52
        // against 8 + 14 + 6 + 12 = 40 gives 52.
        const float header = std::max(doll.outHeight, top - rect.y1);
        // rect goes back to the full client area, so the stats panel and the pages span the whole
        // width below the header.
        rect = {0, 0, w, h};
        FrRectInset(kFrDockTop, &rect, header);
        FrRectInset(kFrDockTop, &rect, 2);
        FrDock(Child(kAttribChildStats), 0x130, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 4);
        // The pages take all the space left below the stats panel.
        FrDock(Child(kAttribChildPages), 0x60, &rect, nullptr);
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // The primary profession's name, or both names.
    void Professions() {
        uint32_t primary = 0, secondary = 0;
        // The professions are read for the controlled agent, the same agent AttribFrameProc
        // filters its events by.
        AvGetCharProfessions(ChCliGetControlledAgentId(), &primary, &secondary);
        // Professions come with the agent's data from the server: one
        // without a row is no profession.
        const uint32_t rows = ConstCharProfessionTable().Count();
        if (primary >= rows)
            primary = 0;
        if (secondary >= rows)
            secondary = 0;
        if (!primary)
            return;  // no profession yet: the line keeps what it shows
        const uint16_t* first = TextEncodeString(ConstCharProfessionNameId(primary));
        // With a secondary profession, both names go into the pair text as arguments 10 and 11;
        // otherwise the primary name alone is shown.
        const uint16_t* text =
            secondary ? TextEncodeStringArgs(kProfessionPair, 10, first, 11,
                                             TextEncodeString(ConstCharProfessionNameId(secondary)), 0)
                      : first;
        CtlTextSetText(Child(kAttribChildProfessions), text);
    }
};

}  // namespace

int32_t AttribRememberedPage() { return s_rememberedPage; }
void AttribSetRememberedPage(int32_t page) { s_rememberedPage = page; }

AttribExperienceFill AttribExperienceBar(uint32_t experience, uint32_t levelStart, uint32_t nextStart) {
    // For example, 1500 experience between 1000 and 2000 gives 500 of 1000. At the top level the
    // bar is full at 1 of 1.
    ASSERT(levelStart <= experience && experience <= nextStart);
    if (nextStart == kTopLevelStart)
        return {1, 1};
    return {experience - levelStart, nextStart - levelStart};
}

uintptr_t AttribStatsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kEvtStat) {
        // Other stat broadcasts are answered with 0 and never reach UiCtlInstance.
        if (w == kExperienceStat)
            UiCtlInstanceGetObject<CStats>(m)->FillBar();
        return 0;
    }
    return UiCtlInstance<CStats>(m, w, l);
}

uintptr_t AttribFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kAvEventCharProfessions.code) {
        // Only events for the controlled agent refresh the line; an event without a record is
        // ignored.
        if (const AvCharProfessionsEvent* e = FrWParam(kAvEventCharProfessions, w); e && e->agent == ChCliGetControlledAgentId())
            UiCtlInstanceGetObject<CAttribWindow>(m)->Professions();
        return 0;
    }
    return UiCtlInstance<CAttribWindow>(m, w, l);
}
