/*
 * Builds the two kinds of frames behind the book's contents: a half-page frame and the row frames
 * inside its list. A parent sends a half its page range and side with kBkTocShow, and Update
 * refills the frame list with one row per page, each keyed by its page number, sending each row
 * kBkTocEntryShow. A row reads its page's info to choose its icon, number and title. Its clicks go
 * up as row notifications, which the half turns into insert or go-to notifications carrying the
 * page number. Both procedures create their object before building its children, and both answer
 * pre-create through the page background query.
 */
#include "BkToc.h"
#include "BkArt.h"
#include "BkButton.h"
#include "BkContext.h"
#include "BkPage.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextButton.h"
#include "CtlView.h"
#include "EdError.h"
#include "CtlButton.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>

namespace {

constexpr uint32_t kTitleColour = 0xFF054B50u;
constexpr uint32_t kTitleHoverColour = 0xFF09828Bu;
constexpr uint32_t kTextNumber = 4;   // one number argument
constexpr uint32_t kTextLiteral = 8;  // one literal argument
constexpr uint32_t kArgLiteral = 7;
constexpr uint32_t kCoverLarge = 1;

// Enough dots for the widest line; the row cuts them to the room left.
const wchar_t* DotLeader() {
    // Built once, on the first call: 32 space-dot pairs fill indices 0 to 63, and index 64 stays
    // zero as the terminator. Every caller gets the same buffer.
    static wchar_t dots[65] = {};
    if (!dots[0])
        for (int i = 0; i < 64; i += 2) {
            dots[i] = L' ';
            dots[i + 1] = L'.';
        }
    return dots;
}

// Returns whether the shown state actually changed, so Update asks for a new layout only when a
// child appears or disappears.
bool SetShown(HFrame frame, bool shown) {
    const bool was = FrIsShown(frame) != 0;
    FrShow(frame, shown);
    return was != shown;
}

// ---- a half of the contents

class CBookTocFrame : public UiClassWindow {
public:
    // 1 while the shown range is empty; it picks the cover and caption over the row list.
    uint32_t empty = 0;
    // The side from the last range; only side 1 gets the corner art in OnPaint.
    uint32_t side = 2;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame List() const { return CtlViewGetContent(Child(kBkTocList)); }

    void Build() {
        FrCreate(frame, 0x24000, kBkTocCaption, BkTextProc13, 0, nullptr);
        FrCreate(frame, 0x100, kBkTocCover, BkImageProc, 0, nullptr);
        FrCreate(frame, 0x100, kBkTocName, BkTextProc14, uintptr_t(TextEncodeString(kBookContentsTitle)), nullptr);
        FrCreate(frame, 0x1100, kBkTocDivider, UiSeparatorProc, 0, nullptr);
        const CtlViewChild rows = {0, CtlFrameListProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kBkTocList, BkViewProc, uintptr_t(&rows), nullptr);
        FrMouseSetFlags(view, 0, 0xFFFFFFFFu);
        if (HFrame list = CtlViewGetContent(view))
            FrMouseSetFlags(list, 0, 0xFFFFFFFFu);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (side == 1 && (paint->layers & 2))
            BkArtDrawCorner(frame, 0, BkArtFrameRect(frame, paint));
    }
    // Only item notes from the row list that carry a record are handled. The row's child id is its
    // page number, because Update adds each row under its page, so an icon click becomes an insert
    // and a title click a go-to for that page.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kBkTocList || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* row = FrWParam(kCtlFrameListNotifyItem, n);
        const uint32_t page = uint32_t(row->childId);
        if (row->code == kBkTocEntryNotifyIcon.code)
            FrNotify(frame, kBkTocNotifyInsert, page);
        else if (row->code == kBkTocEntryNotifyTitle.code)
            FrNotify(frame, kBkTocNotifyGoTo, page);
    }
    // The name and divider take the top first, followed by a half-line gap. Only shown children
    // are docked after that: the list keeps 32 units free at the bottom, then the cover with its
    // own half-line gap, then the caption. Hidden children take no room, which is why Update
    // relayouts when visibility changes.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float fh = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kBkTocName), 0x130, &rect, nullptr);
        FrDock(Child(kBkTocDivider), 0x130, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, fh / 2);
        if (FrIsShown(Child(kBkTocList))) {
            FrRectInset(kFrDockBottom, &rect, 32);
            FrDock(Child(kBkTocList), 0x30, &rect, nullptr);
        }
        if (FrIsShown(Child(kBkTocCover))) {
            FrDock(Child(kBkTocCover), 0x112, &rect, nullptr);
            FrRectInset(kFrDockTop, &rect, fh / 2);
        }
        if (FrIsShown(Child(kBkTocCaption)))
            FrDock(Child(kBkTocCaption), 0x30, &rect, nullptr);
    }
    // The range is half-open. With first 5 and end 5 the half is empty: the list is hidden, and
    // the cover and caption show if the book has them. With first 5 and end 8 the list shows rows
    // for pages 5, 6 and 7.
    void Update(const BkTocRange& range) {
        ASSERT(range.end >= range.first);
        const BookContext* book = BkContextGet();
        empty = range.first == range.end ? 1 : 0;
        side = range.side;
        // The range's side is passed on to the frame as its page style.
        FrSend(frame, kBkPageSetStyle, side);
        bool relayout = false;

        HFrame cover = Child(kBkTocCover);
        const bool showCover = empty && book->coverImage != 0;
        if (showCover) {
            const BkImageRecord image = {1, book->coverImage, kCoverLarge, 0};
            FrSend(cover, kBkImageSet, &image);
        }
        relayout |= SetShown(cover, showCover);

        HFrame list = List();
        // The list is cleared first. Each page's row is then looked up by its page id and added
        // only when missing, and every row is sent its page.
        FrSend(list, kCtlFrameListClear);
        for (uint32_t page = range.first; page < range.end; ++page) {
            HFrame row = CtlFrameListGetItem(list, int32_t(page));
            if (!row)
                row = CtlFrameListAddItem(list, int32_t(page), {0, BkTocEntryProc, 0});
            FrSend(row, kBkTocEntryShow, page);
        }
        relayout |= SetShown(Child(kBkTocList), !empty);

        HFrame caption = Child(kBkTocCaption);
        // The caption is shown only for an empty half whose book has caption text.
        const bool showCaption = empty && book->captionText != kBookNoText;
        if (showCaption)
            CtlTextSetText(caption, TextEncodeString(book->captionText));
        relayout |= SetShown(caption, showCaption);

        // The name child gets the book's name on every update, replacing the contents title it was
        // created with.
        CtlTextSetText(Child(kBkTocName), BkUtilGetBookName());
        if (relayout)
            FrRequestLayout(frame);
    }
};

// ---- a row of the contents

class CBookTocEntryFrame : public UiClassWindow {
public:
    // -1 until the first kBkTocEntryShow.
    int32_t page = -1;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void Build() {
        HFrame title = FrCreate(frame, 0x300, kBkTocEntryTitle, CtlTextBtnProc, 0, nullptr);
        FrSend(title, kCtlTextBtnSetColour, &kTitleColour);
        FrSend(title, kCtlTextBtnSetHoverColour, &kTitleHoverColour);
        FrCreate(frame, 0x80000, kBkTocEntryDots, BkTextProc12,
                 uintptr_t(TextEncodeStringArgs(kTextLiteral, kArgLiteral, DotLeader(), 0)), nullptr);
        FrCreate(frame, 0x300, kBkTocEntryNumber, BkTextProc12, 0, nullptr);
        FrCreate(frame, 0x20300, kBkTocEntryIcon, BkIconButtonProc, 0, nullptr);
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kBkTocEntryIcon)
            FrNotify(frame, kBkTocEntryNotifyIcon);
        else if (n->childId == kBkTocEntryTitle)
            FrNotify(frame, kBkTocEntryNotifyTitle);
    }
    void Update(int32_t shown) {
        page = shown;
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        const bool cipher = BkContextGet()->kind == kBookKindCipher;
        HFrame icon = Child(kBkTocEntryIcon);
        uint32_t row = kBkIconRowNone, state = kBkIconStateAuto;
        bool enabled = false;
        // A collected page shows the collected icon, disabled. Otherwise a held item makes the
        // icon an enabled insert button, with its own icon row in the cipher book. With neither,
        // the icon is blank and disabled. Collected wins over held.
        if (info.collected) {
            row = kBkIconRowCollected;
            state = 0;
        } else if (info.heldItem) {
            row = cipher ? kBkIconRowCipherInsert : kBkIconRowInsert;
            enabled = true;
        }
        FrSend(icon, kBkIconSetRow, row);
        FrSend(icon, kBkIconSetState, state);
        FrEnable(icon, enabled);
        if (enabled)
            FrMouseSetFlags(icon, kFrMouseLeft | kFrMouseHover, 0);
        else
            FrMouseSetFlags(icon, 0, 0xFFFFFFFFu);

        HFrame number = Child(kBkTocEntryNumber);
        // Cipher rows hide both number and dots. Other rows show the number, and OnSizeChanged
        // decides whether the dots fit.
        if (cipher) {
            FrShow(number, 0);
            FrShow(Child(kBkTocEntryDots), 0);
        } else {
            CtlTextSetText(number, TextEncodeStringArgs(kTextNumber, 1, uint32_t(page), 0));
            FrShow(number, 1);
        }
        HFrame title = Child(kBkTocEntryTitle);
        const uint16_t* text = BkPageInfoGetTitle(&info);
        if (text)
            CtlTextBtnSetText(title, text);
        // The title button is shown only when the page info yields title text.
        FrShow(title, text != nullptr);
        FrRequestLayout(frame);
    }
    // The dots fill what is left between title and number, and go when
    // that is less than two lines' height.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float fh = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kBkTocEntryIcon), 0x86, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, 2);
        HFrame number = Child(kBkTocEntryNumber);
        const bool numbered = FrIsShown(number) != 0;
        if (numbered) {
            FrRect probe = rect;
            Vec2 measured = {0, 0};
            FrDockMeasure(number, 0x0A, &probe, &measured, nullptr);
            // The number is docked at a fixed width of its measured width plus 4 (measured 20
            // gives 24). Then half a line is cut from the right of the room that is left.
            FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, measured.x + 4, measured.y, 0, 0, 0, 0};
            FrDock(number, 0x8A, &rect, &fixed);
            FrRectInset(kFrDockRight, &rect, fh / 2);
        }
        HFrame title = Child(kBkTocEntryTitle);
        // The title is capped at two lines of its own font.
        FrDockSize titleSize = {kFrDockHeightAtMost, 0, 2 * FrGetFontHeight(title), 0, 0, 0, 0};
        FrDock(title, 0x86, &rect, &titleSize);
        HFrame dots = Child(kBkTocEntryDots);
        // Example: with font height 16 and 40 units left after the title, 40 exceeds 32, so the
        // dots show. Another 8 is cut from the left, and the dots fill the last 32.
        const bool room = numbered && 2 * fh < rect.x1 - rect.x0;
        FrShow(dots, room);
        if (room) {
            FrRectInset(kFrDockLeft, &rect, fh / 2);
            FrDock(dots, 0x22, &rect, nullptr);
        }
    }
    // Totals the row's size in the same order as OnSizeChanged: icon, 2-unit gap, number, title.
    // The half-line gap after the number narrows the title's room but is not added to the total.
    // The dots are not measured, since they only fill leftover width.
    void Measure(const FrMeasureRecord* m) {
        const float fh = FrGetFontHeight(frame);
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        FrDockMeasure(Child(kBkTocEntryIcon), 0x86, &rect, &total, nullptr);
        FrRectInsetAccumulate(kFrDockLeft, &rect, 2, &total);
        HFrame number = Child(kBkTocEntryNumber);
        if (FrIsShown(number)) {
            FrDockMeasure(number, 0x8A, &rect, &total, nullptr);
            FrRectInset(kFrDockRight, &rect, fh / 2);
        }
        HFrame title = Child(kBkTocEntryTitle);
        FrDockSize titleSize = {kFrDockHeightAtMost, 0, 2 * FrGetFontHeight(title), 0, 0, 0, 0};
        FrDockMeasure(title, 0x86, &rect, &total, &titleSize);
        *m->size = total;
    }
};

}  // namespace

uintptr_t BkTocProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Answering pre-create through BkPageClassQuery makes the page background this half's base.
    case kFrCodePreCreate.code:
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        // The instance must exist before Build can create children under its frame.
        uintptr_t result = UiCtlInstance<CBookTocFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookTocFrame>(m)->Build();
        return result;
    }
    case kBkTocShow.code:
        // wparam must point at the range record.
        ASSERT(w);
        UiCtlInstanceGetObject<CBookTocFrame>(m)->Update(*FrWParam(kBkTocShow, w));
        return 0;
    default:
        return UiCtlInstance<CBookTocFrame>(m, w, l);
    }
}

uintptr_t BkTocEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        uintptr_t result = UiCtlInstance<CBookTocEntryFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookTocEntryFrame>(m)->Build();
        return result;
    }
    // Insets at indices 1 and 3 are set to 4; the other two are 0.
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0;
        insets[1] = 4;
        insets[2] = 0;
        insets[3] = 4;
        return 0;
    }
    case kFrCodeMeasure.code:
        // The row measures itself with its own docking order instead of the default.
        UiCtlInstanceGetObject<CBookTocEntryFrame>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return 0;
    case kFrCodeLaidOut.code:
        // The row's own fitting, without the page background's.
        UiCtlInstanceGetObject<CBookTocEntryFrame>(m)->OnSizeChanged(FrWParam(kFrCodeLaidOut, w));
        return 0;
    case kBkTocEntryShow.code:
        UiCtlInstanceGetObject<CBookTocEntryFrame>(m)->Update(int32_t(FrWParam(kBkTocEntryShow, w)));
        return 0;
    default:
        return UiCtlInstance<CBookTocEntryFrame>(m, w, l);
    }
}
