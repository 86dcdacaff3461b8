#include "CtlTextButton.h"
#include "CtlCode.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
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
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextLayerMask = 1u << kTextLayer;
constexpr uint32_t kPressed = 0x1;

struct CtlTextBtnData {
    uint32_t state = 0;
    // The source with its 0, then once known the display text with its 0.
    Array<wchar_t> text{128};
    int32_t displayStart = -1;
    uint32_t colour = kCtlTextBtnColour;
    uint32_t hoverColour = kCtlTextBtnHoverColour;
    // The text's effect flags: 256 underlines it as a link.
    uint32_t align = kCtlTextBtnAlign;
    Array<HHandle> models{64};
    uint32_t tint = 0;

    const wchar_t* Display() const { return displayStart < 0 ? nullptr : text.Data() + displayStart; }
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

void Notify(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    FrNotifyParent(frame, code, wparam, lparam);
}

void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    auto* data = new (MEM_ALLOC(sizeof(CtlTextBtnData), 0)) CtlTextBtnData;
    *m->userData = reinterpret_cast<uintptr_t>(data);
    auto* initial = reinterpret_cast<const uint16_t*>(*reinterpret_cast<const uintptr_t*>(w));
    if (initial)
        SetEncoded(m->frame, data, initial, 0);
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
    FrSetCursorShape(m->frame, 1);
}

void Destroy(const FrMessage* m) {
    CtlTextBtnData* data = Object(m);
    data->CloseModels();
    data->~CtlTextBtnData();
    MemFree(data);
    *m->userData = 0;
}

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

void Measure(const FrMessage* m, CtlTextBtnData* data, const FrMeasureRecord* record) {
    const wchar_t* display = data->Display();
    if (!display) {
        *record->size = {0, 0};
        return;
    }
    FrRect rect = {0, 0, record->availableWidth, record->availableHeight};
    FrMeasureText(record->size, m->frame, display, -1, &rect, 0, -1, data->align, nullptr);
}

void Decoded(const FrMessage* m, CtlTextBtnData* data, const FrDecodedText* decoded) {
    if (data->displayStart != -1)
        return;
    data->text.SetCount(data->SourceCount());
    data->displayStart = int32_t(data->text.Count());
    data->text.AddRange(decoded->text, WideLength(decoded->text));
    data->text.Add(0);
    Redraw(m->frame);
    FrInvalidateSize(m->frame);
    Notify(m->frame, kCtlTextBtnNotifyDecoded, decoded->slot, 0);
}

void LanguageChanged(const FrMessage* m, CtlTextBtnData* data, const uint32_t* record) {
    // Plain text has no other language.
    if (data->displayStart == 0 || data->text.Empty() || data->text[0] == 0)
        return;
    uint32_t n = data->SourceCount();
    data->text.SetCount(n);
    data->displayStart = -1;
    Array<uint16_t> source(n);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->text[i]);
    FrDecodeText(m->frame, words, record ? record[1] : 0);
}

uint32_t Read(uintptr_t w) {
    ASSERT_AS(w, kSource);
    return *reinterpret_cast<const uint32_t*>(w);
}

void Write(uintptr_t w, uint32_t value) {
    ASSERT_AS(w, kSource);
    *reinterpret_cast<uint32_t*>(w) = value;
}

}  // namespace

uintptr_t CtlTextBtnProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate:
        Create(m, w);
        break;
    case kFrCodeDestroy:
        Destroy(m);
        break;
    case kFrCodePaint:
        Paint(m, Object(m), reinterpret_cast<const FrPaintInfo*>(w));
        break;
    case kFrCodeKeyDown: {
        auto* key = reinterpret_cast<const FrKeyMsg*>(w);
        if (!IsClickKey(key->code))
            break;
        Object(m)->state |= kPressed;
        if (m->style & kCtlTextBtnClickOnPress)
            Notify(m->frame, kCtlTextBtnNotifyClicked, 0, 0);
        return 0;
    }
    case kFrCodeKeyUp: {
        auto* key = reinterpret_cast<const FrKeyMsg*>(w);
        CtlTextBtnData* data = Object(m);
        if (!IsClickKey(key->code) || !(data->state & kPressed))
            break;
        data->state &= ~kPressed;
        if (!(m->style & kCtlTextBtnClickOnPress))
            Notify(m->frame, kCtlTextBtnNotifyClicked, 0, 0);
        return 0;
    }
    case kFrCodeFocus:
        Redraw(m->frame);
        break;
    case kFrCodeMouseDown: {
        auto* mouse = reinterpret_cast<const FrMouseMsg*>(w);
        if (mouse->button != 0)
            break;
        Object(m)->state |= kPressed;
        if (m->style & kCtlTextBtnClickOnPress)
            Notify(m->frame, kCtlTextBtnNotifyClicked, 0, mouse->doubleClick);
        break;
    }
    case kFrCodeMouseOver:
        Redraw(m->frame);
        Notify(m->frame, kCtlTextBtnNotifyHover, w, 0);
        break;
    case kFrCodeMouseMove: {
        auto* mouse = reinterpret_cast<const FrMouseMsg*>(w);
        if (mouse->pressed & 1) {
            CtlTextBtnData* data = Object(m);
            data->state = mouse->over ? data->state | kPressed : data->state & ~kPressed;
        }
        break;
    }
    case kFrCodeMouseUp: {
        auto* mouse = reinterpret_cast<const FrMouseMsg*>(w);
        CtlTextBtnData* data = Object(m);
        if (mouse->button != 0 || !(data->state & kPressed))
            break;
        data->state &= ~kPressed;
        if (mouse->over && !(m->style & kCtlTextBtnClickOnPress))
            Notify(m->frame, kCtlTextBtnNotifyClicked, 0, 0);
        break;
    }
    case kFrCodeMeasure:
        Measure(m, Object(m), reinterpret_cast<const FrMeasureRecord*>(w));
        break;
    case kFrCodeFontChanged:
        Redraw(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded:
        Decoded(m, Object(m), reinterpret_cast<const FrDecodedText*>(w));
        break;
    case kFrCodeLanguage:
        LanguageChanged(m, Object(m), reinterpret_cast<const uint32_t*>(w));
        break;
    case kCtlTextBtnClick:
        if (!(Object(m)->state & kPressed))
            Notify(m->frame, kCtlTextBtnNotifyClicked, 0, 0);
        break;
    case kCtlTextBtnGetColour:
        Write(w, Object(m)->colour);
        break;
    case kCtlTextBtnGetHoverColour:
        Write(w, Object(m)->hoverColour);
        break;
    case kCtlTextBtnGetText: {
        auto* pair = reinterpret_cast<const FrCodePair*>(w);
        ASSERT_AS(pair && pair->first, kSource);
        const wchar_t* display = Object(m)->Display();
        StrCopyW(reinterpret_cast<wchar_t*>(pair->first), display ? display : L"", uint32_t(pair->second));
        break;
    }
    case kCtlTextBtnGetLength: {
        const wchar_t* display = Object(m)->Display();
        Write(w, display ? WideLength(display) : 0);
        break;
    }
    case kCtlTextBtnSetColour:
        Object(m)->colour = Read(w);
        Redraw(m->frame);
        break;
    case kCtlTextBtnSetAlign:
        Object(m)->align = Read(w);
        Redraw(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kCtlTextBtnSetHoverColour:
        Object(m)->hoverColour = Read(w);
        Redraw(m->frame);
        break;
    case kCtlTextBtnSetTint: {
        CtlTextBtnData* data = Object(m);
        data->tint = Read(w);
        for (HHandle model : data->models)
            GrModelSetColor(model, data->tint);
        break;
    }
    case kCtlTextBtnSetEncoded:
        ASSERT_AS(w, kSource);
        SetEncoded(m->frame, Object(m), reinterpret_cast<const uint16_t*>(w), 0);
        break;
    case kCtlTextBtnSetPlain: {
        auto* pair = reinterpret_cast<const FrCodePair*>(w);
        ASSERT_AS(pair && pair->first, kSource);
        auto* text = reinterpret_cast<const wchar_t*>(pair->first);
        uint32_t n = WideLength(text);
        if (n > pair->second)
            n = uint32_t(pair->second);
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
    FrCodePair pair = {uintptr_t(buffer), capacity};
    FrSendMessage(frame, kCtlTextBtnGetText, uintptr_t(&pair), 0);
}

void CtlTextBtnSetText(HFrame frame, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    FrSendMessage(frame, kCtlTextBtnSetEncoded, uintptr_t(encoded), 0);
}

void CtlTextBtnSetPlainText(HFrame frame, const wchar_t* text, uint32_t maxLength) {
    ASSERT_AS(text, kSource);
    FrCodePair pair = {uintptr_t(text), maxLength};
    FrSendMessage(frame, kCtlTextBtnSetPlain, uintptr_t(&pair), 0);
}
