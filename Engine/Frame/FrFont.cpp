#include "FrFont.h"
#include "FrLocal.h"
#include "Array.h"
#include "EdError.h"
#include "Str.h"
#include <new>

// Font sets by language id, each a row per size level, each row a
// definition per font id (all zero until registered). Array never runs
// constructors or destructors, so new entries are constructed in place here
// and nested arrays are freed by FrFontClearDefs.
using FontRow = Array<FrFontDef>;
using FontSet = Array<FontRow>;

static Array<FontSet> s_sets;
// Every range's file name one after the other, each with its terminator;
// a missing name is kept as an empty one.
static Array<wchar_t> s_names;
static Array<FrCharRange> s_ranges;

template <class T>
static T& GrowTo(Array<T>& array, uint32_t index) {
    uint32_t count = array.Count();
    if (index >= count) {
        T* added = array.Grow(index + 1 - count);
        for (uint32_t i = 0; i < index + 1 - count; ++i)
            new (added + i) T();
    }
    return array[index];
}

void FrFontRegister(uint32_t fontSet, uint32_t sizeLevel, uint32_t fontId, uint32_t flags,
                    const FrCellSize& cell, uint32_t rangeCount, const wchar_t* const* names,
                    const FrCharRange* ranges) {
    ASSERT(cell.height != 0);
    ASSERT(!rangeCount || (names && ranges));
    FontSet& set = GrowTo(s_sets, fontSet);
    FrFontDef& def = GrowTo(GrowTo(set, sizeLevel), fontId);
    // An entry is built from its glyph files once; one without any may be
    // given again.
    ASSERT(!def.rangeCount);

    def.flags = flags;
    def.cellWidth = cell.width;
    def.height = cell.height;
    def.rangeCount = rangeCount;
    def.firstName = s_names.Count();
    def.firstRange = s_ranges.Count();
    for (uint32_t i = 0; i < rangeCount; ++i) {
        const wchar_t* name = names[i] ? names[i] : L"";
        s_names.AddRange(name, StrLenW(name) + 1);
        s_ranges.Add(ranges[i]);
    }
}

const FrFontDef* FrFontFindDef(uint32_t fontSet, int32_t sizeLevel, uint32_t fontId, uint32_t* resolvedId) {
    if (s_sets.Empty())
        return nullptr;
    if (fontSet >= s_sets.Count() || s_sets[fontSet].Empty())
        fontSet = 0;
    FontSet& set = s_sets[fontSet];
    if (set.Empty())
        return nullptr;
    uint32_t level = sizeLevel < 0 ? 0 : uint32_t(sizeLevel);
    if (level >= set.Count())
        level = set.Count() - 1;
    FontRow& row = set[level];
    // Font 0 of a row must be defined; a row that a registration created
    // only on the way to a higher level holds nothing and fails the same
    // assertion.
    ASSERT(!row.Empty());
    uint32_t id = fontId < row.Count() ? fontId : row.Count() - 1;
    while (id > 0 && !row[id].height)
        --id;
    ASSERT(row[id].height);
    if (resolvedId)
        *resolvedId = id;
    return &row[id];
}

const wchar_t* FrFontGetRangeName(const FrFontDef* def, uint32_t range) {
    ASSERT(def && range < def->rangeCount);
    const wchar_t* name = &s_names[def->firstName];
    for (uint32_t i = 0; i < range; ++i)
        name += StrLenW(name) + 1;
    return name;
}

FrCharRange FrFontGetRange(const FrFontDef* def, uint32_t range) {
    ASSERT(def && range < def->rangeCount);
    return s_ranges[def->firstRange + range];
}

void FrFontClearDefs() {
    for (FontSet& set : s_sets) {
        for (FontRow& row : set)
            row.Free();
        set.Free();
    }
    s_sets.Free();
    s_names.Free();
    s_ranges.Free();
}

