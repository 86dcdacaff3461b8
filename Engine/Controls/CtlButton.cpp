/*
 * Implements a frame procedure that acts as push button, check box or radio button according to
 * its style bits. CtlBtnProc dispatches frame messages to helpers that share one CtlBtnData,
 * allocated on create and kept in the message's user data until destroy. A caption arrives either
 * encoded, which is stored and decoded later (SetEncoded, then Decoded), or plain; the resulting
 * display text drives measuring, painting and the mnemonic key. Painting sends the frame box and
 * text requests that this same procedure answers with a state-coloured quad and caption. Clicks
 * come from keys, the mouse and kCtlBtnClick, and a radio click unchecks the rest of its group.
 */
#include "CtlButton.h"
#include "CtlDump.h"
#include "CharClass.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Mem.h"
#include <new>

namespace {

constexpr const char* kSource = "CtlBtn";
constexpr uint32_t kBoxLayer = 4;
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kBoxLayerMask = 1u << kBoxLayer;
constexpr uint32_t kTextLayerMask = 1u << kTextLayer;
constexpr uint32_t kBlinkTimer = 0;
constexpr uint32_t kNoKey = 0xffffffffu;

enum : uint32_t {
    kChecked = 0x1,
    kBlinkHidden = 0x2,
    kPressed = 0x4,
};

enum : uint32_t {
    kKeyEscape = 9,
    kKeyEnter = 20,
    kKeySpace = 21,
    kKeyTab = 22,
    kKeyPadEnter = 105,
};

// Per-button state, placement-constructed in Create and destroyed in Destroy.
struct CtlBtnData {
    // Bits from kChecked, kBlinkHidden and kPressed.
    uint32_t state = 0;
    // The caption source with its 0, then once known the display text with its 0.
    Array<wchar_t> text{128};
    // -1 while a decode is pending or no caption exists, 0 when the caption was set plain (source
    // and display are the same text), otherwise the index just past the source's 0.
    int32_t displayStart = -1;
    // A duplicated handle owned here; it is closed when replaced and on destroy.
    HFrameImageList imageList = 0;
    uint32_t imageIndex = 0;
    // 0 means the caption is not blinking.
    float blinkInterval = 0;
    uint32_t mnemonic = kNoKey;  // the key registered for the caption's "_"

    // Null until a display text exists, so Measure and Paint treat a pending caption like no
    // caption.
    const wchar_t* Display() const { return displayStart < 0 ? nullptr : text.Data() + displayStart; }
    // Counts the source through its first 0, inclusive; with no 0 it is the whole array. For the
    // text "Ok\0Okay\0", n stops at 2 and 3 is returned.
    uint32_t SourceCount() const {
        uint32_t n = 0;
        while (n < text.Count() && text[n])
            ++n;
        return n < text.Count() ? n + 1 : n;
    }
};

// Asserts that Create has stored the data before any other message uses it.
CtlBtnData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlBtnData*>(*m->userData);
}

// Only check boxes and radio buttons draw a box, and kCtlBtnNoBox suppresses even that.
bool HasBox(uint32_t style) { return (style & (kCtlBtnCheckBox | kCtlBtnRadio)) && !(style & kCtlBtnNoBox); }

uint32_t Length16(const uint16_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// The key of the first "_" in the text, or kNoKey.
uint32_t MnemonicOf(const wchar_t* text) {
    if (!text)
        return kNoKey;
    for (; *text; ++text) {
        if (*text != L'_')
            continue;
        // Only the first "_" counts: the character after it is upper-cased and must be a digit or
        // a name letter. "_Save" gives 'S', but "a_!b_c" gives kNoKey because the first "_" is
        // followed by "!".
        uint32_t c = CharToUpperAscii(uint32_t(text[1]));
        if ((c >= '0' && c <= '9') || (c && CharIsNameLetter(c)))
            return c;
        return kNoKey;
    }
    return kNoKey;
}

// Removes both registrations made by RegisterMnemonic, plain and preferred-with-Alt.
void UnregisterMnemonic(HFrame frame, CtlBtnData* data) {
    if (data->mnemonic == kNoKey)
        return;
    FrKeyUnregister(frame, data->mnemonic, 0);
    FrKeyUnregister(frame, data->mnemonic, kFrKeyPreferred | kFrKeyNeedAlt);
    data->mnemonic = kNoKey;
}

// Drops any previous key before registering, so at most one mnemonic is held at a time.
void RegisterMnemonic(HFrame frame, CtlBtnData* data) {
    UnregisterMnemonic(frame, data);
    uint32_t key = MnemonicOf(data->Display());
    if (key == kNoKey)
        return;
    FrKeyRegister(frame, key, 0);
    FrKeyRegister(frame, key, kFrKeyPreferred | kFrKeyNeedAlt);
    data->mnemonic = key;
}

// Stores the encoded words, terminator included, widened into the source slot, and resets
// displayStart to -1 so the next Decoded is accepted. The mnemonic stays unregistered until that
// decode arrives.
void SetEncoded(HFrame frame, CtlBtnData* data, const uint16_t* encoded, uint32_t slot) {
    UnregisterMnemonic(frame, data);
    uint32_t n = Length16(encoded) + 1;
    data->text.Clear();
    wchar_t* out = data->text.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = wchar_t(encoded[i]);
    data->displayStart = -1;
    FrDecodeText(frame, encoded, slot);
}

// Does nothing when the state is unchanged; otherwise it toggles the bit and forces a repaint and
// relayout.
void SetPressed(HFrame frame, CtlBtnData* data, bool pressed) {
    if (bool(data->state & kPressed) == pressed)
        return;
    data->state ^= kPressed;
    FrClearContent(frame);
    FrRequestLayout(frame);
}

// Notifies only on an actual change and only when asked; kCtlBtnSetChecked passes false, so group
// unchecking stays silent.
void SetChecked(HFrame frame, CtlBtnData* data, bool checked, bool notify) {
    if (bool(data->state & kChecked) == checked)
        return;
    data->state ^= kChecked;
    FrClearContent(frame);
    FrRequestLayout(frame);
    if (notify)
        FrNotify(frame, checked ? kCtlBtnNotifyChecked : kCtlBtnNotifyUnchecked);
}

// A null frame or a sibling with another handler ends a group walk.
bool IsButton(HFrame frame) { return frame && FrHasHandler(frame, CtlBtnProc); }

// Unchecks, silently, the other radio buttons of the frame's group.
void UncheckGroup(HFrame frame) {
    // Walks backward, unchecking each earlier button, and stops after the one carrying
    // kCtlBtnGroupStart. It then walks forward until a button that starts the next group. With
    // siblings A(start) B C D(start), clicking C unchecks B and A and leaves D alone.
    HFrame parent = FrGetParent(frame);
    HFrame current = frame;
    while (!FrTestStyle(current, kCtlBtnGroupStart)) {
        HFrame previous = FrGetChildByOrder(parent, kFrPrevChild, current);
        if (!IsButton(previous))
            break;
        current = previous;
        FrSend(current, kCtlBtnSetChecked, 0u);
    }
    for (HFrame next = FrGetChildByOrder(parent, kFrNextChild, frame);
         IsButton(next) && !FrTestStyle(next, kCtlBtnGroupStart);
         next = FrGetChildByOrder(parent, kFrNextChild, next))
        FrSend(next, kCtlBtnSetChecked, 0u);
}

// Disabled buttons ignore every click source. A check box toggles while a radio button always
// checks; the frame is re-validated after each notification before it is touched again.
void Click(const FrMessage* m, CtlBtnData* data) {
    if (!FrIsEnabled(m->frame))
        return;
    HFrame frame = m->frame;
    if (m->style & kCtlBtnCheckBox) {
        SetChecked(frame, data, !(data->state & kChecked), true);
    } else if (m->style & kCtlBtnRadio) {
        SetChecked(frame, data, true, true);
        if (FrIsValid(frame))
            UncheckGroup(frame);
    }
    if (FrIsValid(frame))
        FrNotify(frame, kCtlBtnNotifyClicked);
}

// Escape, Enter and keypad Enter are registered as preferred only under the styles that ask for
// it; Space is never preferred.
void RegisterStyleKeys(HFrame frame, uint32_t style) {
    if (style & kCtlBtnKeyEscape)
        FrKeyRegister(frame, kKeyEscape, kFrKeyPreferred);
    if (style & kCtlBtnKeysDefault) {
        FrKeyRegister(frame, kKeyEnter, kFrKeyPreferred);
        FrKeyRegister(frame, kKeyPadEnter, kFrKeyPreferred);
        FrKeyRegister(frame, kKeySpace, 0);
    }
    if (style & kCtlBtnKeysPlain) {
        FrKeyRegister(frame, kKeyEnter, 0);
        FrKeyRegister(frame, kKeyPadEnter, 0);
        FrKeyRegister(frame, kKeySpace, 0);
    }
}

// The data slot must still be empty. The initial caption is optional, and the language broadcast
// lets LanguageChanged re-decode it later.
void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    auto* data = new (MEM_ALLOC(sizeof(CtlBtnData), 0)) CtlBtnData;
    *m->userData = reinterpret_cast<uintptr_t>(data);
    auto* initial = FrCreateData<const uint16_t*>(w);
    if (initial)
        SetEncoded(m->frame, data, initial, 0);
    RegisterStyleKeys(m->frame, m->style);
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
}

// The destructor runs explicitly because the memory came from MEM_ALLOC, not new.
void Destroy(const FrMessage* m) {
    CtlBtnData* data = Object(m);
    HandleCloseIfSet(data->imageList);
    data->~CtlBtnData();
    MemFree(data);
    *m->userData = 0;
}

// Asks the frame's own handler chain; unanswered fields stay 0.
CtlBtnBoxMetrics BoxMetrics(HFrame frame) {
    CtlBtnBoxMetrics metrics = {0, 0, 0};
    FrSend(frame, kCtlBtnBoxMetrics, {}, &metrics);
    return metrics;
}

// The style bits under kCtlBtnMinWidthMask pick a minimum width as a multiple of the height.
float MinWidthFactor(uint32_t style) {
    static const float kFactor[4] = {1.0f, 3.0f, 4.5f, 6.0f};
    return kFactor[(style & kCtlBtnMinWidthMask) >> 20];
}

// Without display text the size is the image list's, or a square of the font height. Text is
// measured with room left for the box, on one line when there is no box. With height 16 and factor
// 3 the width becomes at least 48, and a box 12 wide with gap 4 adds 16, giving 64.
void Measure(const FrMessage* m, CtlBtnData* data, const FrMeasureRecord* record) {
    CtlBtnBoxMetrics box = BoxMetrics(m->frame);
    const wchar_t* display = data->Display();
    Vec2 size = {0, 0};
    bool hasBox = HasBox(m->style);
    if (!display) {
        if (data->imageList) {
            FrImageListGetSize(&size, data->imageList);
        } else {
            float h = FrGetFontHeight(m->frame);
            size = {h, h};
        }
    } else {
        FrRect rect = {hasBox ? box.gap + box.width : 0.0f, 0, record->availableWidth, record->availableHeight};
        FrMeasureText(&size, m->frame, display, -1, &rect, hasBox ? 0u : uint32_t(kFrAlignOneLine), -1, 0, nullptr);
    }
    float factor = MinWidthFactor(m->style);
    if (size.x < factor * size.y)
        size.x = factor * size.y;
    if (hasBox) {
        size.x += box.gap + box.width;
        if (size.y < box.height)
            size.y = box.height;
    }
    *record->size = size;
}

void Paint(const FrMessage* m, CtlBtnData* data, const FrPaintInfo* paint) {
    CtlBtnBoxMetrics box = BoxMetrics(m->frame);
    bool hasBox = HasBox(m->style);
    Vec2 boxSize = {0, 0};
    if (data->imageList)
        FrImageListGetSize(&boxSize, data->imageList);
    else if (hasBox)
        boxSize = {box.width, box.height};
    // Layers 4 and 6 are drawn in client space: the box and the caption are
    // laid out in the client rect, not the frame's, or a skin's insets
    // would push them off the middle.
    float insets[4];
    FrGetInsets(insets, m->frame);
    float width = paint->width - insets[0] - insets[2];
    float height = paint->height - insets[1] - insets[3];
    // Centres the box vertically in the client height: a height of 30 and a box of 12 give 9, so
    // the box spans 9 to 21.
    float bottom = (height - boxSize.y) * 0.5f;
    FrRect boxRect = {0, bottom, boxSize.x, bottom + boxSize.y};
    // Only the layers the paint asks for are rebuilt; the image list takes the box's place when
    // set.
    if (paint->layers & kBoxLayerMask) {
        if (data->imageList)
            FrAddImageListImage(m->frame, boxRect, data->imageList, data->imageIndex, kBoxLayer, nullptr);
        else if (hasBox)
            FrSendBoxRequest(m->frame, 1, 0, &boxRect, kBoxLayer, nullptr);
    }
    const wchar_t* display = data->Display();
    if ((paint->layers & kTextLayerMask) && display) {
        // The caption starts after the box and its gap; without a box it is centred horizontally
        // as well.
        float left = boxRect.x1 + (hasBox ? box.gap : 0.0f);
        FrRect rect = {left, 0, width, height};
        uint32_t align = hasBox ? kFrAlignMiddle : kFrAlignMiddle | kFrAlignCentre;
        // The blink-hidden state travels as the sender word, which DrawText checks before drawing.
        FrSendTextRequest(m->frame, kCtlBtnDrawText.code, display, -1, &rect, align, 2,
                          (data->state & kBlinkHidden) ? 1 : 0, nullptr, nullptr);
    }
}

// Drops the caption while it is blink-hidden. Otherwise its colour depends first on whether the
// frame is enabled, then on mouse-over.
void DrawText(const FrMessage* m, const FrTextRequest* request) {
    if (request->senderWord & 1)
        return;
    uint32_t colour = !FrIsEnabled(m->frame) ? 0xff808080u : FrIsMouseOver(m->frame) ? 0xffffffffu : 0xffdcdcdcu;
    FrAddText(m->frame, request->text, request->length, &request->rect, request->align, -1, request->effects, colour,
              request->output, request->models, kTextLayer);
}

// The background quad of the content paint, inset by 1.
void AnswerBox(const FrMessage* m, const FrBoxRequest* request) {
    uint32_t colour = 0xff404040u;
    // Checked or pressed wins over mouse-over; the frame is queried through messages so subclasses
    // can answer.
    if (FrAsk(m->frame, kCtlBtnGetChecked) || FrAsk(m->frame, kCtlBtnGetPressed))
        colour = 0xff8080ffu;
    else if (FrIsMouseOver(m->frame))
        colour = 0xff808080u;
    HGrMaterial material = GrBuildSolidMaterial(colour, 992, 0);
    ASSERT_AS(material, kSource);
    // The request is in the frame's own coordinates, but its layer is
    // drawn from the client's corner: moved back by the insets, the box
    // covers the frame instead of hanging past its right and top edges.
    float in[4];
    FrGetInsets(in, m->frame);
    FrRect rect = {request->rect.x0 - in[0], request->rect.y0 - in[1], request->rect.x1 - in[0],
                   request->rect.y1 - in[1]};
    FrRectInset(0xf, &rect, 1);
    FrAddModel(m->frame, rect, material, {1, 1}, {0, 0}, request->layer, request->model);
    HandleClose(material);
}

// Truncates to the source, appends the decoded text with a 0 and points displayStart at it. For
// the source "ab\0", displayStart becomes 3.
void Decoded(const FrMessage* m, CtlBtnData* data, const FrDecodedText* decoded) {
    // A caption that arrives after a newer plain one is out of date.
    if (data->displayStart != -1)
        return;
    data->text.SetCount(data->SourceCount());
    data->displayStart = int32_t(data->text.Count());
    data->text.AddRange(decoded->text, WideLength(decoded->text));
    data->text.Add(0);
    FrClearContentLayers(m->frame, kTextLayerMask);
    FrInvalidateSize(m->frame);
    RegisterMnemonic(m->frame, data);
}

// Source and display are the same text, so displayStart is 0; LanguageChanged then skips the
// caption and late decodes are discarded.
void SetPlain(const FrMessage* m, CtlBtnData* data, const wchar_t* text) {
    UnregisterMnemonic(m->frame, data);
    data->text.Clear();
    data->text.AddRange(text, WideLength(text));
    data->text.Add(0);
    data->displayStart = 0;
    FrClearContentLayers(m->frame, kTextLayerMask);
    FrInvalidateSize(m->frame);
    RegisterMnemonic(m->frame, data);
}

// Plain, empty or zero-length sources are not re-decoded. Otherwise the source is narrowed back to
// 16-bit words and decoded again, with the record's flag as the slot and 0 when there is no
// record.
void LanguageChanged(const FrMessage* m, CtlBtnData* data, const FrLanguageRecord* record) {
    if (data->displayStart == 0 || data->text.Empty() || data->text[0] == 0)
        return;
    UnregisterMnemonic(m->frame, data);
    uint32_t n = data->SourceCount();
    data->text.SetCount(n);
    data->displayStart = -1;
    Array<uint16_t> source(n);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->text[i]);
    FrDecodeText(m->frame, words, record ? record->flag : 0);
}

// A null interval counts as 0. A non-zero interval on a still caption starts the timer, and 0 on a
// blinking one kills it. Any other call only stores the interval, which the timer uses on its next
// re-arm.
void Blink(const FrMessage* m, CtlBtnData* data, const float* interval) {
    float seconds = interval ? *interval : 0.0f;
    if (seconds != 0 && data->blinkInterval == 0) {
        data->state ^= kBlinkHidden;
        data->blinkInterval = seconds;
        FrTimerSet(m->frame, kBlinkTimer, seconds);
    } else if (seconds == 0 && data->blinkInterval != 0) {
        data->state ^= kBlinkHidden;
        FrTimerKill(m->frame, kBlinkTimer);
        data->blinkInterval = 0;
    } else {
        data->blinkInterval = seconds;
    }
    FrClearContentLayers(m->frame, kTextLayerMask);
}

}  // namespace

uintptr_t CtlBtnProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Installs CtlDefControlProc as the base procedure beneath this one.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    // Kind 0 is answered here without the default procedure; other kinds fall through to it.
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind == 0) {
            AnswerBox(m, request);
            return 0;
        }
        break;
    }
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    // Any of these state changes can alter colours, so all content is rebuilt.
    case kFrCodeEnable.code:
    case kFrCodeFocus.code:
    case kFrCodeMouseOver.code:
    case kFrCodeShow.code:
        FrClearContent(m->frame);
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        // Fixed insets of 4 on every side, which Paint and AnswerBox subtract.
        insets[0] = insets[1] = insets[2] = insets[3] = 4;
        return 0;
    }
    case kFrCodeKeyDown.code: {
        // Tab moves the focus on; it does not press the button it leaves.
        auto* key = FrWParam(kFrCodeKeyDown, w);
        if (key->code != kKeyTab)
            Click(m, Object(m));
        break;
    }
    case kFrCodeMouseDown.code: {
        auto* mouse = FrWParam(kFrCodeMouseDown, w);
        // Only the first button presses, and only while the frame is enabled.
        if (mouse->button == 0 && FrIsEnabled(m->frame)) {
            SetPressed(m->frame, Object(m), true);
            if (m->style & kCtlBtnClickOnPress)
                Click(m, Object(m));
        }
        break;
    }
    case kFrCodeMouseMove.code: {
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        // While that button is held, the pressed look follows whether the pointer is over the
        // frame.
        if (mouse->pressed & 1)
            SetPressed(m->frame, Object(m), mouse->over != 0);
        break;
    }
    case kFrCodeMouseUp.code: {
        auto* mouse = FrWParam(kFrCodeMouseUp, w);
        CtlBtnData* data = Object(m);
        if (mouse->button == 0 && (data->state & kPressed)) {
            SetPressed(m->frame, data, false);
            // A release clicks only over the frame and only when the click did not already happen
            // on press.
            if (mouse->over && !(m->style & kCtlBtnClickOnPress))
                Click(m, data);
        }
        break;
    }
    case kFrCodeMeasure.code:
        Measure(m, Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        FrClearContentLayers(m->frame, kBoxLayerMask | kTextLayerMask);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded.code:
        Decoded(m, Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kFrCodeTimer.code: {
        auto* timer = FrWParam(kFrCodeTimer, w);
        CtlBtnData* data = Object(m);
        // Each tick flips the hidden state and re-arms with the current interval; ticks after a
        // stop are ignored.
        if (timer->id == kBlinkTimer && data->blinkInterval != 0) {
            data->state ^= kBlinkHidden;
            FrTimerSet(m->frame, kBlinkTimer, data->blinkInterval);
            FrClearContentLayers(m->frame, kTextLayerMask);
        }
        break;
    }
    case kFrCodeLanguage:
        LanguageChanged(m, Object(m), FrWParam(kFrEvtLanguage, w));
        break;
    case kCtlBtnClick.code: {
        CtlBtnData* data = Object(m);
        // A programmatic click is ignored while the mouse holds the button pressed.
        if (!(data->state & kPressed))
            Click(m, data);
        break;
    }
    case kCtlBtnSetChecked.code:
        SetChecked(m->frame, Object(m), w != 0, false);
        break;
    case kCtlBtnGetChecked.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlBtnGetChecked, l) = Object(m)->state & kChecked;
        break;
    case kCtlBtnGetPressed.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlBtnGetPressed, l) = (Object(m)->state & kPressed) ? 1 : 0;
        break;
    case kCtlBtnSetImageIndex.code:
        Object(m)->imageIndex = FrWParam(kCtlBtnSetImageIndex, w);
        FrClearContentLayers(m->frame, kBoxLayerMask);
        break;
    case kCtlBtnSetImageList.code: {
        CtlBtnData* data = Object(m);
        HandleCloseIfSet(data->imageList);
        // The caller keeps its own handle; 0 clears the list, and the size is re-measured either
        // way.
        data->imageList = w ? HandleDuplicate(HHandle(w)) : 0;
        FrClearContentLayers(m->frame, kBoxLayerMask);
        FrInvalidateSize(m->frame);
        break;
    }
    case kCtlBtnSetEncoded.code:
        ASSERT_AS(w, kSource);
        SetEncoded(m->frame, Object(m), FrWParam(kCtlBtnSetEncoded, w).words, 0);
        break;
    case kCtlBtnSetBlink.code:
        Blink(m, Object(m), FrWParam(kCtlBtnSetBlink, w));
        break;
    case kCtlBtnSetPlain.code:
        ASSERT_AS(w, kSource);
        SetPlain(m, Object(m), FrWParam(kCtlBtnSetPlain, w));
        break;
    case kCtlBtnDrawText.code:
        DrawText(m, FrWParam(kCtlBtnDrawText, w));
        // Text requests are fully handled here and never reach FrDefProc.
        return 0;
    default:
        break;
    }
    // Every case that breaks also passes the message to FrDefProc.
    return FrDefProc(m, w, l);
}

void CtlBtnSetText(HFrame frame, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    FrSend(frame, kCtlBtnSetEncoded, encoded);
}

void CtlBtnSetPlainText(HFrame frame, const wchar_t* text) {
    ASSERT_AS(frame, kSource);
    ASSERT_AS(text, kSource);
    FrSend(frame, kCtlBtnSetPlain, text);
}

// The frame-tree dump names the button and reads its caption as drawn.
static const bool s_btnDescribed = FrDumpDescribe(CtlBtnProc, "CtlBtn", false, CtlDumpDisplayText<CtlBtnData>);
