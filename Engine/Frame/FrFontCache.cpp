#include "FrFont.h"
#include "FrLocal.h"
#include "Array.h"
#include "EdError.h"
#include "FrRect.h"
#include "GrFont.h"

// The graphics fonts behind the font ids of the current font set and size
// level, made on first use and kept until either changes.

namespace {

// The line height of a font without a table: the built-in font's own
// glyphs drawn 14 pixels high.
constexpr uint32_t kBuiltinHeight = 14;

struct CacheEntry {
    HGrFont font;     // owned; null until the id is first used
    uint32_t flags;
    uint32_t height;  // pixels at UI scale 1
};

uint32_t s_language;
int32_t s_level;
Array<CacheEntry> s_cache;

void Store(CacheEntry& entry, HGrFont font, uint32_t height) {
    ASSERT(!entry.font);
    entry.font = font;
    entry.height = height;
}

// Builds the font of one definition: its glyph files, or the built-in
// glyphs at the definition's height when it names none.
void Build(CacheEntry& entry, const FrFontDef* def) {
    entry.flags = def->flags;
    if (!def->rangeCount) {
        Store(entry, GrFontCreateBuiltin(), def->height);
        return;
    }
    HGrFont font = GrFontCreate(0, GrFontDesc{def->cellWidth, def->height});
    for (uint32_t i = 0; i < def->rangeCount; ++i) {
        const wchar_t* name = FrFontGetRangeName(def, i);
        if (!*name)
            continue;
        FrCharRange range = FrFontGetRange(def, i);
        // The table is the program's own: a range beyond UTF-16 is our bug.
        ASSERT(range.first >= 1 && range.first < range.end && range.end <= 0xffff);
        GrFontAddRange(font, uint16_t(range.first), uint16_t(range.end), name);
    }
    Store(entry, font, GrFontGetMetrics(font).lineHeight);
}

}  // namespace

void FrFontSetLanguage(uint32_t language) {
    s_language = language;
    FrFontDropCache();
}

void FrFontSetSizeLevel(int32_t level) {
    s_level = level;
    FrFontDropCache();
}

uint32_t FrFontGetLanguage() { return s_language; }

int32_t FrFontGetSizeLevel() { return s_level; }

int32_t FrFontAutoSizeLevel(uint32_t width, uint32_t height) {
    if (width < 1024 || height < 768)
        return -1;
    if (width < 1280 || height < 1024)
        return 0;
    if (width < 1600 || height < 1200)
        return 1;
    return 2;
}

// The automatic size mode stays off: the player's level always holds.
int FrIsFontSizeAuto() { return 0; }

void FrFontDropCache() {
    for (uint32_t i = s_cache.Count(); i-- > 0;)
        if (s_cache[i].font)
            HandleClose(s_cache[i].font);
    s_cache.Free();
}

void FrFontCloseAll() { FrFontDropCache(); }

void FrFontGet(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* flags) {
    if (fontId >= s_cache.Count() || !s_cache[fontId].font) {
        uint32_t count = s_cache.Count();
        if (fontId >= count) {
            CacheEntry* added = s_cache.Grow(fontId + 1 - count);
            for (uint32_t i = 0; i < fontId + 1 - count; ++i)
                added[i] = CacheEntry{nullptr, 0, 0};
        }
        uint32_t g = 0;
        if (const FrFontDef* def = FrFontFindDef(s_language, s_level, fontId, &g)) {
            if (!s_cache[g].font)
                Build(s_cache[g], def);
        } else if (!s_cache[0].font) {
            Store(s_cache[0], GrFontCreateBuiltin(), kBuiltinHeight);
        }
        // An id that falls back to a lower one shares its font; its own
        // flags stay as they were.
        if (g != fontId)
            Store(s_cache[fontId], HandleDuplicate(s_cache[g].font), s_cache[g].height);
    }
    const CacheEntry& entry = s_cache[fontId];
    if (font)
        *font = HandleDuplicate(entry.font);
    if (lineHeight)
        *lineHeight = float(entry.height) * FrGetUiScale();
    if (flags)
        *flags = entry.flags;
}

float FrFontGetScale() {
    ASSERT(s_level >= -9);
    if (s_level < 0)
        return 1.0f + 0.1f * float(s_level);
    const FrFontDef* current = FrFontFindDef(s_language, s_level, 0, nullptr);
    const FrFontDef* base = FrFontFindDef(0, 0, 0, nullptr);
    if (!current || !base || current == base || !base->height)
        return 1.0f;
    return float(current->height) / float(base->height);
}

float FrGetFontScale() { return FrFontGetScale(); }
