#pragma once
#include <cstdint>

// The character area of the game protocol. Its receive rows (0x31 to 0xFE)
// hand each server message to its character-client routine, reshaped as
// the routine takes it. Registers property slot 11's create and destroy
// functions through the character client's own registration, so that the
// slot has one pair whichever runs last.
void CharMsgRegisterFactory();

// The unit's messages to the server. Each send function fills its record
// (fields in format order, the record size fixed by the format) and hands
// it to the game connection; without a connection the message is dropped
// with a log line naming the function and the id. Main event context only.
// A parameter named after a field is stored as it is given: a u8 or u16
// field keeps the low bits of its word. Counts come from the client's own
// windows: a count above a list's room is a bug and asserts, except for
// 0x10 (16) and 0x63 (8), which send at most that many.

// A map position as the client sends it: x, y and the plane word after it.
struct CharMsgPos {
    float x, y;
    uint32_t plane;
};
// A point without a plane.
struct CharMsgPoint {
    float x, y;
};
// The seven small fields of a guild tabard (0x3E), in field order.
struct CharMsgTabard {
    uint32_t words[7];
};

enum : uint32_t {
    kCharMsgListMax = 16,      // 0x10, 0x31, 0x50, 0x52, 0x53
    kCharMsgServiceMax = 4,    // 0x3A
    kCharMsgDataMax = 256,     // 0x4B
    kCharMsgBarMax = 8,        // 0x63
    kCharMsgGuildNameMax = 32,  // 0x3C's first string and 0xC7's, terminator included
    kCharMsgGuildTagMax = 6,
    kCharMsgAccountNameMax = 122,
};

// Where the records go instead of the game connection while an outlet is
// set: the id, then the fields after it (the record less its id word).
// The character client's tools and tests watch its messages this way.
using CharMsgOutlet = void (*)(uint32_t id, uint32_t size, const void* fields);
void CharMsgSetOutlet(CharMsgOutlet outlet);

void CharMsgSend0E(uint32_t agent, uint32_t f2, uint32_t f3);
void CharMsgSend0F(uint32_t agent, uint32_t f2, uint32_t f3);
// f2 = listA[0 .. count), f3 = listB[0 .. count); count above 16 is sent as 16.
void CharMsgSend10(uint32_t agent, uint32_t count, const uint32_t* listA, const uint32_t* listB);
void CharMsgSend12(uint32_t f1);
void CharMsgSend13(uint32_t f1);
void CharMsgSend14();
void CharMsgSend16(uint32_t f1, uint32_t f2);
void CharMsgSend17(uint32_t agent, uint32_t f2);
void CharMsgSend18(uint32_t agent, uint32_t other);
void CharMsgSend19(uint32_t agent);
void CharMsgSend1C(uint32_t agent, uint32_t f2);
void CharMsgSend1E(uint32_t agent, const CharMsgPos* pos);
void CharMsgSend1F(const CharMsgPos* pos);
void CharMsgSend20(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t target);
void CharMsgSend21(uint32_t agent, uint32_t f2, uint32_t f3);
void CharMsgSend23(uint32_t f1);
void CharMsgSend24(uint32_t f1);
void CharMsgSend25(uint32_t f1);
void CharMsgSend26(uint32_t agent, uint32_t f2);
void CharMsgSend27(uint32_t agent, uint32_t f2);
void CharMsgSend28(uint32_t f1, uint32_t agent);
void CharMsgSend2A(uint32_t agent, uint32_t f2);
void CharMsgSend2B(uint32_t agent, uint32_t f2, uint32_t f3);
void CharMsgSend2C(uint32_t agent, uint32_t f2);
void CharMsgSend2D(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4);
void CharMsgSend2E();
void CharMsgSend2F(uint32_t f1);
// Each pair {a, b} goes as one word: a in bits 0-15, b in bits 16-31.
void CharMsgSend31(uint32_t f1, uint32_t count, const uint32_t (*pairs)[2]);
void CharMsgSend32(uint32_t f1, uint32_t f2);
void CharMsgSend34();
void CharMsgSend35(uint32_t f1);
void CharMsgSend36(uint32_t f1);
void CharMsgSend37(uint32_t agent, uint32_t f2);
void CharMsgSend38(uint32_t f1);
void CharMsgSend39(uint32_t agent);
// The second field comes first: (f2, f1, count, list).
void CharMsgSend3A(uint32_t f2, uint32_t f1, uint32_t count, const uint32_t* list);
void CharMsgSend3B(uint32_t f1, uint32_t f2, uint32_t f3);
void CharMsgSend3C(uint32_t f1, const wchar_t* name, const wchar_t* tag);
void CharMsgSend3E(uint32_t f1, const CharMsgTabard* tabard);
void CharMsgSend3F(uint32_t agent, uint32_t f2);
void CharMsgSend41(uint32_t f1);
void CharMsgSend42(uint32_t f1);
// The second point has no plane: its plane word is the value.
void CharMsgSend43(const CharMsgPos* pos, const CharMsgPoint* point, uint32_t value);
void CharMsgSend44(const CharMsgPos* pos);
void CharMsgSend45(uint32_t agent, uint32_t f2);
void CharMsgSend46(uint32_t f1, uint32_t f2);
void CharMsgSend47(uint32_t agent, uint32_t f2);
void CharMsgSend48(uint32_t agent);
void CharMsgSend49(uint32_t f1);
void CharMsgSend4A(uint32_t f1);
void CharMsgSend4B(uint32_t count, const void* bytes);
void CharMsgSend4C(uint32_t f1, uint32_t f2, uint32_t agent, uint32_t f4);
void CharMsgSend4D(const CharMsgPos* pos);
void CharMsgSend4E(const CharMsgPos* pos);
void CharMsgSend4F(uint32_t agent);
// Sends 0x50 when both byte lists are null, else 0x53 with 1 for every
// element of a missing byte list.
void CharMsgSend50(uint32_t f1, uint32_t f2, uint32_t countA, const uint32_t* listA, const uint8_t* bytesA,
                   uint32_t value, uint32_t countB, const uint32_t* listB, const uint8_t* bytesB);
void CharMsgSend51(uint32_t f1);
// f2 is 1 when flag is non-zero, else 0.
void CharMsgSend52(uint32_t f1, uint32_t flag, uint32_t f3, uint32_t countA, const uint32_t* listA, uint32_t f5,
                   uint32_t countB, const uint32_t* listB);
void CharMsgSend54(uint32_t f1, const wchar_t* name);
void CharMsgSend55(uint32_t f1, uint32_t f2, uint32_t f3);
void CharMsgSend56(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4);
void CharMsgSend57(uint32_t agent, uint32_t f2);
void CharMsgSend58(uint32_t agent, uint32_t f2);
void CharMsgSend59(uint32_t f1);
void CharMsgSend5B(uint32_t f1);
void CharMsgSend5C(uint32_t f1, uint32_t f2);
void CharMsgSend5D(uint32_t f1, uint32_t f2);
void CharMsgSend5E(uint32_t f1);
void CharMsgSend5F();
void CharMsgSend60();
void CharMsgSend61(uint32_t f1);
void CharMsgSend62(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4);
// count above 8 is sent as 8.
void CharMsgSend63(uint32_t agent, uint32_t count, const uint32_t* list);
void CharMsgSend64(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4, uint32_t f5);
void CharMsgSend65(uint32_t agent, uint32_t f2, uint32_t f3, uint32_t f4);
void CharMsgSend66(uint32_t f1, uint32_t f2);
void CharMsgSendC7(const wchar_t* text, uint32_t f2);
