/*
 * Implements a selectable row that shows one text, optionally after a number column, and reports
 * presses to its parent, which then sends the select and deselect codes. The row keeps its source
 * and, once known, its display text in one array. Encoded text goes to FrDecodeText, and the
 * answer arrives as kFrCodeTextDecoded, which appends the display text and remeasures; plain text
 * is its own display. Painting sends the number and the text as the row's own text-request codes
 * and the highlight as its highlight code, and the handlers of those codes add the texts on layer
 * 6 and the fill on layer 0. A language broadcast makes an encoded row decode its kept source
 * again.
 */
#include "CtlTextSelectable.h"
#include "CtlDump.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Mem.h"
#include "Str.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kSource = "CtlTextSelectable";
// Layer that holds both texts; clearing only this layer rebuilds the texts and leaves the
// highlight alone.
constexpr uint32_t kTextLayer = 6;
// Broadcast code registered at create; on it an encoded row decodes its source again with the
// event's flag.
constexpr uint32_t kCodeLanguage = 64;
// Colour given to both texts while the frame or an ancestor is disabled; 0 is passed while
// enabled.
constexpr uint32_t kDisabledColour = 0xFF808080u;

// Per-row state, placement-constructed in MEM_ALLOC memory at create and destroyed by hand at
// destroy; selected and selectable hold only 0 or 1.
struct CtlTextSelectableData {
    HFrame frame = 0;
    uint32_t selected = 0;
    uint32_t selectable = 1;
    // The source with its 0, then once known the display text with its 0.
    Array<wchar_t> text{128};
    int32_t displayStart = -1;  // -1 none yet, 0 plain text
    uint32_t textFlags = 0;
    // -1 means no number column; paint and measure then ignore numberWidth.
    int32_t number = -1;
    float numberWidth = 0;

    // Null until a display text exists; for plain text it points at the source itself.
    const wchar_t* Display() const { return displayStart < 0 ? nullptr : text.Data() + displayStart; }
    // Length of the source including its 0 when that 0 lies inside the array, e.g. L"ab\0xyz\0"
    // gives 3, so truncating to this count drops the display text.
    uint32_t SourceCount() const {
        uint32_t n = 0;
        while (n < text.Count() && text[n])
            ++n;
        return n < text.Count() ? n + 1 : n;
    }
};

// Asserts the state exists, so it must not run before create or after destroy.
CtlTextSelectableData* Object(const FrMessage* m) {
    ASSERT_AS(m->userData && *m->userData, kSource);
    return reinterpret_cast<CtlTextSelectableData*>(*m->userData);
}

uint32_t WideLength(const wchar_t* s) {
    uint32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Drops only the text layer and asks for a new size, so the texts are laid out again.
void Remeasure(HFrame frame) {
    FrClearContentLayers(frame, 1u << kTextLayer);
    FrInvalidateSize(frame);
}

// Stores the words widened to wchar_t with their 0, forgets any display text and asks for a
// decode, whose result comes back as kFrCodeTextDecoded.
void SetEncoded(CtlTextSelectableData* data, const uint16_t* encoded) {
    uint32_t n = 0;
    while (encoded[n])
        ++n;
    data->text.Clear();
    wchar_t* out = data->text.Grow(n + 1);
    for (uint32_t i = 0; i <= n; ++i)
        out[i] = wchar_t(encoded[i]);
    data->displayStart = -1;
    FrDecodeText(data->frame, encoded, 0);
}

// An empty array never matches; otherwise the texts compare up to the stored source's 0.
bool SameSource(const CtlTextSelectableData* data, const wchar_t* text) {
    if (data->text.Empty())
        return false;
    return StrCompareW(data->text.Data(), text) == 0;
}

// The text layer is drawn from the client's corner, but the paint record
// gives the frame's own rect: the texts are laid out in the client's size,
// so that the insets border them instead of pushing them up and right.
FrRect ClientRect(HFrame frame, const FrPaintInfo* paint) {
    float in[4];
    FrGetInsets(in, frame);
    return {0, 0, std::max(0.0f, paint->width - in[0] - in[2]), std::max(0.0f, paint->height - in[1] - in[3])};
}

// The number rect is numberWidth wide, clipped to the client rect, and the text starts where it
// ends. Both go out as the row's request codes to itself, and the highlight code is sent on every
// paint, whatever the layers.
void Paint(const FrMessage* m, CtlTextSelectableData* data, const FrPaintInfo* paint) {
    if (paint->layers & (1u << kTextLayer)) {
        FrRect rect = ClientRect(m->frame, paint);
        if (data->number != -1) {
            const FrRect numberRect = {rect.x0, rect.y0, std::min(rect.x0 + data->numberWidth, rect.x1), rect.y1};
            wchar_t digits[16];
            StrPrintfW(digits, 16, L"%i", data->number);
            FrSendTextRequest(m->frame, kCtlRowNumberRequest.code, digits, -1, &numberRect, 0, 0, 0, nullptr, nullptr);
            rect.x0 = numberRect.x1;
        }
        if (const wchar_t* display = data->Display())
            FrSendTextRequest(m->frame, kCtlRowTextRequest.code, display, -1, &rect, data->textFlags, 0, 0, nullptr,
                              nullptr);
    }
    FrSend(m->frame, kCtlRowHighlight, paint);
}

// Only on layer 0 and for selectable rows: a selected row is lighter under the mouse, an
// unselected row gets a dark fill only under the mouse, otherwise nothing is drawn.
void Highlight(const FrMessage* m, CtlTextSelectableData* data, const FrPaintInfo* paint) {
    if (!(paint->layers & 1u) || !data->selectable)
        return;
    const bool hover = FrGetHoverFrame() == m->frame;
    uint32_t colour;
    if (data->selected)
        colour = hover ? 0xFF969696u : 0xFF808080u;
    else if (hover)
        colour = 0xFF404040u;
    else
        return;
    HGrMaterial material = GrBuildSolidMaterial(colour, 0, 0);
    ASSERT_AS(material, kSource);
    // Layer 0 is drawn from the client's corner: the clipped rect, in the
    // frame's own coordinates, is moved back by the insets to cover the row.
    float in[4];
    FrGetInsets(in, m->frame);
    const FrRect& c = paint->clip;
    FrAddModel(m->frame, {c.x0 - in[0], c.y0 - in[1], c.x1 - in[0], c.y1 - in[1]}, material, {1, 1}, {0, 0}, 0,
               nullptr);
    HandleClose(material);
}

// Without display text a single-line row still reserves one font height, capped by a positive
// available height, so an undecoded row keeps its place. The number column adds its width, raises
// the height to at least one font line, and the result is capped by any positive available size.
void Measure(const FrMessage* m, CtlTextSelectableData* data, const FrMeasureRecord* record) {
    const float f = FrGetFontHeight(m->frame);
    Vec2 size = {0, 0};
    if (const wchar_t* display = data->Display()) {
        const FrRect rect = {0, 0, record->availableWidth, record->availableHeight};
        FrMeasureText(&size, m->frame, display, -1, &rect, data->textFlags, -1, 0, nullptr);
    } else if (m->style & kCtlRowSingleLine) {
        size.y = record->availableHeight > 0 ? std::min(f, record->availableHeight) : f;
    }
    if (data->number != -1) {
        size.x += data->numberWidth;
        size.y = std::max(size.y, f);
        if (record->availableWidth > 0)
            size.x = std::min(size.x, record->availableWidth);
        if (record->availableHeight > 0)
            size.y = std::min(size.y, record->availableHeight);
    }
    *record->size = size;
}

// Left button only, and nothing for unselectable rows.
void Mouse(const FrMessage* m, CtlTextSelectableData* data, const FrMouseMsg* mouse) {
    if (!data->selectable || mouse->button != 0)
        return;
    const HFrame self = m->frame;
    switch (m->code) {
    case kFrCodeMouseDown.code:
        // An unselected row first asks the parent to select it; the parent may destroy the row
        // while handling that, hence the validity check before activation is notified.
        if (!data->selected) {
            FrNotify(self, kCtlRowNotifyWantSelect);
            if (!FrIsValid(self))
                return;
        }
        if (!(m->style & kCtlRowActivateOnRelease))
            FrNotify(self, kCtlRowNotifyActivated, mouse);
        break;
    // With activate-on-release, activation needs the release to land over the row.
    case kFrCodeMouseUp.code:
        if ((m->style & kCtlRowActivateOnRelease) && mouse->over)
            FrNotify(self, kCtlRowNotifyActivated, mouse);
        break;
    default:
        break;
    }
}

// Drops the selection without a command from the parent (row disabled or made unselectable) and
// tells the parent; does nothing when unselected.
void LoseSelection(HFrame frame, CtlTextSelectableData* data) {
    if (!data->selected)
        return;
    data->selected = 0;
    FrClearContent(frame);
    FrNotify(frame, kCtlRowNotifyLost);
}

void ControlCode(const FrMessage* m, CtlTextSelectableData* data, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The parent's commands assert the current state: select only an unselected, selectable row
    // and deselect only a selected one. Clearing content rebuilds the highlight.
    case kCtlRowDeselect.code:
        ASSERT_AS(data->selected, kSource);
        data->selected = 0;
        FrClearContent(m->frame);
        break;
    case kCtlRowSelect.code:
        ASSERT_AS(!data->selected && data->selectable, kSource);
        data->selected = 1;
        FrClearContent(m->frame);
        break;
    case kCtlRowGetNumber.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlRowGetNumber, l) = {data->number, data->numberWidth};
        break;
    case kCtlRowGetSelectable.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlRowGetSelectable, l) = data->selectable;
        break;
    case kCtlRowGetSelected.code:
        ASSERT_AS(l, kSource);
        *FrLParam(kCtlRowGetSelected, l) = data->selected;
        break;
    // Appends rather than replaces: the display text if any, then always a 0, so an undecoded row
    // yields an empty string.
    case kCtlRowGetText.code: {
        auto* out = FrLParam(kCtlRowGetText, l);
        ASSERT_AS(out, kSource);
        if (const wchar_t* display = data->Display())
            out->AddRange(display, WideLength(display));
        out->Add(0);
        break;
    }
    // The width arrives as float bits in the pair's second half (see CtlTextSelectableSetNumber);
    // the row remeasures only on a real change.
    case kCtlRowSetNumber.code: {
        const FrCodePair* pair = FrWParam(kCtlRowSetNumber, w);
        ASSERT_AS(pair, kSource);
        const int32_t number = int32_t(uint32_t(pair->first));
        const uint32_t bits = uint32_t(pair->second);
        float width;
        memcpy(&width, &bits, 4);
        if (number != data->number || width != data->numberWidth) {
            data->number = number;
            data->numberWidth = width;
            Remeasure(m->frame);
        }
        break;
    }
    // Turning selectability off also drops a selection and notifies the parent.
    case kCtlRowSetSelectable.code: {
        const uint32_t selectable = w ? 1 : 0;
        if (selectable == data->selectable)
            break;
        data->selectable = selectable;
        FrClearContent(m->frame);
        if (!selectable)
            LoseSelection(m->frame, data);
        break;
    }
    // Null empties the row. Otherwise the new words are compared with the stored source (not for
    // plain text, displayStart 0), and the same source with its 0 in the same place keeps the row
    // and its display text. E.g. stored L"ab\0" and new "ab" stop at n 2 with text[2] 0, so
    // nothing happens; new "abc" fails at n 2 and is decoded anew.
    case kCtlRowSetEncoded.code: {
        auto* encoded = FrWParam(kCtlRowSetEncoded, w).words;
        if (!encoded) {
            data->text.Clear();
            data->displayStart = -1;
            Remeasure(m->frame);
            break;
        }
        uint32_t n = 0;
        bool same = data->displayStart != 0 && !data->text.Empty();
        while (same && encoded[n] && n < data->text.Count()) {
            same = uint16_t(data->text[n]) == encoded[n];
            ++n;
        }
        if (same && !encoded[n] && n < data->text.Count() && data->text[n] == 0)
            break;
        SetEncoded(data, encoded);
        break;
    }
    // The same plain text again, or null onto an empty row, changes nothing; otherwise the text
    // becomes both source and display (displayStart 0), or the row is emptied for null.
    case kCtlRowSetPlain.code: {
        auto* text = FrWParam(kCtlRowSetPlain, w);
        if (text && data->displayStart == 0 && SameSource(data, text))
            break;
        if (!text && data->text.Empty())
            break;
        data->text.Clear();
        data->displayStart = -1;
        if (text) {
            data->text.AddRange(text, WideLength(text));
            data->text.Add(0);
            data->displayStart = 0;
        }
        Remeasure(m->frame);
        break;
    }
    // Both request codes share one payload type and are added the same way on the text layer; only
    // the colour depends on whether the frame is enabled in its tree.
    case kCtlRowTextRequest.code:
    case kCtlRowNumberRequest.code: {
        auto* request = FrWParam(kCtlRowNumberRequest, w);
        ASSERT_AS(request, kSource);
        const uint32_t colour = FrIsEnabledInTree(m->frame) ? 0 : kDisabledColour;
        FrAddText(m->frame, request->text, request->length, &request->rect, request->align, -1, request->effects,
                  colour, request->output, request->models, kTextLayer);
        break;
    }
    case kCtlRowHighlight.code:
        Highlight(m, data, FrWParam(kCtlRowHighlight, w));
        break;
    default:
        break;
    }
}

}  // namespace

// Inherits the default control procedure through the pre-create base, and every message, handled
// here or not, ends in FrDefProc.
uintptr_t CtlTextSelectableProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefControlProc;
        break;
    case kFrCodeCreate.code: {
        ASSERT_AS(m->userData && !*m->userData, kSource);
        auto* data = new (MEM_ALLOC(sizeof(CtlTextSelectableData), 0)) CtlTextSelectableData;
        *m->userData = reinterpret_cast<uintptr_t>(data);
        data->frame = m->frame;
        // The create parameter is an encoded string or 0; the one-line alignment follows the
        // single-line style.
        data->textFlags = (m->style & kCtlRowSingleLine) ? kFrAlignOneLine : 0;
        auto* initial = reinterpret_cast<const uint16_t*>(*FrWParam(kFrCodeCreate, w));
        if (initial)
            SetEncoded(data, initial);
        FrRegisterBroadcast(m->frame, kCodeLanguage);
        break;
    }
    case kFrCodeDestroy.code: {
        CtlTextSelectableData* data = Object(m);
        data->~CtlTextSelectableData();
        MemFree(data);
        *m->userData = 0;
        break;
    }
    case kFrCodePaint.code:
        Paint(m, Object(m), FrWParam(kFrCodePaint, w));
        break;
    // Enabling or disabling changes the text colour, so the text layer is rebuilt; disabling also
    // drops a selection.
    case kFrCodeEnable.code: {
        CtlTextSelectableData* data = Object(m);
        FrClearContentLayers(m->frame, 1u << kTextLayer);
        if (!w)
            LoseSelection(m->frame, data);
        break;
    }
    // By ClientRect's arithmetic these insets take 2 units of width and 2 of height from the
    // texts.
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        ASSERT_AS(insets, kSource);
        insets[0] = 1;
        insets[1] = 0;
        insets[2] = 1;
        insets[3] = 2;
        break;
    }
    case kFrCodeMouseDown.code:
    case kFrCodeMouseUp.code:
        Mouse(m, Object(m), FrWParam(kFrCodeMouseUp, w));
        break;
    // With select-on-hover, every move over a selectable, unselected row asks the parent again to
    // select it.
    case kFrCodeMouseMove.code:
        if ((m->style & kCtlRowSelectOnHover) && Object(m)->selectable && !Object(m)->selected)
            FrNotify(m->frame, kCtlRowNotifyWantSelect);
        break;
    // Rebuilds content so the highlight's hover colour follows the mouse.
    case kFrCodeMouseOver.code:
        FrClearContent(m->frame);
        break;
    case kFrCodeMeasure.code:
        Measure(m, Object(m), FrWParam(kFrCodeMeasure, w));
        break;
    case kFrCodeFontChanged.code:
        Remeasure(m->frame);
        break;
    // Only taken while an encoded source still waits for its display text; a later answer, or one
    // for plain text, is ignored. The display text goes right after the source's 0, then the
    // parent is told the decode slot.
    case kFrCodeTextDecoded.code: {
        CtlTextSelectableData* data = Object(m);
        auto* decoded = FrWParam(kFrCodeTextDecoded, w);
        if (data->displayStart != -1 || data->text.Empty())
            break;
        data->text.SetCount(data->SourceCount());
        data->displayStart = int32_t(data->text.Count());
        data->text.AddRange(decoded->text, WideLength(decoded->text));
        data->text.Add(0);
        Remeasure(m->frame);
        FrNotify(m->frame, kCtlRowNotifyDecoded, decoded->slot);
        break;
    }
    // Plain rows have nothing to decode; an encoded row drops its display text and sends its
    // source again, narrowed back to 16-bit words, with the language event's flag.
    case kCodeLanguage: {
        CtlTextSelectableData* data = Object(m);
        if (data->displayStart == 0 || data->text.Empty())
            break;
        const uint32_t n = data->SourceCount();
        data->text.SetCount(n);
        data->displayStart = -1;
        Array<uint16_t> source(n);
        uint16_t* words = source.Grow(n);
        for (uint32_t i = 0; i < n; ++i)
            words[i] = uint16_t(data->text[i]);
        FrDecodeText(m->frame, words, FrWParam(kFrEvtLanguage, w)->flag);
        break;
    }
    default:
        // Control codes reach ControlCode only once the row state exists.
        if (m->code >= kFrFirstControlCode && m->userData && *m->userData)
            ControlCode(m, Object(m), w, l);
        break;
    }
    return FrDefProc(m, w, l);
}

// The closing assert holds whenever the row answered, since its handler always appends a 0.
void CtlTextSelectableGetText(HFrame frame, Array<wchar_t>* text) {
    ASSERT_AS(text, kSource);
    text->Clear();
    FrSend(frame, kCtlRowGetText, {}, text);
    ASSERT_AS(!text->Empty(), kSource);
}

// Suits a sort predicate over rows: 1 only when a's display text sorts strictly after b's.
uint32_t CtlTextSelectableCompare(HFrame a, HFrame b) {
    Array<wchar_t> ta(128), tb(128);
    CtlTextSelectableGetText(a, &ta);
    CtlTextSelectableGetText(b, &tb);
    return StrNaturalCompareW(ta.Data(), tb.Data()) > 0 ? 1 : 0;
}

// Each digit run is read whole as a base-10 value; a difference in values waits in runA and runB
// and decides only when the next pair of digit runs begins or both strings end, so any differing
// character before then wins. E.g. "a2b" against "a10c" reads 2 and 10, then 'b' before 'c' gives
// -1; "a01" and "a1" are equal.
int StrNaturalCompareW(const wchar_t* a, const wchar_t* b) {
    ASSERT_AS(a && b, kSource);
    auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    // Called only on unequal values, so it never yields 0.
    auto order = [](uint32_t x, uint32_t y) { return x > y ? 1 : -1; };
    uint32_t runA = 0, runB = 0;
    for (;;) {
        if (digit(*a) && digit(*b)) {
            if (runA != runB)
                return order(runA, runB);
            const wchar_t *endA = a, *endB = b;
            runA = StrToUintW(a, &endA, 10);
            runB = StrToUintW(b, &endB, 10);
            a = endA;
            b = endB;
            continue;
        }
        // Characters compare as unsigned 16-bit values; a digit facing a non-digit also ends here.
        if (*a != *b)
            return order(uint16_t(*a), uint16_t(*b));
        if (!*a)
            return runA == runB ? 0 : order(runA, runB);
        ++a;
        ++b;
    }
}

// Packs the width's float bits into the pair, the reverse of the unpacking in the set-number
// handler.
void CtlTextSelectableSetNumber(HFrame frame, int32_t number, float width) {
    uint32_t bits;
    memcpy(&bits, &width, 4);
    const FrCodePair pair = {uint32_t(number), bits};
    FrSend(frame, kCtlRowSetNumber, &pair);
}

// Registers the procedure with the dump at static initialisation, describing rows by their display
// text.
static const bool s_textSelectableDescribed =
    FrDumpDescribe(CtlTextSelectableProc, "CtlTextSelectable", false, CtlDumpDisplayText<CtlTextSelectableData>);
