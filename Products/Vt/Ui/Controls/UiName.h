#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The name entry: an edit box in which the player types a new character
// name, guild name or guild tag, beside the naming rules of the chosen
// name language, each ticked or crossed as the player types, and the
// offending characters marked in the edit box. The rules and the check are
// those of GmName.h. Main event context only.
//
// FrCreate(parent, style, id, UiNameCreatorProc, kind, name), kind one of
// the three below; the kind is fixed for the control's life. The parent
// hears kUiNameCreatorNotifyChanged whenever the name or the language
// changed.
enum : uint32_t {
    kUiNameKindCharacter = 0,
    kUiNameKindGuild = 1,
    kUiNameKindTag = 2,
};
inline constexpr FrCode<uint32_t, wchar_t*> kUiNameCreatorGetText{70};  // the capacity in characters, the buffer
inline constexpr FrCode<FrNone, uint32_t*> kUiNameCreatorGetLength{71};
inline constexpr FrCode<FrNone, uint32_t*> kUiNameCreatorGetValid{72};  // 1 when the last check found no fault
inline constexpr FrNotice<> kUiNameCreatorNotifyChanged{6};

// Child ids of the name entry.
enum : int32_t {
    kUiNameChildLanguages = 0,
    kUiNameChildEdit = 1,
    kUiNameChildHint = 2,
    kUiNameChildLanguageLabel = 3,
    kUiNameChildMessage = 4,
    kUiNameChildFirstRule = 5,  // the row of rule r is child 5 + r
};
constexpr uint32_t kUiNameRuleCount = 6;

uintptr_t UiNameCreatorProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Where the rule masks of a kind and language come from (GmName.h's
// result bits); null restores the name rules'. For tests.
void UiNameSetRuleMaskSource(uint32_t (*mask)(uint32_t kind, uint32_t language));

// One rule row: a tick or cross and the rule's text for the row's language.
// FrCreate(parent, style, id, UiNameRuleProc, (uintptr_t) &record, name).
struct UiNameRuleCreate {
    uint32_t rule;  // 0 to 5
    uint32_t kind;  // 0 to 2
};
inline constexpr FrCode<uint32_t> kUiNameRuleSetLanguage{70};  // the language 0 to 4
inline constexpr FrCode<uint32_t> kUiNameRuleSetPassed{71};    // 0 or 1
// Cells of the shared tick image list that the rows show.
enum : uint32_t {
    kUiNameRuleCellPassed = 1,
    kUiNameRuleCellFailed = 3,
};
uintptr_t UiNameRuleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
