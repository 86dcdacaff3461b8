/*
 * Keeps a growable table of text styles indexed by style id, and the per-frame style id that picks
 * one of them. FrTextDefineStyle fills the table, padding any gap with the default style.
 * FrTextGetStyle, FrTextFindStyle and the font height queries read it. A frame takes its parent's
 * style id when created, and FrSetFont changes it and notifies the frame. Destroying a frame
 * cancels its pending string decodes, and FrTextDrawRequest passes a text request on to FrAddText
 * with the frame's own style and colour.
 */
#include "FrText.h"
#include "FrCodes.h"
#include "FrFont.h"
#include "FrLocal.h"
#include "Array.h"
#include "EdError.h"
#include "Str.h"

// Its alpha byte is nonzero, so padding entries pass the alpha checks in FrTextGetStyle and
// FrTextLayout.
static constexpr FrTextStyle kDefaultStyle = {0, 0, 0xffffffffu, nullptr};

static Array<FrTextStyle> s_styles(16);

void FrTextDefineStyle(uint32_t styleId, uint32_t fontId, uint32_t flags, uint32_t color, const wchar_t* name) {
    ASSERT(color >> 24);
    uint32_t count = s_styles.Count();
    if (styleId >= count) {
        // Grows by exactly the missing entries: with 3 styles and id 5, entries 3, 4 and 5 are
        // added as defaults, and entry 5 is then overwritten below.
        FrTextStyle* added = s_styles.Grow(styleId + 1 - count);
        for (uint32_t i = 0; i < styleId + 1 - count; ++i)
            added[i] = kDefaultStyle;
    }
    s_styles[styleId] = FrTextStyle{fontId, flags, color, name};
}

const FrTextStyle* FrTextGetStyle(uint32_t styleId) {
    if (s_styles.Empty())
        return &kDefaultStyle;
    // An id past the end clamps to the last entry: with 4 styles, id 10 reads entry 3.
    uint32_t id = styleId < s_styles.Count() ? styleId : s_styles.Count() - 1;
    // Walks down past entries whose alpha is 0 and stops at entry 0 at the latest, which the
    // assert then checks.
    while (id > 0 && !(s_styles[id].color >> 24))
        --id;
    ASSERT(s_styles[id].color >> 24);
    return &s_styles[id];
}

int32_t FrTextFindStyle(const wchar_t* name) {
    ASSERT(name);
    // An empty name would match every style that has none.
    if (!*name)
        return -1;
    // A linear scan, so when names repeat, the lowest id wins.
    for (uint32_t i = 0; i < s_styles.Count(); ++i) {
        const wchar_t* own = s_styles[i].name;
        if (own && *own && !StrCompareNoCaseW(own, name))
            return int32_t(i);
    }
    return -1;
}

void FrTextClearStyles() {
    s_styles.Free();
}

// A frame's text state: its style id, inherited from the parent.

void FrTextOnFrameCreate(FrFrame* frame, FrFrame* parent) { frame->text.style = parent ? parent->text.style : 0; }

void FrTextOnStateChange(FrFrame*, uint32_t, uint32_t) {}

// Removes the frame's pending decode requests, so no decoded text is later sent to this frame.
void FrTextOnFrameDestroy(FrFrame* frame) { FrDecodeCancelFrame(frame->chain.handle); }

void FrSetFont(HFrame frame, uint32_t styleId) {
    FrFrame* record = FrGetRecord(frame);
    record->text.style = styleId;
    // The id is stored before the code is sent, so the frame's handler already reads the new
    // style.
    FrSendToFrame(record, kFrCodeFontChanged.code, 0, 0);
}

uint32_t FrGetFont(HFrame frame) { return FrGetRecord(frame)->text.style; }

float FrFontGetHeight(uint32_t styleId) {
    ASSERT(styleId != ~0u);
    float height = 0.0f;
    // Only the height is wanted: the font handle and flags outputs are passed as null.
    FrFontGet(FrTextGetStyle(styleId)->fontId, nullptr, &height, nullptr);
    return height;
}

float FrGetFontHeight(HFrame frame) { return FrFontGetHeight(FrGetRecord(frame)->text.style); }

// The default answer to a text request: the frame's own style and colour,
// on the text layer.
void FrTextDrawRequest(FrFrame* frame, const FrTextRequest* request) {
    // Style -1 and colour 0 make FrTextLayout use the frame's style and that style's colour. The
    // line models go to layer 6 through FrAddText.
    FrAddText(frame->chain.handle, request->text, request->length, &request->rect, request->align, -1,
              request->effects, 0, request->output, request->models, 6);
}
