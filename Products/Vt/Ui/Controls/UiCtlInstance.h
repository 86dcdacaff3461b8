#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include "EdError.h"
#include "FrApi.h"
#include "FrCodes.h"
#include "Mem.h"

struct FrBoxRequest;
struct FrCharMsg;
struct FrDecodedText;
struct FrKeyMsg;
struct FrLaidOutRecord;
struct FrMeasureRecord;
struct FrMouseMsg;
struct FrMovedRecord;
struct FrPaintInfo;
struct FrPostedRecord;
struct FrTimeStepRecord;
struct FrTimerMsg;

// Product class windows: one object per frame, made when the frame's code 9
// reaches the class's procedure and destroyed on its code 11, with the
// frame's codes 1 to 67 arriving as the virtual operations below. The
// object lives in the procedure's user-data word of the frame's handler
// chain, so a class window is created with a null initial user datum; the
// creation parameter reaches OnCreate through code 9's record, whose first
// word is the value given to FrCreate.
//
// The operations keep their slots in this order (layouts of the derived
// classes depend on it): add none in between. Every operation runs before
// the framework's default handling of its code (FrDefProc), never instead
// of it. Slots 7, 11 and 12 hold places that no code reaches.
//
// A class's frame procedure answers its own control codes (70 and up) by
// fetching the object with UiCtlInstanceGetObject, may answer code 4 itself,
// and hands every other code to UiCtlInstance<Class>. Main event context
// only.
class UiClassWindow {
public:
    virtual void OnFrameUpdate(const FrTimeStepRecord* step) {}  // 0: code 60
    virtual void OnTimeStep(const FrTimeStepRecord* step) {}     // 1: code 61
    virtual void OnBoxDraw(FrBoxRequest* request) {}             // 2: code 1
    virtual void OnInputRecord(const FrCharMsg* input) {}        // 3: code 3
    virtual void OnMayClose(uint32_t* veto) {}                   // 4: code 7 (its lparam)
    virtual void OnPaint(const FrPaintInfo* paint) {}            // 5: code 8
    virtual void OnCreate(const uintptr_t* create) {}            // 6: code 9; create[0] = FrCreate's parameter
    virtual void Reserved7() {}
    virtual void OnDestroy() {}                                  // 8: code 11
    virtual void OnEnableChanged(int32_t enabled) {}             // 9: code 12
    virtual void OnQueryInsets(float* insets) {}                 // 10: code 19 (its lparam)
    virtual void Reserved11(uintptr_t) {}
    virtual void Reserved12(uintptr_t) {}
    virtual void OnKeyAction(const FrKeyMsg* key) {}             // 13: code 30
    virtual void OnKeyMapChanged() {}                            // 14: code 63
    virtual void OnUiScaleChanged(uintptr_t record) {}           // 15: code 64, const uint32_t[2] {language, flag}
    virtual void OnMouseDown(const FrMouseMsg* mouse) {}         // 16: code 34
    virtual void OnMouseEnterLeave(uint32_t entered) {}          // 17: code 35
    virtual void OnMouseMove(const FrMouseMsg* mouse) {}         // 18: code 42
    virtual void OnMouseUp(const FrMouseMsg* mouse) {}           // 19: code 44
    virtual void OnPostedEvent(const FrPostedRecord* posted) {}  // 20: code 66
    virtual void OnChildNotify(FrNotifyRecord* notify) {}        // 21: code 46
    virtual void OnOwnNotify(FrNotifyRecord* notify, uintptr_t* result) {}  // 22: code 47
    virtual void OnPlacementChanged(const FrMovedRecord* moved) {}          // 23: code 48
    virtual void OnBeforeRender(const float* seconds) {}         // 24: code 67
    virtual void OnRenderContent(const FrRenderInfo* render) {}  // 25: code 49
    virtual void OnShownChanged(int32_t shown) {}                // 26: code 50
    virtual void OnSizeChanged(const FrLaidOutRecord* laidOut) {}  // 27: code 51
    virtual void OnMeasure(const FrMeasureRecord* measure) {}    // 28: code 52
    virtual void OnTextDecoded(const FrDecodedText* decoded) {}  // 29: code 54
    virtual void OnTimer(const FrTimerMsg* timer) {}             // 30: code 55

    // The frame the object belongs to, valid for the object's whole life.
    HFrame frame = 0;

protected:
    // Objects are made and freed only by UiCtlInstance; a class that needs
    // clean-up declares its own (non-virtual) destructor, which the
    // template calls on the class itself.
    UiClassWindow() = default;
    ~UiClassWindow() = default;
    UiClassWindow(const UiClassWindow&) = delete;
    UiClassWindow& operator=(const UiClassWindow&) = delete;
};

constexpr uint32_t kUiClassSlotCount = 31;

// Reaches the slot of the message's code (1 to 67) with its argument, then
// passes the message on with FrDefProc and answers what that answers.
// Codes without a slot, and every code outside 1 to 67, only pass on. The
// insets a class answers hold over those of the procedures below it.
uintptr_t UiClassDispatch(UiClassWindow* object, const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The source name under which class objects are allocated and misuse is
// reported, as the classes' own directory sees the template.
constexpr const char* kUiCtlInstanceSource = "../Ui/Controls/UiCtlInstance";

// The object in the message's user-data word: asserts that the message has
// a word and that it holds an object.
UiClassWindow* UiCtlInstanceGetWindow(const FrMessage* message);

template <class T>
T* UiCtlInstanceGetObject(const FrMessage* message) {
    return static_cast<T*>(UiCtlInstanceGetWindow(message));
}

// Frees the object in the message's word without running a destructor, if
// there is one, and empties the word.
void UiCtlInstanceFree(const FrMessage* message);

// The class's instance callback. Before code 9 and after code 11 the word
// is empty and a message does nothing at all.
template <class T>
uintptr_t UiCtlInstance(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    static_assert(std::is_base_of_v<UiClassWindow, T>);
    if (message->code == kFrCodeCreate.code) {
        if (!message->userData || *message->userData)
            AssertFail("", kUiCtlInstanceSource, 90);
        T* object = new (MemAlloc(sizeof(T), 0, kUiCtlInstanceSource, 91)) T;
        *message->userData = reinterpret_cast<uintptr_t>(static_cast<UiClassWindow*>(object));
        UiCtlInstanceGetWindow(message)->frame = message->frame;
    }
    uintptr_t result = 0;
    if (message->userData && *message->userData)
        result = UiClassDispatch(reinterpret_cast<UiClassWindow*>(*message->userData), message, wparam, lparam);
    if (message->code == kFrCodeDestroy.code) {
        T* object = UiCtlInstanceGetObject<T>(message);
        object->~T();
        UiCtlInstanceFree(message);
    }
    return result;
}
