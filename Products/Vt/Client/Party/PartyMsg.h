#pragma once
#include <cstdint>

// The party area of the game protocol: the formats of the 27 messages the
// party windows, the party search and the screen manager send, and of the
// 52 the server sends, whose rows point straight at the party client's
// routines. Every send function below fills its record and sends it on the
// game connection (dropped with a log line when there is none); strings are
// cut to their field, terminator included.

// Property slot 19's create and destroy functions: the party client's
// context. Called from the party client's static initialiser.
void PartyMsgRegisterFactory();

void PyCliSend9F();
void PyCliSendA0();
void PyCliSendA1();
void PyCliSendA2(uint32_t on);
void PyCliSendA3(uint32_t party);
void PyCliSendA4(uint32_t party);
void PyCliSendA5(uint32_t party);
void PyCliSendA6(uint32_t id);
void PyCliSendA7(uint32_t id);
void PyCliSendA8(const wchar_t* name);  // at most 19 characters kept
void PyCliSendA9();
void PyCliSendAA();
void PyCliSendAB(uint32_t index, const wchar_t* text);  // at most 63 characters kept
void PyCliSendAC(uint32_t value);
void PyCliSendAD(uint32_t map, uint32_t value, uint32_t byteValue);
void PyCliSendAE();
void PyCliSendAF(uint32_t id);
void PyCliSendB0(uint32_t id);
void PyCliSendB1(uint32_t value, const wchar_t* text, uint32_t id);  // at most 31 characters kept
void PyCliSendB2();
void PyCliSendB3(uint32_t id);
void PyCliSendB4(uint32_t id);
void PyCliSendB5(uint32_t value);
void PyCliSendB6(uint32_t value);
void PyCliSendB7(const uint8_t block[16], uint32_t value);
// The message carries the low 8 bits of value as its fourth field.
void PyCliSendB8(uint32_t a, uint32_t b, uint32_t c, uint32_t value, uint32_t e);
void PyCliSendB9(uint32_t value);
