#include "FrCodes.h"
#include "UiCtlSmall.h"
#include "CtlEdit.h"
#include "CtlEditAuto.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlTip.h"
#include <utility>

// The button panel, the focus-releasing edit box and the auto-complete
// edit with its suggestion pop-up.

namespace {

constexpr int32_t kPanelButton = 0;
// The panel's own style bits stay below; the button takes the rest.
constexpr uint32_t kPanelOwnStyles = 0xFFF;
constexpr uint32_t kPanelButtonStyle = 0x280;
constexpr uint32_t kPanelMouseFlags = 17;
constexpr float kPanelInsetShrink = 2;

constexpr uint32_t kPopupTexture = 142998;
constexpr FrTexels kPopupSize = {32, 32};
constexpr uint32_t kPopupStageOp = 7;

HFrame PanelButton(HFrame panel) { return FrGetChild(panel, kPanelButton); }

// The pop-up hangs above its edit when its centre lies higher: the art is
// mirrored then, its thin edge towards the edit.
bool PopupAbove(HFrame popup) {
    HFrame parent = FrGetParent(popup);
    if (!parent)
        return false;
    const FrRect& own = FrGetRecord(popup)->rect.frame;
    const FrRect& below = FrGetRecord(parent)->rect.frame;
    return own.y0 + own.y1 > below.y0 + below.y1;
}

}  // namespace

uintptr_t UiButtonPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlTipProc;
        return 0;
    case kFrCodeCreate.code: {
        const uintptr_t caption = *FrWParam(kFrCodeCreate, w);
        HFrame button = FrCreate(m->frame, (m->style & ~kPanelOwnStyles) | kPanelButtonStyle, kPanelButton,
                                 UiCtlButtonProc, caption, nullptr);
        FrSetHandlerFlags(button, UiCtlButtonProc, kUiBtnCheckLook, 0);
        return 0;
    }
    case kFrCodeEnable.code: {
        // The panel takes no clicks while its button cannot.
        const uintptr_t result = FrDefProc(m, w, l);
        HFrame button = PanelButton(m->frame);
        if (button)
            FrEnable(button, w ? 1 : 0);
        const uint32_t flags = w ? kPanelMouseFlags : 0;
        FrMouseSetFlags(m->frame, flags, ~0u);
        if (button)
            FrMouseSetFlags(button, flags, ~0u);
        return result;
    }
    case kFrCodeInsets.code: {
        const uintptr_t result = FrDefProc(m, w, l);
        auto* insets = FrLParam(kFrCodeInsets, l);
        for (int i = 0; i < 4; ++i)
            insets[i] -= kPanelInsetShrink;
        return result;
    }
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kPanelButton && n->code > kFrNotifyPressed.code) {
            // The panel stands for its button: every notification of the
            // button goes on to the panel's parent with its words untouched.
            FrNotifyParent(m->frame, n->code, n->wparam, n->lparam);
            return 0;
        }
        break;
    }
    case kFrCodeMeasure.code:
        if (HFrame button = PanelButton(m->frame)) {
            const auto* r = FrWParam(kFrCodeMeasure, w);
            FrMeasure(r->size, button, {r->availableWidth, r->availableHeight});
            return 0;
        }
        break;
    default:
        if (m->code >= kFrFirstControlCode)
            if (HFrame button = PanelButton(m->frame))
                // Every control code goes on to the button with its words
                // untouched: the button reads them through its declarations.
                return FrSendMessage(button, m->code, w, l);
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiFocusDropProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlEditProc;
        return 0;
    case kFrCodeOwnNotify.code: {
        const auto* n = FrWParam(kFrCodeOwnNotify, w);
        // Enter, Escape and Tab end the entry, unless the skin's flags keep
        // the focus for that key.
        if (n->code >= kCtlEditNotifyEnter.code && n->code <= kCtlEditNotifyTab.code &&
            !(m->flags & (kUiFocusKeepOnEnter << (n->code - kCtlEditNotifyEnter.code))))
            FrSetFocus(0);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiAutoCompleteEditProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlEditAutoCompleteProc;
        return 0;
    case kFrCodeCreate.code:
        FrAddHandler(m->frame, UiCtlEditLookProc, 0);
        return 0;
    case kCtlEditAutoParts.code: {
        auto* parts = FrWParam(kCtlEditAutoParts, w);
        ASSERT(parts);
        parts->rowProc = UiCtlSelectableProc;
        parts->dropDownProc = UiAutoCompletePopupProc;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiAutoCompletePopupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlScrollViewProc;
        return 0;
    case kFrCodeBoxRequest.code: {
        const auto* request = FrWParam(kFrCodeBoxRequest, w);
        if (request->kind != 0)
            break;
        float insets[4];
        FrGetInsets(insets, m->frame);
        FrRect r = {request->rect.x0 - insets[0], request->rect.y0 - insets[1], request->rect.x1 - insets[0],
                    request->rect.y1 - insets[1]};
        if (PopupAbove(m->frame))
            std::swap(r.y0, r.y1);
        wchar_t name[3];
        FileIdToName(kPopupTexture, name);
        FrAddNineGridDefault(m->frame, r, name, kPopupSize, kPopupStageOp, 0, request->layer, request->model);
        return 0;
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        const bool above = PopupAbove(m->frame);
        insets[0] = 4;
        insets[1] = above ? 2 : 4;
        insets[2] = 4;
        insets[3] = above ? 4 : 2;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
