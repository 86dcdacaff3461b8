/*
 * Runs a clickable text label as a frame proc: CtlTextBtnProc sends each frame message to helpers
 * that share one CtlTextBtnData, which is allocated on create and kept in the frame's user data.
 * Encoded text is stored as its source and passed to FrDecodeText. The decoded text arrives later
 * in a text-decoded message and is appended after the source; a language broadcast repeats the
 * decode. Plain text skips decoding and becomes the display text at once. Mouse and key handlers
 * track a pressed bit and send the clicked notice either on press or on release, depending on the
 * style.
 */
#include "CtlTextButton.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrModel.h"
#include "Handle.h"
#include "Mem.h"
#include "Str.h"
#include <new>

namespace {

constexpr const char* kSource = "CtlTextBtn";
// The content layer that holds the label's text: Redraw clears only this layer, and Paint draws
// only when this layer is requested.
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextLayerMask = 1u << kTextLayer;
// State bit set while a press by mouse or click key is in progress. A release notifies only while
// the bit is set, so a release without a matching press does nothing.
constexpr uint32_t kPressed = 0x1;

// Per-frame data, placement-constructed in MEM_ALLOC memory on create and destroyed by hand on
// destroy.
struct CtlTextBtnData {
    uint32_t state = 0;
    // The source with its 0, then once known the display text with its 0.
    Array<wchar_t> text{128};
    // Index in text where the display text starts: -1 while the decode is pending, and 0 for plain
    // text, which has no source before it.
    int32_t displayStart = -1;
    uint32_t colour = kCtlTextBtnColour;
    uint32_t hoverColour = kCtlTextBtnHoverColour;
    // The text's effect flags: 256 underlines it as a link.
    uint32_t align = kCtlTextBtnAlign;
    // Text models kept from the last paint under kCtlTextBtnKeepModels; each one is closed before
    // the next paint and on destroy.
    Array<HHandle> models{64};
    // Colour applied to kept models; 0 leaves them as drawn.
    uint32_t tint = 0;

    const wchar_t* Display() const { return displayStart < 0 ? nullptr : text.Data() + displayStart; }
    // Length of the source including its 0, found by scanning to the first 0; with no 0 it is the
    // whole count. For the six characters a, b, 0, x, y, 0 it returns 3.
    uint32_t SourceCount() const {
        uint32_t n = 0;
        while (n < text.Count() && text[n])
            ++n;
        return n < text.Count() ? n + 1 : n;
    }
    void CloseModels() {
        for (HHandle model : models)
            HandleClose(model);
        models.Clear();
    }
};

// Fetches the data stored on create and asserts that it exists, so it must not be called before
// create or after destroy.
CtlTextBtnData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlTextBtnData*>(*m->userData);
}

bool IsClickKey(uint32_t code) { return code == 20 || code == 21 || code == 105; }

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Copies the encoded words and their terminating 0 as the new source, widening each word, then
// starts a decode whose result comes back in a text-decoded message with the given slot. The
// display text is unknown until then, so Paint and Measure draw and size nothing.
void SetEncoded(HFrame frame, CtlTextBtnData* data, const uint16_t* encoded, uint32_t slot) {
    uint32_t n = 0;
    while (encoded[n])
        ++n;
    ++n;
    data->text.Clear();
    wchar_t* out = data->text.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = wchar_t(encoded[i]);
    data->displayStart = -1;
    FrDecodeText(frame, encoded, slot);
}

void Redraw(HFrame frame) { FrClearContentLayers(frame, kTextLayerMask); }


// Allocates the data, takes the optional initial encoded text from the create data, and registers
// for language broadcasts so that LanguageChanged can decode again.
void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    auto* data = new (MEM_ALLOC(sizeof(CtlTextBtnData), 0)) CtlTextBtnData;
    *m->userData = reinterpret_cast<uintptr_t>(data);
    auto* initial = FrCreateData<const uint16_t*>(w);
    if (initial)
        SetEncoded(m->frame, data, initial, 0);
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
    FrSetCursorShape(m->frame, 1);
}

// Closes kept models before running the destructor, then zeroes the user data so that later calls
// to Object assert.
void Destroy(const FrMessage* m) {
    CtlTextBtnData* data = Object(m);
    data->CloseModels();
    data->~CtlTextBtnData();
    MemFree(data);
    *m->userData = 0;
}

// Draws only when the text layer is requested and the display text is known. The hover colour is
// chosen on each paint from the mouse-over state, and the Redraw in the mouse-over handler causes
// that paint. With kept models, the old models are closed first, FrAddText refills the array, and
// a nonzero tint recolours them.
void Paint(const FrMessage* m, CtlTextBtnData* data, const FrPaintInfo* paint) {
    const wchar_t* display = data->Display();
    if (!(paint->layers & kTextLayerMask) || !display)
        return;
    uint32_t colour = FrIsMouseOver(m->frame) ? data->hoverColour : data->colour;
    bool keep = (m->style & kCtlTextBtnKeepModels) != 0;
    if (keep)
        data->CloseModels();
    FrAddText(m->frame, display, -1, &paint->own, kFrAlignMiddle, -1, data->align, colour, nullptr,
              keep ? &data->models : nullptr, kTextLayer);
    if (keep && data->tint)
        for (HHandle model : data->models)
            GrModelSetColor(model, data->tint);
}

// Reports 0 by 0 until the text is decoded; after that it measures the display text within the
// available width and height, using the same effect flags as Paint.
void Measure(const FrMessage* m, CtlTextBtnData* data, const FrMeasureRecord* record) {
    const wchar_t* display = data->Display();
    if (!display) {
        *record->size = {0, 0};
        return;
    }
    FrRect rect = {0, 0, record->availableWidth, record->availableHeight};
    FrMeasureText(record->size, m->frame, display, -1, &rect, 0, -1, data->align, nullptr);
}

// Ignores a result once display text exists, so a late or duplicate decode cannot pile up.
// Otherwise it cuts the text back to the source plus its 0, appends the display text with its own
// 0, repaints, asks for a new size and tells the parent the slot.
void Decoded(const FrMessage* m, CtlTextBtnData* data, const FrDecodedText* decoded) {
    if (data->displayStart != -1)
        return;
    data->text.SetCount(data->SourceCount());
    data->displayStart = int32_t(data->text.Count());
    data->text.AddRange(decoded->text, WideLength(decoded->text));
    data->text.Add(0);
    Redraw(m->frame);
    FrInvalidateSize(m->frame);
    FrNotify(m->frame, kCtlTextBtnNotifyDecoded, decoded->slot);
}

void LanguageChanged(const FrMessage* m, CtlTextBtnData* data, const FrLanguageRecord* record) {
    // Plain text has no other language.
    if (data->displayStart == 0 || data->text.Empty() || data->text[0] == 0)
        return;
    // Decodes again for the new language: cuts the text back to the source, marks the display text
    // unknown, and narrows the source back to 16-bit words, including the terminator that
    // SourceCount counts.
    uint32_t n = data->SourceCount();
    data->text.SetCount(n);
    data->displayStart = -1;
    Array<uint16_t> source(n);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->text[i]);
    // The broadcast record's flag becomes the decode slot; a null record gives slot 0.
    FrDecodeText(m->frame, words, record ? record->flag : 0);
}

// Codes pass colours and flags by pointer; a null pointer asserts.
uint32_t Read(const uint32_t* word) {
    ASSERT_AS(word, kSource);
    return *word;
}

void Write(uint32_t* word, uint32_t value) {
    ASSERT_AS(word, kSource);
    *word = value;
}

}  // namespace

// Key messages that are handled return 0 and skip FrDefProc; every other path falls through to
// FrDefProc at the end.
uintptr_t CtlTextBtnProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Before create, sets the base proc that this control builds on.
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code:
        Create(m, w);
        break;
    case kFrCodeDestroy.code:
        Destroy(m);
        break;
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    // A click key marks the press. With kCtlTextBtnClickOnPress it notifies at once; otherwise the
    // matching key up notifies.
    case kFrCodeKeyDown.code: {
        auto* key = FrWParam(kFrCodeKeyDown, w);
        if (!IsClickKey(key->code))
            break;
        Object(m)->state |= kPressed;
        if (m->style & kCtlTextBtnClickOnPress)
            FrNotify(m->frame, kCtlTextBtnNotifyClicked);
        return 0;
    }
    case kFrCodeKeyUp.code: {
        auto* key = FrWParam(kFrCodeKeyUp, w);
        CtlTextBtnData* data = Object(m);
        if (!IsClickKey(key->code) || !(data->state & kPressed))
            break;
        data->state &= ~kPressed;
        if (!(m->style & kCtlTextBtnClickOnPress))
            FrNotify(m->frame, kCtlTextBtnNotifyClicked);
        return 0;
    }
    case kFrCodeFocus.code:
        Redraw(m->frame);
        break;
    // Only button 0 presses. A click on press passes the double-click flag as lparam.
    case kFrCodeMouseDown.code: {
        auto* mouse = FrWParam(kFrCodeMouseDown, w);
        if (mouse->button != 0)
            break;
        Object(m)->state |= kPressed;
        if (m->style & kCtlTextBtnClickOnPress)
            FrNotify(m->frame, kCtlTextBtnNotifyClicked, {}, uint32_t(mouse->doubleClick));
        break;
    }
    case kFrCodeMouseOver.code:
        Redraw(m->frame);
        FrNotify(m->frame, kCtlTextBtnNotifyHover, FrWParam(kFrCodeMouseOver, w));
        break;
    // While button 0 is held, the pressed bit follows whether the mouse is over the label, so
    // dragging off and back on arms the release again.
    case kFrCodeMouseMove.code: {
        auto* mouse = FrWParam(kFrCodeMouseMove, w);
        if (mouse->pressed & 1) {
            CtlTextBtnData* data = Object(m);
            data->state = mouse->over ? data->state | kPressed : data->state & ~kPressed;
        }
        break;
    }
    // A release notifies only when the label is pressed, the mouse is still over it, and no notice
    // was already sent on press.
    case kFrCodeMouseUp.code: {
        auto* mouse = FrWParam(kFrCodeMouseUp, w);
        CtlTextBtnData* data = Object(m);
        if (mouse->button != 0 || !(data->state & kPressed))
            break;
        data->state &= ~kPressed;
        if (mouse->over && !(m->style & kCtlTextBtnClickOnPress))
            FrNotify(m->frame, kCtlTextBtnNotifyClicked);
        break;
    }
    case kFrCodeMeasure.code:
        Measure(m, Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        Redraw(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded.code:
        Decoded(m, Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kFrCodeLanguage:
        LanguageChanged(m, Object(m), FrWParam(kFrEvtLanguage, w));
        break;
    // A click sent by code notifies unless a press is in progress.
    case kCtlTextBtnClick.code:
        if (!(Object(m)->state & kPressed))
            FrNotify(m->frame, kCtlTextBtnNotifyClicked);
        break;
    case kCtlTextBtnGetColour.code:
        Write(FrWParam(kCtlTextBtnGetColour, w), Object(m)->colour);
        break;
    case kCtlTextBtnGetHoverColour.code:
        Write(FrWParam(kCtlTextBtnGetHoverColour, w), Object(m)->hoverColour);
        break;
    // Copies the display text, or an empty string before decoding, into the caller's buffer,
    // limited by its capacity in characters.
    case kCtlTextBtnGetText.code: {
        const CtlTextBtnBuffer* out = FrWParam(kCtlTextBtnGetText, w);
        ASSERT_AS(out && out->buffer, kSource);
        const wchar_t* display = Object(m)->Display();
        StrCopyW(out->buffer, display ? display : L"", out->capacity);
        break;
    }
    case kCtlTextBtnGetLength.code: {
        const wchar_t* display = Object(m)->Display();
        Write(FrWParam(kCtlTextBtnGetLength, w), display ? WideLength(display) : 0);
        break;
    }
    case kCtlTextBtnSetColour.code:
        Object(m)->colour = Read(FrWParam(kCtlTextBtnSetColour, w));
        Redraw(m->frame);
        break;
    // Alignment reaches the text as effect flags and can change the size, so this also invalidates
    // the size.
    case kCtlTextBtnSetAlign.code:
        Object(m)->align = Read(FrWParam(kCtlTextBtnSetAlign, w));
        Redraw(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kCtlTextBtnSetHoverColour.code:
        Object(m)->hoverColour = Read(FrWParam(kCtlTextBtnSetHoverColour, w));
        Redraw(m->frame);
        break;
    // Recolours kept models without a repaint; with no kept models, only the stored tint changes,
    // and it is used at the next paint.
    case kCtlTextBtnSetTint.code: {
        CtlTextBtnData* data = Object(m);
        data->tint = Read(FrWParam(kCtlTextBtnSetTint, w));
        for (HHandle model : data->models)
            GrModelSetColor(model, data->tint);
        break;
    }
    case kCtlTextBtnSetEncoded.code:
        ASSERT_AS(w, kSource);
        SetEncoded(m->frame, Object(m), FrWParam(kCtlTextBtnSetEncoded, w).words, 0);
        break;
    // Plain text replaces both source and display text: at most maxLength characters plus a 0,
    // with displayStart 0 so that LanguageChanged leaves it alone. For Hello with maxLength 3, the
    // text becomes H, e, l, 0.
    case kCtlTextBtnSetPlain.code: {
        const CtlTextBtnPlain* plain = FrWParam(kCtlTextBtnSetPlain, w);
        ASSERT_AS(plain && plain->text, kSource);
        const wchar_t* text = plain->text;
        uint32_t n = WideLength(text);
        if (n > plain->maxLength)
            n = plain->maxLength;
        CtlTextBtnData* data = Object(m);
        data->text.Clear();
        data->text.AddRange(text, n);
        data->text.Add(0);
        data->displayStart = 0;
        Redraw(m->frame);
        FrInvalidateSize(m->frame);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

void CtlTextBtnGetText(HFrame frame, wchar_t* buffer, uint32_t capacity) {
    ASSERT_AS(buffer, kSource);
    const CtlTextBtnBuffer out = {buffer, capacity};
    FrSend(frame, kCtlTextBtnGetText, &out);
}

void CtlTextBtnSetText(HFrame frame, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    FrSend(frame, kCtlTextBtnSetEncoded, encoded);
}

void CtlTextBtnSetPlainText(HFrame frame, const wchar_t* text, uint32_t maxLength) {
    ASSERT_AS(text, kSource);
    const CtlTextBtnPlain plain = {text, maxLength};
    FrSend(frame, kCtlTextBtnSetPlain, &plain);
}

// Registers the proc for dumps using CtlDumpDisplayText over this data type; the constant exists
// so that the call runs during static initialisation.
static const bool s_textBtnDescribed =
    FrDumpDescribe(CtlTextBtnProc, "CtlTextBtn", false, CtlDumpDisplayText<CtlTextBtnData>);
