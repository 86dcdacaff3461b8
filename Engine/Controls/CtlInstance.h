#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include "CtlDump.h"
#include "CtlLayout.h"
#include "EdError.h"
#include "FrApi.h"
#include "FrCodes.h"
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
    void OnEnable(int32_t enable) {}
    void OnInsets(float* insets) {}
    void OnKeyDown(const FrKeyMsg* key) {}
    void OnMouseDown(const FrMouseMsg* mouse) {}
    void OnMouseOver(uint32_t entered) {}
    void OnDragEnd(const FrDragMsg* drag) {}
    void OnDragUpdate(const FrDragMsg* drag) {}
    void OnDrop(const FrDragMsg* drag) {}
    void OnDropTarget(uint32_t isTarget) {}
    void OnDragOver(const FrDragMsg* drag) {}
    void OnMouseMove(const FrMouseMsg* mouse) {}
    void OnMouseUp(const FrMouseMsg* mouse) {}
    void OnChildNotify(FrNotifyRecord* notify) {}
    void OnOwnNotify(FrNotifyRecord* notify, uintptr_t* result) {}
    void OnMoved(const FrMovedRecord* moved) {}
    void OnRender(const FrRenderInfo* render) {}
    void OnShow(int32_t show) {}
    void OnTextDecoded(const FrDecodedText* decoded) {}
    void OnTimer(const FrTimerMsg* timer) {}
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

// The class's name as the compiler spells the template's argument, for
// the frame-tree dump: "[with T = Name]" in GCC's and Clang's spelling.
template <class T>
const char* CtlInstanceKind() {
    static char name[96];
    if (!name[0]) {
        const char* at = strstr(__PRETTY_FUNCTION__, "T = ");
        uint32_t n = 0;
        if (at)
            for (at += 4; at[n] && at[n] != ']' && at[n] != ';' && n + 1 < sizeof name; ++n)
                name[n] = at[n];
        if (!n)
            name[n++] = '?';
        name[n] = 0;
    }
    return name;
}

template <class T>
uintptr_t CtlInstanceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        T::OnPreCreate(FrWParam(kFrCodePreCreate, w));
        break;
    case kFrCodeFirstUse.code:
        FrDumpDescribe(CtlInstanceProc<T>, CtlInstanceKind<T>(), false, nullptr);
        T::OnFirstUse();
        break;
    case kFrCodeLastFrame.code:
        T::OnLastFrame();
        break;
    case kFrCodeCreate.code: {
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
    case kFrCodeDestroy.code: {
        T* object = CtlInstanceGetObject<T>(m);
        object->~T();
        MemFree(object);
        *m->userData = 0;
        break;
    }
    case kFrCodeMeasure.code: {
        uintptr_t result = FrDefProc(m, w, l);
        CtlInstanceGetObject<T>(m)->OnMeasure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    case kFrCodeBoxRequest.code: CtlInstanceGetObject<T>(m)->OnBoxRequest(FrWParam(kFrCodeBoxRequest, w)); break;
    case kFrCodeChar.code: CtlInstanceGetObject<T>(m)->OnChar(FrWParam(kFrCodeChar, w)); break;
    case kFrCodeMayClose.code: CtlInstanceGetObject<T>(m)->OnMayClose(FrLParam(kFrCodeMayClose, l)); break;
    case kFrCodePaint.code: CtlInstanceGetObject<T>(m)->OnPaint(FrWParam(kFrCodePaint, w)); break;
    case kFrCodeEnable.code: CtlInstanceGetObject<T>(m)->OnEnable(FrWParam(kFrCodeEnable, w)); break;
    case kFrCodeInsets.code: CtlInstanceGetObject<T>(m)->OnInsets(FrLParam(kFrCodeInsets, l)); break;
    case kFrCodeKeyDown.code: CtlInstanceGetObject<T>(m)->OnKeyDown(FrWParam(kFrCodeKeyDown, w)); break;
    case kFrCodeMouseDown.code: CtlInstanceGetObject<T>(m)->OnMouseDown(FrWParam(kFrCodeMouseDown, w)); break;
    case kFrCodeMouseOver.code: CtlInstanceGetObject<T>(m)->OnMouseOver(FrWParam(kFrCodeMouseOver, w)); break;
    case kFrCodeDragEnd.code: CtlInstanceGetObject<T>(m)->OnDragEnd(FrWParam(kFrCodeDragEnd, w)); break;
    case kFrCodeDragUpdate.code: CtlInstanceGetObject<T>(m)->OnDragUpdate(FrWParam(kFrCodeDragUpdate, w)); break;
    case kFrCodeDrop.code: CtlInstanceGetObject<T>(m)->OnDrop(FrWParam(kFrCodeDrop, w)); break;
    case kFrCodeDropTarget.code: CtlInstanceGetObject<T>(m)->OnDropTarget(FrWParam(kFrCodeDropTarget, w)); break;
    case kFrCodeDragOver.code: CtlInstanceGetObject<T>(m)->OnDragOver(FrWParam(kFrCodeDragOver, w)); break;
    case kFrCodeMouseMove.code: CtlInstanceGetObject<T>(m)->OnMouseMove(FrWParam(kFrCodeMouseMove, w)); break;
    case kFrCodeMouseUp.code: CtlInstanceGetObject<T>(m)->OnMouseUp(FrWParam(kFrCodeMouseUp, w)); break;
    case kFrCodeChildNotify.code: CtlInstanceGetObject<T>(m)->OnChildNotify(FrWParam(kFrCodeChildNotify, w)); break;
    case kFrCodeOwnNotify.code:
        CtlInstanceGetObject<T>(m)->OnOwnNotify(FrWParam(kFrCodeOwnNotify, w), FrLParam(kFrCodeOwnNotify, l));
        break;
    case kFrCodeMoved.code: CtlInstanceGetObject<T>(m)->OnMoved(FrWParam(kFrCodeMoved, w)); break;
    case kFrCodeRender.code: CtlInstanceGetObject<T>(m)->OnRender(FrWParam(kFrCodeRender, w)); break;
    case kFrCodeShow.code: CtlInstanceGetObject<T>(m)->OnShow(FrWParam(kFrCodeShow, w)); break;
    case kFrCodeLaidOut.code: CtlInstanceGetObject<T>(m)->OnArrange(FrWParam(kFrCodeLaidOut, w)); break;
    case kFrCodeTextDecoded.code: CtlInstanceGetObject<T>(m)->OnTextDecoded(FrWParam(kFrCodeTextDecoded, w)); break;
    case kFrCodeTimer.code: CtlInstanceGetObject<T>(m)->OnTimer(FrWParam(kFrCodeTimer, w)); break;
    case kFrCodeDrawStart: CtlInstanceGetObject<T>(m)->OnUpdate(w); break;
    case kFrCodeTimeStep: CtlInstanceGetObject<T>(m)->OnTimeStep(w); break;
    case kFrCodeKeyMapChanged: CtlInstanceGetObject<T>(m)->OnKeyMapChanged(); break;
    case kFrCodeLanguage: CtlInstanceGetObject<T>(m)->OnLanguage(w); break;
    case kFrCodeHoverChanged: CtlInstanceGetObject<T>(m)->OnHoverChanged(w); break;
    case kFrCodePosted: CtlInstanceGetObject<T>(m)->OnPosted(w); break;
    case kFrCodeDrawUpdate: CtlInstanceGetObject<T>(m)->OnBeforeRender(FrWParam(kFrEvtDrawUpdate, w)); break;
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
