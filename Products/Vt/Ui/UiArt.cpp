#include "UiArt.h"
#include "FrRect.h"

uint32_t UiArtHighlightFileId(uint32_t flag, uint32_t status) {
    if (flag && status)
        return kUiArtHighlightBoth;
    if (flag)
        return kUiArtHighlightFlag;
    if (status)
        return kUiArtHighlightStatus;
    return 0;
}

FrRect UiArtHighlightRect(const FrRect& r) {
    const float g = kUiArtHighlightGrow;
    return {r.x0 - g, r.y0 - g, r.x1 + g, r.y1 + g};
}

UiArtBandSlices UiArtBandMeasure(float width) {
    // Narrower than the two ends side by side: each end takes half and the
    // texture shrinks with it.
    if (width < 2 * kUiArtBandEnd)
        return {width / 2, 0, width / (2 * kUiArtBandEnd)};
    return {kUiArtBandEnd, width - 2 * kUiArtBandEnd, 1.0f};
}

uint32_t UiWindowButtonImage(uint32_t style, bool hovered) {
    uint32_t image = style & kUiWindowButtonMinimise ? 5 : style & kUiWindowButtonRestore ? 3 : 1;
    return hovered ? image : image - 1;
}

uint32_t UiSmallButtonImage(bool enabled, bool pressedOrChecked, bool hovered) {
    if (!enabled)
        return 2;
    return pressedOrChecked || hovered ? 1 : 0;
}

uintptr_t UiSmallButtonSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure) {
        *reinterpret_cast<FrMeasureRecord*>(w)->size = {32, 16};
        return 0;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiPanelSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeInsets) {
        // Record order x0, y0, x1, y1 with y growing upward: bottom before top.
        float* insets = reinterpret_cast<float*>(l);
        insets[0] = 8, insets[1] = 10, insets[2] = 16, insets[3] = 14;
        return 0;
    }
    return FrDefProc(m, w, l);
}
