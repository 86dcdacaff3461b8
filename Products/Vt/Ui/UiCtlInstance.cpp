/*
 * Turns a library frame message into a call on a UiClassWindow object. A table built at compile
 * time maps each frame code to one handler slot, which receives wparam or lparam reinterpreted as
 * the record that code carries. Dispatch always ends by passing the message to FrDefProc, so a
 * handler adds to the library's default behaviour rather than replacing it. The object's address
 * lives in the word that a message's userData points to: UiCtlInstanceGetWindow reads it, and
 * UiCtlInstanceFree releases it and zeroes the word.
 */
#include "UiCtlInstance.h"
#include <array>

namespace {

// The highest code that has a slot, so the table holds 68 entries, for codes 0 to 67.
constexpr uint32_t kLastDispatchedCode = 67;

// One call per frame code: the slot of the code with the argument it takes.
using SlotCall = void (*)(UiClassWindow* object, uintptr_t wparam, uintptr_t lparam);

// Reinterprets a message word as a pointer to R, so even the float and uint32_t slots receive a
// pointer rather than a value.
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
    t[1] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnBoxDraw(As<FrBoxRequest>(w)); };
    t[3] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnInputRecord(As<const FrCharMsg>(w)); };
    // This code carries its argument in lparam, not wparam, as does code 19; code 47 passes both
    // words.
    t[7] = [](UiClassWindow* o, uintptr_t, uintptr_t l) { o->OnMayClose(As<uint32_t>(l)); };
    t[8] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPaint(As<const FrPaintInfo>(w)); };
    t[9] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnCreate(As<const uintptr_t>(w)); };
    t[11] = [](UiClassWindow* o, uintptr_t, uintptr_t) { o->OnDestroy(); };
    // Codes 12, 35, 49, 50 and 64 pass wparam through as a plain number rather than as a record
    // pointer.
    t[12] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnEnableChanged(w); };
    t[19] = [](UiClassWindow* o, uintptr_t, uintptr_t l) { o->OnQueryInsets(As<float>(l)); };
    t[30] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnKeyAction(As<const FrKeyMsg>(w)); };
    t[63] = [](UiClassWindow* o, uintptr_t, uintptr_t) { o->OnKeyMapChanged(); };
    t[64] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnUiScaleChanged(w); };
    t[34] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseDown(As<const FrMouseMsg>(w)); };
    t[35] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseEnterLeave(w); };
    t[42] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseMove(As<const FrMouseMsg>(w)); };
    t[44] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMouseUp(As<const FrMouseMsg>(w)); };
    t[66] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPostedEvent(As<const FrPostedRecord>(w)); };
    t[46] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnChildNotify(As<FrNotifyRecord>(w)); };
    t[47] = [](UiClassWindow* o, uintptr_t w, uintptr_t l) { o->OnOwnNotify(As<FrNotifyRecord>(w), As<uintptr_t>(l)); };
    t[48] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnPlacementChanged(As<const FrMovedRecord>(w)); };
    t[67] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnBeforeRender(As<const float>(w)); };
    t[49] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnRenderContent(w); };
    t[50] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnShownChanged(w); };
    t[51] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnSizeChanged(As<const FrLaidOutRecord>(w)); };
    t[52] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnMeasure(As<const FrMeasureRecord>(w)); };
    t[54] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnTextDecoded(As<const FrDecodedText>(w)); };
    t[55] = [](UiClassWindow* o, uintptr_t w, uintptr_t) { o->OnTimer(As<const FrTimerMsg>(w)); };
    return t;
}();

}  // namespace

uintptr_t UiClassDispatch(UiClassWindow* object, const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(object && message);
    // The bound test comes first, so a code above 67 never indexes past the table; a code with a
    // null slot goes straight to the default procedure.
    if (message->code <= kLastDispatchedCode && kSlots[message->code])
        kSlots[message->code](object, wparam, lparam);
    // The slot handlers return nothing, so the result is always the one FrDefProc gives.
    return FrDefProc(message, wparam, lparam);
}

UiClassWindow* UiCtlInstanceGetWindow(const FrMessage* message) {
    // The userData pointer and the word it points to must both be set; if either is zero, the
    // assertion fails.
    if (!message->userData)
        AssertFail("", kUiCtlInstanceSource, 109);
    if (!*message->userData)
        AssertFail("", kUiCtlInstanceSource, 111);
    return reinterpret_cast<UiClassWindow*>(*message->userData);
}

// Does nothing when no object is stored, and zeroing the word afterwards makes a second call a
// no-op.
void UiCtlInstanceFree(const FrMessage* message) {
    if (!message->userData || !*message->userData)
        return;
    MemFree(reinterpret_cast<void*>(*message->userData));
    *message->userData = 0;
}
