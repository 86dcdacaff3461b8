#pragma once
#include <cstdint>
#include "FrApi.h"

// One-line senders of the controls' codes (70 and up) through
// FrSendMessage. A name stands for one code in one argument form; what the
// code means is the receiving control's. Forms:
//   Arg     wparam = the argument
//   Out     lparam points at a result word (preset to 0) that is returned
//   OutZero the same; receivers may rely on the 0
//   PtrOut  wparam points at a result word preset to 0 that is returned
//   ArgPtr  wparam points at a copy of the argument
//   Pair    wparam points at a FrCodePair of the two arguments
//   ArgOut  wparam = the argument, lparam points at the result word
//   Lp      wparam 0, lparam = the caller's

// Pointer-sized, so that either word may carry a handle or a pointer.
struct FrCodePair {
    uintptr_t first;
    uintptr_t second;
};

void FrSendCode70(HFrame frame);
void FrSendCode70Lp(HFrame frame, uintptr_t lparam);
uint32_t FrSendCode70OutZero(HFrame frame);
void FrSendCode71Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode71Out(HFrame frame);
uint32_t FrSendCode71OutZero(HFrame frame);
void FrSendCode72(HFrame frame);
void FrSendCode72Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode72Out(HFrame frame);
uint32_t FrSendCode72OutZero(HFrame frame);
void FrSendCode73(HFrame frame);
uint32_t FrSendCode73Out(HFrame frame);
uint32_t FrSendCode73OutZero(HFrame frame);
void FrSendCode73ArgPtr(HFrame frame, uint32_t value);
void FrSendCode73Pair(HFrame frame, uintptr_t first, uintptr_t second);
void FrSendCode74Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode74ArgOut(HFrame frame, uintptr_t value);
uint32_t FrSendCode74PtrOut(HFrame frame);
uint32_t FrSendCode74OutZero(HFrame frame);
// The receiver fills the pair that wparam points at (preset {0, 0}).
void FrSendCode74PairOut(FrCodePair* out, HFrame frame);
void FrSendCode75Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode75ArgOut(HFrame frame, uintptr_t value);
uint32_t FrSendCode76ArgOut(HFrame frame, uintptr_t value);
void FrSendCode76ArgPtr(HFrame frame, uint32_t value);
uint32_t FrSendCode76PtrOut(HFrame frame);
void FrSendCode76Pair(HFrame frame, uintptr_t first, uintptr_t second);
// Code 76 with the (encoded) text in wparam: the set-text code of labels
// and buttons.
void FrSendSetText(HFrame frame, const uint16_t* text);
void FrSendCode77Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode77Out(HFrame frame);
void FrSendCode77Pair(HFrame frame, uintptr_t first, uintptr_t second);
void FrSendCode78Arg(HFrame frame, uintptr_t value);
uint32_t FrSendCode78ArgOut(HFrame frame, uintptr_t value);
// wparam points at {index, 0}; the receiver answers in the second word.
uintptr_t FrSendCode78PairOut(HFrame frame, uintptr_t index);
void FrSendCode79(HFrame frame);
void FrSendCode79Arg(HFrame frame, uintptr_t value);
void FrSendCode80(HFrame frame);
void FrSendCode80Arg(HFrame frame, uintptr_t value);
void FrSendCode80ArgPtr(HFrame frame, uint32_t value);
void FrSendCode81Arg(HFrame frame, uintptr_t value);
void FrSendCode82Arg(HFrame frame, uintptr_t value);
void FrSendCode83Arg(HFrame frame, uintptr_t value);
void FrSendCode84Arg(HFrame frame, uintptr_t value);
void FrSendCode86(HFrame frame);
void FrSendCode88Arg(HFrame frame, uintptr_t value);
