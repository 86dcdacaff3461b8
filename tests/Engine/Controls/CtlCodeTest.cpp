/*
 * Tests the FrSendCode* helpers, which send a control code to a frame with their argument in
 * wparam or lparam, behind a pointer to a word, or in a pointer to a pair. The hook installed in
 * s_behaviour[0] copies each control code and its two words into s_seen. Depending on s_form, it
 * also reads the word or pair behind a pointer and writes kAnswer, or 0x77 and kAnswer, back into
 * it. That lets a test check both what a helper sent and what it returns. s_seen and s_form are
 * shared by every case and are reset before each one.
 */
#include "CtlCode.h"
#include "CtlTestFrames.h"
#include <functional>

namespace {

using namespace CtlTest;

// The pair tests put a real pointer into first and compare the whole value. Narrower fields would
// truncate it.
static_assert(sizeof(FrCodePair::first) == sizeof(void*) && sizeof(FrCodePair::second) == sizeof(void*),
              "a pair carries image-list handles and pointers");

// What the receiving procedure saw: the code, the arguments as sent and the
// words behind the pointer argument of the form when it arrived.
struct Seen {
    uint32_t code = 0;
    uintptr_t wparam = 0;
    uintptr_t lparam = 0;
    // The marker is overwritten only when the hook reads a word, so a later pointee of 0 proves
    // the helper stored 0 there before sending.
    uint32_t pointee = 0xdeadbeefu;
    FrCodePair pair = {};
};

// kPlain only records. kLparamWord and kWparamWord read and overwrite the uint32_t at lparam or
// wparam, and kWparamPair reads the pair at wparam and overwrites both of its words.
enum Form { kPlain, kLparamWord, kWparamWord, kWparamPair };

Seen s_seen;
Form s_form = kPlain;
// The hook writes this value back, so any helper that returns the receiver's answer must return
// exactly it.
constexpr uint32_t kAnswer = 0x5a5a1234u;

class CtlCode : public CtlFrames {
protected:
    HFrame f = 0;
    void SetUp() override {
        CtlFrames::SetUp();
        s_seen = Seen();
        f = FrCreate(0, 0, 1, P, 0, nullptr);
        s_behaviour[0].hook = [](const FrMessage* m, uintptr_t w, uintptr_t l) {
            // Codes below kFrFirstControlCode, such as the frame's own traffic, are ignored, so
            // s_seen reflects only the helper's send.
            if (m->code < kFrFirstControlCode)
                return;
            s_seen.code = m->code;
            s_seen.wparam = w;
            s_seen.lparam = l;
            switch (s_form) {
            case kLparamWord:
                s_seen.pointee = *reinterpret_cast<uint32_t*>(l);
                *reinterpret_cast<uint32_t*>(l) = kAnswer;
                break;
            case kWparamWord:
                s_seen.pointee = *reinterpret_cast<uint32_t*>(w);
                *reinterpret_cast<uint32_t*>(w) = kAnswer;
                break;
            case kWparamPair: {
                auto* pair = reinterpret_cast<FrCodePair*>(w);
                s_seen.pair = *pair;
                pair->second = kAnswer;
                pair->first = 0x77;
                break;
            }
            default:
                break;
            }
        };
    }
};

// The "Arg" helpers put their argument in wparam, "Lp" puts it in lparam, and the bare forms send
// two zero words. SetText passes its string pointer as wparam. The hook never reads it here
// because s_form is kPlain.
TEST_F(CtlCode, PlainAndArgumentFormsSendTheirWords) {
    static const struct {
        const char* name;
        std::function<void(HFrame)> send;
        uint32_t code;
        uintptr_t wparam, lparam;
    } kCases[] = {
        {"70", FrSendCode70, 70, 0, 0},
        {"70Lp", [](HFrame h) { FrSendCode70Lp(h, 0x4321); }, 70, 0, 0x4321},
        {"71Arg", [](HFrame h) { FrSendCode71Arg(h, 5); }, 71, 5, 0},
        {"72", FrSendCode72, 72, 0, 0},
        {"72Arg", [](HFrame h) { FrSendCode72Arg(h, 6); }, 72, 6, 0},
        {"73", FrSendCode73, 73, 0, 0},
        {"74Arg", [](HFrame h) { FrSendCode74Arg(h, 7); }, 74, 7, 0},
        {"75Arg", [](HFrame h) { FrSendCode75Arg(h, 8); }, 75, 8, 0},
        {"SetText", [](HFrame h) { FrSendSetText(h, reinterpret_cast<const uint16_t*>(0x1000)); }, 76, 0x1000, 0},
        {"77Arg", [](HFrame h) { FrSendCode77Arg(h, 9); }, 77, 9, 0},
        {"78Arg", [](HFrame h) { FrSendCode78Arg(h, 10); }, 78, 10, 0},
        {"79", FrSendCode79, 79, 0, 0},
        {"79Arg", [](HFrame h) { FrSendCode79Arg(h, 11); }, 79, 11, 0},
        {"80", FrSendCode80, 80, 0, 0},
        {"80Arg", [](HFrame h) { FrSendCode80Arg(h, 12); }, 80, 12, 0},
        {"81Arg", [](HFrame h) { FrSendCode81Arg(h, 13); }, 81, 13, 0},
        {"82Arg", [](HFrame h) { FrSendCode82Arg(h, 14); }, 82, 14, 0},
        {"83Arg", [](HFrame h) { FrSendCode83Arg(h, 15); }, 83, 15, 0},
        {"84Arg", [](HFrame h) { FrSendCode84Arg(h, 16); }, 84, 16, 0},
        {"86", FrSendCode86, 86, 0, 0},
        {"88Arg", [](HFrame h) { FrSendCode88Arg(h, 17); }, 88, 17, 0},
    };
    s_form = kPlain;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_seen = Seen();
        c.send(f);
        EXPECT_EQ(c.code, s_seen.code);
        EXPECT_EQ(c.wparam, s_seen.wparam);
        EXPECT_EQ(c.lparam, s_seen.lparam);
    }
}

// A pointee of 0 shows each out form zeroes its word before sending, and the return of kAnswer
// shows it returns what the receiver wrote. The Arg forms keep their argument in wparam with the
// result behind lparam, and the PtrOut forms pass the result pointer in wparam and leave lparam 0.
TEST_F(CtlCode, OutFormsPresetTheWordAndReturnIt) {
    static const struct {
        const char* name;
        std::function<uint32_t(HFrame)> send;
        uint32_t code;
        Form form;
        uintptr_t wparam;  // of the forms with lparam as the result
    } kCases[] = {
        {"70OutZero", FrSendCode70OutZero, 70, kLparamWord, 0},
        {"71Out", FrSendCode71Out, 71, kLparamWord, 0},
        {"71OutZero", FrSendCode71OutZero, 71, kLparamWord, 0},
        {"72Out", FrSendCode72Out, 72, kLparamWord, 0},
        {"72OutZero", FrSendCode72OutZero, 72, kLparamWord, 0},
        {"73Out", FrSendCode73Out, 73, kLparamWord, 0},
        {"73OutZero", FrSendCode73OutZero, 73, kLparamWord, 0},
        {"74OutZero", FrSendCode74OutZero, 74, kLparamWord, 0},
        {"77Out", FrSendCode77Out, 77, kLparamWord, 0},
        {"74ArgOut", [](HFrame h) { return FrSendCode74ArgOut(h, 21); }, 74, kLparamWord, 21},
        {"75ArgOut", [](HFrame h) { return FrSendCode75ArgOut(h, 22); }, 75, kLparamWord, 22},
        {"76ArgOut", [](HFrame h) { return FrSendCode76ArgOut(h, 23); }, 76, kLparamWord, 23},
        {"78ArgOut", [](HFrame h) { return FrSendCode78ArgOut(h, 24); }, 78, kLparamWord, 24},
        {"74PtrOut", FrSendCode74PtrOut, 74, kWparamWord, 0},
        {"76PtrOut", FrSendCode76PtrOut, 76, kWparamWord, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_seen = Seen();
        s_form = c.form;
        EXPECT_EQ(kAnswer, c.send(f));
        EXPECT_EQ(c.code, s_seen.code);
        EXPECT_EQ(0u, s_seen.pointee);
        if (c.form == kLparamWord)
            EXPECT_EQ(c.wparam, s_seen.wparam);
        else
            EXPECT_EQ(0u, s_seen.lparam);
    }
}

// The value travels behind a pointer in wparam and is seen intact. The hook's write of kAnswer
// lands in the helper's own storage, since the caller passed the value by value.
TEST_F(CtlCode, ArgPtrPointsAtACopy) {
    static const struct {
        const char* name;
        void (*send)(HFrame, uint32_t);
        uint32_t code;
    } kCases[] = {
        {"73ArgPtr", FrSendCode73ArgPtr, 73},
        {"76ArgPtr", FrSendCode76ArgPtr, 76},
        {"80ArgPtr", FrSendCode80ArgPtr, 80},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_seen = Seen();
        s_form = kWparamWord;
        c.send(f, 0x3f800000u);
        EXPECT_EQ(c.code, s_seen.code);
        EXPECT_EQ(0x3f800000u, s_seen.pointee);
        EXPECT_EQ(0u, s_seen.lparam);
    }
}

// first carries a real pointer and second a small value. Both arrive unchanged through the pair at
// wparam, with lparam left 0.
TEST_F(CtlCode, PairFormsCarryTwoPointerSizedWords) {
    int here = 0;
    const uintptr_t pointer = uintptr_t(&here);
    static const struct {
        const char* name;
        void (*send)(HFrame, uintptr_t, uintptr_t);
        uint32_t code;
    } kCases[] = {
        {"73Pair", FrSendCode73Pair, 73},
        {"76Pair", FrSendCode76Pair, 76},
        {"77Pair", FrSendCode77Pair, 77},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_seen = Seen();
        s_form = kWparamPair;
        c.send(f, pointer, 31);
        EXPECT_EQ(c.code, s_seen.code);
        EXPECT_EQ(pointer, s_seen.pair.first);
        EXPECT_EQ(31u, s_seen.pair.second);
        EXPECT_EQ(0u, s_seen.lparam);
    }
    // Out pairs: both words come back; the index form answers in the second.
    s_seen = Seen();
    FrCodePair out = {1, 2};
    // The hook sees both words zero, so the helper clears the pair before sending, then hands back
    // what the receiver wrote.
    FrSendCode74PairOut(&out, f);
    EXPECT_EQ(74u, s_seen.code);
    EXPECT_EQ(0u, s_seen.pair.first);
    EXPECT_EQ(0u, s_seen.pair.second);
    EXPECT_EQ(0x77u, out.first);
    EXPECT_EQ(kAnswer, out.second);
    s_seen = Seen();
    // The index 5 goes out in first with second zeroed, and the call returns the second word the
    // receiver wrote.
    EXPECT_EQ(kAnswer, FrSendCode78PairOut(f, 5));
    EXPECT_EQ(78u, s_seen.code);
    EXPECT_EQ(5u, s_seen.pair.first);
    EXPECT_EQ(0u, s_seen.pair.second);
}

}  // namespace
