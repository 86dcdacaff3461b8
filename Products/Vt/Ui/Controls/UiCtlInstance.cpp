#include "UiCtlInstance.h"
#include "FrCodes.h"
#include "FrRect.h"
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kLastDispatchedCode = 67;

// One call per frame code: the slot of the code with the argument it takes.
using SlotCall = void (*)(UiClassWindow* object, uintptr_t wparam, uintptr_t lparam);

template <class R>
R* As(uintptr_t value) {
    return reinterpret_cast<R*>(value);
}

// Built by the compiler; a code without a slot holds null. Each code
// reaches one fixed slot, so a class cannot reroute a code by overriding.
constexpr auto kSlots = [] {
    std::array<SlotCall, kLastDispatchedCode + 1> t{};
    t[60] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnFrameUpdate(As<const FrTimeStepRecord>(w)); };
    t[61] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnTimeStep(As<const FrTimeStepRecord>(w)); };
    t[kFrCodeBoxRequest.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnBoxDraw(FrWParam(kFrCodeBoxRequest, w)); };
    t[kFrCodeChar.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnInputRecord(FrWParam(kFrCodeChar, w)); };
    t[kFrCodeMayClose.code] = [](UiClassWindow* o, uintptr_t, uintptr_t l) { o->OnMayClose(FrLParam(kFrCodeMayClose, l)); };
    t[kFrCodePaint.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPaint(FrWParam(kFrCodePaint, w)); };
    t[kFrCodeCreate.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnCreate(FrWParam(kFrCodeCreate, w)); };
    t[kFrCodeDestroy.code] = [](UiClassWindow* o, uintptr_t, uintptr_t) { o->OnDestroy(); };
    t[kFrCodeEnable.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnEnableChanged(FrWParam(kFrCodeEnable, w)); };
    t[kFrCodeKeyDown.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnKeyAction(FrWParam(kFrCodeKeyDown, w)); };
    t[63] = [](UiClassWindow* o, uintptr_t, uintptr_t) { o->OnKeyMapChanged(); };
    t[64] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnUiScaleChanged(w); };
    t[kFrCodeMouseDown.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseDown(FrWParam(kFrCodeMouseDown, w)); };
    t[kFrCodeMouseOver.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseEnterLeave(FrWParam(kFrCodeMouseOver, w)); };
    t[kFrCodeMouseMove.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseMove(FrWParam(kFrCodeMouseMove, w)); };
    t[kFrCodeMouseUp.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseUp(FrWParam(kFrCodeMouseUp, w)); };
    t[66] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPostedEvent(As<const FrPostedRecord>(w)); };
    t[kFrCodeChildNotify.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnChildNotify(FrWParam(kFrCodeChildNotify, w)); };
    t[kFrCodeOwnNotify.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t l) {
        o->OnOwnNotify(FrWParam(kFrCodeOwnNotify, w), FrLParam(kFrCodeOwnNotify, l));
    };
    t[kFrCodeMoved.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPlacementChanged(FrWParam(kFrCodeMoved, w)); };
    t[67] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnBeforeRender(As<const float>(w)); };
    t[kFrCodeRender.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnRenderContent(FrWParam(kFrCodeRender, w)); };
    t[kFrCodeShow.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnShownChanged(FrWParam(kFrCodeShow, w)); };
    t[kFrCodeLaidOut.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnSizeChanged(FrWParam(kFrCodeLaidOut, w)); };
    t[kFrCodeMeasure.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMeasure(FrWParam(kFrCodeMeasure, w)); };
    t[kFrCodeTextDecoded.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnTextDecoded(FrWParam(kFrCodeTextDecoded, w)); };
    t[kFrCodeTimer.code] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnTimer(FrWParam(kFrCodeTimer, w)); };
    return t;
}();

// A value no class writes as an inset: a side still holding it after the
// class's call was left unanswered.
constexpr uint32_t kUnansweredBits = 0x7FC0DEADu;

bool Unanswered(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits == kUnansweredBits;
}

// The insets query is one that a base procedure may answer too (a library
// button writes its own and stops): a class that answers it has the last
// word, while the chain below still hears the query. The class answers on
// a record of its own that starts as "no answer", so a class that keeps
// the default body leaves the base's answer; sides a class does not write
// are 0, as on the zeroed record the framework sends.
uintptr_t QueryInsets(UiClassWindow* object, const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    float* out = FrLParam(kFrCodeInsets, lparam);
    if (!out) {
        object->OnQueryInsets(nullptr);
        return FrDefProc(message, wparam, lparam);
    }
    float own[4];
    for (float& side : own)
        memcpy(&side, &kUnansweredBits, sizeof side);
    object->OnQueryInsets(own);
    const uintptr_t result = FrDefProc(message, wparam, lparam);
    bool answered = false;
    for (float side : own)
        answered = answered || !Unanswered(side);
    if (answered) {
        for (int k = 0; k < 4; ++k)
            out[k] = Unanswered(own[k]) ? 0.0f : own[k];
    }
    return result;
}

}  // namespace

uintptr_t UiClassDispatch(UiClassWindow* object, const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(object && message);
    if (message->code == kFrCodeInsets.code)
        return QueryInsets(object, message, wparam, lparam);
    if (message->code <= kLastDispatchedCode && kSlots[message->code])
        kSlots[message->code](object, wparam, lparam);
    return FrDefProc(message, wparam, lparam);
}

UiClassWindow* UiCtlInstanceGetWindow(const FrMessage* message) {
    if (!message->userData)
        AssertFail("", kUiCtlInstanceSource, 109);
    if (!*message->userData)
        AssertFail("", kUiCtlInstanceSource, 111);
    return reinterpret_cast<UiClassWindow*>(*message->userData);
}

void UiCtlInstanceFree(const FrMessage* message) {
    if (!message->userData || !*message->userData)
        return;
    MemFree(reinterpret_cast<void*>(*message->userData));
    *message->userData = 0;
}
