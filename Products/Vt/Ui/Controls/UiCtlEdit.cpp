/*
 * Gives the library's edit box, list, selectable rows and input-method windows the product's look
 * by stacking procedures on top of the library's. UiCtlEditProc creates a library edit and adds
 * UiCtlEditLookProc above it. The look answers box requests (background, caret, selection, mode
 * icon), text requests, insets, the caps-lock tip and the input-method parts. The caret and
 * selection materials and the mode-icon list sit in s_edit for the whole process: they are made at
 * the look's first use and freed at its last frame, together with the once-only warning flag. The
 * other procedures set their library base and restyle text and highlights. The candidate window is
 * handed this file's own page-button, row and header procedures.
 */
#include "UiCtlEdit.h"
#include "FrCodes.h"
#include "UiArt.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlIme.h"
#include "CtlList.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "EdError.h"
#include "EvtApi.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"

namespace {

constexpr const char* kSource = "UiCtlEdit";

// Content files.
enum : uint32_t {
    kTexEditBox = 134716,         // 64 by 32, corners 32 by 16: not focused, or read-only
    kTexEditBoxFocused = 134717,  // focused and editable
    kTexModeIcons = 8959,         // 128 by 128: 24 icons in 17 by 17 cells
};
constexpr FrTexels kEditBoxSize = {64, 32};
constexpr float kEditBoxCorners[4] = {32, 16, 32, 16};
// ModeIcon rejects any index at or above this count.
constexpr uint32_t kModeIconCount = 24;

constexpr uint32_t kStageOp = 7;
constexpr uint32_t kTextLayer = 6;
constexpr uint32_t kCaretColour = 0xFFF0F0F0u;     // (240, 240, 240, 255)
constexpr uint32_t kSelectionColour = 0x60DC96A0u;  // (220, 150, 160, 96)
constexpr uint32_t kCapsLockTextId = 42;

enum : uint32_t {
    kBoxBackground = 0,
    kBoxCaret = 1,
    kBoxModeIcon = 12,
    kBoxSelection = 13,
};

struct TextureName {
    wchar_t name[3];
};
TextureName NameOf(uint32_t fileId) {
    TextureName t;
    FileIdToName(fileId, t.name);
    return t;
}

void SetInsets(uintptr_t l, float x0, float y0, float x1, float y1) {
    auto* insets = FrLParam(kFrCodeInsets, l);
    insets[0] = x0;
    insets[1] = y0;
    insets[2] = x1;
    insets[3] = y1;
}

// The look's effects are added to the request's own, and the text goes on layer 6.
void DrawText(HFrame frame, const FrTextRequest* request, uint32_t effects, uint32_t colour) {
    FrAddText(frame, request->text, request->length, &request->rect, request->align, -1, request->effects | effects,
              colour, request->output, request->models, kTextLayer);
}

// The edit box look's resources: one set per process, made at the look's
// first use and freed when its last frame is gone.
struct EditResources {
    HGrMaterial caret;
    HGrMaterial selection;
    HFrameImageList modeIcons;
    bool made;
};
EditResources s_edit;
// A conversion state the icons cannot show is said once while the look
// is in use.
bool s_badConversionSaid;

void MakeEditResources() {
    // A second make without a free in between asserts.
    if (s_edit.made)
        AssertFail("", kSource, 60);
    s_edit.made = true;
    s_edit.caret = GrBuildSolidMaterial(kCaretColour, 0, 0);
    s_edit.selection = GrBuildSolidMaterial(kSelectionColour, 0, 0);
    s_edit.modeIcons = FrImageListCreateFromTexture(IMG_FORMAT_ARGB_8888, 0, 0, {17, 17}, {128, 128},
                                                    NameOf(kTexModeIcons).name, kModeIconCount);
}

void FreeEditResources() {
    HandleCloseIfSet(s_edit.caret);
    HandleCloseIfSet(s_edit.selection);
    HandleCloseIfSet(s_edit.modeIcons);
    // Zeroing clears made, so a later first use can build the set again. The warning flag resets
    // with it.
    s_edit = {};
    s_badConversionSaid = false;
}

// The icon of the input method's state, -1 for none. Mode and conversion
// come from the operating system's input method: a pair the icons have no
// picture for draws none, and is said once.
int32_t ModeIcon(uint32_t mode, uint32_t conversion) {
    // The first argument 0 or 5 means no icon and no warning.
    if (mode == 0 || mode == 5)
        return -1;
    int32_t icon;
    // For example, first argument 2 with conversion 1 gives icon 2, and with conversion 0 gives 0.
    // Conversion 0x30000 gives 3 + 4 = 7 for 2, and 0x20000 gives 2 + 15 = 17 for 3. Any other
    // first argument with a high conversion gives -1.
    if (conversion < 0x10000)
        icon = conversion ? int32_t(mode) : 0;
    else if (mode == 2)
        icon = int32_t(conversion >> 16) + 4;
    else if (mode == 3)
        icon = int32_t(conversion >> 16) + 15;
    else
        icon = -1;
    // Out-of-range results are also caught here. For example, 30 with conversion 1 gives 30, and 3
    // with 0x200000 gives 47. Both are logged at level 2 only once until the resources are freed.
    if (icon < 0 || icon >= int32_t(kModeIconCount)) {
        if (!s_badConversionSaid) {
            s_badConversionSaid = true;
            LogPrintfA(2, "UiCtlEditLookProc(): input-method mode %u with conversion %08x has no icon", mode,
                       conversion);
        }
        return -1;
    }
    return icon;
}

void Solid(HFrame frame, const FrBoxRequest* request, HGrMaterial material) {
    // Nothing is added when the material was not built.
    if (material)
        FrAddModel(frame, request->rect, material, {1, 1}, {0, 0}, request->layer, request->model);
}

// Answers a box request: true when it is the look's alone.
bool EditBox(const FrMessage* m, const FrBoxRequest* request) {
    switch (request->kind) {
    case kBoxBackground: {
        uint32_t readOnly = 0;
        FrSend(m->frame, kCtlEditGetReadOnly, {}, &readOnly);
        // The focused texture is used only when the edit has focus and is editable. A read-only
        // edit keeps the plain box even while focused.
        const bool lit = FrIsFocus(m->frame) && !readOnly;
        // The request covers what shows of the text, which the edit clips
        // to its client rect; the box is the whole frame, drawn from the
        // client rect's corner.
        Vec2 position, size, parentSize;
        uint32_t anchors = 0;
        // Only the size is used from the placement.
        FrGetPlacementInfo(m->frame, &position, &size, &parentSize, &anchors);
        float insets[4];
        FrGetInsets(insets, m->frame);
        // For example, with the look's insets of 6 and 3 and a frame 200 by 24, the box is {-6,
        // -3, 194, 21}.
        const FrRect box = {-insets[0], -insets[1], size.x - insets[0], size.y - insets[1]};
        FrAddNineGrid(m->frame, box, kEditBoxCorners,
                      NameOf(lit ? kTexEditBoxFocused : kTexEditBox).name, kEditBoxSize, kStageOp, 0, request->layer,
                      request->model);
        return true;
    }
    case kBoxCaret:
        Solid(m->frame, request, s_edit.caret);
        return true;
    case kBoxSelection:
        Solid(m->frame, request, s_edit.selection);
        return true;
    case kBoxModeIcon: {
        // Only the focused edit shows a mode icon. Returning true still keeps the library from
        // drawing one.
        if (!FrIsFocus(m->frame))
            return true;
        const int32_t icon = ModeIcon(EvtGetImeLanguageKind(), EvtGetImeMode());
        if (icon >= 0)
            FrAddImageListImage(m->frame, request->rect, s_edit.modeIcons, uint32_t(icon), request->layer,
                                request->model);
        return true;
    }
    // Any other kind goes back to the library.
    default:
        return false;
    }
}

// The candidate window's page buttons: radio-style tabs with a caption.
uintptr_t PageButton(const FrMessage* m, uintptr_t w, uintptr_t l, const wchar_t* caption) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlRadioTabProc;
        return 0;
    case kFrCodeCreated.code: {
        // The default procedure finishes the library button's creation first; only then is the
        // caption set.
        const uintptr_t answer = FrDefProc(m, w, l);
        CtlBtnSetPlainText(m->frame, caption);
        return answer;
    }
    case kFrCodeInsets.code: {
        // While pressed, the content moves by 2: the insets become 6, 2, 2, 6 instead of 4 on
        // every side.
        const float d = FrAsk(m->frame, kCtlBtnGetPressed) ? 2.0f : 0.0f;
        SetInsets(l, 4 + d, 4 - d, 4 - d, 4 + d);
        return 0;
    }
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t NextPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PageButton(m, w, l, L">"); }
uintptr_t PreviousPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PageButton(m, w, l, L"<"); }

// A candidate: the selectable item look in bold.
uintptr_t CandidateRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlSelectableProc;
        return 0;
    case kCtlRowTextRequest.code:
    case kCtlRowNumberRequest.code: {
        // The request is copied, made bold and passed down as a pointer to the copy, so the
        // caller's record is left as it was.
        FrTextRequest bold = *FrWParam(kCtlRowNumberRequest, w);
        bold.effects |= kFrTextBold;
        return FrDefProc(m, uintptr_t(&bold), l);
    }
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t HeaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate.code:
        FrSend(m->frame, kCtlTextSetEffects, 17);
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

}  // namespace

uintptr_t UiCtlEditProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlEditProc;
        return 0;
    case kFrCodeCreate.code:
        // Every edit made through this procedure gets the look handler on its chain.
        FrAddHandler(m->frame, UiCtlEditLookProc, 0);
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t UiCtlEditLookProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        MakeEditResources();
        return 0;
    case kFrCodeLastFrame.code:
        FreeEditResources();
        return 0;
    case kFrCodeBoxRequest.code:
        if (EditBox(m, FrWParam(kFrCodeBoxRequest, w)))
            return 0;
        break;
    case kFrCodeEnable.code:
        // Enabling or disabling clears the content, so text and background are rebuilt in their
        // new state.
        FrClearContent(m->frame);
        break;
    case kFrCodeInsets.code:
        // The background box in EditBox subtracts these insets to cover the whole frame.
        SetInsets(l, 6, 3, 6, 3);
        return 0;
    case kCtlEditTextRequest.code:
        DrawText(m->frame, FrWParam(kCtlEditTextRequest, w), 0,
                 FrIsEnabled(m->frame) ? kUiTextNormal : kUiTextDisabled);
        return 0;
    case kCtlEditCapsLockText.code: {
        auto* record = FrWParam(kCtlEditCapsLockText, w);
        ASSERT_AS(record, kSource);
        // The caps-lock warning shows text 42 in the product's tip.
        record->text = TextEncodeString(kCapsLockTextId);
        record->handler = UiCtlTipProc;
        return 0;
    }
    case kCtlEditImeParts.code: {
        auto* parts = FrWParam(kCtlEditImeParts, w);
        if (!parts)
            AssertFail("", kSource, 208);
        *parts = {UiCtlImeCandProc, UiCtlImeReadProc, UiCtlScrollProc};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlListProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        auto* request = FrWParam(kFrCodeBoxRequest, w);
        // Only kind 1 is redrawn, as the product highlight; other kinds go to the library.
        if (request->kind != 1)
            break;
        const FrRect& q = request->rect;
        // The highlight is widened 3 units left, 5 right and 1 above and below the library's rect.
        UiArtDrawHighlight(m->frame, {q.x0 - 3, q.y0 - 1, q.x1 + 5, q.y1 + 1}, 4, 1, 0);
        return 0;
    }
    case kCtlListMetrics.code:
        *FrLParam(kCtlListMetrics, l) = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
        return 0;
    case kCtlListTextSelectable.code:
        DrawText(m->frame, FrWParam(kCtlListTextSelectable, w), kFrTextShadow, kUiTextNormal);
        return 0;
    case kCtlListTextNoSelect.code:
        DrawText(m->frame, FrWParam(kCtlListTextNoSelect, w), kFrTextShadow, kUiTextDisabled);
        return 0;
    case kCtlListTextSelected.code:
        DrawText(m->frame, FrWParam(kCtlListTextSelected, w), kFrTextShadow, kUiTextHighlighted);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlSelectableProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextSelectableProc;
        return 0;
    case kFrCodeInsets.code:
        SetInsets(l, 1, 0, 1, 2);
        return 0;
    case kCtlRowHighlight.code: {
        auto* paint = FrWParam(kCtlRowHighlight, w);
        // The highlight is drawn only when the paint asks for layer bit 0x20.
        if (paint->layers & 0x20) {
            uint32_t selected = 0;
            FrSend(m->frame, kCtlRowGetSelected, {}, &selected);
            float insets[4];
            FrGetInsets(insets, m->frame);
            const FrRect own = {-insets[0], -insets[1], paint->width - insets[0], paint->height - insets[1]};
            UiArtDrawHighlight(m->frame, own, 5, selected != 0, FrIsMouseOver(m->frame) != 0);
        }
        return 0;
    }
    case kCtlRowTextRequest.code:
    case kCtlRowNumberRequest.code: {
        uint32_t selected = 0;
        FrSend(m->frame, kCtlRowGetSelected, {}, &selected);
        // A row disabled anywhere in its tree is dimmed, even when selected.
        const uint32_t colour = !FrIsEnabledInTree(m->frame) ? kUiTextDisabled
                                : selected                   ? kUiTextHighlighted
                                                             : kUiTextNormal;
        // Number requests get effects 0x11, text requests 0x10.
        const uint32_t effects = m->code == kCtlRowTextRequest.code ? 0x10 : 0x11;
        DrawText(m->frame, FrWParam(kCtlRowNumberRequest, w), effects, colour);
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlImeCandProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlImeCandProc;
        return 0;
    case kFrCodeCreate.code:
        // A panel handler with look B is added on top at creation. The paint case below relies on
        // it to draw the window.
        FrAddHandler(m->frame, UiCtlPanelProc, kUiPanelLookB);
        return 0;
    case kFrCodePaint.code:
        // The panel painter on top draws the window; the library's own
        // background stays out.
        return 0;
    case kCtlImeCodeParts.code: {
        auto* parts = FrWParam(kCtlImeCodeParts, w);
        if (!parts)
            AssertFail("", kSource, 161);
        // The library fills the candidate window with these procedures, so each part wears this
        // file's look.
        parts->nextPage = NextPageProc;
        parts->previousPage = PreviousPageProc;
        parts->row = CandidateRowProc;
        parts->scrollBar = UiCtlScrollProc;
        parts->label = HeaderProc;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlImeReadProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlImeReadingProc;
        return 0;
    case kFrCodeCreate.code:
        // Unlike the candidate window, creation goes on to the default procedure after the panel
        // handler is added.
        FrAddHandler(m->frame, UiCtlPanelProc, kUiPanelLookB);
        break;
    case kFrCodeBoxRequest.code:
        // The reading window's library background box is dropped. The panel handler added at
        // creation gives the window its look.
        if (FrWParam(kFrCodeBoxRequest, w)->kind == 0)
            return 0;
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
