/*
 * Implements the two tooltip frames: a fixed-text tip and a live tip whose text comes from a
 * UiTipSource. Both answer the pre-create question with UiCtlTipProc through FrAnswerTipProc, put
 * their text in one markup child and measure by that child within a width chosen by style. The
 * live tip builds its source from the creation record's factory, registers the broadcasts the
 * source lists, and offers it the other messages, resetting the child's text whenever the source
 * answers nonzero.
 */
#include "UiTip.h"
#include "FrCodes.h"
#include "UiCtlTip.h"
#include "UiCtlInstance.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"

namespace {

constexpr uint32_t kTextStyle = 640;
constexpr int32_t kTextChild = 0;

// The markup child that shows the text; it leaves the mouse to the
// framework, which hides the tip when the mouse leaves its owner.
HFrame CreateText(HFrame tip, const uint16_t* text) {
    HFrame child = FrCreate(tip, kTextStyle, kTextChild, CtlTextMlProc, 0, nullptr);
    FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
    CtlTextMlSetText(child, text);
    return child;
}

// A wide text wraps at the tip's width limit rather than running across
// the screen.
void Measure(HFrame tip, const FrMeasureRecord* record) {
    // With no style bit and 300 units on offer, the limit is 300; with 500 on offer it stays at
    // 400.
    float limit = FrTestStyle(tip, kUiTipStyleNarrow) ? 200.0f : FrTestStyle(tip, kUiTipStyleWide) ? 600.0f : 400.0f;
    if (record->availableWidth < limit)
        limit = record->availableWidth;
    FrMeasure(record->size, FrGetChild(tip, kTextChild), {limit, record->availableHeight});
}

class UiTipText : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        auto* text = reinterpret_cast<const uint16_t*>(create[0]);
        ASSERT(text);
        CreateText(frame, text);
    }
    void OnMeasure(const FrMeasureRecord* measure) override { Measure(frame, measure); }
};

class UiTipSourceFrame : public UiClassWindow {
public:
    UiTipSource* source = nullptr;

    ~UiTipSourceFrame() { delete source; }
    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const UiTipSourceRecord*>(create[0]);
        ASSERT(record && record->factory);
        source = record->factory(record);
        ASSERT(source);
        CreateText(frame, source->GetText());
        Array<uint32_t> codes(64);
        // Each listed code becomes a broadcast to this frame, which reaches the source through
        // Offer.
        source->GetBroadcastCodes(&codes);
        for (uint32_t code : codes)
            FrRegisterBroadcast(frame, code);
    }
    void OnMeasure(const FrMeasureRecord* measure) override { Measure(frame, measure); }
    void Offer(uint32_t code, uintptr_t w, uintptr_t l) {
        if (source->OnMessage(code, w, l))
            CtlTextMlSetText(FrGetChild(frame, kTextChild), source->GetText());
    }
};

}  // namespace

// Tooltip frames wear the product's tooltip look.
void FrAnswerTipProc(const FrMessage* m, uintptr_t w) {
    ASSERT(m->code == kFrCodePreCreate.code);
    *FrWParam(kFrCodePreCreate, w)->base = UiCtlTipProc;
}

uintptr_t UiTipTextProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrAnswerTipProc(m, w);
        return 0;
    }
    return UiCtlInstance<UiTipText>(m, w, l);
}

uintptr_t UiTipSourceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        FrAnswerTipProc(m, w);
        return 0;
    // Create, destroy and measure go to the instance alone and are not offered to the source.
    case kFrCodeCreate.code:
    case kFrCodeDestroy.code:
    case kFrCodeMeasure.code:
        break;
    default:
        // A zero user word means the object is not made yet or is already gone, so nothing is
        // offered.
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<UiTipSourceFrame>(m)->Offer(m->code, w, l);
        break;
    }
    return UiCtlInstance<UiTipSourceFrame>(m, w, l);
}
