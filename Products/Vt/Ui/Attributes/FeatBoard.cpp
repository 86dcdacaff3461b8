/*
 * Shows the rankings of one feat: a multi-line description above a page control with one tab per
 * category. Each tab is a scroll view whose content is a CFeatBoardPage holding a heading and a
 * list of entries. A show-feat broadcast sets the feat, caption and description; a feat-list
 * broadcast refills the page of its category from the feat client's entries. FeatBoardRefresh asks
 * for the current tab's list and rearms a timer, running on feat change, tab selection and each
 * tick.
 */
#include "FeatBoard.h"
#include "Agent.h"
#include "ChCliQuery.h"
#include "ConstChapter.h"
#include "CtlDef.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmAgentName.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlSmall.h"

// The board: the feat's description above three tabbed pages of rankings.

namespace {

constexpr uint32_t kTabTexts[kFeatCategoryCount] = {31715, 31843, 58890};
constexpr uint32_t kHeadingTexts[kFeatCategoryCount] = {32232, 32233, 58891};
constexpr uint32_t kNoText = 100298;
constexpr uint32_t kTimer = 0;
constexpr uint32_t kDock = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;

// Returns 0 for a child that is missing or being destroyed, so callers skip children in teardown.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Feat ids and categories come from the server: the board takes only those
// it has a table row and a page for.
bool Known(uint32_t feat, uint32_t category) {
    // A feat must be below both the compiled count and the table's row count, and a category below
    // kFeatCategoryCount; OnShowFeat passes category 0, so only its feat is checked.
    return feat < kConstFeatCount && feat < ConstFeatTable().Count() && category < kFeatCategoryCount;
}

class CFeatBoardFrame : public UiClassWindow {
public:
    uint32_t feat = kFeatNone;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 768, kFeatBoardChildText, CtlTextMlProc, 0, nullptr);
        HFrame pages = FrCreate(frame, 768, kFeatBoardChildPages, UiCtlPageProc, 0, nullptr);
        for (uint32_t c = 0; c < kFeatCategoryCount; ++c) {
            // Each tab's page id is its category, and its content gets the category as creation
            // data, which CFeatBoardPage uses to pick its heading.
            HFrame page = CtlPageAddPage(pages, TextEncodeString(kTabTexts[c]), 0x20000, int32_t(c), UiCtlScrollViewProc, 0);
            const CtlViewChild content = {0, FeatBoardPageProc, c};
            if (page)
                CtlViewSetContent(page, &content);
        }
        // Both events arrive as broadcasts and are dispatched by FeatBoardProc.
        FrRegisterBroadcast(frame, kChCliEventFeatBoard.code);
        FrRegisterBroadcast(frame, kMsCliEventFeatList.code);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kFeatBoardChildPages && n->code == kCtlPageNotifySelected.code)
            FeatBoardRefresh();
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer && timer->id == kTimer)
            FeatBoardRefresh();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame text = Live(frame, kFeatBoardChildText))
            FrDock(text, kDock, &rect, nullptr);
        // A gap of one font height separates the description from the pages; OnMeasure adds the
        // same gap, so both passes agree.
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        if (HFrame pages = Live(frame, kFeatBoardChildPages))
            FrDock(pages, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame text = Live(frame, kFeatBoardChildText))
            FrDockMeasure(text, kDock, &rect, &total, nullptr);
        FrRectInsetAccumulate(kFrDockTop, &rect, FrGetFontHeight(frame), &total);
        if (HFrame pages = Live(frame, kFeatBoardChildPages))
            FrDockMeasure(pages, kDock, &rect, &total, nullptr);
        *m->size = total;
    }

    void OnShowFeat(const ChCliAgentValueEvent* e) {
        if (!e)
            return;
        if (!Known(e->value, 0)) {
            LogPrintfA(2, "FeatBoardSetFeat(): feat %u has no row; the board stays as it is", e->value);
            return;
        }
        SetFeat(e->agent, e->value);
    }
    void OnFeatList(const MsCliFeatListEvent* e) {
        // Lists for any feat other than the one shown are ignored.
        if (!e || e->feat != feat)
            return;
        if (!Known(e->feat, e->category)) {
            LogPrintfA(2, "FeatBoardFillPage(): category %u has no page", e->category);
            return;
        }
        FillPage(e->category);
    }

private:
    void SetFeat(uint32_t agent, uint32_t id) {
        feat = id;
        const ConstChapter::CFeat* row = ConstFeatGet(id);
        // The caption changes only for an active agent whose name encodes; otherwise the previous
        // caption stays.
        if (agent && AgIsAgentActive(agent))
            if (const uint16_t* name = GmEncodedName(ChCliGetAgentName(agent), "FeatBoardProc"))
                FrSetCaption(frame, name);
        if (HFrame text = Live(frame, kFeatBoardChildText))
            CtlTextMlSetText(text, TextEncodeString(row->descriptionId));
        FeatBoardRefresh();
    }

    void FeatBoardRefresh() {
        // Killing the timer first makes every refresh restart the full interval, so a tab switch
        // does not bring a second request soon after.
        FrTimerKill(frame, kTimer);
        int32_t current = 0;
        if (HFrame pages = Live(frame, kFeatBoardChildPages))
            FrSend(pages, kCtlPageGetCurrent, {}, &current);
        // With no feat yet, only the timer is armed.
        if (feat != kFeatNone)
            MsCliRequestFeatList(feat, uint32_t(current));
        FrTimerSet(frame, kTimer, kFeatRefreshSeconds);
    }

    void FillPage(uint32_t category) {
        HFrame pages = Live(frame, kFeatBoardChildPages);
        HFrame page = 0;
        if (pages)
            FrSend(pages, kCtlPageGetFrame, category, &page);
        ASSERT(page);  // every category below the count has its page
        HFrame content = CtlViewGetContent(page);
        if (!content)
            return;
        FrSend(content, kFeatPageClear);
        // The page is cleared, then positions are read from 0 until the feat client has no entry,
        // so the page holds exactly the client's current list.
        for (uint32_t position = 0;; ++position) {
            const MsCliFeatEntry* e = MsCliGetFeatEntry(feat, category, position);
            if (!e)
                break;
            FrSend(content, kFeatPageAdd, e);
        }
    }
};

class CFeatBoardPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const uint32_t category = uint32_t(create[0]);
        FrCreate(frame, 0x24300, kFeatPageChildHeading, UiHeadingTextProc,
                 uintptr_t(TextEncodeString(FeatCategoryHeadingTextId(category))), nullptr);
        FrCreate(frame, 0x4300, kFeatPageChildList, CtlFrameListProc, 0, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame heading = Live(frame, kFeatPageChildHeading))
            FrDock(heading, kDock, &rect, nullptr);
        if (HFrame list = Live(frame, kFeatPageChildList))
            FrDock(list, 0x112, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        for (int32_t id : {kFeatPageChildHeading, kFeatPageChildList})
            if (HFrame c = Live(frame, id))
                FrDockMeasure(c, kDock, &rect, &total, nullptr);
        *m->size = total;
    }
    void Add(const MsCliFeatEntry* e) {
        HFrame list = Live(frame, kFeatPageChildList);
        if (!list || !e)
            return;
        // The entry's index is the item id, and its pointer is the creation data of a
        // FeatEntryProc row.
        CtlFrameListAddItem(list, int32_t(e->index), CtlFrameListItemDef{0, FeatEntryProc, uintptr_t(e)});
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void Clear() {
        if (HFrame list = Live(frame, kFeatPageChildList))
            FrSend(list, kCtlFrameListClear);
    }
};

}  // namespace

uint32_t FeatCategoryTabTextId(uint32_t category) {
    return category < kFeatCategoryCount ? kTabTexts[category] : kNoText;
}
uint32_t FeatCategoryHeadingTextId(uint32_t category) {
    return category < kFeatCategoryCount ? kHeadingTexts[category] : kNoText;
}
// Position 0 gets font 8, positions 1 and 2 get font 7, and higher ones get font 0; the picture is
// 32 for first place and 24 otherwise.
uint32_t FeatEntryFontId(uint32_t position) { return position == 0 ? 8 : position <= 2 ? 7 : 0; }
float FeatEntryRankImageSize(uint32_t position) { return position == 0 ? 32.0f : 24.0f; }

uintptr_t FeatBoardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code == kChCliEventFeatBoard.code) {
        // The broadcast reaches the procedure directly. It is passed on only when m->userData
        // points at a non-null value, and it is answered 0 either way.
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CFeatBoardFrame>(m)->OnShowFeat(FrWParam(kChCliEventFeatBoard, w));
        return 0;
    }
    if (m->code == kMsCliEventFeatList.code) {
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CFeatBoardFrame>(m)->OnFeatList(FrWParam(kMsCliEventFeatList, w));
        return 0;
    }
    // Codes from 0x10000000, and control codes from kFrFirstControlCode, are answered 0 here and
    // do not reach the instance.
    if (m->code >= 0x10000000u)
        return 0;
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CFeatBoardFrame>(m, w, l);
}

uintptr_t FeatBoardPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFeatPageAdd.code:
        UiCtlInstanceGetObject<CFeatBoardPage>(m)->Add(FrWParam(kFeatPageAdd, w));
        return 0;
    case kFeatPageClear.code: UiCtlInstanceGetObject<CFeatBoardPage>(m)->Clear(); return 0;
    default:
        // Control codes other than the two page codes are answered 0 without reaching the
        // instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CFeatBoardPage>(m, w, l);
    }
}
