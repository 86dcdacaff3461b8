#include "CrCodes.h"
#include "CrAppearance.h"
#include "CrContext.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "UiShellCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Handle.h"
#include <cmath>
#include "TextApi.h"
#include "UiCtlInstance.h"

// The body scale page: a vertical slider of the body scale's whole steps
// (-8 to 7) with its label and a marker beside it, standing beside the
// pre-game scene's character over the height it spans on the screen. The
// value lives in the current appearance entry only; the slider follows it
// whenever the entry changes or another entry becomes current.

namespace {

constexpr uint32_t kLabelText = 418;
constexpr uint32_t kSoundStep = 175332;
constexpr uint32_t kMarkerFile = 164463;  // 32 x 32 nine-grid
constexpr float kFadeSeconds = 1.0f;
constexpr float kMarkerWidth = 32;
constexpr uint32_t kBackdropFile = 164461;
constexpr float kBackdropV = 0.69336f;  // the backdrop picture's part of its texture
constexpr uint32_t kGaugeFile = 164459;
constexpr uint32_t kGaugeMaterialFlags = 992;
constexpr float kSpanMove = 0.1f;       // a span that moved less keeps the children where they are
constexpr float kShimmerRate = 5.7373f, kShimmerReach = 0.011021f;
constexpr uint32_t kFrCodeBeforeRender = 67;

// The slider's gauge: the track drawn in the gauge picture, made on the
// first paint and handed to the page, which makes it shimmer.
HGrMaterial GaugeMaterial() {
    wchar_t name[4];
    FileIdToName(kGaugeFile, name);
    HGrTexture texture = GrTextureLoad(name, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, kGaugeMaterialFlags, 0);
    HandleClose(texture);
    return material;
}

uintptr_t GaugeSliderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlSliderProc;
        return 0;
    }
    if (m->code == kFrCodePaint.code && w && (FrWParam(kFrCodePaint, w)->layers & 1)) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (HGrMaterial material = GaugeMaterial()) {
            HGrModel gauge = nullptr;
            FrAddModel(m->frame, {0, 0, paint->width, paint->height}, material, {1, 1}, {0, 0}, 0, &gauge);
            HandleClose(material);
            if (gauge) {
                FrSend(FrGetParent(m->frame), kCrBodyScaleGaugeModel, gauge);
                HandleClose(gauge);
            }
        }
    }
    return FrDefProc(m, w, l);
}

uintptr_t MarkerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && w) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            wchar_t name[4];
            FileIdToName(kMarkerFile, name);
            const float corners[4] = {1, 3, 1, 3};
            FrAddNineGrid(m->frame, {0, 0, paint->width, paint->height}, corners, name, {32, 32}, 0, 0, 0, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

class CBodyScale : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        HFrame label = FrCreate(frame, 0x24000, kCrBodyLabel, CtlTextProc, uintptr_t(TextEncodeString(kLabelText)),
                                L"Label");
        FrSetFont(label, 8);
        const uint32_t colour = 0xFFFFEAB8;
        FrSend(label, kCtlTextSetColour, &colour);
        FrSend(label, kCtlTextSetEffects, 16);
        FrMouseSetFlags(label, 0, ~0u);
        const CtlSliderRange range = {-8, 7};
        FrCreate(frame, kCtlSliderVertical, kCrBodySlider, GaugeSliderProc, uintptr_t(&range), L"ScaleSlider");
        HFrame marker = FrCreate(frame, 0, kCrBodyMarker, MarkerProc, 0, L"SliderMarker");
        FrMouseSetFlags(marker, 0, ~0u);
        FrRegisterBroadcast(frame, kFrCodeBeforeRender);
        FrSetLayoutName(frame, L"CharCreate-AppearanceBodyScale");
        for (uint32_t code : {kCrEvtField.code, kCrEvtSex.code, kCrEvtProfession.code})
            FrRegisterBroadcast(frame, code);
        Follow();
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kCrBodySlider ||
            (notify->code != kCtlSliderNotifyChanged.code && notify->code != kCtlSliderNotifyReleased.code))
            return;
        const int32_t value = FrWParam(kCtlSliderNotifyReleased, notify);
        if (value < -8 || value > 7)
            return;
        if (int32_t(CrContextGetField(context, kCrFieldBodyScale)) == value)
            return;
        CrContextSetField(context, kCrFieldBodyScale, uint32_t(value));
        CrGetServices()->playSound(kSoundStep);
    }
    void OnShownChanged(int32_t shown) override {
        if (!shown)
            return;
        FrFade(frame, 0, 1.0f, kFadeSeconds, kFrFadeFromStart);
        Follow();
    }
    void OnDestroy() override {
        HandleCloseIfSet(gauge);
        gauge = nullptr;
    }
    // The backdrop over the page's height.
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & 1))
            return;
        wchar_t name[4];
        FileIdToName(kBackdropFile, name);
        // In texels of a 1024-square stand for the picture: only the
        // ratios reach the texture coordinates.
        FrAddTexture(frame, {0, 0, paint->width, paint->height}, name, {1024, 1024}, {0, 0},
                     {1024, uint32_t(1024 * kBackdropV)}, 0, 0, 0, nullptr);
    }
    // A new layout places the children over the whole page until the scene
    // tells where its character stands.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        width = laidOut->clientWidth;
        height = laidOut->clientHeight;
        span[0] = 1.0f, span[1] = 1.0f;
        Arrange(0, height);
        Follow();
    }
    // The slider and the marker beside it from bottom to top, the label
    // above them, all centred across the page.
    void Arrange(float bottom, float top) {
        HFrame label = FrGetChild(frame, kCrBodyLabel);
        Vec2 text = {};
        FrMeasure(&text, label, {width, height});
        if (top > height - text.y)
            top = height - text.y;
        if (bottom < 0)
            bottom = 0;
        const float sliderHeight = top > bottom ? top - bottom : 0;
        FrSetRect(label, {(width - text.x) * 0.5f, bottom + sliderHeight}, text);
        FrSetRect(FrGetChild(frame, kCrBodySlider), {width * 0.5f - kMarkerWidth, bottom},
                  {kMarkerWidth, sliderHeight});
        FrSetRect(FrGetChild(frame, kCrBodyMarker), {width * 0.5f, bottom}, {kMarkerWidth, sliderHeight});
    }
    // Before every render: the children follow the character's height on
    // the screen (the scene answers it from -1 at the bottom to 1 at the
    // top of the screen, which the creation root covers), and the gauge
    // shimmers.
    void OnBeforeRender(const float* seconds) override {
        UiPregameSpan answer = {0, 0};
        if (context->scene)
            answer = FrAsk(context->scene, kUiPregameScreenSpan);
        const float reported[2] = {answer.low, answer.high};
        const bool valid = !(reported[0] == 0 && reported[1] == 0) && reported[1] <= 1 && reported[0] >= -1;
        if (!valid) {
            Follow();
            if (span[0] != 1.0f || span[1] != 1.0f) {
                span[0] = 1.0f, span[1] = 1.0f;
                Arrange(0, height);
            }
        } else if (std::fabs(reported[0] - span[0]) > kSpanMove || std::fabs(reported[1] - span[1]) > kSpanMove ||
                   FrGetEffectiveAlpha(FrGetChild(frame, kCrBodySlider)) < 0.2f) {
            span[0] = reported[0], span[1] = reported[1];
            Vec2 position = {}, size = {}, parentSize = {};
            FrGetPlacementInfo(frame, &position, &size, &parentSize, nullptr);
            Arrange((span[0] + 1) * 0.5f * parentSize.y - position.y, (span[1] + 1) * 0.5f * parentSize.y - position.y);
        }
        shimmer += seconds ? *seconds : 0;
        if (gauge) {
            GrTransformPush(kGrTransformTexture);
            GrTransformIdentity(kGrTransformTexture);
            GrTransformTranslate(kGrTransformTexture, {std::sin(shimmer * kShimmerRate) * kShimmerReach, 0, 0});
            GrModelSetTextureTransform(gauge, 0);
            GrTransformPop(kGrTransformTexture, 1);
        }
    }
    void SetGauge(HGrModel model) {
        HandleCloseIfSet(gauge);
        gauge = model ? HandleDuplicate(model) : nullptr;
    }
    // The slider shows the current entry's scale.
    void Follow() {
        const int32_t value = int32_t(CrContextGetField(context, kCrFieldBodyScale));
        FrSend(FrGetChild(frame, kCrBodySlider), kCtlSliderSetValue, uint32_t(value));
    }
    CCrContext* context = nullptr;
    float span[2] = {1.0f, 1.0f};  // the character's bottom and top the children stand for
    HGrModel gauge = nullptr;
    float shimmer = 0;
    float width = 0, height = 0;
};

}  // namespace

uintptr_t CrBodyScaleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCrEvtField.code || m->code == kCrEvtSex.code || m->code == kCrEvtProfession.code) {
        UiCtlInstanceGetObject<CBodyScale>(m)->Follow();
        return 0;
    }
    if (m->code == kCrBodyScaleGaugeModel.code) {
        UiCtlInstanceGetObject<CBodyScale>(m)->SetGauge(FrWParam(kCrBodyScaleGaugeModel, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CBodyScale>(m, w, l);
}
