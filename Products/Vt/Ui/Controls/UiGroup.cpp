/*
 * Builds four small list and panel controls on the frame API. The group header is a class instance
 * that owns a check box and a text button and turns their notifications into open, closed and
 * name-decoded notices for its parent. The separator paints a line or bar texture and turns it a
 * quarter turn for the vertical style. The stat row lays out a label and a right-docked value. The
 * shy text keeps a heap record of the watched sibling and fades itself when hover broadcasts show
 * the mouse entering or leaving that sibling.
 */
#include "UiGroup.h"
#include "FrCodes.h"
#include "UiCtlLook.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextButton.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Mem.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <new>

namespace {

// The header name and the stat label both use kNameColour, so the two controls share one name
// colour.
constexpr uint32_t kNameColour = 0xFFB8EAFFu;       // 184, 234, 255
constexpr uint32_t kNameHighlight = 0xFFDFF5FFu;    // 223, 245, 255
constexpr uint32_t kValueColour = 0xFFF0F0F0u;
constexpr uint32_t kNameFont = 8;
constexpr uint32_t kNameOption = kFrAlignOneLine;
// The same gap is used in OnSizeChanged and OnMeasure, so the measured width matches the laid-out
// one.
constexpr float kGap = 4;

void SetInsets(float* insets, float x0, float y0, float x1, float y1) {
    insets[0] = x0;
    insets[1] = y0;
    insets[2] = x1;
    insets[3] = y1;
}

// ---- group header ----

class GroupHeader : public UiClassWindow {
public:
    // Child 0 is the expand box and child 1 the name. Both are created in OnCreate and are used as
    // long as the header exists.
    HFrame box = 0;
    HFrame name = 0;

    // create[0] is the encoded name passed to FrCreate, and the text button receives it as its
    // parameter.
    void OnCreate(const uintptr_t* create) override {
        box = FrCreate(frame, 0, 0, UiCtlExpandProc, 0, L"CheckOpen");
        name = FrCreate(frame, 0xA0000, 1, CtlTextBtnProc, create[0], L"TxtName");
        FrSend(name, kCtlTextBtnSetColour, &kNameColour);
        FrSend(name, kCtlTextBtnSetHoverColour, &kNameHighlight);
        FrSend(name, kCtlTextBtnSetAlign, &kNameOption);
        FrSetFont(name, kNameFont);
        // Passing 0 with a full mask makes the name ignore the mouse.
        if (FrTestStyle(frame, kUiGroupHeaderNameInert))
            FrMouseSetFlags(name, 0, 0xFFFFFFFFu);
        // A fixed group hides the box and disables the name. Layout and measure then leave no room
        // for the box, and clicks cannot toggle the group.
        if (FrTestStyle(frame, kUiGroupHeaderFixed)) {
            FrShow(box, 0);
            FrEnable(name, 0);
        }
    }
    // The box's checked state is the only open state, so every open or close, by the box or
    // through the name, reaches the parent here.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->frame == box) {
            if (n->code == kCtlBtnNotifyChecked.code)
                FrNotify(frame, kUiGroupHeaderNotifyOpen, 1);
            else if (n->code == kCtlBtnNotifyUnchecked.code)
                FrNotify(frame, kUiGroupHeaderNotifyOpen, 0);
            return;
        }
        // Lists sorted by the names place a group again once its name reads.
        if (n->frame == name && n->code == kCtlTextBtnNotifyDecoded.code) {
            FrNotify(frame, kUiGroupHeaderNotifyDecoded, FrWParam(kCtlTextBtnNotifyDecoded, n));
            return;
        }
        // A click on the name toggles the group as the box would.
        if (n->frame == name && n->code == kCtlTextBtnNotifyClicked.code && FrIsShown(box))
            FrSend(box, kCtlBtnClick);
    }
    // The box a square of the row's height at the left, the name after it.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // With a 20-high, 100-wide row, the box takes 0..20, the name starts at 24 and is 76 wide.
        // With the box hidden the name starts at 0, and a row narrower than x gives the name width
        // 0 instead of a negative one.
        float h = r->clientHeight;
        float side = FrIsShown(box) ? h : 0;
        FrSetRect(box, {0, 0}, {side, h});
        float x = side ? side + kGap : 0;
        FrSetRect(name, {x, 0}, {r->clientWidth > x ? r->clientWidth - x : 0, h});
    }
    // The height is at least the font height, so an empty name still gets a full row. For example,
    // text of 50 by 14 with font height 16 gives h = 16 and w = 50 + 16 + 4 = 70 when the box is
    // shown.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 text = {0, 0};
        FrMeasure(&text, name, {0, 0});
        float h = text.y > FrGetFontHeight(name) ? text.y : FrGetFontHeight(name);
        float w = text.x + (FrIsShown(box) ? h + kGap : 0);
        *m->size = {w, h};
    }
};

// ---- separator ----

constexpr uint32_t kBarFile = 294789;
constexpr uint32_t kLightFile = 329728;
constexpr uint32_t kLineFile = 143760;

// Fixed-size buffer that FileIdToName fills. NameOf zero-fills it first and returns it by value,
// so the text stays usable in the caller's scope.
struct FileName {
    wchar_t text[4];
};
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

// Paints only when bit 1 of the requested layers is set. The texture is built as a horizontal
// strip, and a vertical separator is turned afterwards.
void SeparatorPaint(const FrMessage* m, const FrPaintInfo* paint) {
    if (!(paint->layers & 1))
        return;
    FrRect r = paint->own;
    ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
    const bool vertical = m->style & kUiSeparatorVertical;
    // The rectangle's width and height are exchanged, so a vertical 3 by 100 rect starting at (10,
    // 0) becomes the horizontal 100 by 3 rect (10, 0)-(110, 3), which the transform below turns
    // back.
    if (vertical)
        r = {r.x0, r.y0, r.x0 + (r.y1 - r.y0), r.y0 + (r.x1 - r.x0)};
    HGrModel model = nullptr;
    if (m->style & kUiSeparatorBar) {
        FileName name = NameOf(kBarFile);
        const float corners[4] = {5, 0, 5, 0};
        // The nine-grid reaches 7 units left of the rect and 8 units right of it, so the bar
        // extends past the frame on both sides.
        FrAddNineGrid(m->frame, {r.x0 - 7, r.y0, r.x1 + 8, r.y1}, corners, name.text, {32, 16}, 7, 0, 0, &model);
    } else {
        FileName name = NameOf((m->style & kUiSeparatorLight) ? kLightFile : kLineFile);
        FrAddTexture(m->frame, r, name.text, {32, 4}, {0, 0}, {32, 1}, 0, 0, 0, &model);
    }
    // If the add call produced no model there is nothing to transform or release.
    if (!model)
        return;
    if (vertical) {
        // The axes exchanged: x' = y + 0.5, y' = x + 0.5.
        static const float kRow0[4] = {0, 1, 0, 0.5f};
        static const float kRow1[4] = {1, 0, 0, 0.5f};
        static const float kRow2[4] = {0, 0, 1, 0};
        // The world transform is reset before the swap is multiplied in and again after the model
        // takes it, so later drawing starts from identity.
        GrTransformIdentity(kGrTransformWorld);
        GrTransformMultiply(kGrTransformWorld, kRow0, kRow1, kRow2);
        GrModelSetTransform(model, 0);
        GrTransformIdentity(kGrTransformWorld);
    }
    // Releases this function's handle on the model once it has been added and transformed.
    HandleClose(model);
}

// ---- stat row ----

void StatArrange(HFrame frame, const FrLaidOutRecord* r) {
    // The value is measured against the full client size and clamped to the client width, then
    // docked right, and the label takes what remains. With a 200 client width and a 60-wide value,
    // the value spans 140..200 and the label 0..140.
    HFrame label = FrGetChild(frame, 0), value = FrGetChild(frame, 1);
    Vec2 v = {0, 0};
    FrMeasure(&v, value, {r->clientWidth, r->clientHeight});
    float vw = v.x < r->clientWidth ? v.x : r->clientWidth;
    FrSetRect(value, {r->clientWidth - vw, 0}, {vw, r->clientHeight});
    FrSetRect(label, {0, 0}, {r->clientWidth - vw, r->clientHeight});
}

// The width is both natural widths plus a 5-unit gap, and the height is the taller of the two.
void StatMeasure(HFrame frame, const FrMeasureRecord* r) {
    Vec2 label = {0, 0}, value = {0, 0};
    FrMeasure(&label, FrGetChild(frame, 0), {0, 0});
    FrMeasure(&value, FrGetChild(frame, 1), {0, 0});
    *r->size = {value.x + 5 + label.x, label.y > value.y ? label.y : value.y};
}

// The value's text lowered within its box: its y0 inset less by 2 units.
uintptr_t LowerInset(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The default insets are computed first, so the 2-unit lowering applies on top of whatever the
    // default gives.
    uintptr_t result = FrDefProc(m, w, l);
    if (m->code == kFrCodeInsets.code)
        FrLParam(kFrCodeInsets, l)[1] -= 2;
    return result;
}

// ---- shy text ----

constexpr float kShyFaint = 0.2f;
constexpr float kShyIn = 0.6f, kShyOut = 0.2f;

struct Shy {
    // The child id of the sibling under the frame's parent. -1 means no sibling is watched, so the
    // text stays as it is.
    int32_t watched = -1;
};

// Whether the frame under the mouse is the watched sibling or inside it.
bool OverWatched(HFrame frame, int32_t watched, HFrame hover) {
    // With no watched id or no hover frame the result is false, so the faint state applies.
    if (watched < 0 || !hover)
        return false;
    HFrame parent = FrGetParent(frame);
    ASSERT(parent);
    HFrame sibling = FrGetChild(parent, watched);
    return sibling && FrIsDescendant(sibling, hover);
}

// Fades only when the over-state flips, so repeated hover changes inside the sibling do not
// restart the fade.
void ShyFade(HFrame frame, bool before, bool now) {
    if (before == now)
        return;
    if (now)
        FrFade(frame, kShyFaint, 1.0f, kShyIn, 0);
    else
        FrFade(frame, 1.0f, kShyFaint, kShyOut, 0);
}

}  // namespace

// Handles the four header codes directly. Everything else, including create, layout and child
// notices, goes to the GroupHeader instance.
uintptr_t UiCtlGroupHeaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kUiGroupHeaderGetOpen.code: {
        auto* h = UiCtlInstanceGetObject<GroupHeader>(m);
        uint32_t* out = FrLParam(kUiGroupHeaderGetOpen, l);
        ASSERT(out);
        // Any nonzero checked value from the box is reported as 1.
        uint32_t checked = 0;
        FrSend(h->box, kCtlBtnGetChecked, {}, &checked);
        *out = checked ? 1 : 0;
        return 0;
    }
    case kUiGroupHeaderGetName.code: {
        auto* h = UiCtlInstanceGetObject<GroupHeader>(m);
        Array<wchar_t>* out = FrLParam(kUiGroupHeaderGetName, l);
        ASSERT(out);
        // The name's length without its terminator is read first, so the buffer of length + 1 has
        // room for the trailing 0.
        uint32_t length = 0;
        FrSend(h->name, kCtlTextBtnGetLength, &length);
        Array<wchar_t> text;
        text.Resize(length + 1);
        CtlTextBtnGetText(h->name, text.Data(), length + 1);
        // Copies the terminator too and appends to whatever out already holds. For the name "Ab",
        // three characters are added.
        for (uint32_t i = 0; i <= length; ++i)
            out->Add(text[i]);
        return 0;
    }
    case kUiGroupHeaderSetOpen.code:
        // Any nonzero wparam checks the box and 0 unchecks it.
        FrSend(UiCtlInstanceGetObject<GroupHeader>(m)->box, kCtlBtnSetChecked, FrWParam(kUiGroupHeaderSetOpen, w) ? 1 : 0);
        return 0;
    case kUiGroupHeaderSetName.code:
        CtlTextBtnSetText(UiCtlInstanceGetObject<GroupHeader>(m)->name, FrWParam(kUiGroupHeaderSetName, w).words);
        return 0;
    default:
        return UiCtlInstance<GroupHeader>(m, w, l);
    }
}

uintptr_t UiSeparatorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        // A separator ignores the mouse, so clicks and hovers fall through to the frames around
        // it.
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        break;
    case kFrCodePaint.code:
        SeparatorPaint(m, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        float s = FrGetUiScale();
        if (m->style & kUiSeparatorBar)
            SetInsets(insets, 0, 0, 0, 0);
        else if (m->style & kUiSeparatorVertical)
            SetInsets(insets, 3 * s, 0, 3 * s, 0);
        else
            SetInsets(insets, 0, 3 * s, 0, 4 * s);
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* record = FrWParam(kFrCodeMeasure, w);
        float s = FrGetUiScale();
        // Only the thickness: a list or menu gives a separator its full
        // width (or height) when it lays it out, and its widest entry, not
        // the room offered, sets how wide it is.
        float thickness = (m->style & kUiSeparatorBar) ? 12 * s : s;
        if (m->style & kUiSeparatorVertical)
            *record->size = {thickness, 0};
        else
            *record->size = {0, thickness};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

// Child 0 is a plain text label and child 1 the value control. Both ignore the mouse, so the row
// handles it as a whole.
uintptr_t UiCtlStatProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        HFrame label = FrCreate(m->frame, 0x80300, 0, CtlTextProc, 0, nullptr);
        FrSend(label, kCtlTextSetColour, &kNameColour);
        FrMouseSetFlags(label, 0, 0xFFFFFFFFu);
        HFrame value = FrCreate(m->frame, 0x300, 1, UiCtlStatValueProc, 0, nullptr);
        FrMouseSetFlags(value, 0, 0xFFFFFFFFu);
        break;
    }
    case kFrCodeInsets.code:
        // These insets are fixed units and do not scale with the UI.
        SetInsets(FrLParam(kFrCodeInsets, l), 0, 2, 0, 2);
        return 0;
    case kFrCodeLaidOut.code:
        // After the children are placed, the default procedure still sees the laid-out message.
        StatArrange(m->frame, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        StatMeasure(m->frame, FrWParam(kFrCodeMeasure, w));
        // Returns without the default procedure, so the measured size is exactly the children's
        // combined size.
        return 0;
    case kUiStatSetLabel.code:
        CtlTextSetText(FrGetChild(m->frame, 0), FrWParam(kUiStatSetLabel, w).words);
        return 0;
    case kUiStatSetValue.code:
        CtlTextSetText(FrGetChild(m->frame, 1), FrWParam(kUiStatSetValue, w).words);
        return 0;
    case kUiStatSetNumber.code: {
        const int32_t n = FrWParam(kUiStatSetNumber, w);
        // The magnitude is negated in 64 bits, so INT32_MIN becomes 2147483648, which fits a
        // uint32_t, without overflowing int32_t.
        const uint16_t* text = n >= 0 ? TextEncodeStringArgs(kUiStatPositiveText, 1, uint32_t(n), 0)
                                      : TextEncodeStringArgs(kUiStatNegativeText, 1, uint32_t(-int64_t(n)), 0);
        CtlTextSetText(FrGetChild(m->frame, 1), text);
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlStatValueProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Adds style bits and makes CtlTextProc the base, so the value behaves as a text control with
    // its own colour, shadow and minimum width.
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= 0xA4000;
        *record->base = CtlTextProc;
        return 0;
    }
    case kFrCodeCreate.code: {
        FrSend(m->frame, kCtlTextSetColour, &kValueColour);
        FrSend(m->frame, kCtlTextSetEffects, kFrTextShadowSoft);
        // The handler runs for every message this frame receives, but LowerInset only alters the
        // insets reply.
        FrAddHandler(m->frame, LowerInset, 0);
        break;
    }
    case kFrCodeMeasure.code: {
        // The default measure comes first and its width is then raised to at least 23. A "7" that
        // measures 9 wide still reserves 23 units, so short values keep a steady column.
        uintptr_t result = FrDefProc(m, w, l);
        auto* record = FrWParam(kFrCodeMeasure, w);
        if (record->size->x < 23)
            record->size->x = 23;
        return result;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlTextShyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData && !*m->userData);
        *m->userData = reinterpret_cast<uintptr_t>(new (MEM_ALLOC(sizeof(Shy), 0)) Shy);
        FrRegisterBroadcast(m->frame, kFrCodeHoverChanged);
        break;
    }
    case kFrCodeDestroy.code:
        ASSERT(m->userData && *m->userData);
        // Shy holds only an int, so freeing it without running a destructor loses nothing.
        // Clearing the slot matches the create-time assertion.
        MemFree(reinterpret_cast<Shy*>(*m->userData));
        *m->userData = 0;
        break;
    case kFrCodeHoverChanged: {
        ASSERT(m->userData && *m->userData);
        int32_t watched = reinterpret_cast<Shy*>(*m->userData)->watched;
        // l is the frame that was hovered before and w the one hovered now, so their over-states
        // give the before and now arguments for the fade.
        ShyFade(m->frame, OverWatched(m->frame, watched, HFrame(l)), OverWatched(m->frame, watched, HFrame(w)));
        break;
    }
    case kUiTextShyWatch.code: {
        ASSERT(m->userData && *m->userData);
        auto* shy = reinterpret_cast<Shy*>(*m->userData);
        // The over-state is compared across the change of watched id with the same hover frame, so
        // switching to a sibling already under the mouse fades in at once.
        HFrame hover = FrGetHoverFrame();
        bool before = OverWatched(m->frame, shy->watched, hover);
        shy->watched = FrWParam(kUiTextShyWatch, w);
        ShyFade(m->frame, before, OverWatched(m->frame, shy->watched, hover));
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
