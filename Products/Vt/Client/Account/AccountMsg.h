#pragma once
#include <cstdint>

// The account area of the game protocol: twelve messages from the server
// about the account (counters, unlocked heroes, PvP upgrades and skills, a
// text) and none to it. Each row's routine unpacks the record and hands the
// fields to the account client's handler; each returns 1.

// The account client's static initialiser calls this to register property
// slot 10's create and destroy functions, which make and release its
// context.
void AccountMsgRegisterFactory();

uint32_t AcctCliOnMsg10(const void* record, void* user);
uint32_t AcctCliOnMsg11(const void* record, void* user);
uint32_t AcctCliOnMsg12(const void* record, void* user);
uint32_t AcctCliOnMsg13(const void* record, void* user);
uint32_t AcctCliOnMsg17(const void* record, void* user);
uint32_t AcctCliOnMsg18(const void* record, void* user);
uint32_t AcctCliOnMsg19(const void* record, void* user);
uint32_t AcctCliOnMsg1A(const void* record, void* user);
uint32_t AcctCliOnMsg1B(const void* record, void* user);
uint32_t AcctCliOnMsg1C(const void* record, void* user);
uint32_t AcctCliOnMsg1D(const void* record, void* user);
uint32_t AcctCliOnMsg1E(const void* record, void* user);
