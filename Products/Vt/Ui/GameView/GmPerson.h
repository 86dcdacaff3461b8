#pragma once
#include <cstdint>

// Person notices: the names that the friend and guild events deliver one
// by one about a person are gathered for two seconds of time steps, then
// written as one system line of the chat log. Records are kept per
// (kind, key name), the name compared without regard to case; kinds 0 and
// 1 choose the line's outer text. One list per in-game context: Create
// makes it, Clear drops pending records silently, Shutdown frees it. Main
// event context only.

enum : uint32_t {
    kGmPersonKinds = 2,
    kGmPersonNameChars = 20,  // a name's characters, the terminator included
};
constexpr float kGmPersonDelay = 2.0f;

void GmPersonCreate();
bool GmPersonExists();
// name is stored as the record's second or third name; key names the
// person. Both come from friend entries and guild member records: a null
// or empty key is refused with a log line and false.
bool GmPersonSetSecondName(const wchar_t* name, const wchar_t* key);     // kind 0
bool GmPersonSetSecondNameAlt(const wchar_t* name, const wchar_t* key);  // kind 1
bool GmPersonSetThirdName(const wchar_t* name, const wchar_t* key);      // kind 0
bool GmPersonSetThirdNameAlt(const wchar_t* name, const wchar_t* key);   // kind 1
// Counts the delays down by the seconds and writes the lines that are due.
void GmPersonUpdate(float seconds);
void GmPersonClear();
void GmPersonShutdown();

// The line of a person as it is written (kind 0 or 1; second and third
// may be empty).
const uint16_t* GmPersonLineText(uint32_t kind, const wchar_t* name, const wchar_t* second, const wchar_t* third);

// Where the lines go; tests put a recorder here, null restores the chat.
using GmPersonShowProc = void (*)(uint32_t channel, const uint16_t* text);
void GmPersonSetShowProc(GmPersonShowProc proc);
