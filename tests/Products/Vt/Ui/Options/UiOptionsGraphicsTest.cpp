/*
 * Checks the pure helpers behind the graphics options: building the display-mode list, choosing
 * which multisample rows to offer, mapping quality settings to a slider position, and converting
 * gamma between slider and setting. Build flattens the builder's output into comparable Line
 * values: each entry points into one shared rates array through firstRate and rateCount. Each test
 * runs a table of cases under SCOPED_TRACE, so a failure names the case that broke.
 */
#include "UiOptionsGraphics.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// One list row with its rates copied out. The defaulted == compares every field, including the
// rates vector, so the rate order matters.
struct Line {
    uint32_t mode, border, width, height;
    std::vector<uint32_t> rates;
    bool operator==(const Line&) const = default;
};
// Lets gtest print a mismatched Line as {mode,border,WxH rates ...} instead of raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
    *os << "{" << l.mode << "," << l.border << "," << l.width << "x" << l.height << " rates";
    for (uint32_t r : l.rates)
        *os << " " << r;
    *os << "}";
}

// The entries hold only offsets into rates, so each entry's slice [firstRate, firstRate +
// rateCount) is copied out to make lines comparable without the shared array.
std::vector<Line> Build(const std::vector<UiDisplayMode>& modes) {
    Array<UiDisplayEntry> entries;
    Array<uint32_t> rates;
    UiOptionsBuildDisplayList(modes.data(), uint32_t(modes.size()), &entries, &rates);
    std::vector<Line> lines;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        const UiDisplayEntry& e = entries[i];
        Line l = {e.mode, e.border, e.width, e.height, {}};
        for (uint32_t r = 0; r < e.rateCount; ++r)
            l.rates.push_back(rates[e.firstRate + r]);
        lines.push_back(l);
    }
    return lines;
}

// The three window lines every case expects first: mode 2, borders 0 to 2, no size, and the single
// rate 0.
const Line kWindow0 = {2, 0, 0, 0, {0}};
const Line kWindow1 = {2, 1, 0, 0, {0}};
const Line kWindow2 = {2, 2, 0, 0, {0}};

}  // namespace

// The window lines come first; full-screen sizes follow sorted by width and
// height, each with its rates after a leading 0.
TEST(UiOptionsDisplayList, ModesBecomeSortedSizesWithTheirRates) {
    static const struct {
        const char* name;
        std::vector<UiDisplayMode> modes;
        std::vector<Line> lines;
    } kCases[] = {
        {"no modes", {}, {kWindow0, kWindow1, kWindow2}},
        {"only modes the list leaves out",
         {{640, 480, 32, 60}, {800, 599, 32, 60}, {799, 600, 32, 60}, {1024, 768, 16, 60}, {1280, 1024, 23, 75}},
         {kWindow0, kWindow1, kWindow2}},
        {"the smallest size taken", {{800, 600, 24, 60}}, {kWindow0, kWindow1, kWindow2, {0, 0, 800, 600, {0, 60}}}},
        {"sorted by width, then height; rates ascending",
         {{1280, 1024, 32, 75}, {1024, 768, 32, 85}, {1280, 960, 32, 60}, {1024, 768, 32, 60},
          {1280, 1024, 32, 60}, {1024, 768, 16, 70}},
         {kWindow0, kWindow1, kWindow2, {0, 0, 1024, 768, {0, 60, 85}}, {0, 0, 1280, 960, {0, 60}},
          {0, 0, 1280, 1024, {0, 60, 75}}}},
        {"one rate at two depths is one line; a default rate is the leading 0",
         {{1920, 1080, 24, 60}, {1920, 1080, 32, 60}, {1920, 1080, 32, 0}},
         {kWindow0, kWindow1, kWindow2, {0, 0, 1920, 1080, {0, 60}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, Build(c.modes));
    }
}

// A row whose capability bit the device lacks is not listed.
TEST(UiOptionsMultisample, RowsTheDeviceCanDo) {
    static const struct {
        uint32_t capabilities;
        std::vector<uint32_t> values;
    } kCases[] = {
        {0, {0}}, {0x400, {0, 1}}, {0x1000, {0, 3}}, {0x3C00, {0, 1, 2, 3, 4}}, {0x2800, {0, 2, 4}}, {0x3FF, {0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.capabilities);
        // Sized 5 because the largest case, 0x3C00, expects five rows.
        UiMultisampleRow rows[5] = {};
        uint32_t count = UiOptionsMultisampleRows(c.capabilities, rows);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i)
            values.push_back(rows[i].value);
        EXPECT_EQ(c.values, values);
    }
}

// The expected values show -1 for settings that match no level, such as terrain 0 or 4.
TEST(UiOptionsQuality, SliderPositionFromTheSettings) {
    static const struct {
        uint32_t terrain;
        bool post;
        uint32_t reflections, shadow;
        int32_t position;
    } kCases[] = {
        {1, false, 0, 1, 0}, {2, false, 1, 2, 1}, {3, false, 2, 3, 2}, {1, true, 0, 1, 2}, {2, true, 0, 0, 2},
        {3, true, 3, 4, 3},  {1, false, 3, 4, 3}, {3, true, 3, 3, 2}, {3, true, 2, 4, 2}, {0, false, 0, 0, -1},
        {4, true, 3, 4, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.terrain << " " << c.post << " " << c.reflections << " " << c.shadow);
        EXPECT_EQ(c.position, UiOptionsQualityPosition(c.terrain, c.post, c.reflections, c.shadow));
    }
}

// Each preset, read back through the slider position, lands on its own level.
TEST(UiOptionsQuality, PresetsReadBackAsTheirLevel) {
    // Covers the four presets, 0 to 3, that kUiQualityPresets is indexed with here.
    for (int32_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const UiQualityPreset& p = kUiQualityPresets[q];
        EXPECT_EQ(q, UiOptionsQualityPosition(p.terrainQuality, p.postProcess, p.reflections, p.shadowQuality));
    }
}

TEST(UiOptionsGamma, SliderAndSettingBothWays) {
    static const struct {
        int32_t slider;
        uint32_t setting;
    } kToSetting[] = {{0, 32768}, {166, 65404}, {167, 65601}, {1000, 229376}, {500, 131072}};
    for (const auto& c : kToSetting) {
        SCOPED_TRACE(c.slider);
        EXPECT_EQ(c.setting, UiOptionsGammaFromSlider(c.slider));
    }
    static const struct {
        uint32_t setting;
        int32_t slider;
    } kToSlider[] = {{65536, 166}, {65404, 165}, {0, 166}, {32768, 0}, {229376, 1000}, {16384, 0}, {300000, 1000}};
    for (const auto& c : kToSlider) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(c.slider, UiOptionsSliderFromGamma(c.setting));
    }
}
