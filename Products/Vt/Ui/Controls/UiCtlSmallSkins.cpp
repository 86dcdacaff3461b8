/*
 * Skin procedures that put a base control under a product look. Each answers PreCreate with its
 * base procedure (slider, text, button or image list) and then adds art, fonts, insets or sizes
 * over the base's defaults. The slider skin draws its track and thumb from textures chosen by the
 * enabled state. The bullet skin shares one image list among all bullets, made at first use and
 * freed with the last frame. The titled panel paints a caption strip along its top edge and
 * reserves that height as inset.
 */
#include "FrCodes.h"
#include "UiCtlSmall.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "UiCtlButton.h"

namespace {

// NameOf zero-fills this buffer before FileIdToName writes into it.
struct FileName {
    wchar_t text[4];
};
FileName NameOf(uint32_t id) {
    FileName n = {};
    FileIdToName(id, n.text);
    return n;
}

constexpr uint32_t kSliderTrack = 134729, kSliderTrackDisabled = 205451;
constexpr uint32_t kSliderThumb = 134730, kSliderThumbDisabled = 205452;
constexpr uint32_t kSliderStageOp = 7;

// true when answered.
bool SliderBox(const FrMessage* m, const FrBoxRequest* r) {
    // Kind 1 is the track, drawn as a nine-grid; kind 2 is the thumb, a single 32 by 32 texture;
    // any other kind falls through to the base slider.
    const bool enabled = FrIsEnabled(m->frame) != 0;
    if (r->kind == 1) {
        FileName name = NameOf(enabled ? kSliderTrack : kSliderTrackDisabled);
        FrAddNineGridDefault(m->frame, r->rect, name.text, {32, 16}, kSliderStageOp, 0, r->layer, r->model);
        return true;
    }
    if (r->kind == 2) {
        FileName name = NameOf(enabled ? kSliderThumb : kSliderThumbDisabled);
        FrAddTexture(m->frame, r->rect, name.text, {32, 32}, {0, 0}, {32, 32}, kSliderStageOp, 0, r->layer, r->model);
        return true;
    }
    return false;
}

constexpr uint32_t kFont3 = 3;
constexpr uint32_t kHeadingFont = 8;
constexpr float kPlusExtraWidth = 16;

}  // namespace

uintptr_t UiSliderSkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlSliderProc;
        return 0;
    case kFrCodeBoxRequest.code:
        if (SliderBox(m, FrWParam(kFrCodeBoxRequest, w)))
            return 0;
        break;
    case kFrCodeEnable.code:
        // Content is cleared so that the next paint asks for boxes again and SliderBox picks the
        // textures for the new enabled state; the message still goes on to the default handler.
        FrClearContent(m->frame);
        break;
    case kCtlSliderMetrics.code:
        ASSERT(w);
        *FrWParam(kCtlSliderMetrics, w) = {16, 32, 32};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiTextFont3Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate.code:
        FrSetFont(m->frame, kFont3);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiHeadingTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate.code:
        FrSetFont(m->frame, kHeadingFont);
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        // With kUiHeadingTextPadded, half the font height goes above and below: a 20-unit font
        // gives 10 units on each side, while left and right stay 0.
        const float pad = (m->style & kUiHeadingTextPadded) ? FrGetFontHeight(m->frame) / 2 : 0;
        insets[0] = 0;
        insets[1] = pad;
        insets[2] = 0;
        insets[3] = pad;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiPlusButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code: {
        // The background style and the check look are written into the create record, so the
        // button base starts out with them.
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kUiBtnBackground;
        *record->base = UiCtlButtonProc;
        *record->baseFlags |= kUiBtnCheckLook;
        return 0;
    }
    case kFrCodeCreate.code: {
        // The button below makes its caption at its own create.
        uintptr_t result = FrDefProc(m, w, l);
        FrSend(m->frame, kCtlBtnSetPlain, L"+");
        return result;
    }
    case kFrCodeMeasure.code: {
        uintptr_t result = FrDefProc(m, w, l);
        // The base measures the caption first; 16 units are then added to its width, so a measured
        // 20 becomes 36.
        FrWParam(kFrCodeMeasure, w)->size->x += kPlusExtraWidth;
        return result;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

namespace {

constexpr uint32_t kBulletFile = 108147;
HFrameImageList s_bullets = nullptr;
bool s_bulletsMade = false;

}  // namespace

uintptr_t UiCtlBulletProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = CtlImageListProc;
        return 0;
    case kFrCodeFirstUse.code:
        // s_bulletsMade pairs each FirstUse with one LastFrame; a second FirstUse before the list
        // is freed fails an assertion.
        if (s_bulletsMade)
            AssertFail("", "UiCtlBullet", __LINE__);
        s_bulletsMade = true;
        s_bullets = FrImageListCreateFromTexture(2, 7, 18, {13, 13}, {32, 16}, NameOf(kBulletFile).text, 2);
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_bullets);
        // Both are reset, so the next first use can make the list again.
        s_bullets = nullptr;
        s_bulletsMade = false;
        return 0;
    case kFrCodeCreated.code:
        // Without the picture file there is nothing to show.
        if (s_bullets) {
            FrCodePair pair = {uintptr_t(s_bullets), 0};
            FrSend(m->frame, kCtlImageListSetImage, &pair);
        }
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0;
        insets[1] = 0;
        insets[2] = 2;
        insets[3] = 0;
        return 0;
    }
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {10, 10};
        return 0;
    case kUiCtlBulletSetFirst.code:
        // A true word selects image 0 and a false one image 1; without the list the message is
        // ignored.
        if (s_bullets)
            FrSend(m->frame, kCtlImageListSetIndex, FrWParam(kUiCtlBulletSetFirst, w) ? 0 : 1);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

namespace {

constexpr uint32_t kTitleStripFile = 134732;
constexpr float kTitleHeight = 20;
constexpr uint32_t kTitleFont = 20;
constexpr uint32_t kTitleFormat = 64;
constexpr uint32_t kTitleColour = 0xFFDCDCDCu;

void TitledPanelPaint(HFrame frame, const FrPaintInfo* paint) {
    const FrRect& r = paint->own;
    // Layer 0 takes the strip art and layer 3 the caption text.
    if (paint->layers & 1) {
        // The strip reaches 12 units over the top edge, where the
        // picture's rounded top lies outside the panel.
        FileName name = NameOf(kTitleStripFile);
        FrAddNineGridDefault(frame, {r.x0 + 5, r.y1 - kTitleHeight, r.x1 - 5, r.y1 + 12}, name.text, {128, 32}, 0,
                             0, 0, nullptr);
    }
    if (paint->layers & (1u << 3)) {
        const wchar_t* caption = FrGetCaption(frame);
        if (caption && *caption) {
            // The caption fills the strip's height and sits 32 units in from each side: a panel
            // from x 0 to 300 gets text from 32 to 268.
            FrRect text = {r.x0 + 32, r.y1 - kTitleHeight, r.x1 - 32, r.y1};
            FrAddText(frame, caption, -1, &text, kTitleFormat, kTitleFont, 0, kTitleColour, nullptr, nullptr, 3);
        }
    }
}

}  // namespace

uintptr_t UiTitledPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint.code:
        TitledPanelPaint(m->frame, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0;
        insets[1] = 0;
        insets[2] = 0;
        // Only the top inset is reserved, the strip's 20 units, so the panel's children sit below
        // the title.
        insets[3] = kTitleHeight;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
