#include "UiCtlButton.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Handle.h"

namespace {

constexpr const char* kSource = "UiCtlButton";

// Content files. Backgrounds are 64 by 64 nine-grids with 32-unit corners.
enum : uint32_t {
    kTexCheckMarks = 134699,
    kTexHover = 134700,
    kTexAltNormal = 134702,
    kTexDisabled = 134703,
    kTexActive = 134704,
    kTexNormal = 134705,
    kTexCheckDisabled = 134707,
    kTexCheckActive = 134708,
    kTexCheckNormal = 134709,
    kTexAltActive = 195338,
};
constexpr FrTexels kBackgroundSize = {64, 64};
constexpr float kCorners[4] = {32, 32, 32, 32};
constexpr FrTexels kHoverSize = {32, 32};
// Nine-grids blend by the texture's alpha.
constexpr uint32_t kStageOp = 7;
// The hover highlight doubles what is below times its colour (mid-grey
// leaves it as it was). Stage operations from 13 up also sort the material
// after the nine-grids': the graphics layer orders models of one sort order
// by their shader and texture-set ids, not by when they were added, so
// only the sort order keeps the highlight over the background.
constexpr uint32_t kStageOpHighlight = 14;
constexpr uint32_t kHighlightFlags = 0x100000;  // the texture as it is, without the default stage flags

constexpr uint32_t kTextLayer = 6;  // where the library's button puts its caption
constexpr uint32_t kTextNormal = 0xFFFFFFFFu;
constexpr uint32_t kTextDisabled = 0xFFA0A0A0u;
constexpr uint32_t kTextEffects = 0x40;

// The check marks: six 21 by 21 cells of a 128 by 32 texture, one list for
// every button, made at the procedure's first use and freed when the last
// frame is gone.
HFrameImageList s_marks;
bool s_marksMade;

struct TextureName {
    wchar_t name[3];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t;
    FileIdToName(fileId, t.name);
    return t;
}

void MakeMarks() {
    if (s_marksMade)
        AssertFail("", kSource, 64);
    s_marksMade = true;
    s_marks = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {21, 21}, {128, 32},
                                           NameOf(kTexCheckMarks).name, 6);
}

void FreeMarks() {
    HandleCloseIfSet(s_marks);
    s_marks = nullptr;
    s_marksMade = false;
}

struct State {
    bool enabled;
    bool checked;
    bool pressed;
};

State StateOf(HFrame frame) {
    return {FrIsEnabled(frame) != 0, FrAsk(frame, kCtlBtnGetChecked) != 0, FrAsk(frame, kCtlBtnGetPressed) != 0};
}

uint32_t Flags(const FrMessage* m) { return m->flags & ~kFrHandlerCreated; }

uint32_t BackgroundTexture(const FrMessage* m, const State& s) {
    static const uint32_t kLooks[3][3] = {
        // active, normal, disabled
        {kTexActive, kTexNormal, kTexDisabled},
        {kTexAltActive, kTexAltNormal, kTexDisabled},
        {kTexCheckActive, kTexCheckNormal, kTexCheckDisabled},
    };
    uint32_t look = (Flags(m) & kUiBtnCheckLook) ? 2 : (m->style & (kUiBtnAltLookDefault | kUiBtnAltLookPlain)) ? 1 : 0;
    uint32_t state = !s.enabled ? 2 : (s.checked || s.pressed) ? 0 : 1;
    return kLooks[look][state];
}

uint32_t MarkImage(const State& s) {
    if (!s.enabled)
        return s.checked ? 4 : 5;
    return (s.pressed ? 1 : 0) + (s.checked ? 2 : 0);
}

// Answers a box request: true when it is the look's alone.
bool DrawBox(const FrMessage* m, const FrBoxRequest* request) {
    if (request->kind == 0) {
        if (!(m->style & kUiBtnBackground))
            return true;
        State s = StateOf(m->frame);
        // The request's rect is the frame's own; the background layer is
        // drawn from the client rect's corner, which the insets move.
        float insets[4];
        FrGetInsets(insets, m->frame);
        const FrRect& q = request->rect;
        const FrRect rect = {q.x0 - insets[0], q.y0 - insets[1], q.x1 - insets[0], q.y1 - insets[1]};
        FrAddNineGrid(m->frame, rect, kCorners, NameOf(BackgroundTexture(m, s)).name, kBackgroundSize, kStageOp, 0,
                      request->layer, request->model);
        if (FrIsMouseOver(m->frame))
            FrAddTexture(m->frame, rect, NameOf(kTexHover).name, kHoverSize, {0, 0}, kHoverSize, kStageOpHighlight,
                         kHighlightFlags, request->layer, nullptr);
        return true;
    }
    if (request->kind == 1) {
        FrAddImageListImage(m->frame, request->rect, s_marks, MarkImage(StateOf(m->frame)), request->layer,
                            request->model);
        return true;
    }
    return false;
}

void Insets(const FrMessage* m, float* insets) {
    const bool checkLook = Flags(m) & kUiBtnCheckLook;
    static const float kCheckLook[4] = {6, 5, 8, 6}, kPushLook[4] = {10, 11, 10, 9};
    static const float kCheckShift[4] = {0, -1, 0, 1}, kPushShift[4] = {1, -1, -1, 1};
    const State s = StateOf(m->frame);
    const bool down = s.checked || s.pressed;
    for (int i = 0; i < 4; ++i)
        insets[i] = (checkLook ? kCheckLook : kPushLook)[i] + (down ? (checkLook ? kCheckShift : kPushShift)[i] : 0);
}

void DrawText(const FrMessage* m, const FrTextRequest* request) {
    const bool dim = !FrIsEnabled(m->frame) || (request->senderWord & 1);
    FrAddText(m->frame, request->text, request->length, &request->rect, request->align, -1,
              request->effects | kTextEffects, dim ? kTextDisabled : kTextNormal, request->output, request->models,
              kTextLayer);
}

}  // namespace

uintptr_t UiCtlButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeMarks();
        return 0;
    case kFrCodeLastFrame.code:
        FreeMarks();
        return 0;
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlBtnProc;
        return 0;
    case kFrCodeBoxRequest.code:
        if (DrawBox(m, FrWParam(kFrCodeBoxRequest, w)))
            return 0;
        break;
    case kFrCodeInsets.code:
        if (m->style & kUiBtnBackground) {
            Insets(m, FrLParam(kFrCodeInsets, l));
            return 0;
        }
        break;
    case kFrCodeMeasure.code: {
        uintptr_t result = FrDefProc(m, w, l);
        auto* record = FrWParam(kFrCodeMeasure, w);
        const uint32_t flags = Flags(m);
        const float least = (flags & kUiBtnMinWidth120) ? 120.0f : (flags & kUiBtnMinWidth100) ? 100.0f : 0.0f;
        if (record->size->x < least)
            record->size->x = least;
        return result;
    }
    case kCtlBtnDrawText.code:
        DrawText(m, FrWParam(kCtlBtnDrawText, w));
        return 0;
    case kCtlBtnBoxMetrics.code: {
        auto* metrics = FrLParam(kCtlBtnBoxMetrics, l);
        // Width and height of the mark, and the gap before the caption.
        metrics->width = 18;
        metrics->height = 18;
        metrics->gap = 4;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
