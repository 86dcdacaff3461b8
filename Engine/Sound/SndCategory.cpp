#include "SndLocal.h"
#include "File.h"
#include "Log.h"
#include "OsStr.h"
#include "Profile.h"
#include "RtlMath.h"
#include "Str.h"

// The category table: filled from the category file at start-up, read on
// the main thread by every sound. Categories live until sound shutdown.

namespace {

constexpr uint32_t kDefaultId = 0xD2FA8D3F;
constexpr uint32_t kMusicId = 0x300A2B5B;
// Beyond this the interpolated limit means nothing; keeping it inside also
// keeps the rounding exact.
constexpr float kLimitBound = 2097151.0f;

Array<SndCategory*> s_categories{8};
// Until a file has loaded, a new category gets a usable limit of its own;
// after a load, one the file did not define gets nothing.
bool s_fileNotLoaded = true;
bool s_anySolo = false;

// Lowercase letters pack into base 23; some letters share a digit, and
// every other byte counts as nothing.
void Digit(uint8_t c, uint32_t* digit, uint32_t* radix) {
    if (c < 'a' || c > 'z') {
        *digit = 0;
        *radix = 1;
        return;
    }
    int32_t d = c - 'a';
    if (c >= 'k')
        d -= 1;
    if (c >= 'v')
        d -= 1;
    if (c == 'v')
        d -= 4;
    if (c >= 'z')
        d -= 1;
    if (c == 'z')
        d -= 1;
    *digit = uint32_t(d);
    *radix = 23;
}

uint32_t PackName(const char name[8]) {
    uint32_t digit[7], radix[7];
    for (int i = 0; i < 7; ++i)
        Digit(uint8_t(name[i]), &digit[i], &radix[i]);
    uint32_t acc = digit[6];
    for (int i = 5; i >= 0; --i)
        acc = digit[i] + radix[i] * acc;  // wraps as the ids were made
    return 0x30000000u + acc;
}

void Recompute(SndCategory* c) {
    if ((s_anySolo && !c->solo) || c->mute) {
        c->voiceLimit = 0;
        return;
    }
    float v = float(c->minSounds) + SndGetHeadroom() * (float(c->maxSounds) - float(c->minSounds));
    v = v < -kLimitBound ? -kLimitBound : v > kLimitBound ? kLimitBound : v;
    int32_t limit = int32_t(MathRoundF(v));
    int32_t current = int32_t(c->voiceLimit);
    // A step of one either way is left alone so that a headroom hovering at
    // a boundary does not flip the limit every frame.
    if (limit - current > 1 || current - limit > 1)
        c->voiceLimit = limit < 0 ? 0 : uint32_t(limit);
}

}  // namespace

uint32_t SndCategoryGetDefaultId() { return kDefaultId; }
uint32_t SndCategoryGetMusicId() { return kMusicId; }

uint32_t SndCategoryMakeId(const wchar_t* name) {
    char ansi[8] = {};
    OsWideToAnsi(ansi, name, 8);
    return PackName(ansi);
}

SndCategory* SndCategoryFind(uint32_t id) {
    for (SndCategory* c : s_categories) {
        if (c->id == id)
            return c;
    }
    auto* c = new SndCategory{};
    c->id = id;
    if (s_fileNotLoaded) {
        c->minSounds = 4;
        c->voiceLimit = 8;
        c->maxSounds = 12;
    }
    s_categories.Add(c);
    return c;
}

SndCategory* SndCategoryGet(uint32_t id) {
    for (SndCategory* c : s_categories) {
        if (c->id == id)
            return c;
    }
    return SndCategoryFind(kDefaultId);
}

void SndCategoryLoadFile(const wchar_t* name) {
    s_fileNotLoaded = false;
    if (!name || !name[0]) {
        s_fileNotLoaded = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, name)) {
        char shown[261];
        if (uint32_t id = FileNameToId(name))
            StrPrintfA(shown, sizeof(shown), "%#08x", id);
        else
            OsWideToAnsi(shown, name, sizeof(shown));
        LogPrintfA(2, "Sound: Failed to load category init file %s", shown);
        s_fileNotLoaded = true;
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const wchar_t* section = ProfileSectionEnumNext(sections)) {
        if (StrLenW(section) > 7) {
            LogPrintfA(2, "Sound: Category name '%S' is longer than seven characters", section);
            continue;
        }
        char ansi[8] = {};
        OsWideToAnsi(ansi, section, 8);
        SndCategory* c = SndCategoryFind(PackName(ansi));
        c->volumeMb = ProfileGetInt(profile, section, L"Volume", 0, 0);
        c->effects = ProfileGetInt(profile, section, L"Effects", -10000, 0);
        c->minSounds = ProfileGetInt(profile, section, L"MinSounds", 4, 0);
        c->maxSounds = ProfileGetInt(profile, section, L"MaxSounds", 8, 0);
        int32_t type = ProfileGetInt(profile, section, L"SoundType", 0, 0);
        // The type indexes the five volume categories.
        if (type < 0 || type >= int32_t(kSndCategoryCount)) {
            LogPrintfA(2, "SndCategoryLoadFile(): category '%S' has SoundType %d, taken as 0", section, type);
            type = 0;
        }
        c->soundType = uint32_t(type);
        c->mode3d = ProfileGetInt(profile, section, L"3DMode", 0, 0);
        c->solo = ProfileGetInt(profile, section, L"Solo", 0, 0);
        c->mute = ProfileGetInt(profile, section, L"Mute", 0, 0);
        memcpy(c->name, ansi, sizeof(c->name));
        c->voiceLimit = c->maxSounds < 0 ? 0 : uint32_t(c->maxSounds);
        if (c->solo)
            s_anySolo = true;
        Recompute(c);
    }
    HandleClose(sections);
    HandleClose(profile);
}

void SndCategoryUpdateLimits() {
    for (SndCategory* c : s_categories)
        Recompute(c);
}

void SndCategoryDestroyAll() {
    for (SndCategory* c : s_categories) {
        ASSERT(!c->activeCount);
        delete c;
    }
    s_categories.Clear();
}

void SndCategoryResetLoadState() {
    s_fileNotLoaded = true;
    s_anySolo = false;
}

void SndLoadCategoryFile(const wchar_t* name) { SndCategoryLoadFile(name); }
