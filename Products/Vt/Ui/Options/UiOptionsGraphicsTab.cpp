/*
 * CGraphicsOptions builds its children on create, fills the resolution, rate and multisample lists
 * from the device, then selects what the device does now. A list choice runs ApplyChoice, and
 * Settle then either remembers it, asks through the count-down, or restores and reapplies on
 * refusal. The last accepted resolution and rate indices live in those two lists' user data, which
 * Restore reads back. The slider applies a whole quality preset, and the advanced dialog reports
 * its changes so the tab reselects. Measure notices from children are batched into one zero-delay
 * relayout timer.
 */
#include "FrCodes.h"
#include "UiOptionsGraphics.h"
#include "UiCountdown.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlLook.h"
#include "ConstText.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlInstance.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GrDevice.h"
#include "Log.h"
#include "PrApi.h"
#include "TextApi.h"
#include <cwchar>
#include <iterator>

// The graphics tab: the display mode and size, its refresh rate, the
// multisampling, the UI scale and one quality level for the detailed
// settings of the advanced dialog. A display choice goes to the device at
// once; a new full-screen size waits for the player's word and is undone
// when none comes, and a choice the device refuses is undone at once.

namespace {

// Device settings.
enum : uint32_t {
    kModeFullScreen = kUiDisplayModeFullScreen,
    kModeWindow = kUiDisplayModeWindow,
    kSettingMultisampleLock = 2,
    kSettingMultisample = 5,
    kSettingRefresh = 8,
    kSettingShaderQuality = 9,
    kSettingWidth = 10,
    kSettingHeight = 11,
    kSettingTextureFilter = 12,
    kSettingTextureLod = 13,
    kSettingBorder = 16,
    kSettingMultisampleCaps = 19,
};
// Preferences.
enum : uint32_t {
    kPrEnumMultiSample = 1,
    kPrEnumReflections = 2,
    kPrEnumShaderQuality = 3,
    kPrEnumShadowQuality = 4,
    kPrEnumTerrainQuality = 5,
    kPrEnumUiScale = 6,
    kPrFlagPostProcess = 44,
    kPrFlagWindowed = 46,
    kPrNumberRefresh = 13,
    kPrNumberTextureLod = 22,
    kPrNumberTexFilterMode = 23,
    kPrNumberScreenBorderless = 38,
};
// The map's detail settings.
enum : uint32_t {
    kMapReflections = 1,
    kMapTerrainQuality = 2,
};
// What applying a display choice came to.
enum : uint32_t {
    kRefused = 1,
    kNeedsConfirmation = 2,
};

constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kHighStyle = 0x8000;
constexpr uint32_t kAdvancedButtonStyle = 0x220300;
constexpr uint32_t kAdvancedStyle = 0x20;
constexpr uint32_t kMessageStyle = 0x88020;
constexpr uint32_t kHeaderFont = 8;
constexpr float kLabelWidth = 300;
// Seconds the count-down runs before it reports a time-out, which reverts the change.
constexpr uint32_t kConfirmSeconds = 15;
constexpr uint32_t kRelayoutTimer = 0;
constexpr uint32_t kCodeUiScale = 64;
constexpr uint32_t kCodeScreenSize = 69;
// The scale list is enabled only at a current size of at least these, so 800 x 600 disables it.
constexpr uint32_t kMinScaledWidth = 801;
constexpr uint32_t kMinScaledHeight = 601;

enum : uint32_t {
    kTextHeader = 1349,
    kTextResolution = 1350,
    kTextSize = 1352,
    kTextRefresh = 1353,
    kTextRate = 1354,
    kTextDefaultRate = 1355,
    kTextRefusedMessage = 1356,
    kTextQuality = 1357,
    kTextQualityLow = 1358,
    kTextQualityHigh = 1359,
    kTextMultisample = 1364,
    kTextAdvanced = 1366,
    kTextConfirm = 1373,
    kTextRevert = 1374,
    kTextScale = 1395,
    kTextOk = 23,
    kTextKeep = 30,
    kTextEmbeddedDisplayLost = 60,
};

// The lists and their labels, in the order of the rows.
struct Row {
    int32_t label;
    int32_t control;
    uint32_t textId;
    const wchar_t* labelName;
    const wchar_t* controlName;
};
constexpr Row kRows[] = {
    {kUiGraphicsChildResolutionLabel, kUiGraphicsChildResolution, kTextResolution, L"TxtResolution",
     L"DropResolution"},
    {kUiGraphicsChildRefreshLabel, kUiGraphicsChildRefresh, kTextRefresh, L"TxtRefresh", L"DropRefresh"},
    {kUiGraphicsChildMultisampleLabel, kUiGraphicsChildMultisample, kTextMultisample, L"TxtMultiSample",
     L"DropMultiSample"},
    {kUiGraphicsChildScaleLabel, kUiGraphicsChildScale, kTextScale, L"TxtScale", L"DropScale"},
};

// Each use reads the table afresh, so doubles that tests install take effect at once.
const UiGraphicsServices* S() { return UiOptionsGetGraphicsServices(); }

uint32_t Setting(uint32_t mode, uint32_t setting) { return GrDeviceGetSetting(nullptr, mode, setting); }
void SetSetting(uint32_t mode, uint32_t setting, uint32_t value) {
    GrDeviceSetSetting(nullptr, mode, setting, value);
}
void SetBothModes(uint32_t setting, uint32_t value) {
    SetSetting(kModeWindow, setting, value);
    SetSetting(kModeFullScreen, setting, value);
}

int32_t Selection(HFrame list) {
    // The -1 start is what callers get if the list leaves the index unwritten, for example when
    // nothing is selected.
    int32_t index = -1;
    FrSend(list, kCtlDropListGetSelection, &index);
    return index;
}
void Select(HFrame list, int32_t index) { FrSend(list, kCtlDropListSelect, uint32_t(index)); }

class CGraphicsOptions : public CtlWindow {
public:
    ~CGraphicsOptions() {
        entries.Free();
        rates.Free();
    }

    // Children come first because the fills look them up with Child. SelectCurrent comes after the
    // fills because it indexes entries and msRows. The broadcasts registered at the end bring
    // screen-size changes to OnMessage.
    void OnCreate(uintptr_t) {
        HFrame f = frame;
        FrSetFont(Text(kUiGraphicsChildHeader, kTextHeader, 0, L"TxtHeader"), kHeaderFont);
        for (const Row& row : kRows) {
            Text(row.label, row.textId, 0, row.labelName);
            FrCreate(f, kChildStyle, row.control, UiCtlDropListProc, 0, row.controlName);
        }
        Text(kUiGraphicsChildQualityLabel, kTextQuality, 0, L"TxtQualityLabel");
        Text(kUiGraphicsChildQualityLow, kTextQualityLow, 0, L"TxtQualityLow");
        Text(kUiGraphicsChildQualityHigh, kTextQualityHigh, kHighStyle, L"TxtQualityHigh");
        const CtlSliderRange quality = {0, 3};
        FrCreate(f, kChildStyle, kUiGraphicsChildQuality, CtlSliderProc, uintptr_t(&quality), L"SliderQuality");
        FrCreate(f, kAdvancedButtonStyle, kUiGraphicsChildAdvancedButton, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextAdvanced)), L"Advanced");

        FillResolutions();
        FillMultisample();
        for (const UiScaleRow& row : kUiScaleRows)
            CtlDropListAddItem(Child(kUiGraphicsChildScale), TextEncodeString(row.textId), uint32_t(row.value));
        SelectCurrent();
        FrRegisterBroadcast(f, kCodeUiScale);
        FrRegisterBroadcast(f, kCodeScreenSize);
    }

    void BuildLayout(Ui::CLayout* tree) override {
        tree->BeginGroup(3, 0, 1);
        tree->AddGroupFrame(kUiGraphicsChildHeader, 3, 0, 1);
        for (const Row& row : kRows) {
            tree->BeginGroupKind3(3, 0, 1);
            tree->AddGroupFrame(row.label, 0, 1, 1)->SetSize({kLabelWidth, 0}, Ui::CLayout::kSizeFixed);
            tree->AddGroupFrame(row.control, 3, 1, 1);
            tree->EndGroup();
        }
        tree->AddGroupFrame(kUiGraphicsChildQualityLabel, 3, 0, 1);
        tree->BeginGroupKind3(3, 0, 1);
        tree->AddGroupFrame(kUiGraphicsChildQualityLow, 0, 1, 0);
        tree->AddGroupFrame(kUiGraphicsChildQualityHigh, 2, 1, 0);
        tree->EndGroup();
        tree->AddGroupFrame(kUiGraphicsChildQuality, 3, 0, 1);
        tree->AddGroupFrame(kUiGraphicsChildAdvancedButton, 0, 0, 1);
        tree->EndGroup();
    }

    void OnChildNotify(FrNotifyRecord* n) {
        switch (n->childId) {
        // The rate list is refilled, and reset to its default row, before ApplyChoice reads a rate
        // index. Without this, the index could belong to the previous line's rates.
        case kUiGraphicsChildResolution:
            if (n->code == kCtlDropListNotifyChosen.code) {
                FillRates(Selection(Child(kUiGraphicsChildResolution)));
                Settle(ApplyChoice());
            }
            break;
        case kUiGraphicsChildRefresh:
        case kUiGraphicsChildMultisample:
            if (n->code == kCtlDropListNotifyChosen.code)
                Settle(ApplyChoice());
            break;
        case kUiGraphicsChildScale:
            if (n->code == kCtlDropListNotifyChosen.code)
                ChooseScale();
            break;
        case kUiGraphicsChildQuality:
            if (n->code == kCtlSliderNotifyChanged.code)
                ApplyQuality(FrWParam(kCtlSliderNotifyChanged, n));
            break;
        case kUiGraphicsChildAdvancedButton:
            if (n->code == kCtlBtnNotifyClicked.code)
                OpenAdvanced();
            break;
        case kUiGraphicsChildAdvanced:
            if (n->code == kUiAdvancedNotifyApplied.code)
                SelectCurrent();
            break;
        case kUiGraphicsChildCountdown:
            // Notices from a count-down that Settle has already replaced no longer match asking
            // and are ignored.
            if (n->frame != asking)
                break;
            // Button 6 carries the Keep caption and button 4 the Revert caption, as Settle sets
            // them.
            if (n->code == kDlgMsgNotifyButton6.code) {
                asking = 0;
                Remember();
            } else if (n->code == kUiCountdownTimedOut.code || n->code == kDlgMsgNotifyButton4.code) {
                asking = 0;
                Revert();
            } else if (n->code == kFrNotifyDestroyed.code) {
                // Gone unanswered (the options closed during the count-down):
                // not confirmed, so the change goes. The lists were made
                // before the question, so they are still there.
                asking = 0;
                RevertUnasked();
            }
            break;
        default:
            break;
        }
        // Only the advanced button and the labels (ids 0 to 7) count. Repeated notices set one
        // timer until OnTimer clears the flag.
        if (n->code == kFrNotifyMeasure.code && n->childId < kUiGraphicsChildCountdown && !relayoutPending) {
            relayoutPending = true;
            FrTimerSet(frame, kRelayoutTimer, 0.0f);
        }
    }

    void OnTimer(const FrTimerMsg* timer) {
        if (timer->id != kRelayoutTimer)
            return;
        // The flag clears after the rebuild, so measure notices during it set no second timer.
        Relayout();
        relayoutPending = false;
    }

    // Captions change with the language, so their sizes and the layout are rebuilt.
    void OnLanguage(uintptr_t) { Relayout(); }

    void OnMessage(const FrMessage* m, uintptr_t, uintptr_t) {
        // A new screen size can cross the 801 x 601 limit that enables the scale list.
        if (m->code == kCodeScreenSize)
            CheckScale();
    }

    // The full-screen sizes the adapter offers, and the window lines.
    void FillResolutions() {
        Array<UiDisplayMode> modes;
        UiDisplayMode mode = {};
        // Queries stop at the first index that returns 0; one mode struct is reused for every
        // call.
        for (uint32_t index = 0; S()->queryMode(index, &mode); ++index)
            modes.Add(mode);
        // With no usable modes this passes null, and the list still gets the three window lines.
        UiOptionsBuildDisplayList(modes.Count() ? &modes[0] : nullptr, modes.Count(), &entries, &rates);
        modes.Free();
        HFrame list = Child(kUiGraphicsChildResolution);
        FrSend(list, kCtlDropListClear);
        for (uint32_t i = 0; i < entries.Count(); ++i) {
            const UiDisplayEntry& e = entries[i];
            if (e.mode == kModeWindow) {
                // Lines are added in entry order with the entry index as data, so a list index is
                // also an entry index.
                CtlDropListAddItem(list, TextEncodeString(kUiDisplayWindowText[e.border]), i);
                continue;
            }
            wchar_t size[17];
            swprintf(size, 17, L"%u x %u", e.width, e.height);
            CtlDropListAddItem(list, TextEncodeStringArgs(kTextSize, 7, size, 0), i);
        }
    }

    // A rate of 0 shows as the default text. Window lines have only that one rate, so the list is
    // disabled for them.
    void FillRates(int32_t entryIndex) {
        ASSERT(entryIndex >= 0 && uint32_t(entryIndex) < entries.Count());
        const UiDisplayEntry& e = entries[uint32_t(entryIndex)];
        ASSERT(e.rateCount > 0);
        HFrame list = Child(kUiGraphicsChildRefresh);
        FrSend(list, kCtlDropListClear);
        for (uint32_t i = 0; i < e.rateCount; ++i) {
            const uint32_t rate = rates[e.firstRate + i];
            CtlDropListAddItem(list, rate ? TextEncodeStringArgs(kTextRate, 1, rate, 0) : TextEncodeString(kTextDefaultRate),
                               rate);
        }
        Select(list, 0);
        FrEnable(list, e.mode == kModeFullScreen);
    }

    void FillMultisample() {
        // The capability bits are read from the settings of the device's current mode.
        msCount = UiOptionsMultisampleRows(Setting(GrDeviceGetMode(nullptr), kSettingMultisampleCaps), msRows);
        HFrame list = Child(kUiGraphicsChildMultisample);
        FrSend(list, kCtlDropListClear);
        for (uint32_t i = 0; i < msCount; ++i)
            CtlDropListAddItem(list, TextEncodeString(msRows[i].textId), msRows[i].value);
    }

    // The lists and the slider show what the device and the map do now.
    void SelectCurrent() {
        const uint32_t mode = GrDeviceGetMode(nullptr);
        const uint32_t border = Setting(kModeWindow, kSettingBorder);
        const uint32_t width = Setting(kModeFullScreen, kSettingWidth);
        const uint32_t height = Setting(kModeFullScreen, kSettingHeight);
        uint32_t chosen = 0;
        for (uint32_t i = 0; i < entries.Count(); ++i) {
            const UiDisplayEntry& e = entries[i];
            if (e.mode != mode)
                continue;
            // Window lines are matched by border setting, full-screen lines by width and height.
            if (mode == kModeWindow ? e.border == border : e.width == width && e.height == height) {
                chosen = i;
                break;
            }
        }
        HFrame resolution = Child(kUiGraphicsChildResolution);
        Select(resolution, int32_t(chosen));
        FillRates(int32_t(chosen));
        const UiDisplayEntry& e = entries[chosen];
        const uint32_t rate = Setting(kModeFullScreen, kSettingRefresh);
        int32_t rateIndex = 0;
        // Only full-screen lines look for the saved rate; an unmatched rate leaves row 0, the
        // default.
        for (uint32_t i = 0; i < e.rateCount; ++i)
            if (e.mode == kModeFullScreen && rates[e.firstRate + i] == rate)
                rateIndex = int32_t(i);
        Select(Child(kUiGraphicsChildRefresh), rateIndex);
        // While the player is asked, the choice before stays the one to
        // go back to.
        if (!Child(kUiGraphicsChildCountdown))
            Remember();
        SelectMultisample();
        CheckScale();
        ShowQuality();
    }

    void SelectMultisample() {
        const uint32_t mode = GrDeviceGetMode(nullptr);
        // When the current value has no row, the list keeps whatever selection it had.
        const uint32_t value = GrDeviceGetCurrentSetting(nullptr, kSettingMultisample);
        HFrame list = Child(kUiGraphicsChildMultisample);
        for (uint32_t i = 0; i < msCount; ++i)
            if (msRows[i].value == value)
                Select(list, int32_t(i));
        // In full screen with the lock set, ApplyChoice does not write the full-screen value, so
        // the list is disabled there.
        FrEnable(list, !(mode == kModeFullScreen && Setting(kModeFullScreen, kSettingMultisampleLock)));
    }

    void CheckScale() {
        HFrame list = Child(kUiGraphicsChildScale);
        const int32_t scale = S()->getUiScale();
        // A scale value with no row leaves the list's selection as it was.
        for (uint32_t i = 0; i < std::size(kUiScaleRows); ++i)
            if (kUiScaleRows[i].value == scale)
                Select(list, int32_t(i));
        const uint32_t width = GrDeviceGetCurrentSetting(nullptr, kSettingWidth);
        const uint32_t height = GrDeviceGetCurrentSetting(nullptr, kSettingHeight);
        FrEnable(list, width >= kMinScaledWidth && height >= kMinScaledHeight);
    }

    void ShowQuality() {
        const UiGraphicsServices* s = S();
        uint32_t terrain = s->mapGetPreference(kMapTerrainQuality);
        int32_t position = UiOptionsQualityPosition(terrain, s->postProcessIsOn(), s->mapGetPreference(kMapReflections),
                                                    s->shadowGetQuality());
        if (position < 0) {
            // The map keeps what the saved preferences gave it.
            LogPrintfA(2, "UiOptionsGraphicsProc(): terrain quality %u has no quality level", terrain);
            // Below 1 shows as 0 and above 3 as 2; for example, terrain 5 puts the slider at 2.
            position = terrain < 1 ? 0 : 2;
        }
        FrSend(Child(kUiGraphicsChildQuality), kCtlSliderSetValue, uint32_t(position));
    }

    // The indices the device accepted last, kept in the lists themselves.
    void Remember() {
        for (int32_t id : {kUiGraphicsChildResolution, kUiGraphicsChildRefresh}) {
            HFrame list = Child(id);
            FrSetUserData(list, uintptr_t(Selection(list)));
        }
    }

    // FillRates resets the rate list to row 0, so the remembered rate index has to be selected
    // after it.
    void Restore() {
        const int32_t entry = int32_t(FrGetUserData(Child(kUiGraphicsChildResolution)));
        Select(Child(kUiGraphicsChildResolution), entry);
        FillRates(entry);
        Select(Child(kUiGraphicsChildRefresh), int32_t(FrGetUserData(Child(kUiGraphicsChildRefresh))));
    }

    // Writes only the settings that differ, then applies them all with one call. Changing
    // full-screen width, height or rate, or switching into full screen, sets kNeedsConfirmation. A
    // border change or a switch to window mode does not. A refusal by the device adds kRefused.
    // Example: going from window to full screen at the current size returns 2 when the device
    // accepts.
    uint32_t ApplyChoice() {
        const int32_t chosen = Selection(Child(kUiGraphicsChildResolution));
        ASSERT(chosen >= 0 && uint32_t(chosen) < entries.Count());
        const UiDisplayEntry& e = entries[uint32_t(chosen)];
        uint32_t result = 0;
        if (e.mode == kModeFullScreen) {
            if (e.width != Setting(kModeFullScreen, kSettingWidth)) {
                SetSetting(kModeFullScreen, kSettingWidth, e.width);
                result |= kNeedsConfirmation;
            }
            if (e.height != Setting(kModeFullScreen, kSettingHeight)) {
                SetSetting(kModeFullScreen, kSettingHeight, e.height);
                result |= kNeedsConfirmation;
            }
            const int32_t rateIndex = Selection(Child(kUiGraphicsChildRefresh));
            ASSERT(rateIndex >= 0 && uint32_t(rateIndex) < e.rateCount);
            const uint32_t rate = rates[e.firstRate + uint32_t(rateIndex)];
            if (rate != Setting(kModeFullScreen, kSettingRefresh)) {
                SetSetting(kModeFullScreen, kSettingRefresh, rate);
                // The rate is also saved as a preference; width and height are written to the
                // device only.
                PrSetNumber(kPrNumberRefresh, rate);
                result |= kNeedsConfirmation;
            }
        } else if (e.border != Setting(kModeWindow, kSettingBorder)) {
            SetSetting(kModeWindow, kSettingBorder, e.border);
            PrSetNumber(kPrNumberScreenBorderless, e.border);
        }
        if (e.mode != GrDeviceGetMode(nullptr)) {
            GrDeviceSetMode(nullptr, e.mode);
            PrSetFlag(kPrFlagWindowed, e.mode == kModeWindow);
            if (e.mode == kModeFullScreen)
                result |= kNeedsConfirmation;
        }
        // A saved multisample value the device cannot do has no row, and
        // stays as it is until the player picks one.
        const int32_t ms = Selection(Child(kUiGraphicsChildMultisample));
        ASSERT(ms < int32_t(msCount));
        const uint32_t value = ms >= 0 ? msRows[ms].value : 0;
        // The value is compared with the chosen mode's setting. Window mode always takes the
        // value, and full screen takes it only when unlocked.
        if (ms >= 0 && value != Setting(e.mode, kSettingMultisample)) {
            SetSetting(kModeWindow, kSettingMultisample, value);
            if (!Setting(kModeFullScreen, kSettingMultisampleLock))
                SetSetting(kModeFullScreen, kSettingMultisample, value);
            PrSetEnum(kPrEnumMultiSample, int32_t(value));
        }
        if (!S()->applySettings())
            result |= kRefused;
        return result;
    }

    // Refusal wins over confirmation. An unrefused change that needs no confirmation becomes the
    // new remembered choice at once.
    void Settle(uint32_t result) {
        if (result & kRefused) {
            Restore();
            Refused();
            return;
        }
        if (!(result & kNeedsConfirmation)) {
            Remember();
            return;
        }
        // A question still open is replaced: the new change is asked about
        // against the choice last accepted.
        asking = 0;
        if (HFrame old = Child(kUiGraphicsChildCountdown))
            FrDestroy(old);
        HFrame box = FrCreate(frame, 0, kUiGraphicsChildCountdown, UiCountdownProc,
                              uintptr_t(TextEncodeString(kTextConfirm)), nullptr);
        asking = box;
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextRevert));
        FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextKeep));
        // A time-out reports kUiCountdownTimedOut, which reverts like the Revert button.
        UiCountdownStart(box, kConfirmSeconds);
    }

    // The previous choice back on the device; when even that fails there
    // is no display left to play on.
    void Refused() {
        // Restore has already put the previous choice in the lists, so this applies it. The
        // message box below is created even after the alert and quit request.
        if (ApplyChoice() & kRefused) {
            S()->alert(ConstTxtEmbGet(kTextEmbeddedDisplayLost));
            S()->requestQuit();
        }
        if (HFrame old = Child(kUiGraphicsChildMessage))
            FrDestroy(old);
        HFrame box = FrCreate(frame, kMessageStyle, kUiGraphicsChildMessage, UiCtlMsgBoxProc,
                              uintptr_t(TextEncodeString(kTextRefusedMessage)), nullptr);
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption5, TextEncodeString(kTextOk));
    }

    void Revert() {
        Restore();
        // A refusal here goes through Refused, which applies the restored choice once more before
        // showing the message.
        if (ApplyChoice() & kRefused)
            Refused();
    }

    // The revert while the tab goes: no message box can be shown on it, and
    // a device that refuses even the last accepted choice leaves no display.
    void RevertUnasked() {
        // Unlike Revert, a refusal here leads to no further apply and no message box.
        Restore();
        if (ApplyChoice() & kRefused) {
            S()->alert(ConstTxtEmbGet(kTextEmbeddedDisplayLost));
            S()->requestQuit();
        }
    }

    void ChooseScale() {
        const int32_t row = Selection(Child(kUiGraphicsChildScale));
        // A selection of -1, or one past the table, changes nothing.
        if (row < 0 || uint32_t(row) >= std::size(kUiScaleRows))
            return;
        const int32_t value = kUiScaleRows[row].value;
        S()->setUiScale(value);
        PrSetEnum(kPrEnumUiScale, value);
    }

    // The slider position indexes the four presets. Each value goes both to its live target and to
    // its saved preference. mapRefresh comes last, after both map preferences are set, and an open
    // advanced dialog is told to show the new state.
    void ApplyQuality(int32_t q) {
        ASSERT(q >= 0 && q < int32_t(std::size(kUiQualityPresets)));
        const UiQualityPreset& p = kUiQualityPresets[q];
        const UiGraphicsServices* s = S();
        s->mapSetPreference(kMapTerrainQuality, p.terrainQuality);
        PrSetEnum(kPrEnumTerrainQuality, int32_t(p.terrainQuality));
        s->mapSetPreference(kMapReflections, p.reflections);
        PrSetEnum(kPrEnumReflections, int32_t(p.reflections));
        SetBothModes(kSettingShaderQuality, p.shaderQuality);
        PrSetEnum(kPrEnumShaderQuality, int32_t(p.shaderQuality));
        SetBothModes(kSettingTextureFilter, p.textureFilter);
        PrSetNumber(kPrNumberTexFilterMode, p.textureFilter);
        s->shadowSetQuality(p.shadowQuality);
        PrSetEnum(kPrEnumShadowQuality, int32_t(p.shadowQuality));
        SetBothModes(kSettingTextureLod, p.textureLod);
        PrSetNumber(kPrNumberTextureLod, p.textureLod);
        s->postProcessSet(p.postProcess);
        PrSetFlag(kPrFlagPostProcess, p.postProcess);
        PrSetFlag(kPrFlagPlayerResolution, p.playerResolution);
        s->mapRefresh();
        if (HFrame advanced = Child(kUiGraphicsChildAdvanced))
            FrSend(advanced, kUiAdvancedRefresh);
    }

    void OpenAdvanced() {
        // Only one advanced dialog exists; a second click focuses it.
        if (HFrame open = Child(kUiGraphicsChildAdvanced)) {
            FrSetFocus(open);
            return;
        }
        FrCreate(frame, kAdvancedStyle, kUiGraphicsChildAdvanced, UiOptionsAdvancedProc, 0, nullptr);
    }

    void Relayout() {
        // The tree is cleared and rebuilt from scratch, so repeated relayouts do not add frames
        // twice.
        layout.Clear();
        BuildLayout(&layout);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // A text child whose caption comes from the text id; style bits are added to the common child
    // style.
    HFrame Text(int32_t id, uint32_t textId, uint32_t style, const wchar_t* name) {
        return FrCreate(frame, kChildStyle | style, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), name);
    }

    // Built by FillResolutions; list indices of the resolution list index these, and each line's
    // rates are a run in rates.
    Array<UiDisplayEntry> entries;
    Array<uint32_t> rates;
    // The multisample rows the device offers, in list order; msCount of them are valid.
    UiMultisampleRow msRows[5] = {};
    uint32_t msCount = 0;
    // Set while a relayout timer is pending, so further measure notices do not set another.
    bool relayoutPending = false;
    // Zero when no question is open; Settle clears it before destroying a replaced box.
    HFrame asking = 0;  // the count-down dialog whose answer is awaited
};

}  // namespace

// Every message of the graphics tab goes to CtlInstanceProc with CGraphicsOptions as the handler
// class.
uintptr_t UiOptionsGraphicsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CtlInstanceProc<CGraphicsOptions>(m, w, l);
}
