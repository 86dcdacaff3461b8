#pragma once
#include <cstdint>
#include <new>
#include "CtlLayout.h"
#include "EdError.h"
#include "FrApi.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Mem.h"

// Class windows: CtlInstanceProc<T> turns a class into a frame procedure
// that keeps one T per frame in its handler's user-data word, made on code
// 9 and destroyed on code 11, and hands the frame's codes to T's hooks.
//
// T derives from CtlWindow and hides the hooks it wants (they are found at
// compile time, so a hook it does not declare costs nothing). Class-level
// hooks are static: OnPreCreate (code 4), OnFirstUse (5), OnLastFrame (6).
// Every code but 52 passes on to the next handler after the hook; code 52
// passes on first, so that the class can override the framework's answer.
// Misuse is an assertion under "CtlInstance".

class CtlWindow {
public:
    CtlWindow() = default;
    CtlWindow(const CtlWindow&) = delete;
    CtlWindow& operator=(const CtlWindow&) = delete;
    virtual ~CtlWindow() = default;
    // Called once after OnCreate to fill the layout.
    virtual void BuildLayout(Ui::CLayout* layout) {}

    HFrame frame = 0;
    Ui::CLayout layout;

    static void OnPreCreate(FrCreateRecord* record) {}
    static void OnFirstUse() {}
    static void OnLastFrame() {}
    // wparam points at the handler's initial user data.
    void OnCreate(uintptr_t wparam) {}
    void OnArrange(const FrLaidOutRecord* record) { FrLayoutSetRect(record); }
    void OnMeasure(const FrMeasureRecord* record) { FrLayoutMeasure(record); }
    void OnBoxRequest(FrBoxRequest* request) {}
    void OnChar(const FrCharMsg* character) {}
    void OnMayClose(uint32_t* veto) {}
    void OnPaint(const FrPaintInfo* paint) {}
    void OnEnable(uintptr_t enable) {}
    void OnInsets(float* insets) {}
    void OnKeyDown(const FrKeyMsg* key) {}
    void OnMouseDown(const FrMouseMsg* mouse, uintptr_t over) {}
    void OnMouseOver(uintptr_t entered) {}
    void OnDragEnd(const FrDragMsg* drag) {}
    void OnDragUpdate(const FrDragMsg* drag) {}
    void OnDrop(const FrDragMsg* drag) {}
    void OnDropTarget(uintptr_t isTarget) {}
    void OnDragOver(const FrDragMsg* drag) {}
    void OnMouseMove(const FrMouseMsg* mouse, uintptr_t over) {}
    void OnMouseUp(const FrMouseMsg* mouse, uintptr_t over) {}
    void OnChildNotify(FrNotifyRecord* notify) {}
    void OnOwnNotify(FrNotifyRecord* notify, uintptr_t* result) {}
    void OnMoved(const FrMovedRecord* moved) {}
    void OnRender(uintptr_t wparam) {}
    void OnShow(uintptr_t show) {}
    void OnTextDecoded(const FrDecodedText* decoded) {}
    void OnTimer(uintptr_t wparam) {}
    void OnUpdate(uintptr_t wparam) {}
    void OnTimeStep(uintptr_t wparam) {}
    void OnKeyMapChanged() {}
    void OnLanguage(uintptr_t wparam) {}
    void OnHoverChanged(uintptr_t wparam) {}
    void OnPosted(uintptr_t wparam) {}
    void OnBeforeRender(const float* seconds) {}
    // Every other code, control codes included, with its arguments as sent.
    void OnMessage(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {}

    // The default arrangement: the layout in the code-51 record's frame rect.
    void FrLayoutSetRect(const FrLaidOutRecord* record) { layout.Arrange(record->frame); }
    // The default measure: the layout's size, when it has one.
    void FrLayoutMeasure(const FrMeasureRecord* record) {
        Vec2 size = layout.Measure({record->availableWidth, record->availableHeight});
        if (size.x != 0 || size.y != 0)
            *record->size = size;
    }
};

#define CTL_INSTANCE_ASSERT(cond) ASSERT_AS(cond, "CtlInstance")

// The class object of the message's handler.
template <class T>
T* CtlInstanceGetObject(const FrMessage* message) {
    CTL_INSTANCE_ASSERT(message->userData);
    CTL_INSTANCE_ASSERT(*message->userData);
    return reinterpret_cast<T*>(*message->userData);
}

template <class T>
uintptr_t CtlInstanceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case 4:
        T::OnPreCreate(reinterpret_cast<FrCreateRecord*>(w));
        break;
    case 5:
        T::OnFirstUse();
        break;
    case 6:
        T::OnLastFrame();
        break;
    case 9: {
        CTL_INSTANCE_ASSERT(m->userData && !*m->userData);
        T* object = new (MemAlloc(sizeof(T), 0, "CtlInstance", __LINE__)) T;
        *m->userData = reinterpret_cast<uintptr_t>(object);
        CTL_INSTANCE_ASSERT(*m->userData == reinterpret_cast<uintptr_t>(object));
        object->frame = m->frame;
        object->layout.Bind(m->frame);
        object->OnCreate(w);
        object->BuildLayout(&object->layout);
        break;
    }
    case 11: {
        T* object = CtlInstanceGetObject<T>(m);
        object->~T();
        MemFree(object);
        *m->userData = 0;
        break;
    }
    case 52: {
        uintptr_t result = FrDefProc(m, w, l);
        CtlInstanceGetObject<T>(m)->OnMeasure(reinterpret_cast<const FrMeasureRecord*>(w));
        return result;
    }
    case 1: CtlInstanceGetObject<T>(m)->OnBoxRequest(reinterpret_cast<FrBoxRequest*>(w)); break;
    case 3: CtlInstanceGetObject<T>(m)->OnChar(reinterpret_cast<const FrCharMsg*>(w)); break;
    case 7: CtlInstanceGetObject<T>(m)->OnMayClose(reinterpret_cast<uint32_t*>(l)); break;
    case 8: CtlInstanceGetObject<T>(m)->OnPaint(reinterpret_cast<const FrPaintInfo*>(w)); break;
    case 12: CtlInstanceGetObject<T>(m)->OnEnable(w); break;
    case 19: CtlInstanceGetObject<T>(m)->OnInsets(reinterpret_cast<float*>(l)); break;
    case 30: CtlInstanceGetObject<T>(m)->OnKeyDown(reinterpret_cast<const FrKeyMsg*>(w)); break;
    case 34: CtlInstanceGetObject<T>(m)->OnMouseDown(reinterpret_cast<const FrMouseMsg*>(w), l); break;
    case 35: CtlInstanceGetObject<T>(m)->OnMouseOver(w); break;
    case 36: CtlInstanceGetObject<T>(m)->OnDragEnd(reinterpret_cast<const FrDragMsg*>(w)); break;
    case 37: CtlInstanceGetObject<T>(m)->OnDragUpdate(reinterpret_cast<const FrDragMsg*>(w)); break;
    case 38: CtlInstanceGetObject<T>(m)->OnDrop(reinterpret_cast<const FrDragMsg*>(w)); break;
    case 39: CtlInstanceGetObject<T>(m)->OnDropTarget(w); break;
    case 40: CtlInstanceGetObject<T>(m)->OnDragOver(reinterpret_cast<const FrDragMsg*>(w)); break;
    case 42: CtlInstanceGetObject<T>(m)->OnMouseMove(reinterpret_cast<const FrMouseMsg*>(w), l); break;
    case 44: CtlInstanceGetObject<T>(m)->OnMouseUp(reinterpret_cast<const FrMouseMsg*>(w), l); break;
    case 46: CtlInstanceGetObject<T>(m)->OnChildNotify(reinterpret_cast<FrNotifyRecord*>(w)); break;
    case 47:
        CtlInstanceGetObject<T>(m)->OnOwnNotify(reinterpret_cast<FrNotifyRecord*>(w), reinterpret_cast<uintptr_t*>(l));
        break;
    case 48: CtlInstanceGetObject<T>(m)->OnMoved(reinterpret_cast<const FrMovedRecord*>(w)); break;
    case 49: CtlInstanceGetObject<T>(m)->OnRender(w); break;
    case 50: CtlInstanceGetObject<T>(m)->OnShow(w); break;
    case 51: CtlInstanceGetObject<T>(m)->OnArrange(reinterpret_cast<const FrLaidOutRecord*>(w)); break;
    case 54: CtlInstanceGetObject<T>(m)->OnTextDecoded(reinterpret_cast<const FrDecodedText*>(w)); break;
    case 55: CtlInstanceGetObject<T>(m)->OnTimer(w); break;
    case 60: CtlInstanceGetObject<T>(m)->OnUpdate(w); break;
    case 61: CtlInstanceGetObject<T>(m)->OnTimeStep(w); break;
    case 63: CtlInstanceGetObject<T>(m)->OnKeyMapChanged(); break;
    case 64: CtlInstanceGetObject<T>(m)->OnLanguage(w); break;
    case 65: CtlInstanceGetObject<T>(m)->OnHoverChanged(w); break;
    case 66: CtlInstanceGetObject<T>(m)->OnPosted(w); break;
    case 67: CtlInstanceGetObject<T>(m)->OnBeforeRender(reinterpret_cast<const float*>(w)); break;
    default:
        if (m->userData) {
            CTL_INSTANCE_ASSERT(*m->userData);
            reinterpret_cast<T*>(*m->userData)->OnMessage(m, w, l);
        }
        break;
    }
    return FrDefProc(m, w, l);
}

#undef CTL_INSTANCE_ASSERT
