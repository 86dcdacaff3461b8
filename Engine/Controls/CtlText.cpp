/*
 * Runs a text label frame whose record keeps, in one wide-character array, the encoded source and,
 * once the framework has decoded it, the display text. Setting encoded text stores the source and
 * calls FrDecodeText. The answer arrives as kFrCodeTextDecoded, which appends the display text,
 * clears the text layer and resizes the frame. A language broadcast trims the array back to the
 * source and decodes it again, while plain text is its own display and is never re-decoded. The
 * tinted style selects a subclass that keeps the painted line models, so a new tint recolours them
 * without a repaint.
 */
#include "CtlText.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrModel.h"
#include "Handle.h"
#include "Mem.h"
#include <new>

namespace {

constexpr const char* kSource = "CtlText";
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kTextLayerMask = 1u << kTextLayer;
// The broadcast code registered in Create; the procedure handles it as a language change.
constexpr uint32_t kCodeLanguage = 64;

class CtlTextData {
public:
    CtlTextData() = default;
    CtlTextData(const CtlTextData&) = delete;
    CtlTextData& operator=(const CtlTextData&) = delete;
    virtual ~CtlTextData() = default;
    virtual void Paint(HFrame frame, const FrPaintInfo* paint, uint32_t align);

    // The display is held as an index into text rather than a pointer, so it stays valid however
    // the array is resized; -1 gives null.
    const wchar_t* Display() const { return displayStart < 0 ? nullptr : text.Data() + displayStart; }
    // The source and its 0 (nothing without a text).
    uint32_t SourceCount() const {
        uint32_t n = 0;
        while (n < text.Count() && text[n])
            ++n;
        // For "ab", 0, "xy", 0 it counts 2 characters and returns 3; an array without a 0 returns
        // its full count, and an empty one returns 0.
        return n < text.Count() ? n + 1 : n;
    }

    // The source with its 0, then once known the display text with its 0.
    Array<wchar_t> text{128};
    int32_t displayStart = -1;  // -1 while none; 0 for plain text
    uint32_t colour = 0;        // 0: the text style's
    uint32_t effectFlags = 0;
};

class CtlTextTintData : public CtlTextData {
public:
    ~CtlTextTintData() override { CloseModels(); }
    void Paint(HFrame frame, const FrPaintInfo* paint, uint32_t align) override;
    void CloseModels() {
        for (HHandle model : models)
            HandleClose(model);
        models.Clear();
    }

    // The line models of the last paint: a new tint recolours them in place.
    Array<HHandle> models{64};
    uint32_t tint = 0xffffffffu;
};

// The text layer is drawn from the client's corner, but the paint record
// gives the frame's size: the text is laid out in the client's size, else
// insets above and below would lift it by their sum.
FrRect PaintRect(HFrame frame, const FrPaintInfo* paint) {
    float in[4];
    FrGetInsets(in, frame);
    // With a height of 30 and insets of 4 above and 6 below, the text gets 20; a negative size is
    // clamped to 0.
    const float w = paint->width - in[0] - in[2], h = paint->height - in[1] - in[3];
    return {0, 0, w > 0 ? w : 0, h > 0 ? h : 0};
}

void CtlTextData::Paint(HFrame frame, const FrPaintInfo* paint, uint32_t align) {
    if (!(paint->layers & kTextLayerMask) || !Display())
        return;
    FrRect rect = PaintRect(frame, paint);
    FrAddText(frame, Display(), -1, &rect, align, -1, effectFlags, colour, nullptr, nullptr, kTextLayer);
}

void CtlTextTintData::Paint(HFrame frame, const FrPaintInfo* paint, uint32_t align) {
    if (!(paint->layers & kTextLayerMask) || !Display())
        return;
    // The previous models are closed first, so the array holds only this paint's lines, each of
    // which then takes the current tint.
    CloseModels();
    FrRect rect = PaintRect(frame, paint);
    FrAddText(frame, Display(), -1, &rect, align, -1, effectFlags, colour, nullptr, &models, kTextLayer);
    for (HHandle model : models)
        GrModelSetColor(model, tint);
}

CtlTextData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlTextData*>(*m->userData);
}

}  // namespace

uint32_t CtlTextAlignOf(uint32_t style) {
    static const struct {
        uint32_t style;
        uint32_t align;
    } kAlign[] = {
        {kCtlTextCentre, kFrAlignCentre}, {kCtlTextRight, kFrAlignRight},    {kCtlTextMiddle, kFrAlignMiddle},
        {kCtlTextBottom, kFrAlignBottom}, {kCtlTextOneLine, kFrAlignOneLine},
    };
    // Each style bit present adds its alignment: kCtlTextCentre with kCtlTextMiddle gives
    // kFrAlignCentre | kFrAlignMiddle, and no bits give 0.
    uint32_t align = 0;
    for (const auto& row : kAlign)
        if (style & row.style)
            align |= row.align;
    return align;
}

namespace {

uint32_t Length16(const uint16_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// The source (with its 0) replaces everything; decoding starts over.
void SetEncoded(HFrame frame, CtlTextData* data, const uint16_t* encoded, uint32_t slot) {
    // The 16-bit words, the 0 included, are widened one by one into the cleared array; the display
    // is dropped until the decoded text arrives through kFrCodeTextDecoded.
    uint32_t n = Length16(encoded) + 1;
    data->text.Clear();
    wchar_t* out = data->text.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = wchar_t(encoded[i]);
    data->displayStart = -1;
    FrDecodeText(frame, encoded, slot);
}

void AppendWithZero(Array<wchar_t>* out, const wchar_t* text, uint32_t length) {
    out->AddRange(text, length);
    out->Add(0);
}

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void Create(const FrMessage* m, uintptr_t w) {
    ASSERT_AS(m->userData && !*m->userData, kSource);
    CtlTextData* data;
    // Both records are built by placement new, and Destroy relies on the virtual destructor to
    // close a tinted label's models.
    if (m->style & kCtlTextTinted)
        data = new (MEM_ALLOC(sizeof(CtlTextTintData), 0)) CtlTextTintData;
    else
        data = new (MEM_ALLOC(sizeof(CtlTextData), 0)) CtlTextData;
    *m->userData = reinterpret_cast<uintptr_t>(data);
    auto* initial = FrCreateData<const uint16_t*>(w);
    // Create data is optional; without it the label has no text and measures empty.
    if (initial)
        SetEncoded(m->frame, data, initial, 0);
    FrMouseSetFlags(m->frame, 0, 0xffffffffu);
    // Registering makes the language broadcast reach this procedure as kCodeLanguage.
    FrRegisterBroadcast(m->frame, kCodeLanguage);
}

void Destroy(const FrMessage* m) {
    CtlTextData* data = Object(m);
    data->~CtlTextData();
    MemFree(data);
    *m->userData = 0;
}

void Decoded(const FrMessage* m, CtlTextData* data, const FrDecodedText* decoded) {
    // A text that arrives after a newer one was set is out of date.
    if (data->displayStart != -1)
        return;
    // Any earlier display is cut off and the new one is appended after the source's 0; the text
    // layer and size are then redone before the parent hears the slot.
    data->text.SetCount(data->SourceCount());
    data->displayStart = int32_t(data->text.Count());
    AppendWithZero(&data->text, decoded->text, WideLength(decoded->text));
    FrClearContentLayers(m->frame, kTextLayerMask);
    FrInvalidateSize(m->frame);
    FrNotify(m->frame, kCtlTextNotifyDecoded, decoded->slot);
}

void Measure(const FrMessage* m, CtlTextData* data, const FrMeasureRecord* record) {
    const wchar_t* display = data->Display();
    // Without a display, a one-line label still reserves one font height, so it keeps its height
    // before decoding; other labels measure 0 by 0.
    if (!display) {
        *record->size = {0, (m->style & kCtlTextOneLine) ? FrGetFontHeight(m->frame) : 0.0f};
        return;
    }
    FrRect rect = {0, 0, record->availableWidth, record->availableHeight};
    FrMeasureText(record->size, m->frame, display, -1, &rect, CtlTextAlignOf(m->style), -1, data->effectFlags, nullptr);
}

void LanguageChanged(const FrMessage* m, CtlTextData* data, const FrLanguageRecord* record) {
    // Plain text has no other language; an empty label has nothing to decode.
    if (data->displayStart == 0 || data->text.Empty() || data->text[0] == 0)
        return;
    // The source is trimmed back and narrowed to 16-bit words for a fresh decode, with the
    // record's flag as the slot; until the answer arrives, Display gives null.
    uint32_t n = data->SourceCount();
    data->text.SetCount(n);
    data->displayStart = -1;
    Array<uint16_t> source(n);
    uint16_t* words = source.Grow(n);
    for (uint32_t i = 0; i < n; ++i)
        words[i] = uint16_t(data->text[i]);
    FrDecodeText(m->frame, words, record->flag);
}

}  // namespace

uintptr_t CtlTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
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
        Object(m)->Paint(m->frame, FrWParam(kFrCodePaint, w), CtlTextAlignOf(m->style));
        break;
    case kFrCodeMeasure.code:
        Measure(m, Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        // Clears every content layer, not only the text layer, and resizes, since measuring
        // depends on the font.
        FrClearContent(m->frame);
        FrInvalidateSize(m->frame);
        break;
    case kFrCodeTextDecoded.code:
        Decoded(m, Object(m), FrWParam(kFrCodeTextDecoded, w));
        break;
    case kCodeLanguage:
        LanguageChanged(m, Object(m), FrWParam(kFrEvtLanguage, w));
        break;
    case kCtlTextGetSource.code: {
        auto* out = FrLParam(kCtlTextGetSource, l);
        ASSERT_AS(out, kSource);
        CtlTextData* data = Object(m);
        uint32_t n = data->SourceCount();
        // Appends the source without its 0 and then one 0: a source count of 3 appends two
        // characters and a 0, and an empty text appends only a 0.
        AppendWithZero(out, data->text.Data(), n ? n - 1 : 0);
        break;
    }
    case kCtlTextGetColour.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlTextGetColour, l) = Object(m)->colour;
        break;
    case kCtlTextGetDisplay.code: {
        auto* out = FrLParam(kCtlTextGetDisplay, l);
        ASSERT_AS(out, kSource);
        const wchar_t* display = Object(m)->Display();
        // Without a display an empty string is appended, so the caller always gets a 0-terminated
        // result.
        AppendWithZero(out, display ? display : L"", display ? WideLength(display) : 0);
        break;
    }
    case kCtlTextSetTint.code: {
        // The cast needs the subclass, which only the tinted style creates; the models are
        // recoloured in place with no repaint or resize.
        ASSERT_AS(m->style & kCtlTextTinted, kSource);
        auto* data = static_cast<CtlTextTintData*>(Object(m));
        uint32_t tint = *FrWParam(kCtlTextSetTint, w);
        if (tint != data->tint) {
            data->tint = tint;
            for (HHandle model : data->models)
                GrModelSetColor(model, tint);
        }
        break;
    }
    case kCtlTextSetColour.code: {
        CtlTextData* data = Object(m);
        uint32_t colour = *FrWParam(kCtlTextSetColour, w);
        if (colour != data->colour) {
            data->colour = colour;
            // A colour change repaints the text layer but leaves the size alone, unlike effects,
            // which also feed into the measure.
            FrClearContentLayers(m->frame, kTextLayerMask);
        }
        break;
    }
    case kCtlTextSetEffects.code: {
        CtlTextData* data = Object(m);
        if (FrWParam(kCtlTextSetEffects, w) != data->effectFlags) {
            data->effectFlags = FrWParam(kCtlTextSetEffects, w);
            FrClearContentLayers(m->frame, kTextLayerMask);
            FrInvalidateSize(m->frame);
        }
        break;
    }
    case kCtlTextSetEncoded.code:
        ASSERT_AS(w, kSource);
        SetEncoded(m->frame, Object(m), FrWParam(kCtlTextSetEncoded, w).words, 0);
        break;
    case kCtlTextSetPlain.code: {
        ASSERT_AS(w, kSource);
        CtlTextData* data = Object(m);
        auto* text = FrWParam(kCtlTextSetPlain, w);
        data->text.Clear();
        AppendWithZero(&data->text, text, WideLength(text));
        // Plain text is source and display at once, with displayStart 0, which LanguageChanged
        // skips.
        data->displayStart = 0;
        FrClearContentLayers(m->frame, kTextLayerMask);
        FrInvalidateSize(m->frame);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

void CtlTextSetText(HFrame frame, const uint16_t* encoded) {
    ASSERT_AS(encoded, kSource);
    FrSend(frame, kCtlTextSetEncoded, encoded);
}

void CtlTextSetPlainText(HFrame frame, const wchar_t* text) {
    ASSERT_AS(text, kSource);
    FrSend(frame, kCtlTextSetPlain, text);
}

void CtlTextGetDisplayText(HFrame frame, Array<wchar_t>* text) {
    ASSERT_AS(text, kSource);
    // The array is cleared first because kCtlTextGetDisplay appends to it.
    text->Clear();
    FrSend(frame, kCtlTextGetDisplay, {}, text);
}

// Registers the procedure with the dump support, passing CtlDumpDisplayText for this record type.
static const bool s_textDescribed = FrDumpDescribe(CtlTextProc, "CtlText", false, CtlDumpDisplayText<CtlTextData>);
