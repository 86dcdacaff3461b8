#include "UiSpinner.h"
#include "CtlButton.h"
#include "FrRect.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kTextLiteral = 8;
constexpr uint32_t kArrowStyle = 0x300;
constexpr float kArrowWidth = 16;

class CSpinner : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The arrows are plain literals so the spinner needs no artwork of
        // its own.
        FrCreate(frame, kArrowStyle, kUiSpinnerChildUp, UiCtlButtonProc,
                 uintptr_t(TextEncodeStringArgs(kTextLiteral, 7, L"+", 0)), nullptr);
        FrCreate(frame, kArrowStyle, kUiSpinnerChildDown, UiCtlButtonProc,
                 uintptr_t(TextEncodeStringArgs(kTextLiteral, 7, L"-", 0)), nullptr);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kUiSpinnerChildDown)
            FrNotify(frame, kUiSpinnerNotifyDown);
        else if (n->childId == kUiSpinnerChildUp)
            FrNotify(frame, kUiSpinnerNotifyUp);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDockSize half = {kFrDockHeightFixed, 0, r->clientHeight / 2, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kUiSpinnerChildUp), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, &half);
        // The lower arrow takes what the upper left, not its own measure: a
        // caption taller than half the spinner would reach below it.
        FrDock(FrGetChild(frame, kUiSpinnerChildDown), kFrDockFullWidth | kFrDockFullHeight, &rest, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 up{}, down{};
        FrMeasure(&up, FrGetChild(frame, kUiSpinnerChildUp), {0, 0});
        FrMeasure(&down, FrGetChild(frame, kUiSpinnerChildDown), {0, 0});
        // The arrows stand one above the other, each as wide and as high as
        // its caption needs: narrower, the caption is not drawn at all.
        const float wide = up.x > down.x ? up.x : down.x;
        m->size->x = wide > kArrowWidth ? wide : kArrowWidth;
        m->size->y = up.y + down.y;
    }

    UiSpinnerRange range = {0, 0};
};

}  // namespace

uintptr_t UiSpinnerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiSpinnerSetRange.code) {
        if (const UiSpinnerRange* range = FrWParam(kUiSpinnerSetRange, w))
            UiCtlInstanceGetObject<CSpinner>(m)->range = *range;
        return 0;
    }
    if (m->code == kUiSpinnerGetRange.code) {
        if (UiSpinnerRange* out = FrLParam(kUiSpinnerGetRange, l))
            *out = UiCtlInstanceGetObject<CSpinner>(m)->range;
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CSpinner>(m, w, l);
}
