/*
 * Lays out a book's two-page spread and its pages. The spread frame keeps two hosted children plus
 * two edge frames. Show picks the pair by spread number: -1 none, 0 the two contents halves, n the
 * left and right pages of page n. Turn places and clips that pair, and the edges, during a page
 * turn. Each host wraps one page at full page size and passes the page's codes and notifications
 * through. BkPageProc is the base class of the left and right pages: it paints the paper, gives
 * the insets and keeps side and style. The left page shows the picture, name and buttons; the
 * right page shows text or the missing-page note.
 */
#include "BkPage.h"
#include "BkArt.h"
#include "BkButton.h"
#include "BkContext.h"
#include "BkMain.h"
#include "BkToc.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kTextRemove = 69950;
constexpr uint32_t kTextUse = 31437;
constexpr uint32_t kTextMissing = 69949;
constexpr uint32_t kTextHeld = 69948;
constexpr uint32_t kTextNumber = 4;  // one number argument
// Edge frames are never wider than this.
constexpr float kEdgeWidth = 128;
constexpr float kHiddenWidth = 8;    // a revealed page this narrow is not drawn

void Dock(HFrame frame, uint32_t flags, FrRect* rect) {
    FrDock(frame, flags, rect, nullptr);
}

// Returns true only when visibility actually changed, so callers can skip a relayout.
bool SetShown(HFrame frame, bool shown) {
    const bool was = FrIsShown(frame) != 0;
    FrShow(frame, shown);
    return was != shown;
}

// ---- spread

class CBookSpreadFrame : public UiClassWindow {
public:
    // -1 means nothing is shown, 0 the contents, and n the page number sent to both pages.
    int32_t spread = -1;

    void OnCreate(const uintptr_t*) override {
        // Both edges start hidden and are shown only by Turn.
        for (int32_t id : {kBkSpreadEdgeLeft, kBkSpreadEdgeRight}) {
            HFrame edge = FrCreate(frame, kFrStyleHidden, id,
                                   id == kBkSpreadEdgeLeft ? BkPageEdgeLeftProc : BkPageEdgeRightProc, 0, nullptr);
            FrSetPriority(edge, 1);
        }
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    // Notifications arrive through the hosts, so the child id here is the host's. Left-page use
    // and remove carry no page number upward.
    void OnChildNotify(FrNotifyRecord* n) override {
        const int32_t id = FrGetChildId(n->frame);
        if (id == kBkSpreadLeft || id == kBkSpreadRight) {
            if (n->code == kBkRightNotifyInsert.code)
                FrNotify(frame, kBkSpreadNotifyInsert, FrWParam(kBkRightNotifyInsert, n));
            else if (n->code == kBkLeftNotifyUse.code)
                FrNotify(frame, kBkSpreadNotifyUse);
            else if (n->code == kBkLeftNotifyRemove.code)
                FrNotify(frame, kBkSpreadNotifyRemove);
        } else if (id == kBkSpreadTocLeft || id == kBkSpreadTocRight) {
            if (n->code == kBkTocNotifyInsert.code)
                FrNotify(frame, kBkSpreadNotifyTocInsert, FrWParam(kBkTocNotifyInsert, n));
            else if (n->code == kBkTocNotifyGoTo.code)
                FrNotify(frame, kBkSpreadNotifyGoTo, FrWParam(kBkTocNotifyGoTo, n));
        }
    }

    // An existing host is reused, so repeated Show calls keep the page frames and their state. A
    // new host gets its page procedure once, through kBkHostSetChild.
    HFrame Host(int32_t id, FrProc page) {
        if (HFrame host = FrGetChild(frame, id))
            return host;
        HFrame host = FrCreate(frame, 0, id, BkPageHostProc, 0, nullptr);
        const BkHostChild child = {0, page, 0};
        FrSend(host, kBkHostSetChild, &child);
        return host;
    }
    void Drop(int32_t id) {
        if (HFrame child = FrGetChild(frame, id))
            FrDestroy(child);
    }
    void Show(int32_t shown) {
        spread = shown;
        // Dropping all four hosts leaves only the hidden edges.
        if (shown < 0) {
            for (int32_t id : {kBkSpreadLeft, kBkSpreadRight, kBkSpreadTocLeft, kBkSpreadTocRight})
                Drop(id);
            return;
        }
        if (shown == 0) {
            Drop(kBkSpreadLeft);
            Drop(kBkSpreadRight);
            const uint32_t count = BkContextGet()->pageCount;
            HFrame left = Host(kBkSpreadTocLeft, BkTocProc);
            HFrame right = Host(kBkSpreadTocRight, BkTocProc);
            // std::min clamps both bounds to the page count. With 25 pages, left gets 1 to 10 and
            // right 10 to 19; with 5 pages, left gets 1 to 5 and right 5 to 5.
            const BkTocRange l = {std::min(count, 1u), std::min(count, 10u), 0};
            const BkTocRange r = {std::min(count, 10u), std::min(count, 19u), 1};
            FrSend(left, kBkTocShow, &l);
            FrSend(right, kBkTocShow, &r);
            return;
        }
        Drop(kBkSpreadTocLeft);
        Drop(kBkSpreadTocRight);
        HFrame left = Host(kBkSpreadLeft, BkLeftPageProc);
        HFrame right = Host(kBkSpreadRight, BkRightPageProc);
        // Both pages get the same number: the left shows page n's picture side and the right its
        // text.
        FrSend(left, kBkPageShow, uint32_t(shown));
        FrSend(right, kBkPageShow, uint32_t(shown));
    }
    void Turn(const BkTurnLayout& t) {
        // During a turn on the contents spread, the contents hosts move instead.
        HFrame l = FrGetChild(frame, kBkSpreadLeft), r = FrGetChild(frame, kBkSpreadRight);
        if (!l || !r) {
            l = FrGetChild(frame, kBkSpreadTocLeft);
            r = FrGetChild(frame, kBkSpreadTocRight);
        }
        if (!l || !r)
            return;
        const bool backward = t.direction == kBkTurnBackward;
        HFrame e1 = FrGetChild(frame, backward ? kBkSpreadEdgeRight : kBkSpreadEdgeLeft);
        HFrame e2 = FrGetChild(frame, backward ? kBkSpreadEdgeLeft : kBkSpreadEdgeRight);
        const float p = t.position;
        float lx = 0, lw = kBkPageWidth, rx = kBkPageWidth, rw = kBkPageWidth, scroll = 0;
        uint32_t mirror = 0;
        // Laid on top, the pair keeps its resting layout: left at 0, right at kBkPageWidth, both
        // full width.
        if (!t.onTop) {
            if (t.direction == kBkTurnNone) {
                for (HFrame f : {l, r, e1, e2})
                    FrShow(f, 0);
                return;
            }
            // Forward: with p 100 short of the spread width, each page is 50 wide, left at p and
            // right at p + 50. Backward with p = 200: both are 100 wide, left at 0 and right at
            // 100.
            const float w = t.direction == kBkTurnForward ? (kBkSpreadWidth - p) / 2 : p / 2;
            lx = t.direction == kBkTurnForward ? p : 0;
            lw = w;
            rx = lx + w;
            rw = w;
            // A negative offset as wide as the cut-off part of the page.
            scroll = w - kBkPageWidth;
            mirror = t.direction == kBkTurnForward ? 1 : 0;
        }
        // A page 8 units wide or less is hidden rather than drawn as a sliver.
        const bool lShown = lw > kHiddenWidth, rShown = rw > kHiddenWidth;
        FrShow(l, lShown);
        FrShow(r, rShown);
        // Both edges meet at this rounded seam.
        const float rxPlaced = std::round(rx);
        if (lShown) {
            FrSetRect(l, {std::round(lx) + 0.5f, 0}, {std::round(lw), kBkPageHeight});
            FrSetScrollOffset(l, {0, 0});
        }
        if (rShown) {
            FrSetRect(r, {rxPlaced, 0}, {std::round(rw), kBkPageHeight});
            FrSetScrollOffset(r, {scroll, 0});
        }
        const bool revealed = !t.onTop;
        FrShow(e1, revealed && lShown);
        FrShow(e2, revealed && rShown);
        // Edges show only while a page is revealed beneath the turning one, and only beside a
        // visible page.
        if (!revealed || (!lShown && !rShown))
            return;
        FrSend(e1, kBkEdgeSetMirror, mirror);
        FrSend(e2, kBkEdgeSetMirror, mirror);
        const float a = BkSpreadEdgeAlpha(p);
        const float w1 = std::min(lw, kEdgeWidth), w2 = std::min(rw, kEdgeWidth);
        // e1 ends at the seam over the left page and e2 starts there over the right page. Each is
        // at most kEdgeWidth wide and no wider than its page.
        FrSetRect(e1, {rxPlaced - w1 + 0.5f, 0}, {w1, kBkPageHeight});
        FrSetRect(e2, {rxPlaced - 0.5f, 0}, {w2, kBkPageHeight});
        for (HFrame e : {e1, e2}) {
            // Content is cleared here, as on pages whose paper changes, before the new alpha is
            // set.
            FrClearContent(e);
            FrSetAlpha(e, a);
        }
    }
};

}  // namespace

// Fades the edges near either end of the turn. p = 52 gives (52 - 20) / 64 = 0.5. Any p with p -
// 20 from 64 up and p + 20 at most 448 gives 1. p of 20 or less clamps to 0.
float BkSpreadEdgeAlpha(float p) {
    float a = 1;
    if (p + 20 > 448)
        a = (kBkSpreadWidth - (p + 20)) / 64;
    else if (p - 20 < 64)
        a = (p - 20) / 64;
    return std::clamp(a, 0.0f, 1.0f);
}

uintptr_t BkSpreadProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kBkSpreadWidth, kBkPageHeight};
        return 0;
    case kBkSpreadTurn.code:
        ASSERT(w);
        UiCtlInstanceGetObject<CBookSpreadFrame>(m)->Turn(*FrWParam(kBkSpreadTurn, w));
        return 0;
    case kBkSpreadShow.code:
        // The spread number is passed as a signed value, so -1 drops every page.
        UiCtlInstanceGetObject<CBookSpreadFrame>(m)->Show(FrWParam(kBkSpreadShow, w));
        return 0;
    default:
        return UiCtlInstance<CBookSpreadFrame>(m, w, l);
    }
}

// ---- page host

uintptr_t BkPageHostProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        FrSetScrollOffset(m->frame, {0, 0});
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        break;
    case kBkHostSetChild.code: {
        ASSERT(w);
        const BkHostChild* child = FrWParam(kBkHostSetChild, w);
        // Replacing the page destroys the old one first, so the host never holds more than child
        // 0.
        if (HFrame old = FrGetChild(m->frame, 0))
            FrDestroy(old);
        FrCreate(m->frame, child->style, 0, child->proc, child->param, nullptr);
        return 0;
    }
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        // The host is invisible to the page's parent: every notification
        // of the page goes on with its words as they are, whatever its code.
        if (n->code > kFrNotifyPressed.code)
            return FrNotifyParent(m->frame, n->code, n->wparam, n->lparam);
        break;
    }
    case kFrCodeLaidOut.code:
        // The page always keeps full page size. Only the host's rect and scroll offset change
        // during a turn.
        if (HFrame page = FrGetChild(m->frame, 0))
            FrSetRect(page, {0, 0}, {kBkPageWidth, kBkPageHeight});
        break;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kBkPageWidth, kBkPageHeight};
        return 0;
    default:
        if (m->code >= kFrFirstControlCode && m->frame) {
            // Every code from 70 up is the page's own: passed on as it
            // came, for the page reads it through its declaration.
            HFrame page = FrGetChild(m->frame, 0);
            return page ? FrSendMessage(page, m->code, w, l) : 0;
        }
        break;
    }
    return FrDefProc(m, w, l);
}

// ---- page background

namespace {

// style starts at kBkPaperNone, so no paper is painted until a page sets its style.
class CBookPageFrame : public UiClassWindow {
public:
    uint32_t side = 0;
    uint32_t style = kBkPaperNone;
};

void PaintPaper(const FrMessage* m, const CBookPageFrame* page, const FrPaintInfo* paint) {
    // Paper is drawn only in layer 1. The corners use layer 2.
    if (!(paint->layers & 1))
        return;
    // kBkArtCount from BkPagePaperImage means no paper.
    const uint32_t image = BkPagePaperImage(BkContextGet()->kind, page->style, page->side);
    if (image == kBkArtCount)
        return;
    const Vec2 size = BkArtGetSize(image);
    HHandle material = BkArtGet(image);
    // The scale maps the art's size onto the page size.
    FrAddModel(m->frame, BkArtFrameRect(m->frame, paint), material, {kBkPageWidth / size.x, kBkPageHeight / size.y}, {0, 0}, 0, nullptr);
    // The handle is closed once the model is added.
    HandleClose(material);
}

void SetInsets(float* insets, float x0, float y0, float x1, float y1) {
    insets[0] = x0;
    insets[1] = y0;
    insets[2] = x1;
    insets[3] = y1;
}

}  // namespace

// Order of the checks: no style gives no paper, and a cipher book uses cipher paper on every side
// and style. Otherwise a non-plain style gets the right paper. Plain paper uses side 0 for a page
// with a picture and side 1 without.
uint32_t BkPagePaperImage(uint32_t kind, uint32_t style, uint32_t side) {
    if (style == kBkPaperNone)
        return kBkArtCount;
    if (kind == kBookKindCipher)
        return kBkArtCipherPaper;
    if (style != kBkPaperPlain)
        return kBkArtRightPaper;
    return side ? kBkArtLeftPlain : kBkArtLeftPicture;
}

uintptr_t BkPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The instance is created before the mouse flags are set on the frame.
        uintptr_t result = UiCtlInstance<CBookPageFrame>(m, w, l);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        return result;
    }
    case kFrCodePaint.code:
        PaintPaper(m, UiCtlInstanceGetObject<CBookPageFrame>(m), FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        const CBookPageFrame* page = UiCtlInstanceGetObject<CBookPageFrame>(m);
        // The order is x0, y0, x1, y1. Cipher pages and the right style sit further in on the
        // right edge; plain left pages sit further in on the left.
        if (BkContextGet()->kind == kBookKindCipher)
            SetInsets(insets, 8, 12, 16, 24);
        else if (page->style != kBkPaperPlain)
            SetInsets(insets, 8, 20, 20, 24);
        else
            SetInsets(insets, 20, 12, 8, 24);
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kBkPageWidth, kBkPageHeight};
        return 0;
    case kBkPageSetSide.code:
    case kBkPageSetStyle.code: {
        CBookPageFrame* page = UiCtlInstanceGetObject<CBookPageFrame>(m);
        const bool isSide = m->code == kBkPageSetSide.code;
        uint32_t& field = isSide ? page->side : page->style;
        const uint32_t value = isSide ? FrWParam(kBkPageSetSide, w) : FrWParam(kBkPageSetStyle, w);
        // Only a real change clears the content and asks for layout, so resending the same value
        // costs nothing.
        if (field != value) {
            field = value;
            FrClearContent(m->frame);
            FrRequestLayout(m->frame);
        }
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstance<CBookPageFrame>(m, w, l);
}

// Setting BkPageProc as the base lets the left and right pages reuse its paper, insets, measure
// and side and style codes.
uintptr_t BkPageClassQuery(const FrMessage*, uintptr_t w) {
    *FrWParam(kFrCodePreCreate, w)->base = BkPageProc;
    return 0;
}

// ---- left page

namespace {

class CBookLeftPageFrame : public UiClassWindow {
public:
    // -1 until the first kBkPageShow.
    int32_t page = -1;

    void Build() {
        FrCreate(frame, 0x20100, kBkLeftRemove, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextRemove)), nullptr);
        FrCreate(frame, 0x20100, kBkLeftUse, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextUse)), nullptr);
        FrCreate(frame, 0x100, kBkLeftPicture, BkImageProc, 0, nullptr);
        FrCreate(frame, 0x100, kBkLeftName, BkTextProc13, 0, nullptr);
        FrCreate(frame, 0x1100, kBkLeftDivider, UiSeparatorProc, 0, nullptr);
        FrSend(frame, kBkPageSetStyle, kBkPaperPlain);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        if (paint->layers & 2)
            BkArtDrawCorner(frame, 1, BkArtFrameRect(frame, paint));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kBkLeftRemove)
            FrNotify(frame, kBkLeftNotifyRemove);
        else if (n->childId == kBkLeftUse)
            FrNotify(frame, kBkLeftNotifyUse);
    }
    // Name and divider take their space from the top of rect first. Only the visible buttons are
    // docked, each at least 100 wide. The picture is centred in what remains.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Dock(FrGetChild(frame, kBkLeftName), 0x130, &rect);
        Dock(FrGetChild(frame, kBkLeftDivider), 0x130, &rect);
        for (int32_t id : {kBkLeftUse, kBkLeftRemove}) {
            HFrame button = FrGetChild(frame, id);
            if (!FrIsShown(button))
                continue;
            FrDockSize size = {kFrDockWidthAtLeast, 100, 0, 0, 0, 0, 0};
            FrDock(button, 0x103, &rect, &size);
        }
        Dock(FrGetChild(frame, kBkLeftPicture), kFrDockCentre, &rect);
    }
    void Update(int32_t shown) {
        page = shown;
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        CtlTextSetText(FrGetChild(frame, kBkLeftName), BkUtilGetBookName());
        HFrame picture = FrGetChild(frame, kBkLeftPicture);
        // The picture appears only for a collected page with an entry and a nonzero image id. Its
        // side then switches the paper to the picture variant.
        if (info.collected && info.hasEntry && info.entry.imageId) {
            const BkImageRecord image = {(info.entry.flags & kBookPageModel) ? 0u : 1u, info.entry.imageId,
                                         (info.entry.flags & kBookPageSmall) ? 0u : 1u, 0};
            FrSend(picture, kBkImageSet, &image);
            FrSend(frame, kBkPageSetSide, 0u);
            FrShow(picture, 1);
        } else {
            FrSend(frame, kBkPageSetSide, 1u);
            FrShow(picture, 0);
        }
        const bool removable = info.collected && info.hasEntry && (info.entry.flags & kBookPageRemovable);
        // Only a change in the remove button's visibility needs this layout request.
        if (SetShown(FrGetChild(frame, kBkLeftRemove), removable))
            FrRequestLayout(frame);
        HFrame use = FrGetChild(frame, kBkLeftUse);
        SetShown(use, (BkContextGet()->flags & kBookFlagUse) != 0);
        // Use is enabled only where missionMap returns 0.
        FrEnable(use, BkMainGetServices()->missionMap() == 0);
        FrRequestLayout(frame);
    }
};

}  // namespace

uintptr_t BkLeftPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        uintptr_t result = UiCtlInstance<CBookLeftPageFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookLeftPageFrame>(m)->Build();
        return result;
    }
    case kBkPageShow.code:
        UiCtlInstanceGetObject<CBookLeftPageFrame>(m)->Update(int32_t(FrWParam(kBkPageShow, w)));
        return 0;
    default:
        return UiCtlInstance<CBookLeftPageFrame>(m, w, l);
    }
}

// ---- right page

namespace {

class CBookRightPageFrame : public UiClassWindow {
public:
    // -1 until the first kBkPageShow.
    int32_t page = -1;
    // Kept so SetMissing can restore the body and title when the page stops being missing.
    bool hasBody = false;
    bool hasTitle = false;

    void Build() {
        const CtlViewChild body = {0, BkMarkupProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kBkRightBody, BkViewProc, uintptr_t(&body), nullptr);
        if (HFrame content = CtlViewGetContent(view))
            FrMouseSetFlags(content, 0, 0xFFFFFFFFu);
        FrCreate(frame, 0x100, kBkRightTitle, BkTextProc13, 0, nullptr);
        FrCreate(frame, 0x1100, kBkRightDivider, UiSeparatorProc, 0, nullptr);
        HFrame missing = FrCreate(frame, 0x100, kBkRightMissingImage, CtlImgProc, 0, nullptr);
        if (BkArtIsLoaded(kBkArtMissingPage)) {
            const Vec2 size = BkArtGetSize(kBkArtMissingPage);
            HHandle material = BkArtGet(kBkArtMissingPage);
            // The missing-page art is drawn at 101 by 103.
            const CtlImgImage image = {material, {101 / size.x, 103 / size.y}, {0, 0}, {101, 103}};
            FrSend(missing, kCtlImgSetImage, &image);
            HandleClose(material);
        }
        FrCreate(frame, 0x100, kBkRightMissingNote, BkTextProc13, uintptr_t(TextEncodeString(kTextMissing)), nullptr);
        HFrame insert = FrCreate(frame, 0x100, kBkRightInsert, BkIconButtonProc, 0, nullptr);
        FrSend(insert, kBkIconSetRow, kBkIconRowInsert);
        FrCreate(frame, 0x100, kBkRightHeldNote, BkTextProc13, uintptr_t(TextEncodeString(kTextHeld)), nullptr);
        FrCreate(frame, 0x100, kBkRightNumber, BkTextProc14, 0, nullptr);
        FrSend(frame, kBkPageSetStyle, kBkPaperRight);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // The corner is drawn on every page but the book's last.
        if ((paint->layers & 2) && page != int32_t(BkContextGet()->pageCount) - 1)
            BkArtDrawCorner(frame, 0, BkArtFrameRect(frame, paint));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // The insert carries this page's number.
        if (n->childId == kBkRightInsert && n->code == kCtlBtnNotifyClicked.code)
            FrNotify(frame, kBkRightNotifyInsert, uint32_t(page));
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Without the missing note: title and divider come from the top, then a font height is
        // skipped. The number is docked next, 32 is taken off the bottom, and the body fills the
        // rest.
        if (!FrIsShown(Child(kBkRightMissingImage))) {
            Dock(Child(kBkRightTitle), 0x130, &rect);
            Dock(Child(kBkRightDivider), 0x130, &rect);
            FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
            Dock(Child(kBkRightNumber), 0x3, &rect);
            FrRectInset(kFrDockBottom, &rect, 32);
            Dock(Child(kBkRightBody), 0x30, &rect);
            return;
        }
        Dock(Child(kBkRightNumber), 0x3, &rect);
        FrRectInset(kFrDockTop, &rect, 100);
        Dock(Child(kBkRightMissingImage), 0x112, &rect);
        FrRectInset(kFrDockTop, &rect, 20);
        Dock(Child(kBkRightMissingNote), 0x112, &rect);
        FrRectInset(kFrDockTop, &rect, 20);
        // The insert button and its note side by side, centred together.
        HFrame insert = Child(kBkRightInsert), held = Child(kBkRightHeldNote);
        Vec2 a = {0, 0}, b = {0, 0};
        FrMeasure(&a, insert, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrMeasure(&b, held, {rect.x1 - rect.x0 - a.x - 10, rect.y1 - rect.y0 - a.y - 10});
        // Centres the button, a 10 gap and the note as one row. A width of 300 with a.x 40 and b.x
        // 150 insets by (300 - 200) / 2 = 50.
        FrRectInset(kFrDockLeft, &rect, (rect.x1 - rect.x0 - (b.x + a.x + 10)) / 2);
        Dock(insert, 0x94, &rect);
        FrRectInset(kFrDockLeft, &rect, 10);
        // Vertically centres the note on the button's height.
        FrRectInset(kFrDockTop, &rect, (a.y - b.y) / 2);
        Dock(held, 0x14, &rect);
    }
    void SetMissing(bool missing) {
        // The insert button and its note appear only when the page is missing and the player holds
        // its item.
        const bool held = missing && BkUtilGetPageItem(page) != 0;
        FrShow(Child(kBkRightInsert), held);
        FrShow(Child(kBkRightHeldNote), held);
        FrShow(Child(kBkRightMissingNote), missing);
        FrShow(Child(kBkRightMissingImage), missing);
        FrShow(Child(kBkRightDivider), !missing);
        // A page without a body or title keeps that child hidden.
        FrShow(Child(kBkRightBody), !missing && hasBody);
        FrShow(Child(kBkRightTitle), !missing && hasTitle);
        FrRequestLayout(frame);
    }
    void Update(int32_t shown) {
        // The scroll position resets only when the page number changes. A refresh of the same page
        // keeps the reader's place.
        const bool changed = shown != page;
        page = shown;
        BookPageInfo info;
        BkUtilGetPageInfo(page, &info);
        HFrame view = Child(kBkRightBody);
        hasBody = info.texts.body != nullptr;
        if (hasBody)
            CtlTextMlSetText(CtlViewGetContent(view), info.texts.body);
        FrShow(view, hasBody);
        if (changed)
            CtlViewSetScrollPos(view, 0);
        CtlTextSetText(Child(kBkRightNumber), TextEncodeStringArgs(kTextNumber, 1, uint32_t(page), 0));
        const uint16_t* title = BkPageInfoGetTitle(&info);
        hasTitle = title != nullptr;
        if (hasTitle)
            CtlTextSetText(Child(kBkRightTitle), title);
        FrShow(Child(kBkRightTitle), hasTitle);
        // Sent last because SetMissing reads hasBody and hasTitle, set just above. It can then
        // hide the body and title shown here.
        FrSend(frame, kBkRightSetMissing, info.collected ? 0u : 1u);
    }
};

}  // namespace

uintptr_t BkRightPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return BkPageClassQuery(m, w);
    case kFrCodeCreate.code: {
        uintptr_t result = UiCtlInstance<CBookRightPageFrame>(m, w, l);
        UiCtlInstanceGetObject<CBookRightPageFrame>(m)->Build();
        return result;
    }
    case kBkRightSetMissing.code:
        UiCtlInstanceGetObject<CBookRightPageFrame>(m)->SetMissing(FrWParam(kBkRightSetMissing, w) != 0);
        return 0;
    case kBkPageShow.code:
        UiCtlInstanceGetObject<CBookRightPageFrame>(m)->Update(int32_t(FrWParam(kBkPageShow, w)));
        return 0;
    default:
        return UiCtlInstance<CBookRightPageFrame>(m, w, l);
    }
}
