#pragma once
#include <cstdint>

// Which language the UI text (kind 0) and the spoken audio (kind 1) use: a
// base per kind and a temporary override per kind (the effective language
// is the override when one is set). Languages are those of LangApi.h;
// values up to 17 are table rows, and -1 (as uint32_t) is unset. A kind
// above 1 or a language of 18 or more asserts. Main event context only.

enum : uint32_t {
    kUiLangText = 0,
    kUiLangAudio = 1,
    kUiLangUnset = 0xFFFFFFFFu,
};

// Why a language is refused: 1 the account's territory forbids it, 2 not a
// language of that kind, 4 only the territory's own language is allowed;
// 0 when refused without a reason (the install's territory on the login
// screen).
uint32_t UiLanguageIsAllowed(uint32_t language, uint32_t kind, uint32_t* reason);
uint32_t UiLanguageTrySet(uint32_t language, uint32_t kind, uint32_t* reason);
void UiLanguageSetBase(uint32_t language, uint32_t kind);
uint32_t UiLanguageSetOverride(uint32_t language, uint32_t fallback, uint32_t kind);
uint32_t UiLanguageRevertOverride(uint32_t kind);
void UiLanguageRevertAll();
uint32_t UiLanguageGetEffective(uint32_t kind);
uint32_t UiLanguageGetBase(uint32_t kind);
uint32_t UiLanguageDefaultText();
uint32_t UiLanguageDefaultAudio();
void UiLanguageResetDefaults();
// Both show the text in the default text language while held.
uint32_t UiLanguageShowDefault();
uint32_t UiLanguageOverrideDefault();

// The text cache of the current context with the string files of every
// language row; a string file that the archive lacks is asked of the
// content download (UiLanguageOnMissingText).
void UiLanguageRegisterTables();
// The text cache's request for a string file (once per file): the download
// fetches it into the archive, where the cache's next polls find it.
void UiLanguageOnMissingText(uint32_t fileId);
