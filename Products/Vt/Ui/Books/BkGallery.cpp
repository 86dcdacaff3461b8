/*
 * Provides two book views. The gallery is a dialog with a background picture and a centred frame
 * list holding one 64 by 64 thumbnail for each page from 1, three to a row and filled from the
 * bottom up; the open, change and bag codes rebuild the list. Each thumbnail shows its page's
 * picture grey and half transparent until the page is collected, sets a tip, and lets a collected
 * removable page be dragged out as a book-page drag. The dialog takes bag items dropped on it that
 * belong to a page and asks the window to insert them. The picture book is a fixed 400 by 500
 * frame with a close button and an art frame that shows page 1's body markup.
 */
#include "BkGallery.h"
#include "InvSlot.h"
#include "BkArt.h"
#include "BkButton.h"
#include "CtlButton.h"
#include "BkContext.h"
#include "BkMain.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrTip.h"
#include "GmTipItem.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "ItCli.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cmath>

namespace {

constexpr uint32_t kGalleryBackFile = 332773;
constexpr uint32_t kSlotFile = 332775;
constexpr uint32_t kDialogFlags = 65;
constexpr uint32_t kAcceptCursorFile = 9075;
constexpr uint32_t kRefuseCursorFile = 8957;
constexpr uint32_t kRefuseCursorName = 89820;
// This is compared with the squared distance, so 9 means a movement of 3 units.
constexpr float kDragStart = 9;  // squared units the mouse moves before a drag starts
// Written to the drag answer when a dropped item would insert an uncollected page; DragFeedback
// shows the accept cursor for any nonzero answer.
constexpr uint32_t kDropInsert = 3;

struct FileName {
    wchar_t text[4];
};
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

// A picture of the gallery's own: one texture drawn as it is.
HHandle ThumbMaterial(uint32_t fileId) {
    HHandle texture = GrTextureLoad(NameOf(fileId).text, 0x30);
    // A failed texture load gives a null material, and ShowPicture passes that on unchanged.
    if (!texture)
        return nullptr;
    const uint32_t op = 7, stage = 18;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    HandleClose(texture);
    return material;
}

void ShowPicture(HFrame image, uint32_t fileId, Vec2 size, Vec2 uvSize) {
    HHandle material = ThumbMaterial(fileId);
    const CtlImgImage picture = {material, uvSize, {0, 0}, size};
    FrSend(image, kCtlImgSetImage, &picture);
    // The null-tolerant close covers a material that failed to load.
    HandleCloseIfSet(material);
}

// The page's thumbnail on a picture frame: small, grey and faint until
// the page is collected.
void ThumbPicture(HFrame target, const BookPageInfo& info) {
    if (!info.hasEntry)
        return;
    // The image is a file unless the page names a model; sizeKind 0 picks the small 64 by 64 size,
    // and it is drawn grey while the page is not collected.
    const BkImageRecord image = {(info.entry.flags & kBookPageModel) ? 0u : 1u, info.entry.imageId, 0,
                                 info.collected ? 0u : 1u};
    FrSend(target, kBkImageSet, &image);
    FrSetAlpha(target, info.collected ? 1.0f : 0.5f);
}

// The item an item drag from a bag slot carries, else 0.
uint32_t DraggedItem(const FrDragMsg* drag) { return FrDragData(kInvDragItem, drag).value_or(0); }

// ---- gallery dialog

class CBookGalleryFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        BkArtLoad(kBookKindGallery);
        FrCreate(frame, 0x300, kBkGalleryList, BkGalleryListProc, 0, nullptr);
        HFrame back = FrCreate(frame, 0x300, kBkGalleryBack, CtlImgProc, 0, nullptr);
        ShowPicture(back, kGalleryBackFile, {256, 512}, {1, 0.5f});
        // The drop-target flag makes the drag-over and drop codes reach BkGalleryProc.
        FrAddHandler(frame, UiCtlDialogProc, kDialogFlags);
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRect all = rect;
        FrDock(FrGetChild(frame, kBkGalleryBack), kFrDockFullWidth | kFrDockFullHeight, &all, nullptr);
        // The background and the list are each docked in their own copy of the client rect, so the
        // background fills the client and the list is centred in the full area.
        FrDock(FrGetChild(frame, kBkGalleryList), kFrDockCentre, &rect, nullptr);
    }
    void Rebuild() {
        HFrame list = FrGetChild(frame, kBkGalleryList);
        FrEnable(list, 1);
        FrSend(list, kBkGalleryListRebuild);
    }
};

// ---- the list of thumbnails

class CBookGalleryListFrame : public UiClassWindow {
public:
    HFrame list = 0;
    void OnCreate(const uintptr_t*) override {
        list = FrCreate(frame, 0x300, 0, CtlFrameListProc, 0, nullptr);
        FrSend(list, kCtlFrameListSetArrange, &BkGalleryArrange);
        FrSend(list, kCtlFrameListSetMeasure, &BkGalleryMeasure);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(list, {0, 0}, {r->clientWidth, r->clientHeight});
    }
    void Rebuild() {
        FrSend(list, kCtlFrameListClear);
        // The page count includes the contents page, so a page count of 7 gives thumbnails for
        // pages 1 to 6, each keyed by its page number.
        const uint32_t count = BkContextGet()->pageCount;
        for (uint32_t page = 1; page < count; ++page) {
            HFrame thumb = CtlFrameListAddItem(list, int32_t(page), {0x300, BkThumbProc, 0});
            FrSend(thumb, kBkThumbShow, page);
        }
    }
};

// ---- a thumbnail

class CBookThumbFrame : public UiClassWindow {
public:
    float pressX = 0, pressY = 0;
    uint32_t armed = 0;
    int32_t page = -1;

    void OnCreate(const uintptr_t*) override {
        HFrame slot = FrCreate(frame, 0x300, 0, CtlImgProc, 0, nullptr);
        FrSetPriority(slot, 0);
        ShowPicture(slot, kSlotFile, {64, 64}, {1, 1});
        FrMouseSetFlags(slot, 0, 0xFFFFFFFFu);
        HFrame picture = FrCreate(frame, 0x300, 3, BkImageProc, 0, nullptr);
        // The slot has priority 0 and the picture priority 1, which sets their order within the
        // thumbnail.
        FrSetPriority(picture, 1);
        FrMouseSetFlags(picture, 0, 0xFFFFFFFFu);
    }
    bool Removable() const {
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        // Only a collected page with a table row and the removable flag can be dragged out.
        return info.collected && info.hasEntry && (info.entry.flags & kBookPageRemovable);
    }
    void OnMouseDown(const FrMouseMsg* m) override {
        // A press arms a drag only for the left button on a real page; the press point is kept for
        // the distance test.
        if (m->button == 0 && page > 0 && Removable()) {
            pressX = m->x;
            pressY = m->y;
            armed = 1;
        }
    }
    void OnMouseMove(const FrMouseMsg* m) override {
        // The collected state is checked again, so a page that left the book after the press
        // starts no drag.
        if (!armed || page <= 0 || !BkUtilIsPageCollected(page))
            return;
        const float dx = m->x - pressX, dy = m->y - pressY;
        // With dx 2 and dy 2 the squared distance is 8, so no drag yet; with dx 3 and dy 0 it
        // reaches 9 and the drag starts.
        if (dx * dx + dy * dy < kDragStart)
            return;
        // Disarming here limits each press to one drag.
        armed = 0;
        HFrame cursor = FrCursorAttachFrame(0, BkImageProc, 0, {64, 64}, {32, 32});
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        // The cursor frame may fail to attach; the picture is set only when it exists.
        if (cursor)
            ThumbPicture(cursor, info);
        // The drag carries the book item and the zero-based page index, so page 3 is sent as 2.
        const InvBookPage data = {BkContextGet()->itemId, uint32_t(page - 1)};
        FrDragBegin(frame, 0, 0, kInvDragBookPage, data);
    }
    void OnMouseUp(const FrMouseMsg* m) override {
        // Releasing the left button disarms, so a later move without a press starts nothing.
        if (m->button == 0)
            armed = 0;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRect all = rect;
        FrDock(FrGetChild(frame, 0), kFrDockFullWidth | kFrDockFullHeight, &all, nullptr);
        HFrame picture = FrGetChild(frame, 3);
        if (FrIsShown(picture))
            FrDock(picture, kFrDockCentre, &rect, nullptr);
    }
    void Update(int32_t shown) {
        page = shown;
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        ThumbPicture(FrGetChild(frame, 3), info);
        // The tip is the title of a collected page, else the name of a held item of the page's
        // type; with no text but a held item, an item tip is used; otherwise the tip is cleared.
        const uint16_t* text = nullptr;
        if (info.collected)
            text = BkPageInfoGetTitle(&info);
        else if (info.heldItem)
            ItCliBuildItemText(info.heldItem, 0, 0, 0, &text, nullptr);
        if (text) {
            uint32_t length = 0;
            // The length counts 16-bit units, and the size passed includes the terminator: a
            // five-unit title gives 12 bytes.
            while (text[length])
                ++length;
            FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
        } else if (info.heldItem) {
            const GmTipItemParam item = {info.heldItem, 255};
            FrSetTip(frame, 0, GmTipItemProc, &item, sizeof item);
        } else {
            FrClearTip(frame);
        }
    }
};

void DragFeedback(HFrame frame, const FrDragMsg* drag) {
    if (!FrDragIs(kInvDragBookPage, drag))
        return;
    // Any nonzero answer from the drag-over handler gets the accept cursor; a zero answer gets the
    // refuse cursor image and the named refuse cursor.
    if (drag->answer)
        FrSetCursorImage(frame, NameOf(kAcceptCursorFile).text, 0, 0);
    else {
        FrSetCursorImage(frame, NameOf(kRefuseCursorFile).text, 0, 0);
        FrSetCursorByName(frame, NameOf(kRefuseCursorName).text);
    }
}

}  // namespace

// Every item takes the first item's size and sits three to a row, stacked up from the bottom: with
// a client height of 256 and 64 by 64 items, item 0 goes to (0, 192) and item 4 to (64, 128). The
// loop stops at the page entries or the list's items, whichever run out first.
void BkGalleryArrange(Array<HFrame>* items, const FrLaidOutRecord* record) {
    ASSERT(items && !items->Empty());
    Vec2 item = {0, 0};
    FrMeasure(&item, (*items)[0], {0, 0});
    const uint32_t n = BkContextGet()->pageCount;
    for (uint32_t i = 0; i + 1 < n && i < items->Count(); ++i)
        FrSetRect((*items)[i], {float(i % 3) * item.x, record->clientHeight - float(i / 3 + 1) * item.y}, item);
}

void BkGalleryMeasure(Array<HFrame>* items, const FrMeasureRecord* record) {
    // An empty or missing list leaves the size unset, whereas arranging one asserts.
    if (!items || items->Empty())
        return;
    Vec2 item = {0, 0};
    FrMeasure(&item, (*items)[0], {0, 0});
    const uint32_t n = BkContextGet()->pageCount;
    // With a page count of 8 there are 7 pages, so 3 rows, and 64 by 64 items measure 192 by 192.
    const float rows = std::ceil(float(n - 1) / 3.0f);
    *record->size = {3 * item.x, item.y * rows};
}

uintptr_t BkGalleryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleWindow;
        return 0;
    case kFrCodeMayClose.code:
        // The book window closes, and this dialog with it.
        *FrLParam(kFrCodeMayClose, l) = 1;
        FrNotify(m->frame, kBkNotifyClose);
        return 0;
    case kFrCodeDrop.code: {
        // A dropped item that maps to a page of this book asks the window to insert that page; any
        // other drop is ignored.
        const int32_t page = BkUtilFindPageForItem(DraggedItem(FrWParam(kFrCodeDrop, w)));
        if (page > 0)
            FrNotify(m->frame, kBkNotifyInsert, uint32_t(page));
        return 0;
    }
    case kFrCodeDragOver.code: {
        auto* drag = FrWParam(kFrCodeDragOver, w);
        uint32_t* answer = FrDragAnswerWord(drag);
        const int32_t page = BkUtilFindPageForItem(DraggedItem(drag));
        if (answer)
            *answer = page > 0 && !BkUtilIsPageCollected(page) ? kDropInsert : 0;
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {256, 256};
        return 0;
    case kBkOpen.code:
        // The caption is set only on open; changes and bag updates only rebuild the list.
        FrSetCaption(m->frame, BkUtilGetBookName());
        UiCtlInstanceGetObject<CBookGalleryFrame>(m)->Rebuild();
        return 0;
    case kBkChanged.code:
    case kBkBagsChanged.code:
        UiCtlInstanceGetObject<CBookGalleryFrame>(m)->Rebuild();
        return 0;
    default:
        return UiCtlInstance<CBookGalleryFrame>(m, w, l);
    }
}

uintptr_t BkGalleryListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        FrMeasure(record->size, UiCtlInstanceGetObject<CBookGalleryListFrame>(m)->list,
                  {record->availableWidth, record->availableHeight});
        return 0;
    }
    case kBkGalleryListRebuild.code:
        UiCtlInstanceGetObject<CBookGalleryListFrame>(m)->Rebuild();
        return 0;
    default:
        return UiCtlInstance<CBookGalleryListFrame>(m, w, l);
    }
}

uintptr_t BkThumbProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragEnd.code:
        // This removes the cursor frame attached when the drag began; the break lets the instance
        // handle the code as well.
        FrCursorDetachFrame();
        break;
    case kFrCodeDragUpdate.code:
        DragFeedback(m->frame, FrWParam(kFrCodeDragUpdate, w));
        break;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {64, 64};
        return 0;
    case kBkThumbShow.code:
        UiCtlInstanceGetObject<CBookThumbFrame>(m)->Update(int32_t(FrWParam(kBkThumbShow, w)));
        return 0;
    default:
        break;
    }
    return UiCtlInstance<CBookThumbFrame>(m, w, l);
}

// ---- the picture book

namespace {

class CBookPictureFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        BkArtLoad(kBookKindPicture);
        // The close button is placed at priority 0 and the art frame at priority 1.
        FrSetPriority(FrCreate(frame, kBkCornerClose, kBkPictureClose, BkCornerButtonProc, 0, nullptr), 0);
        FrSetPriority(FrCreate(frame, 0, kBkPictureArt, BkPictureArtProc, 0, nullptr), 1);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kBkPictureClose && n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kBkNotifyClose);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, kBkPictureArt), {0, 0}, {r->clientWidth, r->clientHeight});
        // The close button has a fixed 64 by 36 rect at (391, 450) within the 400 by 500 frame.
        FrSetRect(FrGetChild(frame, kBkPictureClose), {391, 450}, {64, 36});
    }
};

class CBookPictureArtFrame : public UiClassWindow {
public:
    int32_t page = -1;
    void OnCreate(const uintptr_t*) override {
        const CtlViewChild text = {0, BkMarkupProc, 0};
        FrCreate(frame, 0x20100, kBkPictureText, BkViewProc, uintptr_t(&text), nullptr);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Only layer bit 1 paints the background art.
        if (!(paint->layers & 1))
            return;
        HHandle art = BkArtGet(kBkArtPictureBack);
        const Vec2 size = BkArtGetSize(kBkArtPictureBack);
        // The art is scaled to 400 by 500: a 200 by 250 art gets a scale of 2 on each axis.
        FrAddModel(frame, BkArtFrameRect(frame, paint), art, {400 / size.x, 500 / size.y}, {0, 0}, 0, nullptr);
        HandleClose(art);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The insets leave a 340-wide area starting 80 from the top in a 400 by 500 frame, and the
        // text is docked to its top.
        FrRectInset(kFrDockTop, &rect, 80);
        FrRectInset(kFrDockLeft, &rect, 30);
        FrRectInset(kFrDockRight, &rect, 30);
        FrRectInset(kFrDockBottom, &rect, 80);
        FrDock(FrGetChild(frame, kBkPictureText), kFrDockTop | kFrDockFullWidth, &rect, nullptr);
    }
    void Show(int32_t shown) {
        page = shown;
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        HFrame view = FrGetChild(frame, kBkPictureText);
        // Text is set only when a body exists, and the view is hidden when there is none.
        if (info.texts.body)
            CtlTextMlSetText(CtlViewGetContent(view), info.texts.body);
        FrShow(view, info.texts.body != nullptr);
    }
};

}  // namespace

uintptr_t BkPictureProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {400, 500};
        return 0;
    case kBkOpen.code:
    case kBkChanged.code:
        // The picture book always shows page 1, both on open and on change.
        FrSend(FrGetChild(m->frame, kBkPictureArt), kBkPictureShow, 1u);
        return 0;
    // Bag changes do not affect this view, so the code is consumed here without further handling.
    case kBkBagsChanged.code:
        return 0;
    default:
        return UiCtlInstance<CBookPictureFrame>(m, w, l);
    }
}

uintptr_t BkPictureArtProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kBkPictureShow.code) {
        UiCtlInstanceGetObject<CBookPictureArtFrame>(m)->Show(int32_t(FrWParam(kBkPictureShow, w)));
        return 0;
    }
    return UiCtlInstance<CBookPictureArtFrame>(m, w, l);
}
