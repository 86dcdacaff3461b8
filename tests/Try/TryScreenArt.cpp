#include "TryScreenArt.h"
#include "ActMotd.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstWeekly.h"
#include "DdsFileWriter.h"
#include "FntRle.h"
#include "FontGlyphWriter.h"
#include "GmHelpGuideLocal.h"
#include "LdFrame.h"
#include "TryCharacterArt.h"
#include "TryServers.h"
#include "UiArt.h"
#include "UiCardFrame.h"
#include "UiChSelector.h"
#include "UiOptionsGeneral.h"
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Pictures in 32-bit colour, rows from the top; pixel(x, y) gives
// 0xAARRGGBB.
template <typename Pixel>
std::string Argb(uint32_t width, uint32_t height, Pixel pixel) {
    return DdsArgbPicture(width, height, pixel);
}

// a and b (0xRRGGBB) mixed, t from 0 (a) to 1 (b).
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

uint32_t EdgeDistance(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return std::min({x, y, width - 1 - x, height - 1 - y});
}

// The try map's mission: what its loading screen and its characters'
// cards show is chosen by its backdrop.
uint32_t TryBackdrop() {
    return kTryMap < ConstMissionTable().Count() ? ConstMissionGet(kTryMap)->backdrop : 0;
}

// ---- Text drawn into pictures ------------------------------------------------

struct Ink {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> coverage;
    uint8_t At(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= int64_t(width) || y >= int64_t(height))
            return 0;
        return coverage[size_t(y) * width + size_t(x)];
    }
};

// The text in the engine's built-in glyphs redrawn for a cell of the line
// height, letters a twelfth of the height apart. Characters the block has
// no glyph for are spaces.
Ink InkOf(const wchar_t* text, uint32_t lineHeight) {
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    std::vector<FontGlyph> glyphs;
    for (const uint8_t* p = builtin.data; p < builtin.data + builtin.bytes;) {
        FontGlyph g;
        const uint32_t length = FntRleRecordLength(p, builtin.data + builtin.bytes);
        if (!length || !FontGlyphDecode(p, builtin.data + builtin.bytes, &g))
            break;
        glyphs.push_back(FontGlyphScale(g, builtin.lineHeight, lineHeight));
        p += length;
    }
    const uint32_t gap = std::max(1u, lineHeight / 12), space = lineHeight / 3;
    std::vector<std::pair<uint32_t, const FontGlyph*>> placed;
    uint32_t x = 0;
    for (const wchar_t* c = text; *c; ++c) {
        const uint32_t index = uint32_t(*c) - builtin.firstCode;
        if (uint32_t(*c) < builtin.firstCode || index >= glyphs.size()) {
            x += space;
            continue;
        }
        placed.push_back({x, &glyphs[index]});
        x += glyphs[index].width + gap;
    }
    Ink ink;
    ink.width = x > gap ? x - gap : 0;
    ink.height = lineHeight;
    ink.coverage.assign(size_t(ink.width) * ink.height, 0);
    for (const auto& [left, g] : placed)
        for (uint32_t gy = 0; gy < g->height && g->top + gy < ink.height; ++gy)
            for (uint32_t gx = 0; gx < g->width && left + gx < ink.width; ++gx)
                ink.coverage[size_t(g->top + gy) * ink.width + left + gx] = g->coverage[size_t(gy) * g->width + gx];
    return ink;
}

// ---- The loading screen --------------------------------------------------------

// A well-stirred number of a place, for points strewn without pattern.
uint32_t Scatter(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ h >> 12;
}

// The backdrop: a dusk sky over dark hills, 1024 by 512 as the loading
// screen stretches it over the screen. Night blue overhead warming to a
// glow at the horizon, a few stars, two ridges of hills before it.
std::string LoadingBackdrop() {
    return DdsSolidBlocksDxt1(1024, 512, [](uint32_t column, uint32_t row) -> uint32_t {
        const float c = float(column);
        const float far = 76 + 6 * std::sin(c * 0.045f) + 3 * std::sin(c * 0.13f + 1.0f);
        const float near = 92 + 9 * std::sin(c * 0.027f + 2.0f) + 2 * std::sin(c * 0.21f);
        if (float(row) >= near)
            return Mix(0x161A16, 0x08090A, (float(row) - near) / 30);
        if (float(row) >= far)
            return Mix(0x2A2A30, 0x1A1C20, (float(row) - far) / 16);
        if (row < 50 && Scatter(column, row) % 157 == 0)
            return 0xC8C8D8;
        if (row < 56)
            return Mix(0x10162A, 0x3A3050, float(row) / 56);
        return Mix(0x3A3050, 0x9A6048, (float(row) - 56) / 24);
    });
}

// The logo, stretched over the screen's top (512 by 128 over the whole
// width and a little over an eighth of the height): a dark band that the
// progress bar and its status line lie on, a bronze line under it, and the
// game's name in gold letters with a shadow below that, between two rules.
// The letters are drawn narrow, as the stretch widens them far more than
// it heightens them.
std::string Logo() {
    constexpr uint32_t kWidth = 512, kHeight = 128, kBand = 70, kNarrow = 5;  // letters 5/2 narrower
    const Ink ink = InkOf(L"VELTRANE", 64);
    // The letters' inked rows.
    uint32_t first = ink.height, last = 0;
    for (uint32_t y = 0; y < ink.height; ++y)
        for (uint32_t x = 0; x < ink.width; ++x)
            if (ink.At(x, y)) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    if (first > last)
        first = last = 0;
    const int64_t width = int64_t(ink.width) * 2 / kNarrow, height = last - first + 1;
    const int64_t left = (int64_t(kWidth) - width) / 2, top = kBand + 4 + (kHeight - kBand - 4 - height) / 2;
    const int64_t right = left + width, mid = top + height / 2;
    auto inkAt = [&](int64_t x, int64_t y) {
        return ink.At((x - left) * kNarrow / 2, y - top + first) / 255.0f;
    };
    return Argb(kWidth, kHeight, [&](uint32_t x, uint32_t y) -> uint32_t {
        if (y < kBand)
            return uint32_t(0xC0 - y) << 24 | Mix(0x181C26, 0x0C0E14, float(y) / kBand);
        if (y < kBand + 2)
            return 0xFFA07A40u;
        const float letter = inkAt(x, y), shadow = inkAt(int64_t(x) - 2, int64_t(y) - 2) * 0.75f;
        const float alpha = letter + shadow * (1 - letter);
        if (alpha > 0) {
            const uint32_t gold = Mix(0xF4DC98, 0xA87828, float(int64_t(y) - top) / float(height));
            return uint32_t(std::lround(alpha * 255)) << 24 | Mix(0x000000, gold, letter / alpha);
        }
        // The rules: two pixels high, fading outwards, each ending in a
        // small diamond towards the name.
        const int64_t xs = x, ys = y, inner = 12;
        for (const int64_t end : {left - inner, right + inner})
            if (std::llabs(xs - end) + std::llabs(ys - mid) <= 4)
                return 0xFFE8C878u;
        const bool onLine = ys == mid || ys == mid - 1;
        if (onLine && xs < left - inner && xs >= 16)
            return uint32_t(255 * (xs - 16) / std::max<int64_t>(1, left - inner - 16)) << 24 | 0xC8A86A;
        if (onLine && xs > right + inner && xs < kWidth - 16)
            return uint32_t(255 * (kWidth - 16 - xs) / std::max<int64_t>(1, kWidth - 16 - right - inner)) << 24 |
                   0xC8A86A;
        return 0;
    });
}

// The login screen's logo, 512 by 128 over the top middle of the screen:
// the game's name in gold letters with a shadow, over a short rule. The
// name keeps to the picture's middle, clear of the message of the day at
// the upper left.
constexpr uint32_t kLoginLogoFile = 134737;

std::string LoginLogo() {
    constexpr uint32_t kWidth = 512, kHeight = 128, kSpan = 230;
    uint32_t line = 80;
    Ink ink = InkOf(L"VELTRANE", line);
    while (ink.width > kSpan && line > 16)
        ink = InkOf(L"VELTRANE", line -= 4);
    const int64_t left = (int64_t(kWidth) - ink.width) / 2, top = (int64_t(kHeight) - ink.height) / 2;
    return Argb(kWidth, kHeight, [&](uint32_t x, uint32_t y) -> uint32_t {
        const float letter = ink.At(x - left, y - top) / 255.0f;
        const float shadow = ink.At(x - left - 3, y - top - 3) / 255.0f * 0.8f;
        const float alpha = letter + shadow * (1 - letter);
        if (alpha > 0) {
            const uint32_t gold = Mix(0xF4DC98, 0xA87828, float(int64_t(y) - top) / float(ink.height) * 1.4f);
            return uint32_t(std::lround(alpha * 255)) << 24 | Mix(0x000000, gold, letter / alpha);
        }
        const int64_t xs = x;
        if ((y == kHeight - 14 || y == kHeight - 13) && xs > left && xs < left + int64_t(ink.width))
            return 0xFFC8A86Au;
        return 0;
    });
}

// The window's own buttons at the top right: six 21 by 21 cells in a row,
// close, restore and minimise, each before its look under the pointer.
std::string WindowButtons() {
    return Argb(128, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / 21, cx = x % 21;
        if (cell > 5 || y >= 21)
            return 0;
        const bool hovered = cell & 1;
        if (EdgeDistance(cx, y, 21, 21) < 1)
            return hovered ? 0xFFC8A86Au : 0xFF6B5530u;
        const int a = int(cx) - int(y), b = int(cx) + int(y) - 20;
        bool mark = false;
        if (cell / 2 == 0)  // close: a cross
            mark = cx >= 6 && cx <= 14 && y >= 6 && y <= 14 && (std::abs(a) <= 0 || std::abs(b) <= 0);
        else if (cell / 2 == 1)  // restore: a window's outline
            mark = cx >= 6 && cx <= 14 && y >= 6 && y <= 14 && (cx == 6 || cx == 14 || y <= 7 || y == 14);
        else  // minimise: a bar at the bottom
            mark = cx >= 6 && cx <= 14 && y >= 13 && y <= 14;
        if (mark)
            return hovered ? 0xFFFFF0C0u : 0xFFD8C8A0u;
        return hovered ? 0xF0343C48u : 0xF020262Eu;
    });
}

// The coloured bar's four colours, one picture each of 256 by 16: the fill
// up to column 180, a bright edge to 186, then the empty track. The bar
// slides it so that the edge stands at the filled length.
constexpr uint32_t kBarFirstFile = 205419, kBarFrameFile = 205424, kBarFlashFiles[2] = {205423, 205425};

std::string BarColour(uint32_t colour) {
    return Argb(256, 16, [colour](uint32_t x, uint32_t y) -> uint32_t {
        if (y == 0 || y == 15)
            return 0xFF101214u;
        if (x >= 186)
            return y == 1 ? 0xE0080A0Cu : 0xE0181C22u;
        if (x >= 180)
            return 0xFF000000u | Mix(colour, 0xFFFFFF, 0.6f);
        // Lit from above: lighter near the top, darker at the bottom.
        const float t = float(y - 1) / 13;
        return 0xFF000000u | (t < 0.3f ? Mix(Mix(colour, 0xFFFFFF, 0.35f), colour, t / 0.3f)
                                       : Mix(colour, 0x000000, (t - 0.3f) * 0.5f));
    });
}

// The bar's frame (a bronze line round it, open inside) and its two flashes
// (a glow round the edge, white and gold), as nine-grids of 32 by 32.
std::string BarFrame() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = EdgeDistance(x, y, 32, 32);
        return edge < 2 ? 0xFFC8A86Au : edge == 2 ? 0xFF3A2E1Cu : 0;
    });
}

std::string BarFlash(uint32_t colour) {
    return Argb(32, 32, [colour](uint32_t x, uint32_t y) -> uint32_t {
        const float glow = 1 - std::fabs(float(EdgeDistance(x, y, 32, 32)) - 3) / 4;
        const float alpha = std::max(glow, 0.25f);
        return uint32_t(std::lround(alpha * 255)) << 24 | colour;
    });
}

// The band along the screen's bottom: its two ends are the picture's
// halves, its middle the column between them stretched. Clear above a
// bronze rim, then a dark panel; a small gold diamond on the rim near each
// end.
std::string Band() {
    constexpr uint32_t kWidth = 512, kHeight = 128, kRim = 20;
    return Argb(kWidth, kHeight, [](uint32_t x, uint32_t y) -> uint32_t {
        const int64_t xs = x, ys = y;
        for (const int64_t end : {int64_t(64), int64_t(kWidth - 1 - 64)})
            if (std::llabs(xs - end) + std::llabs(ys - int64_t(kRim + 1)) <= 6)
                return 0xFFD8B060u;
        if (y < kRim)
            return 0;
        if (y < kRim + 2)
            return 0xFFA07A40u;
        if (y == kRim + 2)
            return 0xFF3A2E1Cu;
        return 0xE8000000u | Mix(0x22262E, 0x0A0C10, float(y - kRim) / float(kHeight - kRim));
    });
}

void AddLoadingArt(std::vector<TryContentFile>* files) {
    files->push_back({LdFrameArtForKind(TryBackdrop()), LoadingBackdrop(), true});
    files->push_back({kLdFrameLogoFileId, Logo(), true});
    constexpr uint32_t kColours[4] = {0xD8A040, 0x3C8CE0, 0x58B848, 0xD04838};  // gold, blue, green, red
    for (uint32_t i = 0; i < std::size(kColours); ++i)
        files->push_back({kBarFirstFile + i, BarColour(kColours[i]), true});
    files->push_back({kBarFrameFile, BarFrame(), true});
    files->push_back({kBarFlashFiles[0], BarFlash(0xF0F0FF), true});
    files->push_back({kBarFlashFiles[1], BarFlash(0xFFD870), true});
    files->push_back({kUiArtBandFileId, Band(), true});
}

// ---- The character select strip's cards ----------------------------------------

// A card before its portrait is drawn: a slate card with a bronze rim and
// the outline of a head and shoulders.
std::string DefaultCard() {
    return Argb(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t edge = EdgeDistance(x, y, 128, 128);
        if (edge < 3)
            return 0xFFA08050u;
        if (edge < 5)
            return 0xFF2A2C30u;
        const float dx = float(x) - 64, dy = float(y);
        const bool head = dx * dx + (dy - 50) * (dy - 50) < 18 * 18;
        const bool shoulders = dx * dx / (44 * 44) + (dy - 122) * (dy - 122) / (40 * 40) < 1;
        if (head || shoulders)
            return 0xFF54565Au;
        return 0xFF000000u | Mix(0x3A3C40, 0x222428, dy / 128);
    });
}

// What the portraits of the try map's characters stand on: the map's land
// under a warm haze, meadows before low hills. Kept apart from the
// characters' reds and blues.
std::string RegionBackdrop() {
    return DdsSolidBlocksDxt1(128, 128, [](uint32_t column, uint32_t row) -> uint32_t {
        const float hills = 16 + 2 * std::sin(float(column) * 0.4f);
        if (float(row) < hills - 2)
            return Mix(0x8E8678, 0xC8B894, float(row) / 16);
        if (float(row) < hills + 1)
            return 0x6E7456;
        return (column * 3 + row * 5) % 7 ? Mix(0x5F7E3C, 0x46632E, float(row - 16) / 16) : 0x7A9450;
    });
}

// The ring round every card, laid flat over it edge to edge: the ring's
// band (the outer tenth on every side) in bronze, lightest along its crest,
// and the plate behind the card's face dark.
std::string CardFrame() {
    return Argb(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
        const float edge = float(EdgeDistance(x, y, 128, 128));
        if (edge >= 13)
            return 0xFF24262Au;
        return 0xFF000000u | Mix(0x6B5530, 0xE0C080, 1 - std::fabs(edge - 6.5f) / 6.5f);
    });
}

// The chosen card's glow, running along its edge: the upper half of the
// picture is blended over the scene (a gold band, clear at its sides), the
// lower half added to it (the same, dimmer), both pulsing along the edge.
constexpr uint32_t kCardGlowFile = 164397;

std::string CardGlow() {
    return Argb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const float across = std::sin(float(y % 32) / 31 * 3.14159265f);
        const float pulse = 0.65f + 0.35f * std::sin(float(x) / 64 * 2 * 3.14159265f);
        const float strength = across * pulse;
        if (y < 32)
            return uint32_t(std::lround(strength * 255)) << 24 | 0xFFD070;
        return 0xFF000000u | Mix(0x000000, 0x806830, strength);
    });
}

// Behind the chosen character's name, kind and level: a dark, slightly
// clear panel whose edges fade out.
constexpr uint32_t kInfoBackgroundFile = 296984;

std::string InfoBackground() {
    return Argb(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
        const float fade = std::min(1.0f, float(EdgeDistance(x, y, 128, 128)) / 24);
        return uint32_t(std::lround(fade * 0xB0)) << 24 | 0x101418;
    });
}

void AddCardArt(std::vector<TryContentFile>* files) {
    files->push_back({kCharSelectorDefaultCard, DefaultCard(), true});
    files->push_back({CharSelectorRegionTexture(TryBackdrop()), RegionBackdrop(), true});
    files->push_back({kUiCardFrameTexture, CardFrame(), true});
    files->push_back({kCardGlowFile, CardGlow(), true});
    files->push_back({kInfoBackgroundFile, InfoBackground(), true});
}

// ---- The product's buttons ---------------------------------------------------------

// Backgrounds of 64 by 64 drawn as nine-grids with 32-texel corners: a
// rim round a field shading from top to bottom, its corners cut. Normal,
// pressed (darker, shaded the other way), disabled (grey) and the
// alternative look (warmer) and its pressed state.
struct ButtonLook {
    uint32_t file;
    uint32_t rim, top, bottom;
};
constexpr ButtonLook kButtonLooks[] = {
    {134705, 0xA08050, 0x3A3F48, 0x1E2128},  // normal
    {134704, 0xC8A86A, 0x16181E, 0x2C3038},  // pressed
    {134703, 0x606060, 0x343434, 0x2A2A2A},  // disabled
    {134702, 0xC8A060, 0x4A3A28, 0x2A2018},  // alternative
    {195338, 0xE0C080, 0x221A10, 0x3E3020},  // alternative, pressed
};

std::string Button(const ButtonLook& look) {
    return Argb(64, 64, [&look](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cx = std::min(x, 63 - x), cy = std::min(y, 63 - y);
        if (cx + cy < 3)
            return 0;
        if (std::min(cx, cy) < 2 || cx + cy < 5)
            return 0xFF000000u | look.rim;
        return 0xF0000000u | Mix(look.top, look.bottom, float(y) / 63);
    });
}

void AddButtonArt(std::vector<TryContentFile>* files) {
    for (const ButtonLook& look : kButtonLooks)
        files->push_back({look.file, Button(look), true});
}

// ---- Edit fields, the screens' banner, the pointer ------------------------------

// An edit field's box, 64 by 32 as a nine-grid of 32 by 16 corners: a thin
// rim round a dark field of one colour, opaque, so that an empty field
// reads as empty whatever the scene behind it shows; the rim lit while the
// field has the focus.
constexpr uint32_t kEditBoxFile = 134716, kEditBoxFocusedFile = 134717;

std::string EditBox(uint32_t rim) {
    return Argb(64, 32, [rim](uint32_t x, uint32_t y) -> uint32_t {
        return EdgeDistance(x, y, 64, 32) < 1 ? rim : 0xFF101418u;
    });
}

// The banner across the account and character screens, 256 by 64
// stretched over the width: a dark, partly clear strip between two bronze
// lines.
constexpr uint32_t kBannerFile = 164426;

std::string Banner() {
    return Argb(256, 64, [](uint32_t, uint32_t y) -> uint32_t {
        const uint32_t edge = std::min(y, 63 - y);
        if (edge == 1 || edge == 2)
            return 0xFFA07A40u;
        return edge == 0 ? 0 : 0xA0000000u | Mix(0x1A1E26, 0x0C0E12, float(edge) / 32);
    });
}

// The pointer's shapes (32 by 32, each with its hot spot where the client
// puts it): the arrow, the hand that points with its finger's tip at the
// top, a ring with a cross for the shapes whose hot spot is the middle,
// and the arrow with a red mark for a character under the pointer.
std::string Arrow(uint32_t mark) {
    return Argb(32, 32, [mark](uint32_t x, uint32_t y) -> uint32_t {
        // A right triangle from the tip at (0, 0) down the left edge, its
        // slanted side from (0, 20) to (14, 14), then a short tail.
        const int xs = int(x), ys = int(y);
        const bool head = ys < 20 && xs <= ys * 3 / 4 && xs <= 20 - ys + ys / 2;
        const bool tail = ys >= 12 && ys < 26 && xs >= 6 + (ys - 12) / 3 && xs <= 9 + (ys - 12) / 3;
        if (!head && !tail)
            return mark && std::abs(xs - 24) + std::abs(ys - 24) <= 5 ? 0xFF000000u | mark : 0;
        const bool inside = (head && xs > 0 && xs < ys * 3 / 4 && xs < 20 - ys + ys / 2 - 1 && ys < 18) ||
                            (tail && xs > 6 + (ys - 12) / 3 && xs < 9 + (ys - 12) / 3 && ys < 25);
        return inside ? 0xFFF0E8D8u : 0xFF101010u;
    });
}

std::string Hand() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        // A finger up from the hot spot's column (8), a fist below it.
        const bool finger = x >= 6 && x <= 10 && y < 14;
        const bool fist = x >= 4 && x <= 20 && y >= 12 && y < 26;
        if (!finger && !fist)
            return 0;
        const bool rim = (finger && (x == 6 || x == 10 || y == 0)) ||
                         (fist && !finger && (x == 4 || x == 20 || y == 12 || y == 25));
        return rim ? 0xFF101010u : 0xFFF0E8D8u;
    });
}

std::string Ring() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const float dx = float(x) - 16, dy = float(y) - 16, r = std::sqrt(dx * dx + dy * dy);
        if (r >= 9 && r < 12)
            return r < 10 || r >= 11 ? 0xFF101010u : 0xFFF0E8D8u;
        if ((x == 16 || y == 16) && r < 7)
            return 0xFFF0E8D8u;
        return 0;
    });
}

// The world map's magnifier, its lens round the hot spot (11, 11) and its
// handle to the lower right: a plus inside while there is more to zoom
// in, a minus otherwise.
std::string Magnifier(bool plus) {
    return Argb(32, 32, [plus](uint32_t x, uint32_t y) -> uint32_t {
        const float dx = float(x) - 11, dy = float(y) - 11, r = std::sqrt(dx * dx + dy * dy);
        if (r >= 7 && r < 10)
            return r < 8 || r >= 9 ? 0xFF101010u : 0xFFF0E8D8u;
        const bool across = std::fabs(dy) < 1 && std::fabs(dx) < 5;
        const bool down = plus && std::fabs(dx) < 1 && std::fabs(dy) < 5;
        if (across || down)
            return 0xFFF0E8D8u;
        const int along = int(x) - int(y);
        if (x >= 17 && x < 27 && y >= 17 && y < 27 && std::abs(along) <= 2)
            return std::abs(along) == 2 ? 0xFF101010u : 0xFF8A6A3Au;
        return 0;
    });
}

// Dragging the world map: four arrows out from the hot spot (6, 6).
std::string Drag() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const int dx = int(x) - 6, dy = int(y) - 6;
        if ((dx == 0 && std::abs(dy) <= 6) || (dy == 0 && std::abs(dx) <= 6))
            return 0xFFF0E8D8u;
        if (std::abs(dx) + std::abs(dy) <= 7 && (std::abs(dx) <= 1 || std::abs(dy) <= 1))
            return 0xFF101010u;
        return 0;
    });
}

// The panel behind a dialog: 256 by 256, drawn as a nine-grid of 128-texel
// corners. A dark, slightly clear field inside a bronze rim with rounded
// corners.
constexpr uint32_t kDialogBackgroundFile = 134710;

// A dark, slightly clear panel inside a bronze rim whose corners are
// rounded (radius 12), 256 by 256; with its top open, the rim runs along
// the sides and the bottom only.
std::string RimmedPanel(bool topOpen) {
    return Argb(256, 256, [topOpen](uint32_t x, uint32_t y) -> uint32_t {
        const float cx = float(std::min(x, 255 - x)), cy = float(topOpen ? 255 - y : std::min(y, 255 - y));
        // Distance in from the rounded outline.
        float in = std::min(cx, cy);
        if (cx < 12 && cy < 12)
            in = 12 - std::sqrt((12 - cx) * (12 - cx) + (12 - cy) * (12 - cy));
        if (in < 0)
            return 0;
        if (in < 3)
            return 0xFFA07A40u;
        if (in < 4)
            return 0xFF3A2E1Cu;
        return 0xE8000000u | Mix(0x1E222A, 0x10131A, float(y) / 255);
    });
}

std::string DialogBackground() { return RimmedPanel(false); }

// The caption strip over a window's body: 256 by 64 as a nine-grid of 128
// by 32 corners. A bronze rim along its top and sides over a dark bar a
// little lighter than the body below it.
constexpr uint32_t kCaptionStripFile = 134731;

std::string CaptionStrip() {
    return Argb(256, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cx = std::min(x, 255 - x);
        if (y < 3 || cx < 3)
            return 0xFFA07A40u;
        if (y < 4 || cx < 4)
            return 0xFF3A2E1Cu;
        return 0xF0000000u | Mix(0x343C48, 0x242A34, float(y) / 63);
    });
}

// A captioned window's body under the strip, the panel of a dialog without
// its rim along the top, where the strip lies: one picture for the fixed
// windows and one for those the player can size.
constexpr uint32_t kWindowBodyFile = 134712, kSizableWindowBodyFile = 134711;

std::string WindowBody() { return RimmedPanel(true); }

// A window's close box: four 16 by 16 cells (normal, under the pointer,
// pressed under the pointer, and a spare like the first), each a cross on
// a small plate.
constexpr uint32_t kCloseBoxFile = 134733;

std::string CloseBox() {
    return Argb(64, 16, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / 16, cx = x % 16;
        if (EdgeDistance(cx, y, 16, 16) < 1)
            return 0xFF6B5530u;
        const int a = int(cx) - int(y), b = int(cx) + int(y) - 15;
        if (cx >= 4 && cx <= 11 && y >= 4 && y <= 11 && (std::abs(a) <= 0 || std::abs(b) <= 0))
            return cell == 1 || cell == 2 ? 0xFFFFF0C0u : 0xFFD8C8A0u;
        return cell == 2 ? 0xFF101218u : cell == 1 ? 0xFF343C48u : 0xFF20262Eu;
    });
}

// The message box's four icons, 64 by 64 each in a row: information,
// warning, question and error, a mark on a disc of its own colour. The
// box draws them without blending, so the corners are a dark plate.
constexpr uint32_t kMessageIconsFile = 144535;

std::string MessageIcons() {
    static const struct {
        const wchar_t* mark;
        uint32_t disc;
    } kIcons[4] = {{L"i", 0x3A6A9A}, {L"!", 0xC89030}, {L"?", 0x5A8A4A}, {L"x", 0xB03A30}};
    std::vector<Ink> marks;
    for (const auto& icon : kIcons)
        marks.push_back(InkOf(icon.mark, 44));
    return Argb(256, 64, [&marks](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cell = x / 64, cx = x % 64;
        const float dx = float(cx) - 31.5f, dy = float(y) - 31.5f, r = std::sqrt(dx * dx + dy * dy);
        if (r > 28)
            return 0xFF181C24u;  // drawn opaque: the dialog's dark
        if (r > 25)
            return 0xFFE8DCC0u;
        const Ink& mark = marks[cell];
        const float ink = mark.At(int64_t(cx) - (64 - int64_t(mark.width)) / 2, int64_t(y) - 10) / 255.0f;
        return 0xFF000000u | Mix(kIcons[cell].disc, 0xFFFFFF, ink);
    });
}

// The chat window's state button: two 40 by 32 images, one above the
// other, a speech bubble on a dark plate, with lines of text in it for the
// second state.
constexpr uint32_t kChatStateFile = 143014;

std::string ChatState() {
    return Argb(64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cy = y % 32;
        if (x >= 40)
            return 0;
        if (EdgeDistance(x, cy, 40, 32) < 1)
            return 0xFF6B5530u;
        const float dx = (float(x) - 20) / 13, dy = (float(cy) - 14) / 8;
        const bool bubble = dx * dx + dy * dy <= 1;
        const bool tail = cy >= 20 && cy <= 26 && x >= 10 && x <= 10 + (26 - cy);
        if (bubble || tail) {
            const bool line = y >= 32 && (cy == 11 || cy == 15) && x >= 12 && x <= 28;
            return line ? 0xFF303A48u : 0xFFE8E0D0u;
        }
        return 0xE020262Eu;
    });
}

// The chat window's tab, a nine-grid of 32 by 32 drawn opaque: a dark tab
// with a bronze rim along its top and sides.
constexpr uint32_t kChatTabFile = 134756;

std::string ChatTab() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        if (y < 2 || x < 2 || x > 29)
            return 0xFF8A6A3Au;
        return 0xFF000000u | Mix(0x2A303A, 0x181C22, float(y) / 31);
    });
}

// A portrait's glow behind the figure (the inventory's and the skills'
// roster, the attributes window's head): two soft clouds of light greys
// that tile, so that their scrolling shows no seam, times the glow's
// colour.
constexpr uint32_t kGlowFiles[2] = {122669, 122670};

std::string GlowCloud(uint32_t seed) {
    return Argb(64, 64, [seed](uint32_t x, uint32_t y) -> uint32_t {
        constexpr float kTurn = 6.2831853f / 64;
        const float fx = float(x) * kTurn, fy = float(y) * kTurn, s = float(seed);
        const float wave = std::sin(fx * 2 + s) + std::sin(fy * 3 + 2 * s) + 0.5f * std::sin((fx + fy) * 5 + s);
        const uint32_t grey = uint32_t(std::lround(176 + 30 * wave));
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
    });
}

// The player's arrow on the mission map, 32 by 32 with its tip at the top
// middle: a gold head with a dark rim, clear round about.
constexpr uint32_t kMapArrowFile = 23867;

std::string MapArrow() {
    return Argb(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
        const int dx = std::abs(int(x) - 16), ys = int(y);
        const bool head = ys >= 2 && ys < 28 && dx <= (ys - 2) / 2 && !(ys > 20 && dx < (ys - 20));
        if (!head)
            return 0;
        const bool rim = dx >= (ys - 2) / 2 - 1 || ys < 4 || ys >= 26 || (ys > 19 && dx <= ys - 19);
        return rim ? 0xFF201408u : 0xFFE8C060u;
    });
}

// The inventory's item slots: one picture of 52 by 64 cells, five to a
// row, each a dark well in a bronze rim (the client picks a cell by the
// slot's kind; all look alike here).
constexpr uint32_t kSlotFiles[2] = {157728, 157726};

std::string SlotWells() {
    return Argb(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        const uint32_t cx = x % 52, cy = y % 64;
        if (x >= 260 / 52 * 52 || cx < 2 || cx > 49 || cy < 2 || cy > 61)
            return 0xFF8A6A3Au;
        return 0xF0000000u | Mix(0x2C323C, 0x12161C, float(cy) / 63);
    });
}

// The equipment pane's backdrop behind the figure: a dark panel lit a
// little in its middle.
constexpr uint32_t kEquipmentBackdropFile = 134757;

std::string EquipmentBackdrop() {
    return Argb(256, 256, [](uint32_t x, uint32_t y) -> uint32_t {
        const float dx = (float(x) - 128) / 128, dy = (float(y) - 112) / 144;
        return 0xFF000000u | Mix(0x38404C, 0x14181E, std::sqrt(dx * dx + dy * dy));
    });
}

void AddControlArt(std::vector<TryContentFile>* files) {
    files->push_back({kChatStateFile, ChatState(), true});
    files->push_back({kChatTabFile, ChatTab(), true});
    files->push_back({kLoginLogoFile, LoginLogo(), true});
    files->push_back({kUiWindowButtonFileId, WindowButtons(), true});
    files->push_back({kDialogBackgroundFile, DialogBackground(), true});
    files->push_back({kCloseBoxFile, CloseBox(), true});
    files->push_back({kCaptionStripFile, CaptionStrip(), true});
    files->push_back({kWindowBodyFile, WindowBody(), true});
    files->push_back({kSizableWindowBodyFile, WindowBody(), true});
    files->push_back({kMessageIconsFile, MessageIcons(), true});
    files->push_back({52795, Magnifier(true), true});
    files->push_back({52793, Magnifier(false), true});
    files->push_back({89821, Drag(), true});
    files->push_back({kEditBoxFile, EditBox(0xFF6B5530u), true});
    files->push_back({kEditBoxFocusedFile, EditBox(0xFFC8A86Au), true});
    files->push_back({kBannerFile, Banner(), true});
    files->push_back({8957, Arrow(0), true});
    files->push_back({134682, Hand(), true});
    for (const uint32_t ring : {134688u, 134690u, 134692u, 134694u})
        files->push_back({ring, Ring(), true});
    files->push_back({9077, Arrow(0xC83030), true});
    for (uint32_t i = 0; i < 2; ++i)
        files->push_back({kGlowFiles[i], GlowCloud(i * 3 + 1), true});
    files->push_back({kMapArrowFile, MapArrow(), true});
    for (uint32_t slots : kSlotFiles)
        files->push_back({slots, SlotWells(), true});
    files->push_back({kEquipmentBackdropFile, EquipmentBackdrop(), true});
}

// ---- The message of the day ----------------------------------------------------

// The panel's own file: one entry for every player (no language or region
// flags), shown first.
std::string MotdFile() {
    const wchar_t kText[] =
        L"[Welcome]\r\n"
        L"header=Welcome to Veltrane\r\n"
        L"text=Servers on your own machine run this world. Play either character to walk its meadows.\r\n";
    std::string bytes = "\xFF\xFE";
    for (const wchar_t* c = kText; *c; ++c) {
        bytes += char(*c & 0xFF);
        bytes += char(*c >> 8 & 0xFF);
    }
    return bytes;
}

void AddMotdFile(std::vector<TryContentFile>* files) {
    files->push_back({kActMotdFileId, MotdFile(), true});
}

// The options window's check boxes, by their text ids; a box the table
// does not name reads as its text id, so a new box still shows words.
std::wstring CheckText(uint32_t textId) {
    static const std::map<uint32_t, const wchar_t*> kChecks = {
        {78871, L"Keep the compass turned north"},
        {1393, L"Click the ground to walk"},
        {1394, L"Invert the mouse's vertical look"},
        {1415, L"Double-tap a key to keep walking"},
        {1392, L"Click a foe to attack it"},
        {1405, L"Highlight the target"},
        {55111, L"The close key leaves windows open"},
        {55110, L"Hide the skill keys' tips"},
        {55297, L"Hide the effects' tips"},
        {56289, L"Show skill names over heads"},
        {73529, L"Target foes by themselves"},
        {73530, L"Target others by themselves"},
        {78225, L"Keep distant names clear"},
        {76863, L"Concise skill descriptions"},
        {100269, L"Ignore whispers from strangers"},
        {100271, L"Show the time of chat lines"},
        {100286, L"Collapse the bags"},
        {100287, L"Show the items' rarity"},
        {1476, L"Show other players' names"},
        {1478, L"Show the target's name"},
        {73953, L"Show the rating notice"},
    };
    auto found = kChecks.find(textId);
    return found != kChecks.end() ? found->second : L"Option " + std::to_wstring(textId);
}

void Put(std::map<uint32_t, std::wstring>* texts, uint32_t id, const std::wstring& text) {
    if (id)
        texts->insert({id, text});
}

// The weekly entries: every line of both rotations, so that any week shows
// words.
void AddWeeklyTexts(std::map<uint32_t, std::wstring>* texts) {
    static const wchar_t* const kThemes[2][9] = {
        {L"Double experience in the wilds", L"Extra faction points in the towns", L"Richer treasure chests",
         L"Lower prices at the crafters", L"Double rewards for guild battles", L"Bonus points in the arenas",
         L"More treasure from the bosses", L"Quicker travel between outposts", L"Double salvage from armour"},
        {L"The northern pass is open", L"The mercenary camp is recruiting", L"The lighthouse keeper has news",
         L"The caravan visits the coast", L"The old mine is lit again", L"The harbour market is open"},
    };
    for (uint32_t rotation = 0; rotation < 2; ++rotation) {
        uint32_t n = 0;
        for (const ConstWeeklyLine& line : ConstWeeklyLineTable(rotation)) {
            const wchar_t* theme = kThemes[rotation][n++ % (rotation ? 6 : 9)];
            Put(texts, line.texts[0], theme);
            Put(texts, line.texts[1], std::wstring(theme) + L" this week. The event ends on Monday at 15:00 UTC.");
        }
    }
}

// The seasonal entries: every pair the panel may pick in a year, named by
// the season in which it first shows.
void AddSeasonalTexts(std::map<uint32_t, std::wstring>* texts) {
    static const wchar_t* const kSeasons[12] = {L"Winter", L"Winter", L"Spring", L"Spring", L"Spring", L"Summer",
                                                L"Summer", L"Summer", L"Autumn", L"Autumn", L"Autumn", L"Winter"};
    static const uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    constexpr uint64_t kTicksPerHour = 36000000000ull;
    // 2027-01-01 00:00 UTC (Unix time 1798761600) in file time, 100 ns
    // since 1601; 2027 is no leap year.
    uint64_t time = (1798761600ull + 11644473600ull) * 10000000ull;
    for (uint32_t month = 0; month < 12; ++month)
        for (uint32_t hour = 0; hour < kDays[month] * 24; ++hour, time += kTicksPerHour) {
            ActMotdTextIds found[16];
            const uint32_t n = ActMotdDatedEntries(time, found, uint32_t(std::size(found)));
            for (uint32_t k = 0; k < n; ++k) {
                const std::wstring season = kSeasons[month];
                Put(texts, found[k].headerId, season + L" Festival");
                Put(texts, found[k].textId, L"The towns celebrate the " + season +
                                                L" Festival. Visit them for festive decorations and rewards.");
            }
        }
}

}  // namespace

void TryAddScreenArt(std::vector<TryContentFile>* files) {
    AddLoadingArt(files);
    AddCardArt(files);
    AddButtonArt(files);
    AddControlArt(files);
    AddMotdFile(files);
}

void TryAddScreenTexts(std::map<uint32_t, std::wstring>* texts) {
    // The loading screen's status lines, as the download's splash words
    // them, and its files-left line.
    Put(texts, 680, L"Connecting to Brimvale");
    Put(texts, 681, L"Downloading %num1%KB (%num2%KB/sec)");
    Put(texts, 682, L"Downloading %num1%.%num2%MB (%num3%KB/sec)");
    Put(texts, 683, L"Decompressing");
    Put(texts, 684, L"Loading");
    Put(texts, 685, L"Download failed!");
    Put(texts, 686, L"%num1% files remaining");
    // The reconnect offers' questions: after a lost game connection, after
    // a request the server could not serve (with a wait before Yes), and at
    // the select screen for a character still in the world.
    Put(texts, 47342, L"The connection to the game was lost. Reconnect where you left?");
    Put(texts, 47343, L"The game could not be reached. Try again where you left?");
    Put(texts, 47344, L"This character is still in the world. Go back where you left?");
    if (kTryMap < ConstMissionTable().Count())
        Put(texts, ConstMissionGet(kTryMap)->nameId, kTryMissionName);
    // The start menu's entries that the list above leaves out: observing,
    // its dialog's title, the party search, the score chart and the deck
    // that stands for the skills on some maps.
    Put(texts, 852, L"Observe");
    Put(texts, 853, L"Observe");
    Put(texts, 47732, L"Party Search");
    Put(texts, 1151, L"Score Chart");
    Put(texts, 78943, L"Deck");
    // The try characters' professions, by their looks: steel and red, and
    // the robe with the tall hat.
    static const wchar_t* const kProfessionNames[2] = {L"Knight", L"Mystic"};
    for (uint32_t i = 0; i < 2; ++i)
        if (kTryCharacterProfessions[i] < ConstCharProfessionTable().Count())
            Put(texts, ConstCharProfessionNameId(kTryCharacterProfessions[i]), kProfessionNames[i]);
    // The chat window's tabs and channel filters, by channel: all (the
    // "!" lines), guild, team, trade (also its name on entering a map),
    // alliance, whisper, and the filter of the remaining channel. A chat
    // tab is as wide as its label, with no margin of its own: the tab
    // labels carry a space at each end, which keeps the words off the
    // tabs' rims.
    Put(texts, 722, L" All ");
    Put(texts, 16194, L" Guild ");
    Put(texts, 723, L" Team ");
    Put(texts, 725, L" Trade ");
    Put(texts, 724, L" Trade ");
    Put(texts, 726, L" Alliance ");
    Put(texts, 727, L" Whisper ");
    Put(texts, 718, L"All");
    Put(texts, 27504, L"Guild");
    Put(texts, 717, L"Team");
    Put(texts, 720, L"Trade");
    Put(texts, 719, L"Trade");
    Put(texts, 721, L"Alliance");
    Put(texts, 716, L"Other");
    Put(texts, 730, L"Name");
    // The chat's input line says what it is for while it is empty: in a
    // town or outpost (the town chat hint), and on the whisper tab.
    Put(texts, 728, L"Press Enter to chat");
    Put(texts, 729, L"Message");
    // The captions of the windows the start menu opens.
    Put(texts, 706, L"Attributes");
    Put(texts, 827, L"Observe");
    Put(texts, 1116, L"Quest Log");
    Put(texts, 1343, L"Friends");
    Put(texts, 1344, L"Guild");
    Put(texts, 52266, L"Party Search");
    Put(texts, 69097, L"Help");
    Put(texts, 35886, L"Skills");
    Put(texts, 699, L"Mission Map");
    Put(texts, 1207, L"Party");
    Put(texts, 52068, L"Party (%num1% of %num2%)");
    // A window's caption with the name of the character it shows, and the
    // mission map's with the map's name.
    Put(texts, 51772, L"%str1%: %str2%");
    Put(texts, 55784, L"%str1%: %str2%");
    // A player's name as it stands (the character's name over its
    // portrait, in the attributes window and the friends list).
    Put(texts, 2729, L"%str1%");
    // The attributes window: the level, the experience bar and its tip,
    // the tabs below.
    Put(texts, 4, L"%num1%");
    Put(texts, 768, L"Level");
    Put(texts, 769, L"Your character's level.");
    Put(texts, 772, L"Health");
    Put(texts, 773, L"%num1% short of the most, %num2%");
    Put(texts, 59946, L"What this account has unlocked for all its characters:");
    Put(texts, 776, L"%num1% XP");
    Put(texts, 774, L"%num1% XP to the next level");
    Put(texts, 775, L"%num1% XP to the next skill point");
    Put(texts, 27539, L"Factions");
    // The factions page: each faction's name over its standing, and the
    // tip with what the character earned of it in all.
    Put(texts, 27709, L"Wardens of the Meadows");
    Put(texts, 27710, L"Ochre Traders");
    Put(texts, 27711, L"Coast Guard");
    Put(texts, 95122, L"Old Court");
    Put(texts, 695, L"%num1% earned in all");
    Put(texts, 696, L"%num1% earned in all");
    Put(texts, 27708, L"%num1% earned in all");
    Put(texts, 95124, L"%num1% earned in all");
    Put(texts, 27540, L"Titles");
    Put(texts, 61659, L"Account");
    Put(texts, 31262, L"%num1% / %num2%");
    Put(texts, 68600, L"Account");
    Put(texts, 68598, L"Heroes unlocked");
    Put(texts, 68599, L"The heroes this account has unlocked.");
    // The inventory's equipment pane.
    Put(texts, 1160, L"Sets");
    Put(texts, 804, L"Cape shown");
    Put(texts, 805, L"Join a guild to wear its cape");
    Put(texts, 54245, L"Equipment templates");
    // The skills window: its free attribute points, the bar's skills, the
    // hints of an empty list and of skills that change only in town.
    Put(texts, 57737, L"Attributes (%num1% of %num2% points free)");
    Put(texts, 44161, L"Skill Bar");
    Put(texts, 43670, L"No skills learned yet.");
    Put(texts, 43669, L"Skills can only be changed in a town or outpost.");
    Put(texts, 58888, L"An empty slot: drag a skill here.");
    Put(texts, 58889, L"%str1%: %str2%");
    // The quest log's panes and its button.
    Put(texts, 1117, L"Abandon");
    Put(texts, 1120, L"Quests");
    Put(texts, 1128, L"Details");
    // The friends list: its categories, the own status and its choices,
    // and the add boxes' hints.
    Put(texts, 486, L"Friends Online");
    Put(texts, 487, L"Friends Offline");
    Put(texts, 488, L"Ignored");
    Put(texts, 59771, L"Recent Party Members");
    Put(texts, 59772, L"Recent Contacts");
    Put(texts, 490, L"Status");
    Put(texts, 494, L"Online");
    Put(texts, 491, L"Away");
    Put(texts, 492, L"Busy");
    Put(texts, 493, L"Offline");
    Put(texts, 495, L"(Away)");
    Put(texts, 496, L"(Busy)");
    Put(texts, 497, L"Add a friend");
    Put(texts, 498, L"Ignore a player");
    // The help guide: its groups' titles, its fixed topics, the search
    // row, and its links' texts (a map with its kind, a profession's
    // skills); the try map is an explorable area however it is entered.
    Put(texts, 69095, L"Quests");
    Put(texts, 70159, L"Guilds");
    Put(texts, 70160, L"Places visited");
    Put(texts, 70161, L"Skills seen");
    Put(texts, 70162, L"Your character");
    Put(texts, 69096, L"Topics");
    Put(texts, 70163, L"Guide");
    Put(texts, 70138, L"Search");
    Put(texts, 69093, L"Getting started");
    Put(texts, 69091, L"Moving and fighting");
    Put(texts, 70158, L"Skills and attributes");
    Put(texts, 69090, L"Professions");
    Put(texts, 91435, L"Questions and answers");
    Put(texts, 70139, L"%str1% (%str2%)");
    Put(texts, 70157, L"%str1% skills");
    if (kTryMap < ConstMissionTable().Count())
        for (uint32_t flag : {0u, 1u})
            Put(texts, GmHelpGuideMapTypeText(ConstMissionGet(kTryMap)->type, flag), L"Explorable area");
    // The options window: its header, its tabs and the general tab's
    // labels, lists and check boxes.
    Put(texts, 1346, L"Veltrane build %num1% (%str1%)");
    Put(texts, 38697, L"General");
    Put(texts, 38700, L"Graphics");
    Put(texts, 38701, L"Sound");
    Put(texts, 38699, L"Keys");
    Put(texts, 38698, L"Interface");
    Put(texts, 38702, L"General Options");
    Put(texts, 1377, L"Text language");
    Put(texts, 56290, L"Speech language");
    Put(texts, 56291, L"Same as text");
    Put(texts, 1378, L"Chat filter");
    Put(texts, 1379, L"None");
    Put(texts, 1380, L"Mild");
    Put(texts, 1381, L"Strict");
    Put(texts, 78873, L"Clock");
    Put(texts, 78874, L"Off");
    Put(texts, 78875, L"12-hour");
    Put(texts, 78876, L"24-hour");
    Put(texts, 31686, L"Damage number size");
    Put(texts, 100272, L"Camera field of view");
    Put(texts, 100273, L"Camera turning speed");
    for (const UiGeneralCheck& check : kUiGeneralChecks)
        Put(texts, check.textId, CheckText(check.textId));
    // The message of the day's title and entries.
    Put(texts, 33250, L"News and Events");
    AddWeeklyTexts(texts);
    AddSeasonalTexts(texts);
}
