#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "GcApi.h"

// The select screen's panel of the selected character: name, professions,
// kind, chapter, level and last location, read from the character's
// summary data in the account's character list; it also answers the select
// screen's questions about that character. Create it with
// FrCreate(parent, style, id, CharInfoProc, (uintptr_t) name, L"Info"),
// name the character's or null. Main event context only.


enum : int32_t {
    kCharInfoChildChapter = 0,
    kCharInfoChildLevel = 1,
    kCharInfoChildLocation = 2,
    kCharInfoChildName = 3,
    kCharInfoChildProfession = 4,
    kCharInfoChildUnusable = 5,
    kCharInfoChildKind = 6,
    kCharInfoChildError = 7,  // the entry the account service gave is another character's
};

constexpr uint32_t kCharInfoNoProfession = 11;
constexpr uint32_t kCharInfoGuildHallMap = 511;

uintptr_t CharInfoProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The professions as text: the primary alone (text 3 for none), or both
// (text 767); names, or their abbreviations. Values past the last
// profession count as none.
const uint16_t* CharInfoProfessionText(uint32_t primary, uint32_t secondary, bool abbreviate);

// Where the panel reads a character's list entry; null restores the
// account client's. For tests.
void CharInfoSetEntrySource(void (*source)(const wchar_t* name, GcApi::CCharacter* out));
