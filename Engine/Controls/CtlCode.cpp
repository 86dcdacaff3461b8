/*
 * Gives each control code from 70 up one or more one-line senders, so callers need not build the
 * wparam and lparam forms by hand. Every public function goes through Send to FrSendMessage. The
 * helpers in the anonymous namespace build the forms that pass a pointer: a result word preset to
 * 0 (Out, PtrOut), a copy of a value (ArgPtr) or a FrCodePair (Pair). Those pointers point at
 * locals of the helper, so they stay good only while FrSendMessage runs, and a receiver must not
 * keep them.
 */
#include "CtlCode.h"
#include "EdError.h"

namespace {

// The only path to FrSendMessage here. Its return value is dropped, so every answer comes back
// through a result word or pair that the receiver writes.
void Send(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    FrSendMessage(frame, code, wparam, lparam);
}

// The word is zero before the send, so a receiver that writes nothing yields 0. Because of this,
// the Out and OutZero senders of one code send identical messages.
uint32_t Out(HFrame frame, uint32_t code, uintptr_t wparam) {
    uint32_t word = 0;
    Send(frame, code, wparam, uintptr_t(&word));
    return word;
}

uint32_t PtrOut(HFrame frame, uint32_t code) {
    uint32_t word = 0;
    Send(frame, code, uintptr_t(&word), 0);
    return word;
}

// The value is passed by address rather than in wparam. The receiver reads the copy, and any
// change it makes to it is not returned.
void ArgPtr(HFrame frame, uint32_t code, uint32_t value) {
    uint32_t copy = value;
    Send(frame, code, uintptr_t(&copy), 0);
}

void Pair(HFrame frame, uint32_t code, uintptr_t first, uintptr_t second) {
    FrCodePair pair = {first, second};
    Send(frame, code, uintptr_t(&pair), 0);
}

}  // namespace

void FrSendCode70(HFrame frame) { Send(frame, 70, 0, 0); }
void FrSendCode70Lp(HFrame frame, uintptr_t lparam) { Send(frame, 70, 0, lparam); }
uint32_t FrSendCode70OutZero(HFrame frame) { return Out(frame, 70, 0); }
void FrSendCode71Arg(HFrame frame, uintptr_t value) { Send(frame, 71, value, 0); }
uint32_t FrSendCode71Out(HFrame frame) { return Out(frame, 71, 0); }
uint32_t FrSendCode71OutZero(HFrame frame) { return Out(frame, 71, 0); }
void FrSendCode72(HFrame frame) { Send(frame, 72, 0, 0); }
void FrSendCode72Arg(HFrame frame, uintptr_t value) { Send(frame, 72, value, 0); }
uint32_t FrSendCode72Out(HFrame frame) { return Out(frame, 72, 0); }
uint32_t FrSendCode72OutZero(HFrame frame) { return Out(frame, 72, 0); }
void FrSendCode73(HFrame frame) { Send(frame, 73, 0, 0); }
uint32_t FrSendCode73Out(HFrame frame) { return Out(frame, 73, 0); }
uint32_t FrSendCode73OutZero(HFrame frame) { return Out(frame, 73, 0); }
void FrSendCode73ArgPtr(HFrame frame, uint32_t value) { ArgPtr(frame, 73, value); }
void FrSendCode73Pair(HFrame frame, uintptr_t first, uintptr_t second) { Pair(frame, 73, first, second); }
void FrSendCode74Arg(HFrame frame, uintptr_t value) { Send(frame, 74, value, 0); }
uint32_t FrSendCode74ArgOut(HFrame frame, uintptr_t value) { return Out(frame, 74, value); }
uint32_t FrSendCode74PtrOut(HFrame frame) { return PtrOut(frame, 74); }
uint32_t FrSendCode74OutZero(HFrame frame) { return Out(frame, 74, 0); }

// The receiver writes into a local pair, not into out itself. out is assigned only after the send,
// so it holds 0 in every word the receiver leaves alone.
void FrSendCode74PairOut(FrCodePair* out, HFrame frame) {
    ASSERT(out);
    FrCodePair pair = {0, 0};
    Send(frame, 74, uintptr_t(&pair), 0);
    *out = pair;
}

void FrSendCode75Arg(HFrame frame, uintptr_t value) { Send(frame, 75, value, 0); }
uint32_t FrSendCode75ArgOut(HFrame frame, uintptr_t value) { return Out(frame, 75, value); }
uint32_t FrSendCode76ArgOut(HFrame frame, uintptr_t value) { return Out(frame, 76, value); }
void FrSendCode76ArgPtr(HFrame frame, uint32_t value) { ArgPtr(frame, 76, value); }
uint32_t FrSendCode76PtrOut(HFrame frame) { return PtrOut(frame, 76); }
void FrSendCode76Pair(HFrame frame, uintptr_t first, uintptr_t second) { Pair(frame, 76, first, second); }
void FrSendSetText(HFrame frame, const uint16_t* text) { Send(frame, 76, uintptr_t(text), 0); }
void FrSendCode77Arg(HFrame frame, uintptr_t value) { Send(frame, 77, value, 0); }
uint32_t FrSendCode77Out(HFrame frame) { return Out(frame, 77, 0); }
void FrSendCode77Pair(HFrame frame, uintptr_t first, uintptr_t second) { Pair(frame, 77, first, second); }
void FrSendCode78Arg(HFrame frame, uintptr_t value) { Send(frame, 78, value, 0); }
uint32_t FrSendCode78ArgOut(HFrame frame, uintptr_t value) { return Out(frame, 78, value); }

// first carries the index in and second, preset to 0, carries the answer out, so 0 comes back when
// the receiver does not write.
uintptr_t FrSendCode78PairOut(HFrame frame, uintptr_t index) {
    FrCodePair pair = {index, 0};
    Send(frame, 78, uintptr_t(&pair), 0);
    return pair.second;
}

void FrSendCode79(HFrame frame) { Send(frame, 79, 0, 0); }
void FrSendCode79Arg(HFrame frame, uintptr_t value) { Send(frame, 79, value, 0); }
void FrSendCode80(HFrame frame) { Send(frame, 80, 0, 0); }
void FrSendCode80Arg(HFrame frame, uintptr_t value) { Send(frame, 80, value, 0); }
void FrSendCode80ArgPtr(HFrame frame, uint32_t value) { ArgPtr(frame, 80, value); }
void FrSendCode81Arg(HFrame frame, uintptr_t value) { Send(frame, 81, value, 0); }
void FrSendCode82Arg(HFrame frame, uintptr_t value) { Send(frame, 82, value, 0); }
void FrSendCode83Arg(HFrame frame, uintptr_t value) { Send(frame, 83, value, 0); }
void FrSendCode84Arg(HFrame frame, uintptr_t value) { Send(frame, 84, value, 0); }
void FrSendCode86(HFrame frame) { Send(frame, 86, 0, 0); }
void FrSendCode88Arg(HFrame frame, uintptr_t value) { Send(frame, 88, value, 0); }
