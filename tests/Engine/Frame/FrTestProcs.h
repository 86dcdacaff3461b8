#pragma once
#include "EvtBareContext.h"
#include "FrCodes.h"
#include "FrFont.h"
#include "FrLocal.h"
#include "FrText.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

// Frame procedures that write down every call they get, for comparing the
// framework's sequences with the expected ones. Procedure n answers as
// s_behaviour[n] says; the framework runs on a bare event context.
namespace FrTest {

// Fonts, language, size level and text styles back to the start's.
inline void ResetFonts() {
    FrFontSetLanguage(0);
    FrFontSetSizeLevel(0);
    FrFontClearDefs();
    FrTextClearStyles();
}

struct Call {
    char proc;
    uint32_t code;
    HFrame frame;
    uintptr_t wparam;
    uintptr_t lparam;
    bool hasUserData;
    uint32_t style;
    uint32_t flags;
    uint32_t index;
    uint32_t state;       // the frame's state word, 0 for frame 0
    uintptr_t initial;    // code 9: the word wparam points at
    uint32_t notify;      // codes 46 and 47: the notification code
};

inline std::vector<Call> s_calls;

struct Behaviour {
    char name = '?';
    FrProc base = nullptr;        // named on code 4
    uint32_t baseFlags = 0;
    bool giveBaseUserData = false;
    uintptr_t baseUserData = 0;
    uint32_t addStyle = 0;        // added on code 4
    bool passOn = false;          // codes from 70 go on with FrDefProc
    uintptr_t answer = 0;         // else the answer to codes from 70 and to 46
    // Runs after the call is written down, before the answer.
    std::function<void(const FrMessage*, uintptr_t, uintptr_t)> hook;
};

constexpr int kProcCount = 8;
inline Behaviour s_behaviour[kProcCount];

inline uintptr_t Answer(int n, const FrMessage* m, uintptr_t w, uintptr_t l) {
    Behaviour& b = s_behaviour[n];
    Call call = {b.name, m->code, m->frame, w, l, m->userData != nullptr, m->style, m->flags, m->index, 0, 0, 0};
    if (m->frame && FrIsValid(m->frame))
        call.state = FrGetRecord(m->frame)->state;
    if (m->code == kFrCodeCreate.code)
        call.initial = *reinterpret_cast<const uintptr_t*>(w);
    if (m->code == kFrCodeChildNotify.code || m->code == kFrCodeOwnNotify.code)
        call.notify = reinterpret_cast<const FrNotifyRecord*>(w)->code;
    s_calls.push_back(call);
    if (m->code == kFrCodePreCreate.code) {
        auto* record = reinterpret_cast<const FrCreateRecord*>(w);
        *record->style |= b.addStyle;
        if (b.base) {
            *record->base = b.base;
            *record->baseFlags = b.baseFlags;
            if (b.giveBaseUserData)
                *record->baseUserData = b.baseUserData;
        }
    }
    if (b.hook)
        b.hook(m, w, l);
    if (m->code == kFrCodeChildNotify.code)
        return b.answer;
    if (m->code >= kFrFirstControlCode)
        return b.passOn ? FrDefProc(m, w, l) : b.answer;
    return 0;
}

template <int N>
uintptr_t Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return Answer(N, m, w, l);
}

inline const FrProc kProcs[kProcCount] = {Proc<0>, Proc<1>, Proc<2>, Proc<3>,
                                          Proc<4>, Proc<5>, Proc<6>, Proc<7>};
// Named for the tests: P the creation procedure, B and C its bases, Q a
// parent, D an added handler, W windows, X another.
inline const FrProc P = kProcs[0], B = kProcs[1], C = kProcs[2], Q = kProcs[3], D = kProcs[4],
                    W = kProcs[5], X = kProcs[6], Y = kProcs[7];

// The calls that pass the filter as "P9 B11 ...", in order.
inline std::string Codes(const std::function<bool(const Call&)>& keep = nullptr) {
    std::string text;
    for (const Call& c : s_calls) {
        if (keep && !keep(c))
            continue;
        if (!text.empty())
            text += ' ';
        text += c.proc;
        text += std::to_string(c.code);
    }
    return text;
}

// Only the calls about one frame.
inline std::string CodesOf(HFrame frame) {
    return Codes([frame](const Call& c) { return c.frame == frame; });
}

inline std::vector<Call> CallsWith(uint32_t code) {
    std::vector<Call> out;
    for (const Call& c : s_calls)
        if (c.code == code)
            out.push_back(c);
    return out;
}

inline void Step(uint32_t ms = 16) {
    EvtInfo info = {0, kEvtTimeStep, 4, nullptr, nullptr};
    FrOnTimeStep(&info, &ms);
}

inline HFrame Root() { return FrGetRoot()->chain.handle; }

// The framework started on a bare context for each test, stopped after it,
// with every frame and graphics object of the test gone.
struct FrFixture : EvtBareContext {
    LiveObjectCheck live;
    void SetUp() override {
        EvtBareContext::SetUp();
        live.Start(LiveFrameKinds());
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        FrInitialize(nullptr);
        s_calls.clear();
    }
    void TearDown() override {
        // Hooks may hold the test's locals: none runs once the test is over.
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        StopFramework();
        live.Finish();
        EvtBareContext::TearDown();
    }
    // What the fixture made for the framework goes after it, before the
    // objects are counted.
    virtual void StopFramework() { FrShutdown(); }
};

}  // namespace FrTest
