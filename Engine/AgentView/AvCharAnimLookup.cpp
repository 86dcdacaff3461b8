/*
 * Maps animation kinds to rows of a character's animation set. Each weapon selector has a letter
 * and an order of fallback selectors. Resolve tries a kind's key, then its alternate key, each
 * through up to three fallback variants, with each selector's letter as suffix, and returns the
 * first row a binary search over code-sorted rows finds. AvCharAnimLookup caches that result per
 * selector and kind in set->resolution, then picks a random sequence among the row's variants.
 */
#include "AvChar.h"
#include "AvCharAnim.h"
#include "AvUtil.h"
#include "EdError.h"
#include "Random.h"
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

struct Selector {
    char letter;
    // order begins with the selector itself, then lists the selectors to try next.
    uint8_t order[8];
};

// Each weapon's animations fall back to those of the weapons that move
// most alike.
constexpr Selector kSelectors[kAvAnimSelectorCount] = {
    {'u', {0, 1, 9, 5, 3, 4, 8, 7}},  {'s', {1, 9, 5, 0, 3, 4, 8, 7}},  {'w', {2, 1, 9, 5, 0, 3, 4, 7}},
    {'h', {3, 4, 2, 1, 9, 0, 8, 7}},  {'b', {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', {6, 3, 4, 0, 1, 8, 7, 9}},  {'r', {7, 1, 2, 8, 9, 0, 4, 3}},  {'c', {8, 7, 1, 2, 9, 0, 3, 4}},
    {'d', {9, 1, 2, 5, 0, 3, 8, 4}},  {'y', {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', {11, 5, 1, 8, 2, 7, 3, 9}},
};

constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// Keys at and above this one stand for sequences the caller names.
constexpr uint32_t kCallerNamed = 0xFFFFFFFCu;

int32_t RowOf(const AvCharAnimSet* set, uint32_t key, uint32_t selector) {
    // -1 when the set has no row for the key with this selector's letter.
    return AvCharAnimFindRow(set, AvSeqSuffixCode(key, kSelectors[selector].letter));
}

int32_t Resolve(const AvCharAnimSet* set, uint32_t selector, uint32_t kind) {
    const AvCharKindRow& row = AvCharKind(kind);
    for (uint32_t base : {row.key, row.altKey}) {
        // A kind whose two keys are both kNoKey or caller-named never resolves here.
        if (base == kNoKey || base >= kCallerNamed)
            continue;
        for (uint32_t variant = 0; variant < 3; ++variant) {
            const uint32_t key = AvSeqFallback(base, variant);
            if (key == kAvSeqNone)
                continue;
            // Variant 0 of some kinds only suits the weapon itself.
            const uint32_t n = (variant == 0 && (row.flags & 1)) ? 1 : 8;
            const uint8_t* order = kSelectors[selector].order;
            for (uint32_t i = 0; i < n; ++i)
                if (int32_t r = RowOf(set, key, order[i]); r >= 0)
                    return r;
            // A weapon-only variant tries no other selector.
            if (n == 1)
                continue;
            // After the order come the selectors absent from it, in ascending number; for 'u'
            // these are 2, 6, 10, 11.
            for (uint32_t other = 0; other < kAvAnimSelectorCount; ++other) {
                if (std::find(order, order + 8, other) != order + 8)
                    continue;
                if (int32_t r = RowOf(set, key, other); r >= 0)
                    return r;
            }
        }
    }
    return -1;
}

int32_t PickVariant(const AvCharAnimRow& row) {
    // Variants are picked uniformly; with first 10 and 3 variants, the index is 10, 11 or 12, and
    // 0 or 1 variant always gives first.
    const uint32_t pick = row.variants > 1 ? RandomU32() % row.variants : 0;
    return int32_t(row.first + pick);
}

}  // namespace

char AvCharAnimSelectorLetter(uint32_t selector) {
    ASSERT(selector < kAvAnimSelectorCount);
    return kSelectors[selector].letter;
}

const uint8_t* AvCharAnimSelectorOrder(uint32_t selector) {
    ASSERT(selector < kAvAnimSelectorCount);
    return kSelectors[selector].order;
}

int32_t AvCharAnimFindRow(const AvCharAnimSet* set, uint32_t code) {
    ASSERT(set);
    const AvCharAnimRow* begin = set->rows.begin();
    const AvCharAnimRow* end = set->rows.end();
    // rows must be sorted by code in ascending order for lower_bound.
    const AvCharAnimRow* it =
        std::lower_bound(begin, end, code, [](const AvCharAnimRow& r, uint32_t c) { return r.code < c; });
    return it != end && it->code == code ? int32_t(it - begin) : -1;
}

bool AvCharAnimLookup(AvCharAnimSet* set, uint32_t selector, uint32_t kind, uint32_t* key, int32_t* index) {
    ASSERT(set && key && index && selector < kAvAnimSelectorCount && kind < kAvCharKindCount);
    *key = kNoKey;
    *index = -1;
    // In the cache, 0 means not yet resolved, row + 1 means a found row, and kAvAnimResolvedNone
    // means no row.
    uint16_t& cached = set->resolution[selector + kAvAnimSelectorCount * kind];
    if (cached == 0) {
        const int32_t row = Resolve(set, selector, kind);
        cached = row >= 0 ? uint16_t(row + 1) : kAvAnimResolvedNone;
    }
    // A cached value past the row count fails like no row, with the outputs left as kNoKey and -1.
    if (cached == kAvAnimResolvedNone || cached > set->rows.Count())
        return false;
    const AvCharAnimRow& row = set->rows[cached - 1u];
    *key = row.code;
    *index = PickVariant(row);
    return true;
}

bool AvCharAnimFindKey(const AvCharAnimSet* set, uint32_t selector, uint32_t key, int32_t* index) {
    ASSERT(set && index && selector < kAvAnimSelectorCount);
    const uint8_t* order = kSelectors[selector].order;
    // Only the first three selectors of the order are tried, then selector 0, which may repeat one
    // of them.
    for (uint32_t s : {uint32_t(order[0]), uint32_t(order[1]), uint32_t(order[2]), 0u}) {
        if (int32_t r = RowOf(set, key, s); r >= 0) {
            *index = PickVariant(set->rows[uint32_t(r)]);
            return true;
        }
    }
    *index = -1;
    return false;
}

bool AvCharAnimHasKey(const AvCharAnimSet* set, uint32_t key) {
    ASSERT(set);
    // keys must be sorted for binary_search.
    return std::binary_search(set->keys.begin(), set->keys.end(), key);
}

int32_t AvCharAnimRandomFidget(const AvCharAnimSet* set) {
    ASSERT(set);
    if (set->fidgets.Empty())
        return -1;
    return int32_t(set->fidgets[RandomU32() % set->fidgets.Count()]);
}

bool AvCharLookupKind(AvCharView* view, uint32_t kind, uint32_t* key, int32_t* index) {
    ASSERT(view);
    AvCharAnimSet* set = view->costumeAnimSet ? view->costumeAnimSet : view->animSet;
    if (!set) {
        *key = kNoKey;
        *index = -1;
        return false;
    }
    // An out-of-range weaponSet falls back to selector 0.
    return AvCharAnimLookup(set, view->weaponSet < kAvAnimSelectorCount ? view->weaponSet : 0, kind, key, index);
}

float AvCharFrameSpeed(const AvCharView* view, float dt) {
    ASSERT(view);
    const float speed = view->animSpeed != 0 ? view->animSpeed : 1.0f;
    const float advance = speed * dt;
    // Speed 0 counts as 1. An advance that is negative, at least 10000 or NaN is logged and gives
    // 1; speed 2 over dt 0.016 advances 0.032 and passes.
    if (advance >= 0 && advance < 10000)
        return speed;
    char text[96];
    snprintf(text, sizeof text, "scale=%g elapsed=%g", double(speed), double(dt));
    AvCharLog(2, view, text);
    return 1.0f;
}
