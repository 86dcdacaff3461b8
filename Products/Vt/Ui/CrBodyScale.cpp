/*
 * Builds the body scale page's label, slider and marker children and lays them out. Slider
 * notifications write the field through the context and play a step sound. The field, sex and
 * profession broadcasts, showing and resizing all call Follow, which pushes the field back into
 * the slider.
 */
#include "CrAppearance.h"
#include "CrContext.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

// The body scale page: a vertical slider of the body scale's whole steps
// (-8 to 7) with its label and a marker beside it. The value lives in the
// current appearance entry only; the slider follows it whenever the entry
// changes or another entry becomes current.

namespace {

constexpr uint32_t kLabelText = 418;
constexpr uint32_t kSoundStep = 175332;
constexpr uint32_t kMarkerFile = 164463;  // 32 x 32 nine-grid
constexpr float kFadeSeconds = 1.0f;
constexpr float kMarkerWidth = 32;

// Paints the marker's nine-grid at full size when layer bit 1 is asked for; every message then
// goes on to FrDefProc.
uintptr_t MarkerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint && w) {
        const auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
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
        // The creation word carries the context used by every later field read and write.
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        HFrame label = FrCreate(frame, 0x24000, kCrBodyLabel, CtlTextProc, uintptr_t(TextEncodeString(kLabelText)),
                                L"Label");
        FrSetFont(label, 8);
        const uint32_t colour = 0xFFFFEAB8;
        FrSendMessage(label, kCtlTextSetColour, uintptr_t(&colour), 0);
        FrSendMessage(label, kCtlTextSetEffects, 16, 0);
        const CtlSliderRange range = {-8, 7};
        FrCreate(frame, kCtlSliderVertical, kCrBodySlider, CtlSliderProc, uintptr_t(&range), L"ScaleSlider");
        FrCreate(frame, 0, kCrBodyMarker, MarkerProc, 0, L"SliderMarker");
        FrSetLayoutName(frame, L"CharCreate-AppearanceBodyScale");
        // These broadcasts reach CrBodyScaleProc, which calls Follow.
        for (uint32_t code : {kCrEvtField, kCrEvtSex, kCrEvtProfession})
            FrRegisterBroadcast(frame, code);
        Follow();
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId != kCrBodySlider ||
            (notify->code != kCtlSliderNotifyChanged && notify->code != kCtlSliderNotifyReleased))
            return;
        const int32_t value = int32_t(notify->wparam);
        // Values outside the slider's range are ignored.
        if (value < -8 || value > 7)
            return;
        // An unchanged value writes nothing and plays no sound, so repeated notices for one step
        // are silent.
        if (int32_t(CrContextGetField(context, kCrFieldBodyScale)) == value)
            return;
        CrContextSetField(context, kCrFieldBodyScale, uint32_t(value));
        CrGetServices()->playSound(kSoundStep);
    }
    void OnShownChanged(uintptr_t shown) override {
        if (!shown)
            return;
        // Fades in from nothing over one second each time the page is shown, and brings the slider
        // up to date with changes made while it was hidden.
        FrFade(frame, 0, 1.0f, kFadeSeconds, kFrFadeFromStart);
        Follow();
    }
    // The label over the slider, the marker beside it, the page centred.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        const float w = laidOut->clientWidth, h = laidOut->clientHeight;
        HFrame label = FrGetChild(frame, kCrBodyLabel);
        Vec2 text = {};
        FrMeasure(&text, label, {w, h});
        // Width 100, height 200, label 40 by 12: the label sits at (30, 188), and the slider and
        // marker are 188 tall, left and right of x = 50.
        FrSetRect(label, {(w - text.x) * 0.5f, h - text.y}, text);
        // A label taller than the page leaves the slider at zero height, not a negative one.
        const float sliderHeight = h - text.y > 0 ? h - text.y : 0;
        FrSetRect(FrGetChild(frame, kCrBodySlider), {w * 0.5f - kMarkerWidth, 0}, {kMarkerWidth, sliderHeight});
        FrSetRect(FrGetChild(frame, kCrBodyMarker), {w * 0.5f, 0}, {kMarkerWidth, sliderHeight});
        Follow();
    }
    // The slider shows the current entry's scale.
    void Follow() {
        const int32_t value = int32_t(CrContextGetField(context, kCrFieldBodyScale));
        // A negative scale goes as its 32-bit pattern: -3 is sent as 0xFFFFFFFD.
        FrSendMessage(FrGetChild(frame, kCrBodySlider), kCtlSliderSetValue, uint32_t(value), 0);
    }
    CCrContext* context = nullptr;
};

}  // namespace

uintptr_t CrBodyScaleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCrEvtField || m->code == kCrEvtSex || m->code == kCrEvtProfession) {
        UiCtlInstanceGetObject<CBodyScale>(m)->Follow();
        return 0;
    }
    // Other control codes are answered with 0 without reaching the instance.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CBodyScale>(m, w, l);
}
