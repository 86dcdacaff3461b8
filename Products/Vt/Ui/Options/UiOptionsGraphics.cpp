/*
 * Pure helpers for the graphics options, with no shared state. One turns the device's mode list
 * into resolution lines plus one flat rate array that the lines index into. One filters the
 * multisample rows by capability bits, and one maps the current detail settings to a quality
 * slider position. Two convert between the gamma slider and the 16.16 fixed-point gamma setting.
 */
#include "UiOptionsGraphics.h"

namespace {

constexpr uint32_t kMinBits = 24;
constexpr uint32_t kMinWidth = 800;
constexpr uint32_t kMinHeight = 600;

// Orders by width, then height, then refresh rate, ignoring colour bits. Equal modes are not
// before each other, so the insertion below puts a new mode after its equals.
bool Before(const UiDisplayMode& a, const UiDisplayMode& b) {
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    return a.refresh < b.refresh;
}

}  // namespace

void UiOptionsBuildDisplayList(const UiDisplayMode* modes, uint32_t modeCount, Array<UiDisplayEntry>* entries,
                               Array<uint32_t>* rates) {
    entries->Clear();
    rates->Clear();
    // Rate 0 at index 0 is the one rate that all three window lines point at (first rate 0, count
    // 1).
    rates->Add(0);
    for (uint32_t border = 0; border < kUiDisplayWindowEntries; ++border)
        entries->Add({kUiDisplayModeWindow, border, 0, 0, 0, 1});

    // The modes worth offering, sorted by size and rate (insertion: the
    // device lists a few dozen at most).
    Array<UiDisplayMode> kept;
    for (uint32_t i = 0; i < modeCount; ++i) {
        const UiDisplayMode& m = modes[i];
        if (m.bits < kMinBits || m.width < kMinWidth || m.height < kMinHeight)
            continue;
        uint32_t at = kept.Count();
        while (at > 0 && Before(m, kept[at - 1]))
            --at;
        kept.Insert(at, m);
    }
    for (uint32_t i = 0; i < kept.Count(); ++i) {
        const UiDisplayMode& m = kept[i];
        // Sorting keeps each size's modes together, so a change of size starts a new line whose
        // rates begin at the current end of the array with a default 0.
        const bool newSize = i == 0 || m.width != kept[i - 1].width || m.height != kept[i - 1].height;
        if (newSize) {
            entries->Add({kUiDisplayModeFullScreen, 0, m.width, m.height, rates->Count(), 1});
            rates->Add(0);
        }
        UiDisplayEntry& entry = (*entries)[entries->Count() - 1];
        // Rates of one size arrive rising, so comparing with the last one drops repeats: 60, 60
        // and 75 Hz at 1024 x 768 give rates 0, 60, 75 and a count of 3.
        const uint32_t last = (*rates)[rates->Count() - 1];
        // The same rate at another colour depth is one line, and a rate of 0
        // is the default already there.
        if (m.refresh == 0 || m.refresh == last)
            continue;
        rates->Add(m.refresh);
        ++entry.rateCount;
    }
    kept.Free();
}

uint32_t UiOptionsMultisampleRows(uint32_t capabilities, UiMultisampleRow out[5]) {
    uint32_t count = 0;
    for (const UiMultisampleRow& row : kUiMultisampleRows)
        if (!row.capability || (capabilities & row.capability))
            out[count++] = row;
    return count;
}

// For example, terrain 1 with post-processing on gives 2, and any terrain in range with
// reflections 3 and shadow 4 gives 3.
int32_t UiOptionsQualityPosition(uint32_t terrainQuality, bool postProcess, uint32_t reflections,
                                 uint32_t shadowQuality) {
    if (terrainQuality < 1 || terrainQuality > 3)
        return -1;
    int32_t position = int32_t(terrainQuality) - 1;
    if (postProcess && position < 2)
        position = 2;
    if (reflections == 3 && shadowQuality == 4)
        position = 3;
    return position;
}

// Slider 0 gives 32768 (gamma 0.5) and 1000 gives 229376 (gamma 3.5); the conversion floors the
// float.
uint32_t UiOptionsGammaFromSlider(int32_t slider) {
    // Each step is rounded to single precision as it goes, so that slider
    // 166 (gamma 0.998) stays just below 1.0.
    const float product = float(slider) * 3.0f;
    const float scaled = product * 0.001f;
    const float gamma = scaled + 0.5f;
    const float fixed = gamma * 65536.0f;
    return fixed <= 0 ? 0u : uint32_t(fixed);
}

// A setting of 0 counts as gamma 1.0 and maps to 166; results are truncated and clamped to 0 to
// 1000.
int32_t UiOptionsSliderFromGamma(uint32_t setting) {
    const float gamma = setting ? float(setting) / 65536.0f : 1.0f;
    const float position = (gamma - 0.5f) / 3.0f * 1000.0f;
    if (position <= 0)
        return 0;
    return position >= 1000 ? 1000 : int32_t(position);
}
