/*
 * The sound tab creates its controls in OnCreate and lays them out in BuildLayout. Refresh then
 * reads the sound services' current state into every slider and box. OnChildNotify pushes each
 * change into the sound services and stores the same value as a preference, while ResetDefaults
 * resets the sound system, copies what it now holds back into the preferences and refreshes. The
 * kVolumes table drives all five of these loops. A separate CSongStatus child paints one cell of
 * an icon sheet, chosen from the music library state when it is created.
 */
#include "UiOptions.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include "CtlButton.h"
#include "CtlInstance.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "File.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrText.h"
#include "FrTip.h"
#include "PrApi.h"
#include "TextApi.h"

// The sound tab: six volume sliders, the focus, quality and output choices
// and a button that puts the sound system back to its defaults. Every
// control acts at once and keeps its preference.

namespace {

enum : int32_t {
    kHeader = 0,
    kMasterLabel = 1, kMaster = 2,
    kMusicLabel = 3, kMusic = 4,
    kBackgroundLabel = 5, kBackground = 6,
    kEffectsLabel = 7, kEffects = 8,
    kDialogueLabel = 9, kDialogue = 10,
    kInterfaceLabel = 11, kInterface = 12,
    kBackgroundPlay = 13,
    kBackgroundPlayNote = 14,
    kQualityNote = 15,
    kQualityLabel = 16, kQuality = 17,
    kOptimizeStereo = 18,
    kOutput = 19,
    kHardware3d = 20,
    kEax = 21,
    kDefaults = 22,
    kSongStatus = 23,
};

// Number preferences.
enum : uint32_t {
    // The master volume preference is also read back by Refresh, because the master slider has no
    // sound category to ask for its value.
    kPrSoundQuality = 19,
    kPrVolBackground = 24,
    kPrVolDialog = 25,
    kPrVolEffect = 26,
    kPrVolMusic = 27,
    kPrVolUi = 28,
    kPrVolMaster = 39,
};
// Flag preferences.
enum : uint32_t {
    kPrFlagSoundEax = 54,
    kPrFlagSoundGlobalFocus = 55,
    kPrFlagSoundHardware3d = 56,
    kPrFlagSoundOptimizeStereo = 78,
};

// The volume sliders: child, label child, label text, sound category
// (-1 the master volume) and preference.
struct Volume {
    int32_t slider;
    int32_t label;
    uint32_t textId;
    int32_t category;
    uint32_t pref;
};
// Each row adds a slider everywhere, because OnCreate, BuildLayout, Refresh, ResetDefaults and
// OnChildNotify all loop over this table. Category -1 sends the master row through
// sndSetMasterVolume and its preference instead of the per-category calls.
constexpr Volume kVolumes[] = {
    {kMaster, kMasterLabel, 78870, -1, kPrVolMaster},
    {kMusic, kMusicLabel, 1413, 3, kPrVolMusic},
    {kBackground, kBackgroundLabel, 1411, 0, kPrVolBackground},
    {kEffects, kEffectsLabel, 1412, 1, kPrVolEffect},
    {kDialogue, kDialogueLabel, 38705, 4, kPrVolDialog},
    {kInterface, kInterfaceLabel, 38706, 2, kPrVolUi},
};

constexpr uint32_t kCheckStyle = 0x8300;
constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kDefaultsStyle = 0x220300;
constexpr uint32_t kHeaderFont = 8;
constexpr uint32_t kSongIconFile = 153578;
constexpr float kIndent = 20;

// The services are fetched again on every call, so nothing here holds them between messages.
const UiOptionsServices* S() { return UiOptionsGetServices(); }

HFrame Text(HFrame parent, int32_t id, const uint16_t* text) {
    return FrCreate(parent, kChildStyle, id, CtlTextProc, uintptr_t(text), nullptr);
}
HFrame Check(HFrame parent, int32_t id, uint32_t textId) {
    return FrCreate(parent, kCheckStyle, id, CtlBtnProc, uintptr_t(TextEncodeString(textId)), nullptr);
}
void SetChecked(HFrame parent, int32_t id, bool checked) {
    FrSend(FrGetChild(parent, id), kCtlBtnSetChecked, checked);
}
void Enable(HFrame parent, int32_t id, bool enabled) { FrEnable(FrGetChild(parent, id), enabled); }
void SetSlider(HFrame parent, int32_t id, int32_t value) {
    FrSend(FrGetChild(parent, id), kCtlSliderSetValue, uint32_t(value));
}
// Rounds a gain in 0..1 to the nearest whole percent, for example 0.456 gives 45.6 + 0.5 = 46.1,
// which truncates to 46.
int32_t Percent(float gain) { return int32_t(gain * 100.0f + 0.5f); }

class CSoundOptions : public CtlWindow {
public:
    void OnCreate(uintptr_t) {
        HFrame f = frame;
        FrSetFont(Text(f, kHeader, TextEncodeString(1410)), kHeaderFont);
        // Volume sliders run 0 to 100, matching Percent on the way in and the 0.01 scaling in
        // OnChildNotify on the way out.
        const CtlSliderRange volume = {0, 100};
        for (const Volume& v : kVolumes) {
            Text(f, v.label, TextEncodeString(v.textId));
            FrCreate(f, kChildStyle, v.slider, CtlSliderProc, uintptr_t(&volume), nullptr);
        }
        Check(f, kBackgroundPlay, 50543);
        Text(f, kBackgroundPlayNote, TextEncodeString(1414));
        Text(f, kQualityNote, TextEncodeString(50541));
        Text(f, kQualityLabel, TextEncodeString(50542));
        // The quality value 0 to 4 is passed unchanged to sndSetQuality and to its preference.
        const CtlSliderRange quality = {0, 4};
        FrCreate(f, kChildStyle, kQuality, CtlSliderProc, uintptr_t(&quality), nullptr);
        Check(f, kHardware3d, 38707);
        Check(f, kEax, 38708);
        Check(f, kOptimizeStereo, 83476);
        // The device kind picks the output text through UiOptionsOutputTextFor, and that text is
        // filled into the line's own string as its argument.
        const uint16_t* output = TextEncodeString(UiOptionsOutputTextFor(S()->sndGetDeviceKind()));
        Text(f, kOutput, TextEncodeStringArgs(83470, 10, output, 0));
        FrCreate(f, kDefaultsStyle, kDefaults, UiCtlButtonProc, uintptr_t(TextEncodeString(22)), nullptr);
        FrCreate(f, kChildStyle, kSongStatus, UiOptionsSongStatusProc, 0, L"DirectSongStatus");
        FrSetPriority(FrGetChild(f, kSongStatus), 1);
        // Called last, so every control created above shows the sound system's present values
        // rather than its creation defaults.
        Refresh();
    }

    void BuildLayout(Ui::CLayout* tree) override {
        // Half a font height is the gap that separates the sections of the single vertical group.
        const float gap = FrGetFontHeight(frame) * 0.5f;
        tree->BeginGroup(3, 0, 1);
        tree->AddGroupFrame(kHeader, 3, 0, 1);
        for (const Volume& v : kVolumes) {
            tree->AddGroupFrame(v.label, 3, 0, 1);
            tree->AddGroupFrame(v.slider, 3, 0, 1);
        }
        tree->AddSpace(gap, 1, 0);
        for (int32_t id : {kBackgroundPlay, kBackgroundPlayNote, kQualityNote, kQualityLabel, kQuality})
            tree->AddGroupFrame(id, 3, 0, 1);
        tree->AddSpace(gap, 1, 0);
        tree->AddGroupFrame(kHardware3d, 3, 0, 1);
        // A nested group with a left margin of kIndent puts the EAX box under the hardware 3D box.
        tree->BeginGroup(3, 0, 1)->SetMargins(kIndent, 0, 0, 0);
        tree->AddGroupFrame(kEax, 3, 0, 1);
        tree->EndGroup();
        tree->AddSpace(gap, 1, 0);
        tree->AddGroupFrame(kOptimizeStereo, 3, 0, 1);
        tree->AddSpace(gap, 1, 0);
        tree->AddGroupFrame(kOutput, 3, 0, 1);
        tree->AddGroupFrame(kDefaults, 0, 2, 0);
        tree->AddGroupFrame(kSongStatus, 2, 2, 0);
        tree->EndGroup();
    }

    // The master slider comes from its preference, and the other sliders come from the sound
    // services converted to percent. The background box is the inverse of global focus. Hardware
    // 3D is disabled where the device cannot do it, and then it shows unchecked. EAX is offered
    // only while hardware 3D is on and EAX is available.
    void Refresh() {
        const UiOptionsServices* s = S();
        HFrame f = frame;
        for (const Volume& v : kVolumes)
            SetSlider(f, v.slider,
                      v.category < 0 ? int32_t(PrGetNumber(v.pref)) : Percent(s->sndGetCategoryVolume(v.category)));
        SetChecked(f, kBackgroundPlay, !s->sndGetGlobalFocus());
        SetSlider(f, kQuality, s->sndGetQuality());
        const bool can3d = s->sndCanHardware3d();
        const bool on3d = s->sndGetHardware3d() && can3d;
        Enable(f, kHardware3d, can3d);
        SetChecked(f, kHardware3d, on3d);
        const bool hardware3d = s->sndGetHardware3d();
        Enable(f, kEax, hardware3d && s->sndCanEax());
        SetChecked(f, kEax, hardware3d && s->sndGetEax());
        Enable(f, kOptimizeStereo, true);
        SetChecked(f, kOptimizeStereo, s->sndGetOptimizeStereo());
    }

    // The order matters: the sound system resets first, so each preference written afterwards
    // reads back the value the system now holds. The master volume has no getter and is set to 100
    // directly.
    void ResetDefaults() {
        const UiOptionsServices* s = S();
        s->sndResetDefaults();
        PrSetFlag(kPrFlagSoundOptimizeStereo, s->sndGetOptimizeStereo());
        PrSetFlag(kPrFlagSoundHardware3d, s->sndGetHardware3d());
        PrSetFlag(kPrFlagSoundEax, s->sndGetEax());
        PrSetFlag(kPrFlagSoundGlobalFocus, s->sndGetGlobalFocus());
        PrSetNumber(kPrVolMaster, 100);
        for (const Volume& v : kVolumes)
            if (v.category >= 0)
                PrSetNumber(v.pref, uint32_t(Percent(s->sndGetCategoryVolume(uint32_t(v.category)))));
        PrSetNumber(kPrSoundQuality, uint32_t(s->sndGetQuality()));
        // This refresh brings the controls in line with the values just reset.
        Refresh();
    }

    void OnChildNotify(FrNotifyRecord* n) {
        const UiOptionsServices* s = S();
        // Both booleans are computed once for every child. The switch below uses box to ignore
        // other notices from a checkbox, and on to tell whether it was checked.
        const bool on = n->code == kCtlBtnNotifyChecked.code;
        const bool box = n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code;
        // The volume sliders are matched through the table first and return early. A slider value
        // of 75 becomes a gain of 0.75, while the preference keeps the raw 75.
        for (const Volume& v : kVolumes) {
            if (n->childId != v.slider || n->code != kCtlSliderNotifyChanged.code)
                continue;
            const uint32_t value = FrWParam(kCtlSliderNotifyChanged, n);
            if (v.category < 0)
                s->sndSetMasterVolume(float(value) * 0.01f);
            else
                s->sndSetCategoryVolume(uint32_t(v.category), float(value) * 0.01f);
            PrSetNumber(v.pref, value);
            return;
        }
        switch (n->childId) {
        case kBackgroundPlay:
            if (box) {
                // Checked means "keep playing in the background": no focus rule.
                s->sndSetGlobalFocus(!on);
                PrSetFlag(kPrFlagSoundGlobalFocus, !on);
            }
            break;
        case kQuality:
            if (n->code == kCtlSliderNotifyChanged.code) {
                s->sndSetQuality(FrWParam(kCtlSliderNotifyChanged, n));
                PrSetNumber(kPrSoundQuality, FrWParam(kCtlSliderNotifyChanged, n));
            }
            break;
        case kOptimizeStereo:
            if (box) {
                s->sndSetOptimizeStereo(on);
                PrSetFlag(kPrFlagSoundOptimizeStereo, on);
            }
            break;
        // Turning hardware 3D on re-enables the EAX box only if sndCanEax reports support. Turning
        // it off disables the box and unchecks it.
        case kHardware3d:
            if (box) {
                s->sndSetHardware3d(on);
                if (on) {
                    if (s->sndCanEax())
                        Enable(frame, kEax, true);
                } else {
                    Enable(frame, kEax, false);
                    SetChecked(frame, kEax, false);
                }
                PrSetFlag(kPrFlagSoundHardware3d, on);
            }
            break;
        case kEax:
            if (box) {
                s->sndSetEax(on);
                PrSetFlag(kPrFlagSoundEax, on);
            }
            break;
        case kDefaults:
            // The defaults button reacts only to a click notice.
            if (n->code == kCtlBtnNotifyClicked.code)
                ResetDefaults();
            break;
        default:
            break;
        }
    }
};

// The music-stream status icon: one cell of a 2 by 2 sheet, chosen once.
class CSongStatus : public UiClassWindow {
public:
    // The icon is chosen once from the library state. The tip is passed as a byte size that
    // includes the terminator, so a 5-character tip gives (5 + 1) * 2 = 12 bytes.
    void OnCreate(const uintptr_t*) override {
        icon = UiOptionsSongIconFor(S()->sndGetMusicLibraryState());
        if (icon.tipTextId) {
            const uint16_t* tip = TextEncodeString(icon.tipTextId);
            uint32_t length = 0;
            while (tip[length])
                ++length;
            FrSetTip(frame, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
        }
        FrSetSize(frame, {64, 64});
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Nothing is drawn when there is no cell (-1) or when layer bit 0 is not being painted.
        if (icon.cell < 0 || !(paint->layers & 1))
            return;
        wchar_t name[8] = {};
        FileIdToName(kSongIconFile, name);
        // The sheet is 128 by 128 with 64-pixel cells, two per row. Cell 3 starts at (64, 64),
        // cell 1 at (64, 0) and cell 0 at (0, 0).
        const FrTexels origin = {uint32_t(icon.cell % 2) * 64, uint32_t(icon.cell / 2) * 64};
        FrAddTexture(frame, {0, 0, paint->width, paint->height}, name, {128, 128}, origin, {64, 64}, 0, 0, 0,
                     nullptr);
    }
    // {-1, 0} means no cell and no tip until OnCreate chooses an icon.
    UiOptionsSongIcon icon = {-1, 0};
};

}  // namespace

// State 1 maps to cell 1, state 2 to cell 3 and state 3 to cell 0, each with its own tip text. Any
// other state gives no icon and no tip.
UiOptionsSongIcon UiOptionsSongIconFor(uint32_t state) {
    switch (state) {
    case 1: return {1, 481};
    case 2: return {3, 482};
    case 3: return {0, 483};
    default: return {-1, 0};
    }
}

// Kinds 1 to 4 select the texts 83472 to 83475, so kind 2 gives 83473. Any other kind, including
// 0, falls back to 83471.
uint32_t UiOptionsOutputTextFor(uint32_t kind) { return kind >= 1 && kind <= 4 ? 83471 + kind : 83471; }

uintptr_t UiOptionsSoundProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CtlInstanceProc<CSoundOptions>(m, w, l);
}

uintptr_t UiOptionsSongStatusProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CSongStatus>(m, w, l);
}
