/*
 * Folds the dye slots' colour words into one mix word, picks the first warning that holds for that
 * mix and a target, and turns the mix into a glow colour from the item tint table. GmDyeWarning
 * and GmDyeMixColour take the mix as a parameter rather than rebuilding it, and all three read
 * codes from the lowest 4-bit group upward until the word runs out.
 */
#include "GmDyeMix.h"
#include "Color.h"
#include "ConstItem.h"
#include "EdError.h"
#include "Log.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kMaxCodes = 4;

// How often each code occurs in a colour word, its groups read up to the
// highest non-zero one.
void CountCodes(uint32_t word, uint32_t counts[16]) {
    for (; word; word >>= 4)
        ++counts[word & 15];
}

}  // namespace

uint32_t GmDyeMixWord(const GmDyeSlots& slots) {
    uint32_t mix = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        if (!slots.dye[s])
            continue;
        for (uint32_t w = slots.colors[s]; w; w >>= 4) {
            mix = (mix << 4) | (w & 15);
            if (w < 16)
                break;
        }
    }
    // The mask keeps the last four codes shifted in: slots holding 0x3 and 0x21 give 3, then 1,
    // then 2, so 0x312, and a fifth code would push the first one out.
    return mix & 0xFFFF;
}

uint32_t GmDyeWarning(const GmDyeSlots& slots, uint32_t mix, uint32_t target, uint32_t targetFlags,
                      uint32_t targetColors) {
    if (!target)
        return kGmDyeWarnNoTarget;
    if (!mix)
        return kGmDyeWarnEmpty;
    bool several = false, single = false;
    for (uint32_t s = 0; s < 4; ++s) {
        if (!slots.dye[s])
            continue;
        (slots.colors[s] >= 16 ? several : single) = true;
    }
    if (several && single)
        return kGmDyeWarnMixedKinds;
    if (mix >= 16) {
        bool varied = false;
        // Compares each group with the one above it: 0x33 finds no difference and warns, while
        // 0x312 differs at the first step.
        for (uint32_t w = mix; w && !varied; w >>= 4) {
            const uint32_t next = (w >> 4) & 15;
            varied = next && next != (w & 15);
        }
        if (!varied)
            return kGmDyeWarnOneColour;
    }
    if (targetFlags & kConstItemFlagDyeColors) {
        uint32_t own[16] = {}, mixed[16] = {};
        CountCodes(targetColors, own);
        CountCodes(mix, mixed);
        // Compares how often each code occurs, not their order, so a target coloured 0x21 and a
        // mix 0x12 count as the same colours.
        if (std::equal(own, own + 16, mixed))
            return kGmDyeWarnSameColours;
    }
    return 0;
}

void GmDyeMixColour(uint32_t mix, uint8_t out[4]) {
    out[3] = 255;
    if (!mix) {
        out[0] = out[1] = out[2] = 128;
        return;
    }
    uint8_t colours[kMaxCodes * 3];
    uint32_t n = 0;
    for (uint32_t w = mix; w; w >>= 4) {
        // Holds for any mix of at most four groups, which GmDyeMixWord's mask gives; a wider word
        // breaks this precondition.
        ASSERT(n < kMaxCodes);
        const uint32_t code = w & 15;
        if (code >= ConstItemDyeTintTable().Count()) {
            LogPrintfA(2, "GmDyeMixColour(): colour code %u has no row; left out of the glow", code);
            continue;
        }
        const uint8_t* e = ConstItemDyeTint(code, 0);
        float r, g, b;
        ColorHslToRgb(e[2] / 255.0f, std::min(e[3] / 64.0f, 1.0f), e[4] / 510.0f + 0.25f, &r, &g, &b);
        // Blue, green, red: the order of the glow's bytes.
        colours[3 * n + 0] = uint8_t(std::lround(std::clamp(b, 0.0f, 1.0f) * 255));
        colours[3 * n + 1] = uint8_t(std::lround(std::clamp(g, 0.0f, 1.0f) * 255));
        colours[3 * n + 2] = uint8_t(std::lround(std::clamp(r, 0.0f, 1.0f) * 255));
        ++n;
    }
    // Every code lacked a tint row, so the glow falls back to the same grey as an empty mix.
    if (!n) {
        out[0] = out[1] = out[2] = 128;
        return;
    }
    ColorAverageRgb(n, colours, out);
}
