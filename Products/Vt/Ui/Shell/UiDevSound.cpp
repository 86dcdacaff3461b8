/*
 * Builds a developer dialog of slider rows that edit sound settings and category levels kept at
 * namespace scope. OnCreate creates every child first: four setting rows at ids 3s to 3s + 2, the
 * two derived-distance texts, then one row per category from id 14. Only after that does it fill
 * the value texts. OnChildNotify maps a slider's id back to its setting or category, stores the
 * value and redraws its text; for a setting it also passes all four settings to s_apply, or to
 * SndSetListenerParams when s_apply is null.
 */
#include "FrCodes.h"
#include "UiDev.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrForm.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "SndApi.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiTip.h"
#include <cstdio>
#include <iterator>

namespace {

constexpr uint32_t kTextPlain = 8;  // its one argument, shown as it stands

// One tunable value with its slider range. Slider changes write the value back, and the next
// opening of the dialog reads it again.
struct Setting {
    const wchar_t* label;
    int32_t minimum, maximum;
    int32_t value;
};

// Fall-off in hundredths, the two distance factors in percent of the
// default distance, the default distance in feet.
Setting s_settings[] = {
    {L"FallOff", 0, 1000, 100},
    {L"MinDist", 0, 100, 30},
    {L"MaxDist", 1, 10000, 1200},
    {L"DefDist", 1, 500, 90},
};
// Indices into s_settings. Their order must match the array, because setting s also owns child ids
// 3s, 3s + 1 and 3s + 2.
enum : uint32_t { kFallOff, kMinDist, kMaxDist, kDefDist, kSettingCount };
static_assert(std::size(s_settings) == kSettingCount);

struct Category {
    const wchar_t* name;
    int32_t value;
};
Category s_categories[] = {
    {L"default", 0}, {L"fires", 0},   {L"watfall", 0}, {L"shrine", 0},  {L"skillb", 0},  {L"skills", 0},
    {L"skillw", 0},  {L"axehit", 0},  {L"hamhit", 0},  {L"swohit", 0},  {L"arrhit", 0},  {L"maghit", 0},
    {L"woosh", 0},   {L"plyvoc", 0},  {L"monvoc", 0},  {L"ambloop", 0}, {L"ambone", 0},  {L"feet", 0},
    {L"chamhit", 0}, {L"caxehit", 0}, {L"cmaghit", 0}, {L"carrhit", 0}, {L"speech", 0},
};
static_assert(std::size(s_categories) == kDlgDevSoundCategoryCount);
constexpr int32_t kCategoryMin = -4000, kCategoryMax = 0;

// The sound layer keeps no per-category level yet: every category reads
// as at full level.
constexpr int32_t kCategoryLevel = 0;

uint32_t s_instances = 0;
DlgDevSoundApplyProc s_apply = nullptr;

constexpr float kRowStep = 24, kFirstRow = 24;
constexpr float kLabelX = 20, kLabelW = 64, kSliderX = 84, kSliderW = 256, kValueX = 340, kValueW = 64;
// The two derived texts sit side by side at x 20 and 212, each 192 wide, so they end at 404. That
// is the dialog width, and also where the value column ends (340 + 64).
constexpr float kDerivedW = 192, kDialogW = 404, kRowH = 20;

void SetText(HFrame frame, const wchar_t* text) {
    CtlTextSetText(frame, TextEncodeStringArgs(kTextPlain, 7, text, 0));
}

class DevSound : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        ASSERT(s_instances == 0);
        ++s_instances;
        FrSetCaption(frame, TextEncodeStringArgs(kTextPlain, 7, L"DlgDevSound", 0));
        FrSetLayoutName(frame, L"GmView-DlgDevSound");
        // With four setting rows, y leaves this loop at 24 + 4 × 24 = 120, where the derived texts
        // go; the category rows then start at 144.
        float y = kFirstRow;
        for (uint32_t s = 0; s < kSettingCount; ++s, y += kRowStep)
            MakeRow(int32_t(3 * s), s_settings[s].label, s_settings[s].minimum, s_settings[s].maximum,
                    s_settings[s].value, y);
        Place(FrCreate(frame, 0, kDlgDevSoundDefMinText, CtlTextProc, 0, nullptr), kLabelX, y, kDerivedW);
        Place(FrCreate(frame, 0, kDlgDevSoundDefMaxText, CtlTextProc, 0, nullptr), kLabelX + kDerivedW, y,
              kDerivedW);
        y += kRowStep;
        for (uint32_t k = 0; k < kDlgDevSoundCategoryCount; ++k, y += kRowStep) {
            int32_t level = kCategoryLevel < kCategoryMin ? kCategoryMin
                            : kCategoryLevel > kCategoryMax ? kCategoryMax
                                                            : kCategoryLevel;
            // The level is clamped into -4000..0 and overwrites whatever an earlier opening left,
            // so categories, unlike settings, restart on every creation.
            s_categories[k].value = level;
            MakeRow(kDlgDevSoundFirstCategory + int32_t(3 * k), s_categories[k].name, kCategoryMin, kCategoryMax,
                    level, y);
        }
        // The texts are filled only after all children exist, because ShowSetting also writes the
        // derived texts 12 and 13, which are created after the setting rows.
        for (uint32_t s = 0; s < kSettingCount; ++s)
            ShowSetting(s);
        for (uint32_t k = 0; k < kDlgDevSoundCategoryCount; ++k)
            ShowCategory(k);
        // After the last category y is 144 + 23 × 24 = 696, so the height is 696 − 24 + 12 = 684:
        // the last row's top (672) plus 12.
        FrSetRect(frame, {0, 0}, {kDialogW, y - kRowStep + 12});
    }
    void OnDestroy() override {
        ASSERT(s_instances == 1);
        --s_instances;
    }
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->code != kCtlSliderNotifyChanged.code)
            return;
        int32_t id = notify->childId, value = FrWParam(kCtlSliderNotifyChanged, notify);
        // Only sliders count, at offset 1 in their row. For example, id 18 gives 18 − 14 = 4,
        // offset 1, so it is category 1's slider. Ids past the last row are dropped.
        if (id >= kDlgDevSoundFirstCategory) {
            if ((id - kDlgDevSoundFirstCategory) % 3 != 1)
                return;
            uint32_t k = uint32_t(id - kDlgDevSoundFirstCategory) / 3;
            if (k >= kDlgDevSoundCategoryCount)
                return;
            s_categories[k].value = value;
            ShowCategory(k);
            return;
        }
        // Setting ids: id 7 has offset 1 and is the slider of setting 2, the maximum distance.
        if (id % 3 != 1)
            return;
        uint32_t s = uint32_t(id) / 3;
        s_settings[s].value = value;
        // All four settings are applied together, scaled. With the defaults 100, 30, 1200 and 90,
        // the receiver gets 1.0, 0.3, 12.0 and 90 × 12 = 1080.
        ShowSetting(s);
        (s_apply ? s_apply : SndSetListenerParams)(float(s_settings[kFallOff].value) * 0.01f,
                                                   float(s_settings[kMinDist].value) * 0.01f,
                                                   float(s_settings[kMaxDist].value) * 0.01f,
                                                   float(s_settings[kDefDist].value) * 12.0f);
    }

private:
    void Place(HFrame child, float x, float y, float w) { FrSetRect(child, {x, y}, {w, kRowH}); }
    // Creates one row's label, slider and value text at ids id, id + 1 and id + 2. The slider gets
    // its range before its value, and the value text stays empty until ShowSetting or ShowCategory
    // fills it.
    void MakeRow(int32_t id, const wchar_t* label, int32_t minimum, int32_t maximum, int32_t value, float y) {
        HFrame text = FrCreate(frame, 0, id, CtlTextProc, 0, nullptr);
        SetText(text, label);
        Place(text, kLabelX, y, kLabelW);
        HFrame slider = FrCreate(frame, 0, id + 1, UiSliderSkinProc, 0, nullptr);
        CtlSliderRange range = {minimum, maximum};
        FrSend(slider, kCtlSliderSetRange, &range);
        FrSend(slider, kCtlSliderSetValue, value);
        Place(slider, kSliderX, y, kSliderW);
        Place(FrCreate(frame, 0, id + 2, CtlTextProc, 0, nullptr), kValueX, y, kValueW);
    }
    // Formats by setting: a fall-off of 100 shows as "1.00", a default distance of 90 as "90'",
    // and a factor of 30 as "30%". The fall-off does not enter the derived distances, so it
    // returns before they are rewritten.
    void ShowSetting(uint32_t s) {
        wchar_t text[64];
        uint32_t v = uint32_t(s_settings[s].value);
        if (s == kFallOff)
            swprintf(text, std::size(text), L"%.2f", double(s_settings[s].value) * 0.01);
        else if (s == kDefDist)
            swprintf(text, std::size(text), L"%u'", v);
        else
            swprintf(text, std::size(text), L"%u%%", v);
        SetText(FrGetChild(frame, int32_t(3 * s + 2)), text);
        if (s == kFallOff)
            return;
        // Both derived distances in feet: the default distance scaled by
        // each factor.
        double def = s_settings[kDefDist].value;
        // With the defaults, 90 × 30 × 0.01 gives "DefMinDist: 27.00'" and 90 × 1200 × 0.01 gives
        // "DefMaxDist: 1080.00'".
        swprintf(text, std::size(text), L"DefMinDist: %.2f'", def * s_settings[kMinDist].value * 0.01);
        SetText(FrGetChild(frame, kDlgDevSoundDefMinText), text);
        swprintf(text, std::size(text), L"DefMaxDist: %.2f'", def * s_settings[kMaxDist].value * 0.01);
        SetText(FrGetChild(frame, kDlgDevSoundDefMaxText), text);
    }
    void ShowCategory(uint32_t k) {
        wchar_t text[16];
        swprintf(text, std::size(text), L"%d", s_categories[k].value);
        SetText(FrGetChild(frame, kDlgDevSoundFirstCategory + int32_t(3 * k) + 2), text);
    }
};

}  // namespace

void DlgDevSoundSetApply(DlgDevSoundApplyProc apply) { s_apply = apply; }

// Before creation the frame is made a window, and the pre-create message also goes to
// FrAnswerTipProc. Every other message reaches the DevSound instance through UiCtlInstance.
uintptr_t DlgDevSoundProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        FrCreateRecord* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= kFrStyleWindow;
        // Drawn as the product's tooltips are.
        FrAnswerTipProc(m, w);
        return 0;
    }
    return UiCtlInstance<DevSound>(m, w, l);
}
