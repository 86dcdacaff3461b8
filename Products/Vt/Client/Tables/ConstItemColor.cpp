/*
 * Turns an item's dye value into five tint floats. Without the dye-colour flag, the value is a
 * packed tint that DecodePacked splits into five bit fields. With the flag, it holds up to four
 * 4-bit colour ids, each looked up as a 5-byte tint entry for the item's material. A single colour
 * goes straight through ConstItemColorTintOf, while several are first blended by ConstItemColorMix
 * into one entry. Values that name no usable colour are logged and get the undyed packed value
 * instead.
 */
#include "Color.h"
#include "ConstItem.h"
#include "ConstItemLocal.h"
#include "EdError.h"
#include "Log.h"
#include "RtlMath.h"

static constexpr float kPi = 3.14159265f;

// The fields of a packed dye value: value = field x factor + min, with the
// factor (max - min) / (2^bits - 1) worked out once, here by the compiler.
struct CPackedField {
    uint32_t bits, shift;
    float min, factor;
};

// Example: 2 bits from -0.25 to 0 give a factor of 0.25 / 3, so field 3 decodes to 0.0 and field 0
// to -0.25.
static constexpr CPackedField Field(uint32_t bits, uint32_t shift, float min, float max) {
    return {bits, shift, min, (max - min) / float((1u << bits) - 1)};
}

// The fields take bits 14-15, 12-13, 7-11, 2-6 and 0-1; bits 16 and above are ignored.
// kConstItemDyeUndyed (0xE038) decodes to {0, 1, 0, 1, 1}.
static constexpr CPackedField kPacked[5] = {
    Field(2, 14, -0.25f, 0.0f), Field(2, 12, 0.5f, 1.25f), Field(5, 7, 0.0f, 6.2831855f),
    Field(5, 2, 0.0f, 2.214f),  Field(2, 0, 1.0f, 1.3f),
};

static void DecodePacked(uint32_t value, float out[5]) {
    for (int i = 0; i < 5; ++i) {
        uint32_t field = (value >> kPacked[i].shift) & ((1u << kPacked[i].bits) - 1);
        out[i] = float(field) * kPacked[i].factor + kPacked[i].min;
    }
}

// Entry bytes become floats: e0 centred on 128, e1 and e3 over 64, e2 as an angle up to almost 2π,
// and e4 over 128. For example, {128, 64, 128, 64, 128} gives {0, 1, π, 1, 1}.
void ConstItemColorTintOf(const uint8_t entry[5], float out[5]) {
    ASSERT(entry && out);
    out[0] = float(int(entry[0]) - 128) / 255.0f;
    out[1] = float(entry[1]) / 64.0f;
    out[2] = float(entry[2]) * kPi / 128.0f;
    out[3] = float(entry[3]) / 64.0f;
    out[4] = float(entry[4]) / 128.0f;
}

static uint8_t RoundToByte(float value) {
    // Clamped before rounding as well, so that no value leaves the range
    // that the rounding accepts.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    int32_t v = MathRoundI(value);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Each entry is converted to RGB through HSL: hue e2 / 255, saturation e3 / 64 capped at 1, and
// lightness e4 / 510 + 0.25, which keeps it in 0.25..0.75. The RGB values are averaged and
// converted back to HSL. e0 is the plain mean, and e1 is the mean plus 10, capped at 255.
void ConstItemColorMix(const uint8_t (*entries)[5], uint32_t count, uint8_t out[5]) {
    ASSERT(entries && out);
    ASSERT(count >= 1 && count <= 4);
    uint8_t rgb[4][3];
    uint32_t sum0 = 0, sum1 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries[i];
        float saturation = float(e[3]) / 64.0f;
        if (saturation > 1.0f)
            saturation = 1.0f;
        float r, g, b;
        ColorHslToRgb(float(e[2]) / 255.0f, saturation, float(e[4]) / 510.0f + 0.25f, &r, &g, &b);
        rgb[i][0] = RoundToByte(r * 255.0f);
        rgb[i][1] = RoundToByte(g * 255.0f);
        rgb[i][2] = RoundToByte(b * 255.0f);
        sum0 += e[0];
        sum1 += e[1];
    }
    uint8_t average[3];
    ColorAverageRgb(count, &rgb[0][0], average);
    float h, s, l;
    ColorRgbToHsl(float(average[0]) / 255.0f, float(average[1]) / 255.0f, float(average[2]) / 255.0f, &h, &s, &l);
    uint32_t e1 = 10 + sum1 / count;
    out[0] = uint8_t(sum0 / count);
    out[1] = uint8_t(e1 > 255 ? 255 : e1);
    out[2] = RoundToByte(h * 255.0f);
    // Examples: saturation 1 gives 70, and saturation 0 gives 6.
    out[3] = RoundToByte((s + 0.1f) * 63.75f);
    out[4] = RoundToByte(l * 255.0f);
}

void ConstItemColorGetDye(uint32_t dye, uint32_t itemFlags, uint32_t material, float out[5]) {
    ASSERT(out);
    if (!(itemFlags & kConstItemFlagDyeColors)) {
        DecodePacked(dye, out);
        return;
    }
    // A material outside the tint table falls back to material 1.
    if (material >= kConstItemMaterialCount)
        material = 1;
    // Dye values arrive with items from the game server: one that names no
    // colour gets the undyed tint instead of failing.
    // Groups 14 and 15 never name a colour; fewer rows than 14 name fewer.
    uint32_t colors = ConstItemDyeTintTable().Count();
    if (colors > kConstItemDyeColorCount)
        colors = kConstItemDyeColorCount;
    // Values up to 15 are a single colour id; 0, or an id at or past the usable row count, logs
    // and falls back.
    if (dye <= 15) {
        if (dye == 0 || dye >= colors) {
            LogPrintfA(2, "ConstItemColorGetDye(): dye value %u names no colour", dye);
            DecodePacked(kConstItemDyeUndyed, out);
            return;
        }
        ConstItemColorTintOf(ConstItemDyeTint(dye, material), out);
        return;
    }
    uint8_t entries[4][5];
    uint32_t count = 0;
    // Reads the nibbles from the lowest up, skipping zeros and unusable ids; for example, 0x302
    // gives colour 2, then 3. A fifth usable colour stops the scan, keeping the first four.
    for (uint32_t rest = dye; rest; rest >>= 4) {
        uint32_t color = rest & 15;
        if (color == 0 || color >= colors)
            continue;
        if (count == 4) {
            LogPrintfA(2, "ConstItemColorGetDye(): dye value 0x%x has more than four colours", dye);
            break;
        }
        const uint8_t* e = ConstItemDyeTint(color, material);
        for (int k = 0; k < 5; ++k)
            entries[count][k] = e[k];
        ++count;
    }
    if (!count) {
        LogPrintfA(2, "ConstItemColorGetDye(): dye value 0x%x names no colour", dye);
        DecodePacked(kConstItemDyeUndyed, out);
        return;
    }
    uint8_t mixed[5];
    ConstItemColorMix(entries, count, mixed);
    ConstItemColorTintOf(mixed, out);
}

uint32_t ConstItemColorIsDefault(uint32_t dye, uint32_t itemFlags) {
    // With the flag, only 0 counts as default; without it, only the undyed packed value does.
    return (itemFlags & kConstItemFlagDyeColors) ? dye == 0 : dye == kConstItemDyeUndyed;
}

uint32_t ConstItemColorDyeId(uint32_t index) {
    static constexpr uint32_t kDyes[] = {9, 2, 3, 4, 5, 6, 7, 8};
    return index < 8 ? kDyes[index] : 0;
}
