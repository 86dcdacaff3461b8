#include "UiCtlSmall.h"
#include "CtlButton.h"
#include "CtlCode.h"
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
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlSliderProc;
        return 0;
    case kFrCodeBoxRequest:
        if (SliderBox(m, reinterpret_cast<const FrBoxRequest*>(w)))
            return 0;
        break;
    case kFrCodeEnable:
        FrClearContent(m->frame);
        break;
    case kCtlSliderMetrics:
        ASSERT(w);
        *reinterpret_cast<CtlSliderMetrics*>(w) = {16, 32, 32};
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiTextFont3Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate:
        FrSetFont(m->frame, kFont3);
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiHeadingTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlTextProc;
        return 0;
    case kFrCodeCreate:
        FrSetFont(m->frame, kHeadingFont);
        break;
    case kFrCodeInsets: {
        auto* insets = reinterpret_cast<float*>(l);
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
    case kFrCodePreCreate: {
        auto* record = reinterpret_cast<FrCreateRecord*>(w);
        *record->style |= kUiBtnBackground;
        *record->base = UiCtlButtonProc;
        *record->baseFlags |= kUiBtnCheckLook;
        return 0;
    }
    case kFrCodeCreate: {
        // The button below makes its caption at its own create.
        uintptr_t result = FrDefProc(m, w, l);
        FrSendMessage(m->frame, kCtlBtnSetPlain, uintptr_t(L"+"), 0);
        return result;
    }
    case kFrCodeMeasure: {
        uintptr_t result = FrDefProc(m, w, l);
        reinterpret_cast<const FrMeasureRecord*>(w)->size->x += kPlusExtraWidth;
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
    case kFrCodePreCreate:
        *reinterpret_cast<FrCreateRecord*>(w)->base = CtlImageListProc;
        return 0;
    case kFrCodeFirstUse:
        if (s_bulletsMade)
            AssertFail("", "UiCtlBullet", __LINE__);
        s_bulletsMade = true;
        s_bullets = FrImageListCreateFromTexture(2, 7, 18, {13, 13}, {32, 16}, NameOf(kBulletFile).text, 2);
        return 0;
    case kFrCodeLastFrame:
        HandleCloseIfSet(s_bullets);
        s_bullets = nullptr;
        s_bulletsMade = false;
        return 0;
    case kFrCodeCreated:
        // Without the picture file there is nothing to show.
        if (s_bullets) {
            FrCodePair pair = {uintptr_t(s_bullets), 0};
            FrSendMessage(m->frame, kCtlImageListSetImage, uintptr_t(&pair), 0);
        }
        break;
    case kFrCodeInsets: {
        auto* insets = reinterpret_cast<float*>(l);
        insets[0] = 0;
        insets[1] = 0;
        insets[2] = 2;
        insets[3] = 0;
        return 0;
    }
    case kFrCodeMeasure:
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {10, 10};
        return 0;
    case kUiCtlBulletSetFirst:
        if (s_bullets)
            FrSendMessage(m->frame, kCtlImageListSetIndex, w ? 0 : 1, 0);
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
            FrRect text = {r.x0 + 32, r.y1 - kTitleHeight, r.x1 - 32, r.y1};
            FrAddText(frame, caption, -1, &text, kTitleFormat, kTitleFont, 0, kTitleColour, nullptr, nullptr, 3);
        }
    }
}

}  // namespace

uintptr_t UiTitledPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePaint:
        TitledPanelPaint(m->frame, reinterpret_cast<const FrPaintInfo*>(w));
        break;
    case kFrCodeInsets: {
        auto* insets = reinterpret_cast<float*>(l);
        insets[0] = 0;
        insets[1] = 0;
        insets[2] = 0;
        insets[3] = kTitleHeight;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
