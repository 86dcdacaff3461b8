/*
 * Builds and runs the message box. Creation makes the icon, the text view, a button row picked
 * from kButtonSets and the check box; after creation the box asks itself, through kDlgMsgAskProcs,
 * for procedures to stack on the buttons and the text. Layout and measuring follow the same
 * docking sequence: buttons along the bottom, the icon at top left, the check box above the
 * buttons and the text in what remains, so the measured size matches the arranged one. Child
 * notifications become the box's own notices, and codes from kDlgMsgAskProcs upward set the text,
 * captions, check state and icon. Every box shares the image list in s_icons, which is read only
 * when a box is created.
 */
#include "DlgMsg.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlImage.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "EvtApi.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrRect.h"
#include "Handle.h"
#include <algorithm>
#include <iterator>

#define DLG_ASSERT(cond) ASSERT_AS(cond, "DlgMsg.cpp")

namespace {

// The event under which DlgMsgSetImageList hooks CloseIcons.
constexpr uint32_t kEventShutdown = 6;
// Modal top-level window: centred, dimmer behind, own keyboard scope.
constexpr uint32_t kBoxStyle = kFrStyleModal | kFrStyleWindow;
// Holds kCtlViewVScrollRight (0x20000), so the text view scrolls with a bar on its right.
constexpr uint32_t kTextViewStyle = 0x20300;
constexpr uint32_t kCheckBoxStyle = 0x8300;

// Zero until DlgMsgSetImageList runs; a box created while it is zero gets an icon frame with no
// image, even when it has an icon style.
HFrameImageList s_icons = 0;

// Zeroes the handle after closing it, so a later DlgMsgSetImageList does not close it a second
// time.
void CloseIcons(const EvtInfo*, const void*) {
    HandleCloseIfSet(s_icons);
    s_icons = 0;
}

struct ButtonRow {
    int32_t id;
    uint32_t style;
};

// The first row whose style bits the box has all of gives its buttons.
struct ButtonSet {
    uint32_t when;
    ButtonRow buttons[3];
    uint32_t count;
};
// Create scans these rows in order, so rows needing more bits come first; the last row needs no
// bits and so ends every scan. E.g. kDlgMsgWithButton4 | kDlgMsgWithButton6 fails row 2, which
// also wants button 2, and matches row 3, giving buttons 6 and 4. kDlgMsgWithButton2 alone falls
// through to the last row.
const ButtonSet kButtonSets[] = {
    {kDlgMsgWithButton5 | kDlgMsgWithButton2, {{5, 0x224300}, {2, 0x222300}}, 2},
    {kDlgMsgWithButton4 | kDlgMsgWithButton6 | kDlgMsgWithButton2, {{6, 0x224300}, {4, 0x220300}, {2, 0x222300}}, 3},
    {kDlgMsgWithButton4 | kDlgMsgWithButton6, {{6, 0x224300}, {4, 0x222300}}, 2},
    {kDlgMsgWithButton5, {{5, 0x226300}}, 1},
    {0, {{2, 0x226300}}, 1},
};

constexpr uint32_t kIconStyles = kDlgMsgIconA | kDlgMsgIconB | kDlgMsgIconC;

// The first set bit wins in the order A, C, B: A | C gives 2, and B alone or no icon bit gives 1.
uint32_t IconIndex(uint32_t style) {
    if (style & kDlgMsgIconA)
        return 2;
    if (style & kDlgMsgIconC)
        return 0;
    return 1;
}

// Docking order of the button row: button 2 first, so it stands rightmost.
const int32_t kButtonDockOrder[] = {2, 5, 4, 6};

// Each button is at least 120 wide; the icon is fixed at 56 by 56.
const FrDockSize kButtonLimits = {kFrDockWidthAtLeast, 120.0f, 0, 0, 0, 0, 0};
const FrDockSize kIconLimits = {kFrDockWidthFixed | kFrDockHeightFixed, 56.0f, 56.0f, 0, 0, 0, 0};
// Buttons and the icon cut width from their strip, buttons from the right and the icon from the
// left; the check box and the text cut height.
constexpr uint32_t kButtonDock = kFrDockCutWidth | kFrDockRight | kFrDockBottom;
constexpr uint32_t kIconDock = kFrDockCutWidth | kFrDockTop | kFrDockLeft;
constexpr uint32_t kCheckDock = kFrDockCutHeight | kFrDockLeft | kFrDockBottom;
constexpr uint32_t kTextDock = kFrDockCutHeight | kFrDockTop | kFrDockLeft;

HFrame Child(HFrame box, int32_t id) { return FrGetChild(box, id); }

// The text child is a view, and the markup text is that view's content frame.
HFrame Text(HFrame box) { return CtlViewGetContent(Child(box, kDlgMsgChildText)); }

void Create(const FrMessage* m, const uint16_t* text) {
    HFrame box = m->frame;
    uint32_t style = m->style;
    HFrame icon = 0;
    if (style & kIconStyles)
        icon = FrCreate(box, 0, kDlgMsgChildIcon, CtlImgProc, 0, nullptr);
    // A local; the view takes it as its creation data during the FrCreate call below.
    CtlViewChild content = {0, CtlTextMlProc, 0};
    FrCreate(box, kTextViewStyle, kDlgMsgChildText, CtlViewProc, uintptr_t(&content), nullptr);

    const ButtonSet* set = kButtonSets;
    while ((style & set->when) != set->when)
        ++set;
    for (uint32_t i = 0; i < set->count; ++i)
        FrCreate(box, set->buttons[i].style, set->buttons[i].id, CtlBtnProc, 0, nullptr);
    if (style & kDlgMsgCheckBox)
        FrCreate(box, kCheckBoxStyle, kDlgMsgChildCheck, CtlBtnProc, 0, nullptr);

    // Set only after the view exists, because the text frame is reached through the view's
    // content.
    if (text)
        CtlTextMlSetText(Text(box), text);
    // The icon frame stays without an image unless a list was set before this box was made.
    if (icon && s_icons) {
        CtlImgImage image = {};
        // IconIndex picks the image from the list; the texture handle obtained here is closed
        // again after the send.
        image.texture = FrImageListGetImage(s_icons, IconIndex(style), &image.uvSize, &image.uvOrigin);
        FrImageListGetSize(&image.imageSize, s_icons);
        FrSend(icon, kCtlImgSetImage, &image);
        HandleCloseIfSet(image.texture);
    }
}

void AddProcs(HFrame box) {
    DlgMsgProcs procs = {};
    // Sent to the box itself, so a procedure stacked on the box can fill in procs; if nobody
    // answers, procs stays zeroed and nothing is added.
    FrSend(box, kDlgMsgAskProcs, {}, &procs);
    // Ids 2 to 6 include 3, the check box, so it takes the button procedure too; ids with no child
    // are skipped.
    for (int32_t id = kDlgMsgChildButton2; id <= kDlgMsgChildButton6; ++id) {
        HFrame child = Child(box, id);
        if (child && procs.button)
            FrAddHandler(child, procs.button, 0);
    }
    HFrame text = Child(box, kDlgMsgChildText);
    if (text && procs.text)
        FrAddHandler(text, procs.text, 0);
}

void Arrange(HFrame box, uint32_t style, const FrLaidOutRecord* record) {
    FrRect rect = {0, 0, record->clientWidth, record->clientHeight};
    FrRect whole = rect;
    float tallest = 0;
    // Docking in kButtonDockOrder from the right puts button 2 rightmost; tallest keeps the
    // highest button as the strip's height.
    for (int32_t id : kButtonDockOrder) {
        if (HFrame button = Child(box, id)) {
            FrDockSize size = kButtonLimits;
            FrDock(button, kButtonDock, &rect, &size);
            tallest = std::max(tallest, size.outHeight);
        }
    }
    // Restores the whole client area and removes the button strip, so the icon, the check box and
    // the text all stand above the buttons. Example: buttons 30 high in a 200-high client leave
    // 170; without an icon or check box, 14 below and 10 above leave the text 146.
    rect = whole;
    FrRectInset(kFrDockBottom, &rect, tallest);
    HFrame icon = Child(box, kDlgMsgChildIcon);
    if (icon) {
        FrDockSize size = kIconLimits;
        FrDock(icon, kIconDock, &rect, &size);
        // A 10-wide gap between the icon and the text.
        FrRectInset(kFrDockLeft, &rect, 10.0f);
    }
    HFrame check = Child(box, kDlgMsgChildCheck);
    if (check) {
        // A 10-high gap between the buttons and the check box.
        FrRectInset(kFrDockBottom, &rect, 10.0f);
        FrDock(check, kCheckDock, &rect, nullptr);
    }
    FrRectInset(kFrDockBottom, &rect, check ? 16.0f : 14.0f);
    FrRectInset(kFrDockTop, &rect, 10.0f);
    if (icon)
        FrRectInset(kFrDockRight, &rect, 20.0f);
    FrDock(Child(box, kDlgMsgChildText), kTextDock, &rect, nullptr);
}

void Measure(HFrame box, uint32_t style, const FrMeasureRecord* record) {
    HFrame icon = Child(box, kDlgMsgChildIcon);
    HFrame check = Child(box, kDlgMsgChildCheck);
    // Available width: 360, or 560 with kDlgMsgWide, plus 40 when there is an icon.
    float budget = (style & kDlgMsgWide) ? 560.0f : 360.0f;
    if (icon)
        budget += 40.0f;
    FrRect rect = {0, 0, budget, record->availableHeight};
    FrRect whole = rect;

    // Mirrors Arrange step by step; each Accumulate call adds the gap it removes to the vector it
    // is given, so every strip is counted once in the size.
    Vec2 buttons = {0, 0};
    for (int32_t id : kButtonDockOrder) {
        if (HFrame button = Child(box, id)) {
            FrDockSize size = kButtonLimits;
            FrDockMeasure(button, kButtonDock, &rect, &buttons, &size);
        }
    }
    rect = whole;
    FrRectInset(kFrDockBottom, &rect, buttons.y);

    Vec2 iconSize = {0, 0};
    if (icon) {
        FrDockSize size = kIconLimits;
        FrDockMeasure(icon, kIconDock, &rect, &iconSize, &size);
        FrRectInsetAccumulate(kFrDockLeft, &rect, 10.0f, &iconSize);
    }
    // The gap under the text counts with the check box's strip, which it
    // is also without a check box.
    Vec2 checkSize = {0, 0};
    if (check) {
        FrRectInsetAccumulate(kFrDockBottom, &rect, 10.0f, &checkSize);
        FrDockMeasure(check, kCheckDock, &rect, &checkSize, nullptr);
    }
    FrRectInsetAccumulate(kFrDockBottom, &rect, check ? 16.0f : 14.0f, &checkSize);
    Vec2 insets = {0, 0};
    FrRectInsetAccumulate(kFrDockTop, &rect, 10.0f, &insets);
    if (icon)
        FrRectInsetAccumulate(kFrDockRight, &rect, 20.0f, &insets);
    Vec2 text = {0, 0};
    FrDockMeasure(Child(box, kDlgMsgChildText), kTextDock, &rect, &text, nullptr);

    // Width is the widest of the button row, the check box row, and icon plus text plus insets;
    // height stacks the taller of icon and text over the check strip and the buttons. Example
    // without icon or check box: text 40 and buttons 30 give 40 + 10 + 14 + 30 = 94, which is
    // raised to the 130 minimum.
    float width = std::max({buttons.x, checkSize.x, text.x + insets.x + iconSize.x});
    float height = std::max(iconSize.y, text.y + insets.y) + checkSize.y + buttons.y;
    *record->size = Vec2{std::max(width, 330.0f), std::max(height, 130.0f)};
}

// std::type_identity_t keeps wparam out of deduction, so W comes from notice alone.
template <class W>
void Report(const FrMessage* m, FrNotice<W> notice, std::type_identity_t<W> wparam, bool closes) {
    HFrame box = m->frame;
    uint32_t style = m->style;
    // The parent is notified first, and its handler may destroy the box; hence frame and style are
    // read beforehand and FrIsValid is checked before FrDestroy.
    FrNotify(box, notice, wparam);
    if (closes && FrIsValid(box) && !(style & kDlgMsgStayOpen))
        FrDestroy(box);
}

void ChildNotify(const FrMessage* m, const FrNotifyRecord* r) {
    switch (r->childId) {
    case kDlgMsgChildButton2:
    case kDlgMsgChildButton4:
    case kDlgMsgChildButton5:
    case kDlgMsgChildButton6:
        if (r->code == kCtlBtnNotifyClicked.code) {
            // Child 3, between them, is the check box.
            static constexpr FrNotice<> kResults[] = {kDlgMsgNotifyButton2, {}, kDlgMsgNotifyButton4,
                                                      kDlgMsgNotifyButton5, kDlgMsgNotifyButton6};
            // The index is the child id minus 2: ids 2, 4, 5 and 6 reach slots 0, 2, 3 and 4, and
            // slot 1 is never read.
            Report(m, kResults[r->childId - kDlgMsgChildButton2], {}, true);
        }
        break;
    case kDlgMsgChildText:
        // A link passes the text's link payload on and closes the box like a button does.
        if (r->code == kCtlTextMlNotifyLink.code)
            Report(m, kDlgMsgNotifyLink, FrWParam(kCtlTextMlNotifyLink, r), true);
        break;
    case kDlgMsgChildCheck:
        // The check box reports 1 or 0 and never closes the box.
        if (r->code == kCtlBtnNotifyChecked.code || r->code == kCtlBtnNotifyUnchecked.code)
            Report(m, kDlgMsgNotifyChecked, r->code == kCtlBtnNotifyChecked.code ? 1u : 0u, false);
        break;
    default:
        break;
    }
}

// A child the box lacks is ignored, so captions for absent buttons do nothing.
void SetCaption(HFrame box, int32_t id, EncodedText text) {
    if (HFrame child = Child(box, id)) {
        CtlBtnSetText(child, text.words);
        FrClearContent(child);
    }
}

void Control(const FrMessage* m, uintptr_t w, uintptr_t l) {
    HFrame box = m->frame;
    switch (m->code) {
    case kDlgMsgGetChecked.code:
        DLG_ASSERT(m->style & kDlgMsgCheckBox);
        DLG_ASSERT(l);
        // The caller's pointer goes straight to the check button, which writes the state into it.
        FrSend(Child(box, kDlgMsgChildCheck), kCtlBtnGetChecked, {}, FrLParam(kDlgMsgGetChecked, l));
        break;
    case kDlgMsgSetText.code:
        CtlTextMlSetText(Text(box), FrWParam(kDlgMsgSetText, w).words);
        FrClearContent(box);
        break;
    case kDlgMsgSetCaption2.code:
        SetCaption(box, kDlgMsgChildButton2, FrWParam(kDlgMsgSetCaption2, w));
        break;
    case kDlgMsgSetChecked.code:
        DLG_ASSERT(m->style & kDlgMsgCheckBox);
        FrSend(Child(box, kDlgMsgChildCheck), kCtlBtnSetChecked, FrWParam(kDlgMsgSetChecked, w));
        break;
    case kDlgMsgSetCheckCaption.code:
        SetCaption(box, kDlgMsgChildCheck, FrWParam(kDlgMsgSetCheckCaption, w));
        break;
    case kDlgMsgSetCaption4.code:
        SetCaption(box, kDlgMsgChildButton4, FrWParam(kDlgMsgSetCaption4, w));
        break;
    case kDlgMsgSetCaption5.code:
        SetCaption(box, kDlgMsgChildButton5, FrWParam(kDlgMsgSetCaption5, w));
        break;
    case kDlgMsgSetCaption6.code:
        SetCaption(box, kDlgMsgChildButton6, FrWParam(kDlgMsgSetCaption6, w));
        break;
    case kDlgMsgSetIcon.code:
        // Without an icon frame, the image is dropped.
        if (HFrame icon = Child(box, kDlgMsgChildIcon)) {
            FrSend(icon, kCtlImgSetImage, FrWParam(kDlgMsgSetIcon, w));
            FrClearContent(icon);
        }
        break;
    default:
        break;
    }
}

}  // namespace

uintptr_t DlgMsgProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes CtlDefDialogProc the base procedure and adds the modal window style before the frame
    // exists.
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->base = CtlDefDialogProc;
        *record->style |= kBoxStyle;
        break;
    }
    case kFrCodeCreate.code:
        // The creation data is read as the encoded message text, or 0 for none.
        Create(m, reinterpret_cast<const uint16_t*>(*FrWParam(kFrCodeCreate, w)));
        break;
    case kFrCodeCreated.code:
        // Runs once the children exist, so AddProcs can find them.
        AddProcs(m->frame);
        break;
    case kFrCodeChildNotify.code:
        // The box may be gone after a result; passing the code on to a
        // frame that is gone answers 0.
        ChildNotify(m, FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeLaidOut.code:
        Arrange(m->frame, m->style, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code: {
        // The default result is kept and returned, while Measure then overwrites the size record.
        uintptr_t result = FrDefProc(m, w, l);
        Measure(m->frame, m->style, FrWParam(kFrCodeMeasure, w));
        return result;
    }
    default:
        // Every code from 70 up goes to Control, which ignores codes it does not know; FrDefProc
        // still runs afterwards.
        if (m->code >= kDlgMsgAskProcs.code)
            Control(m, w, l);
        break;
    }
    return FrDefProc(m, w, l);
}

void DlgMsgSetImageList(HFrameImageList list) {
    DLG_ASSERT(list);
    // Duplicated before the old list is closed, so passing the current list again keeps it open.
    HFrameImageList copy = HandleDuplicate(list);
    HandleCloseIfSet(s_icons);
    s_icons = copy;
    // Unhooking first keeps CloseIcons hooked only once, however often this is called.
    EvtUnhookEvent(kEventShutdown, CloseIcons);
    EvtHookEvent(kEventShutdown, CloseIcons, 0);
}
