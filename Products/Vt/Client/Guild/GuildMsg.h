#pragma once
#include <cstdint>

// The guild area of the game protocol: the formats of the 13 requests the
// guild windows send and of the 31 messages the server sends, whose rows
// point straight at the guild client's routines. Every send function below
// fills its record and sends it on the game connection (dropped with a log
// line when there is none). The transaction id goes first on the wire but
// last in the arguments; texts are cut to their field, terminator included.

// Property slot 15's create and destroy functions: the guild client's
// context. Called from the guild client's static initialiser.
void GuildMsgRegisterFactory();

void GuCliSendBA(const wchar_t* name, uint32_t id);                 // at most 19 characters kept
void GuCliSendBB(const wchar_t* name, uint32_t id);                 // at most 19
void GuCliSendBC(const wchar_t* text, uint32_t kind, uint32_t id);  // at most 31
void GuCliSendBD(const uint8_t guild[16], uint32_t kind, uint32_t id);
void GuCliSendBE(const uint8_t guild[16], uint32_t kind, uint32_t id);
void GuCliSendBF(const wchar_t* name, uint32_t id);  // at most 19
void GuCliSendC0(uint32_t value, uint32_t id);       // value goes out as 16 bits
void GuCliSendC1(const wchar_t* name, uint32_t id);  // at most 19
void GuCliSendC2(uint32_t id);
void GuCliSendC3(uint32_t id);
void GuCliSendC4(const wchar_t* name, uint32_t id);                 // at most 19
void GuCliSendC5(const wchar_t* text, uint32_t id);                 // at most 255
void GuCliSendC6(const wchar_t* text, uint32_t kind, uint32_t id);  // at most 31
