/*
 * Builds the advanced graphics dialog from tables of drop lists, a gamma slider and check boxes,
 * then fills each control from the device, the map and shadow services and the preference store.
 * Any change a control reports goes through Apply, which reads every control back and writes it
 * both to the live systems and to the preferences. Settings that cost the device work are pushed
 * only when their bit is set in `changed`, and Apply clears the bits before notifying the parent.
 * Layout is rebuilt through a zero-interval timer, and the first time it fires the dialog is sized
 * to a fixed width and centred.
 */
#include "FrCodes.h"
#include "UiOptionsGraphics.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlLook.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlInstance.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GrDevice.h"
#include "Param.h"
#include "PrApi.h"
#include "TextApi.h"
#include <iterator>

// The advanced graphics dialog: each quality setting the tab's one slider
// sets together, the frame-rate limit, gamma, vertical sync and the other
// switches, and a detection of what the machine can carry. Every change
// applies at once and is told to the parent (notification 6), which reads
// its slider again.

namespace {

// Device mode and setting indices passed to the GrDevice calls. Vsync and gamma are written only
// in full-screen mode; the others go through SetBothModes.
enum : uint32_t {
    kModeFullScreen = 0,
    kModeWindow = 2,
    kSettingGamma = 4,
    kSettingShaderQuality = 9,
    kSettingTextureFilter = 12,
    kSettingTextureLod = 13,
    kSettingVsync = 15,
};
// Preference store indices. Apply persists each value it sends to a live system under one of
// these, and ShowCurrent reads some of them back.
enum : uint32_t {
    kPrEnumReflections = 2,
    kPrEnumShaderQuality = 3,
    kPrEnumShadowQuality = 4,
    kPrEnumTerrainQuality = 5,
    kPrEnumFpsLimit = 7,
    kPrFlagPostProcess = 44,
    kPrFlagVerticalSync = 65,
    kPrFlagNoLod = 84,
    kPrNumberFullscreenGamma = 8,
    kPrNumberTextureLod = 22,
    kPrNumberTexFilterMode = 23,
};
// Keys for the map service's mapGetPreference and mapSetPreference.
enum : uint32_t {
    kMapReflections = 1,
    kMapTerrainQuality = 2,
    kMapNoLod = 3,
};
// What changed since the last apply, for the settings that cost the
// device work.
enum : uint32_t {
    kChangedGamma = 1,
    kChangedShader = 2,
    kChangedTexture = 4,
    kChangedVsync = 8,
    // The OR of the four bits (1|2|4|8). AutoDetect uses it so that a single Apply pushes every
    // device setting.
    kChangedAll = 15,
};

constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kCheckStyle = 0x8300;
constexpr uint32_t kButtonStyle = 0x220000;
constexpr uint32_t kDialogLook = 0x41;
constexpr uint32_t kHeaderFont = 8;
constexpr uint32_t kLabelColour = 0xFFB8EAFFu;  // (184, 234, 255)
constexpr float kLabelPad = 25;
constexpr float kLabelMaxWidth = 300;
constexpr float kDialogWidth = 560;
constexpr uint32_t kRelayoutTimer = 0;
constexpr uint32_t kCodeUiScale = 64;
constexpr uint32_t kFpsLimitMax = 3;
constexpr uint32_t kDirect3d = 1;
constexpr int32_t kGammaNeutral = 166;  // gamma 1.0

enum : uint32_t {
    kTextCaption = 1349,
    kTextHeader = 1366,
    kTextAutoDetect = 1367,
    kTextInterfaceHint = 1370,
    kTextInterfaceName = 1372,
};

// One drop-list entry: the text shown, and the value that SelectValue matches and Value returns.
struct Item {
    uint32_t textId;
    uint32_t value;
};
// One labelled row: the label's child id and text, the list's child id, its items and the names
// given to both frames.
struct ListRow {
    int32_t label;
    int32_t list;
    uint32_t textId;
    const Item* items;
    uint32_t count;
    const wchar_t* labelName;
    const wchar_t* listName;
};
constexpr Item kTerrain[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr Item kReflections[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
constexpr Item kTexture[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr Item kShadow[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr Item kShader[] = {{44169, 1}, {44170, 2}, {44171, 3}};
constexpr Item kFps[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};
// Rows in layout order. Label ids 1 to 6 run on into kGammaLabel (7), so BuildLayout's loop over
// 1..kGammaLabel measures every label.
constexpr ListRow kLists[] = {
    {1, kUiAdvancedChildTerrain, 1388, kTerrain, std::size(kTerrain), L"TxtTerrainQlty", L"CboTerrainQlty"},
    {2, kUiAdvancedChildReflections, 1383, kReflections, std::size(kReflections), L"TxtReflectQlty",
     L"CboReflectQlty"},
    {3, kUiAdvancedChildTexture, 1406, kTexture, std::size(kTexture), L"TxtTextureQlty", L"CboTextureQlty"},
    {4, kUiAdvancedChildShadow, 1400, kShadow, std::size(kShadow), L"TxtShadowQlty", L"CboShadowQlty"},
    {5, kUiAdvancedChildShader, 44168, kShader, std::size(kShader), L"TxtShaderQlty", L"CboShaderQlty"},
    {6, kUiAdvancedChildFpsLimit, 78865, kFps, std::size(kFps), L"TxtFps", L"CboFpsLimit"},
};
constexpr int32_t kGammaLabel = 7;
constexpr uint32_t kGammaText = 1368;

struct Check {
    int32_t id;
    uint32_t textId;
    const wchar_t* name;
};
// In the order of the layout.
constexpr Check kChecks[] = {
    {kUiAdvancedChildVsync, 1369, L"ChkVsync"},
    {kUiAdvancedChildPostProcess, 1365, L"ChkPostProcess"},
    {kUiAdvancedChildForceFiltering, 73189, L"ChkForceFiltering"},
    {kUiAdvancedChildNoLod, 78869, L"ChkNoLod"},
    {kUiAdvancedChildPlayerResolution, 94122, L"ChkPlayerResolution"},
};

// Fetched again on every call rather than cached in the dialog.
const UiGraphicsServices* S() { return UiOptionsGetGraphicsServices(); }

// Writes the value to the windowed mode and then the full-screen mode, so that it holds whichever
// mode the device is in.
void SetBothModes(uint32_t setting, uint32_t value) {
    GrDeviceSetSetting(nullptr, kModeWindow, setting, value);
    GrDeviceSetSetting(nullptr, kModeFullScreen, setting, value);
}

class CAdvancedOptions : public CtlWindow {
public:
    // Controls must exist before ShowCurrent reads into them, and ShowCurrent must run before the
    // relayout timer is set.
    void OnCreate(uintptr_t) {
        HFrame f = frame;
        FrAddHandler(f, UiCtlDialogProc, kDialogLook);
        FrSetCaption(f, TextEncodeString(kTextCaption));
        FrSetFont(Text(kUiAdvancedChildHeader, TextEncodeString(kTextHeader), L"TxtHeader"), kHeaderFont);
        for (const ListRow& row : kLists) {
            Label(row.label, row.textId, row.labelName);
            HFrame list = FrCreate(f, kChildStyle, row.list, UiCtlDropListProc, 0, row.listName);
            for (uint32_t i = 0; i < row.count; ++i)
                CtlDropListAddItem(list, TextEncodeString(row.items[i].textId), row.items[i].value);
        }
        Label(kGammaLabel, kGammaText, L"TxtGamma");
        const CtlSliderRange gamma = {0, 1000};
        FrCreate(f, kChildStyle, kUiAdvancedChildGamma, CtlSliderProc, uintptr_t(&gamma), L"SliderGamma");
        for (const Check& check : kChecks)
            FrCreate(f, kCheckStyle, check.id, CtlBtnProc, uintptr_t(TextEncodeString(check.textId)), check.name);
        FrCreate(f, kButtonStyle, kUiAdvancedChildAutoDetect, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextAutoDetect)), L"BtnAutoDetect");
        // The interface hint is created only under the back end numbered kDirect3d. BuildLayout
        // checks whether the child exists before placing it.
        if (GrDeviceGetBackEnd(nullptr) == kDirect3d)
            Text(kUiAdvancedChildInterfaceHint,
                 TextEncodeStringArgs(kTextInterfaceHint, 10, TextEncodeString(kTextInterfaceName), 0),
                 L"TxtInterface");
        // A non-zero kParamFps number leaves the frame-rate list disabled. Apply still writes
        // whatever that list holds.
        if (ParamGetNumber(kParamFps))
            FrEnable(Child(kUiAdvancedChildFpsLimit), 0);
        ShowCurrent();
        FrRegisterBroadcast(f, kCodeUiScale);
        // Sized and centred once its labels have their texts.
        relayoutPending = true;
        FrTimerSet(f, kRelayoutTimer, 0.0f);
    }

    // Label column width is the widest label plus 25, capped at 300. Example: widest 180 gives
    // 205; widest 290 gives 315, which is cut to 300.
    void BuildLayout(Ui::CLayout* tree) override {
        float labelWidth = 0;
        for (int32_t id = 1; id <= kGammaLabel; ++id) {
            Vec2 size{};
            FrMeasure(&size, Child(id), {0, 0});
            labelWidth = size.x > labelWidth ? size.x : labelWidth;
        }
        labelWidth += kLabelPad;
        if (labelWidth > kLabelMaxWidth)
            labelWidth = kLabelMaxWidth;
        tree->BeginGroup(3, 0, 1);
        tree->AddGroupFrame(kUiAdvancedChildHeader, 3, 0, 1);
        // Each row is a fixed-width label followed by its control, which takes the rest of the
        // row.
        auto row = [&](int32_t label, int32_t control) {
            tree->BeginGroupKind3(3, 0, 1);
            tree->AddGroupFrame(label, 0, 1, 1)->SetSize({labelWidth, 0}, Ui::CLayout::kSizeFixed);
            tree->AddGroupFrame(control, 3, 1, 1);
            tree->EndGroup();
        };
        for (const ListRow& r : kLists)
            row(r.label, r.list);
        row(kGammaLabel, kUiAdvancedChildGamma);
        for (const Check& check : kChecks)
            tree->AddGroupFrame(check.id, 3, 0, 1);
        if (Child(kUiAdvancedChildInterfaceHint))
            tree->AddGroupFrame(kUiAdvancedChildInterfaceHint, 3, 0, 1);
        tree->AddGroupFrame(kUiAdvancedChildAutoDetect, 0, 0, 1);
        tree->EndGroup();
    }

    // Every handled change calls Apply straight away. Only texture, shader, vsync and gamma set a
    // `changed` bit, because Apply sends those to the device only when their bit is set.
    void OnChildNotify(FrNotifyRecord* n) {
        const int32_t id = n->childId;
        const bool box = n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code;
        // Check boxes whose ids lie between force filtering and no-LOD apply. Only the vsync id
        // adds its device bit.
        if (id >= kUiAdvancedChildForceFiltering && id <= kUiAdvancedChildNoLod && box) {
            if (id == kUiAdvancedChildVsync)
                changed |= kChangedVsync;
            Apply();
        } else if (id >= kUiAdvancedChildTerrain && id <= kUiAdvancedChildFpsLimit &&
                   n->code == kCtlDropListNotifyChosen.code) {
            if (id == kUiAdvancedChildTexture)
                changed |= kChangedTexture;
            if (id == kUiAdvancedChildShader)
                changed |= kChangedShader;
            Apply();
        } else if (id == kUiAdvancedChildGamma && n->code == kCtlSliderNotifyChanged.code) {
            changed |= kChangedGamma;
            Apply();
        } else if (id == kUiAdvancedChildAutoDetect && n->code == kCtlBtnNotifyClicked.code) {
            AutoDetect();
        }
        // A child whose id is below the terrain list's reports a new size. The relayoutPending
        // guard keeps a burst of these down to one timer.
        if (n->code == kFrNotifyMeasure.code && id < kUiAdvancedChildTerrain && !relayoutPending) {
            relayoutPending = true;
            FrTimerSet(frame, kRelayoutTimer, 0.0f);
        }
    }

    // Inside the dialog frame's caption and borders.
    void OnArrange(const FrLaidOutRecord* record) {
        layout.Arrange({0, 0, record->clientWidth, record->clientHeight});
    }

    // Clears relayoutPending after the rebuild, so later measure notifications can queue a timer
    // again.
    void OnTimer(const FrTimerMsg* timer) {
        if (timer->id != kRelayoutTimer)
            return;
        Relayout();
        relayoutPending = false;
        // Sizing and centring happen on the first fire only. Later relayouts keep the dialog where
        // it stands.
        if (!placed) {
            placed = true;
            // As tall as the rows need at a fixed width, with the dialog
            // frame's borders around.
            float insets[4] = {};
            FrGetInsets(insets, frame);
            const Vec2 inner = layout.Measure({kDialogWidth, 0});
            // Example: insets of 10 on the left and right give a total width of 580. The height is
            // the rows' height at 560 plus the top and bottom insets.
            const Vec2 size = {kDialogWidth + insets[0] + insets[2], inner.y + insets[1] + insets[3]};
            // Built from half the total width and height, to centre the dialog.
            const FrPlacement centred = {0, size.x * 0.5f, size.y * 0.5f, size.x * 0.5f, size.y * 0.5f};
            FrSetPlacement(frame, &centred);
        }
    }

    // Label texts change with the language, so the label column is measured again.
    void OnLanguage(uintptr_t) { Relayout(); }

    void OnMessage(const FrMessage* m, uintptr_t, uintptr_t) {
        // The refresh message rereads every control from the live state without applying anything.
        if (m->code == kUiAdvancedRefresh.code)
            ShowCurrent();
    }

    // Reads the device's current settings for texture and shader and the preferences for the
    // frame-rate limit and player resolution. SelectValue ignores any value that no list item has.
    void ShowCurrent() {
        const UiGraphicsServices* s = S();
        SelectValue(kUiAdvancedChildTerrain, s->mapGetPreference(kMapTerrainQuality));
        SelectValue(kUiAdvancedChildReflections, s->mapGetPreference(kMapReflections));
        SelectValue(kUiAdvancedChildTexture, GrDeviceGetCurrentSetting(nullptr, kSettingTextureLod));
        SelectValue(kUiAdvancedChildShadow, s->shadowGetQuality());
        SelectValue(kUiAdvancedChildShader, GrDeviceGetCurrentSetting(nullptr, kSettingShaderQuality));
        const uint32_t fps = uint32_t(PrGetEnum(kPrEnumFpsLimit));
        // The stored limit is capped at 3. Example: a stored 7 selects the item with value 3.
        SelectValue(kUiAdvancedChildFpsLimit, fps > kFpsLimitMax ? kFpsLimitMax : fps);
        SetChecked(kUiAdvancedChildForceFiltering, GrDeviceGetCurrentSetting(nullptr, kSettingTextureFilter) != 0);
        // Shows unchecked whenever post-processing cannot run, whatever its on state is.
        SetChecked(kUiAdvancedChildPostProcess, s->postProcessCanRun() && s->postProcessIsOn());
        SetChecked(kUiAdvancedChildPlayerResolution, PrGetFlag(kPrFlagPlayerResolution) != 0);
        SetChecked(kUiAdvancedChildVsync, GrDeviceGetSetting(nullptr, kModeFullScreen, kSettingVsync) != 0);
        SetChecked(kUiAdvancedChildNoLod, PrGetFlag(kPrFlagNoLod) != 0);
        SetGamma(UiOptionsSliderFromGamma(GrDeviceGetSetting(nullptr, kModeFullScreen, kSettingGamma)));
    }

    // Fills the controls from the recommendation array, zeroed first. Shader and frame-rate are
    // not taken from it, but Apply still writes whatever those lists hold.
    void AutoDetect() {
        uint32_t r[6] = {};
        S()->recommended(r);
        SetChecked(kUiAdvancedChildForceFiltering, r[0] != 0);
        SetChecked(kUiAdvancedChildPostProcess, r[1] != 0);
        SelectValue(kUiAdvancedChildReflections, r[2]);
        SelectValue(kUiAdvancedChildShadow, r[3]);
        SelectValue(kUiAdvancedChildTerrain, r[4]);
        SelectValue(kUiAdvancedChildTexture, r[5]);
        SetChecked(kUiAdvancedChildVsync, true);
        SetChecked(kUiAdvancedChildPlayerResolution, false);
        SetChecked(kUiAdvancedChildNoLod, false);
        SetGamma(kGammaNeutral);
        // Every device bit is set so that the device receives the full recommended set in the
        // Apply call that follows.
        changed = kChangedAll;
        Apply();
    }

    // Shadow, terrain, reflections, no-LOD, filtering, post-processing and player resolution are
    // written on every call, whatever `changed` holds. Shader and texture reach the device only
    // when their bit is set.
    void Apply() {
        const UiGraphicsServices* s = S();
        PrSetEnum(kPrEnumFpsLimit, int32_t(Value(kUiAdvancedChildFpsLimit)));
        s->setFrameRateLimit(0);
        if (changed & kChangedShader) {
            const uint32_t shader = Value(kUiAdvancedChildShader);
            SetBothModes(kSettingShaderQuality, shader);
            PrSetEnum(kPrEnumShaderQuality, int32_t(shader));
        }
        const uint32_t shadow = Value(kUiAdvancedChildShadow);
        s->shadowSetQuality(shadow);
        PrSetEnum(kPrEnumShadowQuality, int32_t(shadow));
        const uint32_t terrain = Value(kUiAdvancedChildTerrain);
        s->mapSetPreference(kMapTerrainQuality, terrain);
        PrSetEnum(kPrEnumTerrainQuality, int32_t(terrain));
        const uint32_t reflections = Value(kUiAdvancedChildReflections);
        s->mapSetPreference(kMapReflections, reflections);
        PrSetEnum(kPrEnumReflections, int32_t(reflections));
        const bool noLod = Checked(kUiAdvancedChildNoLod);
        s->mapSetPreference(kMapNoLod, noLod);
        PrSetFlag(kPrFlagNoLod, noLod);
        if (changed & kChangedTexture) {
            const uint32_t texture = Value(kUiAdvancedChildTexture);
            SetBothModes(kSettingTextureLod, texture);
            PrSetNumber(kPrNumberTextureLod, texture);
        }
        const uint32_t filtering = Checked(kUiAdvancedChildForceFiltering);
        SetBothModes(kSettingTextureFilter, filtering);
        PrSetNumber(kPrNumberTexFilterMode, filtering);
        // Post-processing is neither set nor stored when it cannot run, so its stored flag keeps
        // its previous value.
        if (s->postProcessCanRun()) {
            const bool post = Checked(kUiAdvancedChildPostProcess);
            s->postProcessSet(post);
            PrSetFlag(kPrFlagPostProcess, post);
        }
        s->mapRefresh();
        // applySettings runs only when vsync or gamma changed, after both values have been written
        // to the full-screen mode.
        if (changed & (kChangedVsync | kChangedGamma)) {
            if (changed & kChangedVsync) {
                const bool vsync = Checked(kUiAdvancedChildVsync);
                GrDeviceSetSetting(nullptr, kModeFullScreen, kSettingVsync, vsync);
                PrSetFlag(kPrFlagVerticalSync, vsync);
            }
            if (changed & kChangedGamma) {
                int32_t slider = 0;
                FrSend(Child(kUiAdvancedChildGamma), kCtlSliderGetValue, &slider);
                // The slider position (0 to 1000) is converted to the device's gamma value before
                // it is set and stored.
                const uint32_t gamma = UiOptionsGammaFromSlider(slider);
                GrDeviceSetSetting(nullptr, kModeFullScreen, kSettingGamma, gamma);
                PrSetNumber(kPrNumberFullscreenGamma, gamma);
            }
            s->applySettings();
        }
        PrSetFlag(kPrFlagPlayerResolution, Checked(kUiAdvancedChildPlayerResolution));
        // Bits are cleared before the parent is notified, so a change the parent's response makes
        // starts from none.
        changed = 0;
        FrNotify(frame, kUiAdvancedNotifyApplied);
    }

    // The layout tree is emptied and built again, then the frame's cached size is dropped and a
    // new layout is requested.
    void Relayout() {
        layout.Clear();
        BuildLayout(&layout);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame Text(int32_t id, const uint16_t* text, const wchar_t* name) {
        return FrCreate(frame, kChildStyle, id, CtlTextProc, uintptr_t(text), name);
    }
    void Label(int32_t id, uint32_t textId, const wchar_t* name) {
        const uint32_t colour = kLabelColour;
        // Labels take kLabelColour, sent by the address of a local copy.
        FrSend(Text(id, TextEncodeString(textId), name), kCtlTextSetColour, &colour);
    }
    // A value no item has leaves the list as it was.
    void SelectValue(int32_t id, uint32_t value) {
        // Checks every item of the matching row and selects each one whose value matches. The
        // lists' values are distinct, so at most one item matches.
        for (const ListRow& row : kLists) {
            if (row.list != id)
                continue;
            for (uint32_t i = 0; i < row.count; ++i)
                if (row.items[i].value == value)
                    FrSend(Child(id), kCtlDropListSelect, i);
        }
    }
    // An empty selection (-1) reads index 0. Example: on the texture list it returns 2, the first
    // item's value.
    uint32_t Value(int32_t id) const {
        HFrame list = Child(id);
        int32_t index = -1;
        FrSend(list, kCtlDropListGetSelection, &index);
        if (index < 0)
            index = 0;
        FrCodePair pair = {uintptr_t(index), 0};
        FrSend(list, kCtlDropListGetValue, &pair);
        return uint32_t(pair.second);
    }
    void SetChecked(int32_t id, bool on) { FrSend(Child(id), kCtlBtnSetChecked, on); }
    bool Checked(int32_t id) const {
        uint32_t on = 0;
        FrSend(Child(id), kCtlBtnGetChecked, {}, &on);
        return on != 0;
    }
    void SetGamma(int32_t position) {
        FrSend(Child(kUiAdvancedChildGamma), kCtlSliderSetValue, uint32_t(position));
    }

    // Bits from the kChanged set, collected since the last Apply.
    uint32_t changed = 0;
    // True while a relayout timer is queued.
    bool relayoutPending = false;
    // Set once the first timer has sized and centred the dialog.
    bool placed = false;
};

}  // namespace

// Window procedure for the dialog; CtlInstanceProc routes each message to a CAdvancedOptions
// instance.
uintptr_t UiOptionsAdvancedProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CtlInstanceProc<CAdvancedOptions>(m, w, l);
}
