/*
 * The cipher book window. It shows a 3D model, a side image and a paper, which is either the
 * contents page or one page's view. Inserting or removing a page plays a fold animation on a
 * spring from 1 (open) down to 0, and the paper unfolds only once collectedMask agrees with the
 * shown page. An item dragged onto the window becomes held; the contents list then shows only
 * pages that match it. The slot shows the picture of the selected page and lets the held item be
 * dragged back out. Children reach the view's state only through notifications.
 */
#include "BkCipher.h"
#include "InvSlot.h"
#include "BkArt.h"
#include "BkButton.h"
#include "BkContext.h"
#include "BkGallery.h"
#include "BkMain.h"
#include "BkPage.h"
#include "BkToc.h"
#include "Ctl3dModel.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GmCtlItemImage.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kModelFile = 329762;
constexpr uint32_t kFoldSequence = 0x30502BC2;
constexpr uint32_t kTextInstruction = 72194;
constexpr uint32_t kTextHint = 77603;
constexpr uint32_t kTextRemove = 69950;
constexpr uint32_t kAcceptCursorFile = 9075;
constexpr uint32_t kRefuseCursorFile = 8957;
constexpr uint32_t kRefuseCursorName = 89820;
constexpr uint32_t kDropInsert = 3;
// A squared distance in pixels, so a drag starts after the pointer moves 3 pixels.
constexpr float kDragStart = 9;

struct FileName {
    wchar_t text[4];
};
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

// 0 when the drag carries no inventory item.
uint32_t DraggedItem(const FrDragMsg* drag) { return FrDragData(kInvDragItem, drag).value_or(0); }

void Dock(HFrame frame, uint32_t flags, FrRect* rect) {
    FrDock(frame, flags, rect, nullptr);
}

// ---- the view

class CBookCipherFrame : public UiClassWindow {
public:
    // Set to 0 by StartFold; set back to 1 only in Step, when the fold has closed and the pages
    // agree with the book.
    uint32_t open = 1;
    // The dragged item kept by the view, -1 for none.
    int32_t held = -1;
    // The shown page, 0 for the contents.
    uint32_t page = 0;
    float springTime = 1.0f;
    float fold = 1.0f;
    float foldTarget = 1.0f;
    float foldVelocity = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t*) override {
        // Loads only the cipher kind's art; the indexes read below need that set to be current.
        BkArtLoad(kBookKindCipher);
        HFrame model = FrCreate(frame, 0x140, kBkCipherModel, Ctl3dModelProc, 0, nullptr);
        FrSetPriority(model, 3);
        Ctl3dModelSetEye(model, 0, 39.5f, 0);
        Ctl3dModelSetLight(model, {1, -1, -1}, 0xFFFFFF, 0.75f, 0xFFFFFF, 0.1f);
        Ctl3dModelSetModel(model, NameOf(kModelFile).text);
        HFrame side = FrCreate(frame, 0, kBkCipherSide, CtlImgProc, 0, nullptr);
        FrSetPriority(side, 1);
        const Vec2 size = BkArtGetSize(kBkArtCipherSide);
        HHandle art = BkArtGet(kBkArtCipherSide);
        // The uv scale 128/size.x uses only the 128 by 450 part of a texture that may be larger.
        const CtlImgImage image = {art, {128 / size.x, 450 / size.y}, {0, 0}, {128, 450}};
        FrSend(side, kCtlImgSetImage, &image);
        HandleClose(art);
        FrSetPriority(FrCreate(frame, kBkCornerClose, kBkCipherClose, BkCornerButtonProc, 0, nullptr), 2);
        for (int32_t id : {kBkCipherToc, kBkCipherPage}) {
            HFrame host = FrCreate(frame, kFrStyleHidden, id, BkPageHostProc, 0, nullptr);
            const BkHostChild child = {0, id == kBkCipherToc ? BkCipherTocProc : BkCipherPageProc, 0};
            FrSend(host, kBkHostSetChild, &child);
        }
        // The time step drives Step and the fold; the item-removed broadcast clears a held item
        // that has left the inventory.
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        FrFade(frame, 0, 1, 0.5f, kFrFadeFromStart);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The model takes a fixed half of the client width.
        FrDockSize half = {kFrDockWidthFixed, r->clientWidth / 2, 0, 0, 0, 0, 0};
        FrDock(Child(kBkCipherModel), 0xC4, &rect, &half);
        FrSetPosition(Child(kBkCipherSide), {r->clientWidth / 4, 20});
        Place(r->clientWidth, r->clientHeight);
    }
    void OnTimeStep(const FrTimeStepRecord* step) override { Step(step->smoothed); }

    void RefreshContents() {
        const BkTocRange range = {1, 9, 1};
        FrSend(Child(kBkCipherToc), kBkCipherTocShow, &range);
    }
    void Show() {
        // With nothing collected, the view falls back to the contents, whatever page was chosen
        // last.
        if (!BkContextGet()->collectedMask)
            page = 0;
        if (page > 0)
            FrSend(Child(kBkCipherPage), kBkCipherPageShow, page);
        else
            RefreshContents();
    }
    void Opened() {
        const uint32_t mask = BkContextGet()->collectedMask;
        // The page is one more than the index of the highest set bit: a mask of 0b100 gives 32
        // minus 29, which is page 3.
        if (mask)
            page = 32 - uint32_t(std::countl_zero(mask));
        Show();
        FrShow(Child(kBkCipherPage), mask != 0);
        FrShow(Child(kBkCipherToc), mask == 0);
    }
    void StartFold() {
        // Disables the paper's controls so nothing else can be inserted or removed until Step
        // opens the fold again.
        Ctl3dModelPlaySequence(Child(kBkCipherModel), kFoldSequence, 4);
        foldTarget = 0;
        open = 0;
        FrSend(Child(kBkCipherPage), kBkCipherPageEnable, 0u);
        FrEnable(Child(kBkCipherToc), 0);
    }
    uintptr_t OnNotify(const FrNotifyRecord* n) {
        switch (n->childId) {
        case kBkCipherClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kBkNotifyClose);
            return 0;
        case kBkCipherPage:
            if (n->code == kBkCipherNotifyRemove.code) {
                const uint32_t removed = page;
                StartFold();
                held = -1;
                page = 0;
                // Page 0 is the contents, so the owner is told about a removal only for a real
                // page.
                if (removed)
                    FrNotify(frame, kBkNotifyRemove, removed);
                RefreshContents();
            }
            return 0;
        case kBkCipherToc:
            if (n->code == kBkCipherNotifyInsert.code || n->code == kBkCipherNotifyGoTo.code) {
                StartFold();
                page = n->code == kBkCipherNotifyInsert.code ? FrWParam(kBkCipherNotifyInsert, n)
                                                             : FrWParam(kBkCipherNotifyGoTo, n);
                FrNotify(frame, kBkNotifyInsert, page);
                // The page is shown before the book has it: the paper opens
                // on it once the book item says so.
                FrSend(Child(kBkCipherPage), kBkCipherPageShow, page);
            } else if (n->code == kBkCipherNotifyHeld.code) {
                // The return value is the answer: held, with -1 meaning none.
                return uintptr_t(intptr_t(held));
            } else if (n->code == kBkCipherNotifyDropped.code) {
                held = -1;
            }
            return 0;
        default:
            return 0;
        }
    }
    uint32_t DragAnswer(const FrDragMsg* drag) const {
        const uint32_t item = DraggedItem(drag);
        // Refuses an item that is already held, and refuses any item once a page is collected.
        if (!item || int32_t(item) == held || BkContextGet()->collectedMask)
            return 0;
        const int32_t found = BkUtilFindPageForItem(item);
        // Only a page above 0 that is not yet collected accepts the drop.
        return found > 0 && !BkUtilIsPageCollected(found) ? kDropInsert : 0;
    }
    void Drop(const FrDragMsg* drag) {
        const uint32_t item = DraggedItem(drag);
        // Drop accepts any item that maps to a page, without DragAnswer's check for collected
        // pages.
        if (!item || int32_t(item) == held || BkUtilFindPageForItem(item) < 0)
            return;
        held = int32_t(item);
        // Rebuilds the contents so they show the pages that match the new held item.
        RefreshContents();
    }
    void Step(float dt) {
        // The same critically damped step as the page turn. With springTime 1, w is 2, so the fold
        // moves slowly.
        const float w = 2 / springTime;
        const float x = w * dt;
        const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float t = (w * (fold - foldTarget) + foldVelocity) * dt;
        fold = foldTarget + (fold - foldTarget + t) * k;
        foldVelocity = (foldVelocity - w * t) * k;
        const uint32_t mask = BkContextGet()->collectedMask;
        // The fold waits for the book's mask to match the page: inserted pages need a set mask,
        // and removals need a clear one.
        const bool consistent = (page != 0) == (mask != 0);
        if (!open && fold < 0.1f && consistent) {
            foldTarget = 1;
            // Restarts from 0.1 instead of the exact fold, so each reopening starts from the same
            // point.
            fold = 0.1f;
            open = 1;
            FrShow(Child(kBkCipherToc), mask == 0);
            FrShow(Child(kBkCipherPage), mask != 0);
            FrSend(Child(kBkCipherPage), kBkCipherPageEnable, 1u);
            FrEnable(Child(kBkCipherToc), 1);
        }
        Vec2 size = {0, 0};
        FrGetMeasuredSize(&size, frame);
        // Lays out on every step, because the fold changes sizes without any size change.
        Place(size.x, size.y);
    }
    // The paper and the side image squeezed by the fold.
    void Place(float width, float height) {
        HFrame side = Child(kBkCipherSide);
        // The side image exists only over the top quarter of the fold: fold 1 gives f 1, fold 0.8
        // gives 0.2, and below 0.775 the side is hidden.
        const float f = std::max((fold - 0.75f) * 4, 0.0f);
        if (f < 0.1f) {
            FrShow(side, 0);
        } else {
            FrSetSize(side, {f * width * 0.25f, height - 40});
            FrSetScrollOffset(side, {(1 - fold) * width * -0.25f, 0});
            FrShow(side, 1);
        }
        HFrame paper = FrIsShown(Child(kBkCipherToc)) ? Child(kBkCipherToc) : Child(kBkCipherPage);
        // Below fold 0.75 the paper narrows: fold 0.375 gives s 0.5.
        const float s = fold > 0.75f ? 1.0f : fold / 0.75f;
        // With width 512 and fold 1, the paper starts at 255.5 and is 384 wide. With fold 0.375, f
        // is 0, so it starts at 127.5, is 192 wide and is scrolled left by 192.
        const float x = width * 0.25f + f * width * 0.25f - 0.5f;
        FrSetRect(paper, {x, 20}, {s * width * 0.75f, height - 40});
        FrSetScrollOffset(paper, {-(1 - s) * width * 0.75f, 0});
        // The close button follows the paper's right end, 139 to its left, at y 400.
        FrSetPosition(Child(kBkCipherClose), {x + s * width * 0.75f - 139, 400});
    }
};

}  // namespace

uintptr_t BkCipherProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeChildNotify.code:
        return UiCtlInstanceGetObject<CBookCipherFrame>(m)->OnNotify(FrWParam(kFrCodeChildNotify, w));
    case kFrCodeDrop.code:
        UiCtlInstanceGetObject<CBookCipherFrame>(m)->Drop(FrWParam(kFrCodeDrop, w));
        return 0;
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        if (uint32_t* answer = FrDragAnswerWord(drag))
            *answer = UiCtlInstanceGetObject<CBookCipherFrame>(m)->DragAnswer(drag);
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {512, 490};
        return 0;
    case kBkOpen.code:
        UiCtlInstanceGetObject<CBookCipherFrame>(m)->Opened();
        return 0;
    case kBkChanged.code:
        UiCtlInstanceGetObject<CBookCipherFrame>(m)->Show();
        return 0;
    case kBkBagsChanged.code:
        UiCtlInstanceGetObject<CBookCipherFrame>(m)->RefreshContents();
        return 0;
    case kItCliEventItemRemoved.code: {
        CBookCipherFrame* c = UiCtlInstanceGetObject<CBookCipherFrame>(m);
        // Only the held item matters; other removals leave the view untouched.
        if (FrWParam(kItCliEventItemRemoved, w)->item == uint32_t(c->held)) {
            c->held = -1;
            c->RefreshContents();
        }
        return 0;
    }
    case kBkCipherGetState.code: {
        const CBookCipherFrame* c = UiCtlInstanceGetObject<CBookCipherFrame>(m);
        *FrLParam(kBkCipherGetState, l) = {c->open, c->held, c->page, c->fold, c->foldTarget};
        return 0;
    }
    default:
        return UiCtlInstance<CBookCipherFrame>(m, w, l);
    }
}

// ---- the contents page

namespace {

class CBookCipherTocFrame : public UiClassWindow {
public:
    uint32_t style = kBkPaperNone;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void Build() {
        // The contents rows, the hint and the instruction note are stacked by OnSizeChanged; the
        // slot sits between the divider and the note.
        FrCreate(frame, 0x100, kBkCipherTocName, BkTextProc14, uintptr_t(TextEncodeString(kBookContentsTitle)), nullptr);
        FrCreate(frame, 0x1100, kBkCipherTocDivider, UiSeparatorProc, 0, nullptr);
        FrCreate(frame, 0x100, kBkCipherTocHint, BkMarkupProc, uintptr_t(TextEncodeString(kTextHint)), nullptr);
        FrCreate(frame, 0, kBkCipherTocNote, BkMarkupProc, uintptr_t(TextEncodeString(kTextInstruction)), nullptr);
        FrCreate(frame, 0x100, kBkCipherTocSlot, BkCipherSlotProc, 0, nullptr);
        const CtlViewChild rows = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kBkCipherTocList, BkViewProc, uintptr_t(&rows), nullptr);
        // Clears every mouse flag on the list view, its content and this page.
        FrMouseSetFlags(view, 0, 0xFFFFFFFFu);
        if (HFrame list = CtlViewGetContent(view))
            FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    // Asks the owner through kBkCipherNotifyHeld; the cipher view answers with its held item, -1
    // for none.
    int32_t Held() const { return int32_t(FrNotify(frame, kBkCipherNotifyHeld)); }
    uintptr_t OnNotify(const FrNotifyRecord* n) {
        if (n->childId == kBkCipherTocSlot) {
            if (n->code == kBkCipherSlotQuery.code)
                return uintptr_t(intptr_t(Held()));
            if (n->code == kBkCipherSlotTaken.code)
                FrNotify(frame, kBkCipherNotifyDropped);
            return 0;
        }
        if (n->childId == kBkCipherTocList && n->code == kCtlFrameListNotifyItem.code && n->wparam) {
            auto* row = FrWParam(kCtlFrameListNotifyItem, n);
            // Rows are added under their page index as id, so the row's id is the page it shows.
            const uint32_t shown = uint32_t(row->childId);
            if (row->code == kBkTocEntryNotifyIcon.code)
                FrNotify(frame, kBkCipherNotifyInsert, shown);
            else if (row->code == kBkTocEntryNotifyTitle.code)
                FrNotify(frame, kBkCipherNotifyGoTo, shown);
        }
        return 0;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float fh = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Dock(Child(kBkCipherTocName), 0x130, &rect);
        Dock(Child(kBkCipherTocDivider), 0x130, &rect);
        // Half a font height separates each stacked child.
        FrRectInset(kFrDockTop, &rect, fh / 2);
        Dock(Child(kBkCipherTocSlot), 0x112, &rect);
        FrRectInset(kFrDockTop, &rect, fh / 2);
        FrRectInset(kFrDockBottom, &rect, 32);
        FrRectInset(kFrDockLeft, &rect, 20);
        FrRectInset(kFrDockRight, &rect, 10);
        Dock(Child(kBkCipherTocNote), 0x130, &rect);
        FrRectInset(kFrDockTop, &rect, fh / 2);
        if (FrIsShown(Child(kBkCipherTocHint)))
            Dock(Child(kBkCipherTocHint), 0x114, &rect);
        FrRectInset(kFrDockTop, &rect, fh / 2);
        Dock(Child(kBkCipherTocList), 0x30, &rect);
    }
    // A page matches the held item when the item is one of the player's
    // items of the page's type.
    static bool Holds(int32_t type, int32_t held) {
        // A held value of 0 matches every page. With nothing held (-1), or with a page type below
        // 0, nothing matches, so the list stays empty.
        if (held == 0)
            return true;
        if (type < 0 || held < 0)
            return false;
        for (uint32_t item = ItCliFindNextItemByKind(uint32_t(type), 0); item;
             item = ItCliFindNextItemByKind(uint32_t(type), item))
            if (item == uint32_t(held))
                return true;
        return false;
    }
    void Update(const BkTocRange& range) {
        ASSERT(range.first < range.end);
        style = range.side;
        HFrame list = CtlViewGetContent(Child(kBkCipherTocList));
        FrSend(list, kCtlFrameListClear);
        const int32_t held = Held();
        const uint32_t count = BkContextGet()->pageCount;
        // The range is inclusive of end. From RefreshContents, {1, 9} lists pages 1 to 9 when the
        // book has 12 pages, and pages 1 to 4 when it has 5.
        const uint32_t b = std::min(range.first, count), end = std::min(range.end + 1, count);
        // Ends on the last listed page, or stays at the first page when no page matches.
        uint32_t selected = b;
        for (uint32_t i = b; i < end; ++i) {
            BookPageEntry entry;
            BkUtilGetPageEntry(int32_t(i), &entry);
            if (!Holds(entry.itemType, held))
                continue;
            selected = i;
            HFrame row = CtlFrameListGetItem(list, int32_t(i));
            if (!row)
                row = CtlFrameListAddItem(list, int32_t(i), {0, BkTocEntryProc, 0});
            FrSend(row, kBkTocEntryShow, i);
        }
        // The slot shows the selected page's picture only for a real page within the book.
        if (selected > 0 && selected < count)
            FrSend(Child(kBkCipherTocSlot), kBkCipherSlotShow, selected);
        HFrame note = Child(kBkCipherTocNote);
        // Without a held item, the note gives the instruction and the hint is hidden; otherwise
        // the selected page's note replaces it.
        if (held == -1 || selected == 0 || selected >= count) {
            CtlTextMlSetText(note, TextEncodeString(kTextInstruction));
            FrShow(Child(kBkCipherTocHint), 0);
        } else {
            BookPageInfo info;
            BkUtilGetPageInfo(int32_t(selected), &info);
            if (info.texts.note)
                CtlTextMlSetText(note, info.texts.note);
            FrShow(Child(kBkCipherTocHint), 1);
        }
        // The range's side sets the paper style; for RefreshContents that side is 1.
        FrSend(frame, kBkPageSetStyle, style);
        CtlTextSetText(Child(kBkCipherTocName), BkUtilGetBookName());
        FrRequestLayout(frame);
    }
};

// ---- the page view

class CBookCipherPageFrame : public UiClassWindow {
public:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void Build() {
        const CtlViewChild body = {0, BkMarkupProc, 0};
        FrCreate(frame, 0x20100, kBkCipherPageBody, BkViewProc, uintptr_t(&body), nullptr);
        FrCreate(frame, 0x100, kBkCipherPageTitle, BkTextProc13, 0, nullptr);
        FrCreate(frame, 0x1100, kBkCipherPageDivider, UiSeparatorProc, 0, nullptr);
        FrCreate(frame, 0x20100, kBkCipherPageRemove, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextRemove)),
                 nullptr);
        // The page view always wears the right-hand paper.
        FrSend(frame, kBkPageSetStyle, kBkPaperRight);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kBkCipherPageRemove && n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kBkCipherNotifyRemove);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Dock(Child(kBkCipherPageTitle), 0x130, &rect);
        Dock(Child(kBkCipherPageDivider), 0x130, &rect);
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        // The remove button is docked before the body, so the body takes what is left.
        Dock(Child(kBkCipherPageRemove), 0x103, &rect);
        Dock(Child(kBkCipherPageBody), 0x30, &rect);
    }
    void Update(int32_t page) {
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        HFrame view = Child(kBkCipherPageBody);
        if (info.texts.body)
            CtlTextMlSetText(CtlViewGetContent(view), info.texts.body);
        // Text is set only when present; the view and the title are hidden without it, so old text
        // is never shown.
        FrShow(view, info.texts.body != nullptr);
        const uint16_t* title = BkPageInfoGetTitle(&info);
        if (title)
            CtlTextSetText(Child(kBkCipherPageTitle), title);
        FrShow(Child(kBkCipherPageTitle), title != nullptr);
        FrRequestLayout(frame);
    }
};

// ---- the held item's slot

class CBookCipherSlotFrame : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    // Set by a left press while an item is held; cleared once the move passes the drag threshold.
    uint32_t armed = 0;

    int32_t Held() const { return int32_t(FrNotify(frame, kBkCipherSlotQuery)); }
    void OnCreate(const uintptr_t*) override {
        HFrame image = FrCreate(frame, 0x100, 0, BkImageProc, 0, nullptr);
        FrMouseSetFlags(image, 0, 0xFFFFFFFFu);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & 1))
            return;
        HHandle art = BkArtGet(kBkArtCipherSlot);
        // The slot background, drawn at the frame's full rect with the full texture.
        FrAddModel(frame, BkArtFrameRect(frame, paint), art, {1, 1}, {0, 0}, 0, nullptr);
        HandleClose(art);
    }
    void OnMouseDown(const FrMouseMsg* m) override {
        // Only the left button can start a drag, and only while something is held.
        if (m->button == 0 && Held() != -1) {
            pressX = m->x;
            pressY = m->y;
            armed = 1;
        }
    }
    void OnMouseMove(const FrMouseMsg* m) override {
        if (!armed)
            return;
        const float dx = m->x - pressX, dy = m->y - pressY;
        if (dx * dx + dy * dy < kDragStart)
            return;
        armed = 0;
        const int32_t held = Held();
        // The held item can go between the press and the move, so it is checked again.
        if (held == -1)
            return;
        const ItemImageParam image = {10, 0, uint32_t(held), 0};
        // The item's image follows the cursor at 39 by 48, with its hot spot at its centre.
        FrCursorAttachFrame(0, GmCtlItemImageProc, uintptr_t(&image), {39, 48}, {19.5f, 24});
        // The drag carries the held item under the inventory item type, so inventory targets can
        // take it back.
        FrDragBegin(frame, 0, 0, kInvDragItem, uint32_t(held));
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The picture is fixed at 52 by 64, centred in the slot.
        FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, 52, 64, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, 0), kFrDockCentre, &rect, &fixed);
    }
    void Update(int32_t page) {
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        HFrame image = FrGetChild(frame, 0);
        // Page tables are compiled in: a page without a picture shows none.
        if (!info.hasEntry || !info.entry.imageId) {
            FrShow(image, 0);
            return;
        }
        // A page that is not collected, while nothing is held, is drawn grey and at half alpha.
        const bool grey = !info.collected && Held() == -1;
        // The first field is 0 for a model entry (kBookPageModel) and 1 for a texture file.
        const BkImageRecord picture = {(info.entry.flags & kBookPageModel) ? 0u : 1u, info.entry.imageId, 0,
                                       grey ? 1u : 0u};
        FrSend(image, kBkImageSet, &picture);
        FrSetAlpha(image, grey ? 0.5f : 1.0f);
        FrShow(image, 1);
    }
};

}  // namespace

uintptr_t BkCipherTocProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        // The page class is answered by BkPageClassQuery before any instance exists.
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        // The instance is made first, because Build needs the object.
        uintptr_t result = UiCtlInstance<CBookCipherTocFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookCipherTocFrame>(m)->Build();
        return result;
    }
    case kFrCodeChildNotify.code:
        return UiCtlInstanceGetObject<CBookCipherTocFrame>(m)->OnNotify(FrWParam(kFrCodeChildNotify, w));
    case kBkCipherTocShow.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CBookCipherTocFrame>(m)->Update(*FrWParam(kBkCipherTocShow, w));
        return 0;
    default:
        return UiCtlInstance<CBookCipherTocFrame>(m, w, l);
    }
}

uintptr_t BkCipherPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        uintptr_t result = UiCtlInstance<CBookCipherPageFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookCipherPageFrame>(m)->Build();
        return result;
    }
    case kBkCipherPageShow.code:
        UiCtlInstanceGetObject<CBookCipherPageFrame>(m)->Update(int32_t(FrWParam(kBkCipherPageShow, w)));
        return 0;
    case kBkCipherPageEnable.code:
        // Enables or disables only the remove button.
        FrEnable(FrGetChild(m->frame, kBkCipherPageRemove), FrWParam(kBkCipherPageEnable, w) != 0);
        return 0;
    default:
        return UiCtlInstance<CBookCipherPageFrame>(m, w, l);
    }
}

uintptr_t BkCipherSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragEnd.code: {
        auto* drag = FrWParam(kFrCodeDragEnd, w);
        // A non-zero answer means a target took the item, so the held item is let go.
        if (drag->answer)
            FrNotify(m->frame, kBkCipherSlotTaken);
        // Removes the attached item image and the drag cursor, whether the drop succeeded or not.
        FrCursorDetachFrame();
        FrClearCursor(m->frame);
        break;
    }
    case kFrCodeDragUpdate.code: {
        auto* drag = FrWParam(kFrCodeDragUpdate, w);
        if (FrDragIs(kInvDragItem, drag)) {
            if (drag->answer) {
                FrSetCursorImage(m->frame, NameOf(kAcceptCursorFile).text, 0, 0);
            } else {
                FrSetCursorImage(m->frame, NameOf(kRefuseCursorFile).text, 0, 0);
                // A refused drag sets the refuse cursor image and also names the cursor.
                FrSetCursorByName(m->frame, NameOf(kRefuseCursorName).text);
            }
        }
        break;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {64, 64};
        return 0;
    case kBkCipherSlotShow.code:
        UiCtlInstanceGetObject<CBookCipherSlotFrame>(m)->Update(int32_t(FrWParam(kBkCipherSlotShow, w)));
        return 0;
    default:
        break;
    }
    // Drag messages break here, so the instance also sees them after the cursor work.
    return UiCtlInstance<CBookCipherSlotFrame>(m, w, l);
}
