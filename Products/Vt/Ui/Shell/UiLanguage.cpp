#include "UiLanguage.h"
#include "UiApi.h"
#include "UiLocal.h"
#include "EdError.h"
#include "ConstText.h"
#include "DnApi.h"
#include "PrApi.h"

// Language numbers are rows 0 to 17; only 0 to 10 are ever sent to the server, and row 7 has
// speech but no text.
enum : uint32_t {
    kLanguageRows = 18,
    kLastSpokenLanguage = 10,
    kChineseSimplified = 7,
    kFramesKeepFonts = 1,
    kFramesOverride = 2,
};

// Indexed by kind. The base is the chosen language, saved as a preference; the override is shown
// on top of it until it is reverted.
static uint32_t s_base[2] = {kUiLangUnset, kUiLangUnset};
static uint32_t s_override[2] = {kUiLangUnset, kUiLangUnset};
// The authentication connection hears a text language only when it changes.
static uint32_t s_sentToServer = kUiLangUnset;

// Forgetting the last language sent means the next text base is sent to the server again.
void UiLanguageReset() {
    s_base[0] = s_base[1] = kUiLangUnset;
    s_override[0] = s_override[1] = kUiLangUnset;
    s_sentToServer = kUiLangUnset;
}

// The languages with speech are 0 to 5 and 7.
static bool IsAudioLanguage(uint32_t language) { return language <= 5 || language == kChineseSimplified; }

// Simplified Chinese has speech but no text files of its own.
static bool IsLanguageOfKind(uint32_t language, uint32_t kind) {
    if (kind == kUiLangText)
        return language != kChineseSimplified;
    if (kind == kUiLangAudio)
        return IsAudioLanguage(language);
    return false;
}

// Writes the reason when there is somewhere to write it and returns 0, so callers can return its
// result directly.
static uint32_t Refuse(uint32_t* reason, uint32_t why) {
    if (reason)
        *reason = why;
    return 0;
}

// Reasons: 2 wrong kind, 0 refused by the install's territory, 4 refused by the account's
// territory, 1 simplified Chinese outside territories 5 and 6. Reason 0 is also written on
// success, so only the return value tells the two apart.
uint32_t UiLanguageIsAllowed(uint32_t language, uint32_t kind, uint32_t* reason) {
    ASSERT(kind <= kUiLangAudio && language < kLanguageRows);
    if (reason)
        *reason = 0;
    if (!IsLanguageOfKind(language, kind))
        return Refuse(reason, 2);
    const UiServices* s = UiGetServices();
    uint32_t screen = UiGetScreenState();
    // Before the login the account is unknown: the install's territory rules.
    if (screen == kUiScreenLogin || screen == kUiScreenNone) {
        int32_t install = s->inGetTerritory();
        // Only territories 5 and 6 narrow the choice, to simplified Chinese and, for audio, also
        // to language 0.
        if (install != 5 && install != 6)
            return 1;
        if (language == kChineseSimplified || (kind == kUiLangAudio && language == 0))
            return 1;
        return Refuse(reason, 0);
    }
    // After the login, the debug switch lifts the territory rules, but not the kind check, which
    // has already run.
    if (s->msCliIsDebugEnabled())
        return 1;
    int32_t account = s->gcGetAccountTerritory();
    if (account == 5 || account == 6) {
        if (language == kChineseSimplified || (kind == kUiLangAudio && language == 0))
            return 1;
        return Refuse(reason, 4);
    }
    if (language == kChineseSimplified)
        return Refuse(reason, 1);
    return 1;
}

// The check comes first, so a refused language leaves the base, the preference and the services
// untouched.
uint32_t UiLanguageTrySet(uint32_t language, uint32_t kind, uint32_t* reason) {
    if (!UiLanguageIsAllowed(language, kind, reason))
        return 0;
    UiLanguageSetBase(language, kind);
    return 1;
}

void UiLanguageSetBase(uint32_t language, uint32_t kind) {
    ASSERT(kind <= kUiLangAudio && language < kLanguageRows);
    // Setting the same base again does nothing and keeps any override; a new base clears the
    // override.
    if (s_base[kind] == language)
        return;
    s_base[kind] = language;
    s_override[kind] = kUiLangUnset;
    const UiServices* s = UiGetServices();
    if (kind == kUiLangText) {
        PrSetNumber(kPrNumberLanguage, language);
        s->textSetLanguage(language);
        // Rows past 10 are never sent to the server, and a language equal to the last one sent is
        // not sent again.
        if (language <= kLastSpokenLanguage && language != s_sentToServer) {
            s_sentToServer = language;
            s->gcSetLanguage(language);
        }
        s->urlSetLanguage(language);
        s->msCliSendLanguage(language);
        s->frSetLanguage(language, 0);
    } else {
        s->msCliSendAudioLanguage(language);
        PrSetNumber(kPrNumberLanguageAudio, language);
    }
}

uint32_t UiLanguageGetEffective(uint32_t kind) {
    ASSERT(kind <= kUiLangAudio);
    // The override wins while it is set; otherwise the base is used, which may still be unset.
    return s_override[kind] != kUiLangUnset ? s_override[kind] : s_base[kind];
}

uint32_t UiLanguageGetBase(uint32_t kind) {
    ASSERT(kind <= kUiLangAudio);
    return s_base[kind];
}

uint32_t UiLanguageSetOverride(uint32_t language, uint32_t fallback, uint32_t kind) {
    ASSERT(kind <= kUiLangAudio && language < kLanguageRows);
    uint32_t current = UiLanguageGetEffective(kind);
    // Asking for what is already shown means the caller's second choice.
    if (language == current) {
        if (fallback == current)
            return fallback;
        language = fallback;
        ASSERT(language < kLanguageRows);
    }
    uint32_t allowed = UiLanguageIsAllowed(language, kind, nullptr);
    if (!allowed)
        return 0;
    // An audio override is only stored: no service is told, but UiLanguageGetEffective returns it.
    s_override[kind] = language;
    if (kind == kUiLangText) {
        const UiServices* s = UiGetServices();
        s->textSetLanguage(language);
        // Frames get the override flag, and the keep-fonts flag as well when the language is 0.
        s->frSetLanguage(language, kFramesOverride | (language == 0 ? uint32_t(kFramesKeepFonts) : 0u));
    }
    return allowed;
}

uint32_t UiLanguageRevertOverride(uint32_t kind) {
    ASSERT(kind <= kUiLangAudio);
    uint32_t base = s_base[kind];
    // Either value at 18 or more, or a base that is no longer allowed, returns 0 and keeps the
    // override.
    if (s_override[kind] >= kLanguageRows || base >= kLanguageRows)
        return 0;
    if (!UiLanguageIsAllowed(base, kind, nullptr))
        return 0;
    s_override[kind] = kUiLangUnset;
    if (kind == kUiLangText) {
        const UiServices* s = UiGetServices();
        s->textSetLanguage(base);
        // Unlike UiLanguageSetOverride, reverting never passes the keep-fonts flag.
        s->frSetLanguage(base, kFramesOverride);
    }
    return 1;
}

void UiLanguageRevertAll() {
    UiLanguageRevertOverride(kUiLangText);
    UiLanguageRevertOverride(kUiLangAudio);
}

uint32_t UiLanguageDefaultText() {
    // The user's system language when it is a row and is allowed, else the first allowed language
    // of 0 to 10, else 0.
    uint32_t user = UiGetServices()->osGetUserLanguage();
    if (user < kLanguageRows && UiLanguageIsAllowed(user, kUiLangText, nullptr))
        return user;
    for (uint32_t language = 0; language <= kLastSpokenLanguage; ++language)
        if (UiLanguageIsAllowed(language, kUiLangText, nullptr))
            return language;
    return 0;
}

// Speech exists in fewer languages than text: the user's own when it has
// speech, else English.
uint32_t UiLanguageDefaultAudio() {
    // The text base comes first; the row check skips it while it is unset. This default is not
    // passed through UiLanguageIsAllowed.
    uint32_t text = s_base[kUiLangText];
    if (text < kLanguageRows && IsAudioLanguage(text))
        return text;
    uint32_t user = UiGetServices()->osGetUserLanguage();
    return IsAudioLanguage(user) ? user : 0;
}

void UiLanguageResetDefaults() {
    // Text goes first so that the audio default can follow the text base just set.
    UiLanguageSetBase(UiLanguageDefaultText(), kUiLangText);
    UiLanguageSetBase(UiLanguageDefaultAudio(), kUiLangAudio);
}

uint32_t UiLanguageShowDefault() {
    uint32_t language = UiLanguageDefaultText();
    // The default is also its own fallback, so when it is already shown it is returned with
    // nothing changed.
    return UiLanguageSetOverride(language, language, kUiLangText);
}

uint32_t UiLanguageOverrideDefault() { return UiLanguageShowDefault(); }

// Tracked with the screens' other requests, so a cinematic holds it back
// and asks again at its end like them. The cache goes on polling the
// archive until the file is there.
void UiLanguageOnMissingText(uint32_t fileId) {
    // Asks for the single missing file on the tracked A requests.
    UiGetServices()->dnRequestFileList(1, &fileId, kDnTrackA);
}

// The rows go in the order the string files were laid out in the archive.
void UiLanguageRegisterTables() {
    const UiServices* s = UiGetServices();
    s->textCacheConfigure(UiLanguageOnMissingText, kConstTextStringsPerFile);
    // Rows 8 and 17 come before 7, and rows 11 to 16 are not registered.
    static const uint32_t kRows[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    for (uint32_t row : kRows)
        s->textCacheSetFiles(row, kConstTextFilesPerRow, ConstTextGetStringFiles(row));
}
