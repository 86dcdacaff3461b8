/*
 * Builds the general tab: labelled drop lists and sliders in kRows, then the kUiGeneralChecks
 * boxes, each filled from the preference store. Check boxes write their flag when toggled, sliders
 * write their number on release, and list choices go to the language services, the chat filter or
 * the clock preference. The language lists are refilled from scratch whenever names or the
 * language change, and their selection is restored from the current settings. Relayouts caused by
 * label size changes are coalesced through a zero-interval timer.
 */
#include "UiOptionsGeneral.h"
#include "FrCodes.h"
#include "UiCtlButton.h"
#include "UiCtlLook.h"
#include "UiError.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "GmApi.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlInstance.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "LangApi.h"
#include "PrApi.h"
#include "TextApi.h"
#include <algorithm>
#include <cwchar>
#include <iterator>
#include "UiOptions.h"

// The general tab. The language lists show each language in the current
// language and, beside it, in its own: the own names are decoded once per
// tab, each in its own language, and the lists stay disabled until all of
// them have arrived, so that a player never picks from a half-named list.

const UiGeneralCheck kUiGeneralChecks[21] = {
    {5, L"CheckCompassLock", 78871, 92, false},
    {7, L"CheckMouseDisableWalk", 1393, 23, true},
    {8, L"CheckMouseInvertVertical", 1394, 22, false},
    {23, L"CheckWalkDoubleTap", 1415, 66, false},
    {6, L"CheckMouseDisableAction", 1392, 21, true},
    {21, L"CheckTargetHighlight", 1405, 59, false},
    {24, L"CheckWindowDisableClose", 55111, 69, false},
    {14, L"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {13, L"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, L"CheckFloaterSkillShowText", 56289, 17, false},
    {19, L"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, L"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {22, L"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {10, L"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, L"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, L"CheckChatTimestamps", 100271, 86, false},
    {15, L"CheckInventoryCollapseBags", 100286, 87, false},
    {16, L"CheckInventoryShowRarity", 100287, 88, false},
    {17, L"CheckNameplatesShowOther", 1476, 89, false},
    {18, L"CheckNameplatesShowTargets", 1478, 90, false},
    {kUiGeneralKoreanRatings, L"CheckShowKoreanRatings", 73953, 18, false},
};

namespace {

// kCheckStyle is the style given to the check boxes. kFlagVoiceMatchText is the flag that makes
// the voice language follow the text language.
enum : uint32_t {
    kTextHeader = 38702,
    kTextSameAsText = 56291,
    kTextNameWithOwn = 71289,
    kTextRefusedByAccount = 1382,
    kTextRefusedOther = 40930,
    kHeaderFont = 8,
    kCheckStyle = 0x8000,
    kLanguageCount = 11,  // the languages with a name of their own: 0 to 10
    kNoTextLanguage = 7,  // speech only
    kLastVoiceLanguage = 5,
    // Room for 31 characters and the terminator.
    kOwnNameCapacity = 32,
    // A name shorter than 2 characters counts as not yet arrived, both for enabling the lists and
    // for showing it beside a name.
    kOwnNameMinimum = 2,
    kFlagVoiceMatchText = 19,
    kPrClockMode = 40,
    kCodeLanguage = 64,
    kRelayoutTimer = 0,
    kKoreanTerritory = 1,
};
constexpr float kGap = 3;
constexpr float kLabelSpace = 10;

// A label and its control side by side, found again by control id when the controls are created.
struct Labelled {
    int32_t label;
    int32_t control;
    const wchar_t* labelName;
    const wchar_t* controlName;
    uint32_t textId;
};
// The label rows, top to bottom.
constexpr Labelled kRows[] = {
    {kUiGeneralLanguageLabel, kUiGeneralLanguageList, L"LanguagesText", L"LanguagesDropList", 1377},
    {kUiGeneralVoiceLabel, kUiGeneralVoiceList, L"LanguagesAudioText", L"LanguagesAudioDropList", 56290},
    {kUiGeneralFilterLabel, kUiGeneralFilterList, L"FilterText", L"FilterDropList", 1378},
    {kUiGeneralClockLabel, kUiGeneralClockList, L"ClockText", L"ClockDropList", 78873},
    {kUiGeneralFloaterLabel, kUiGeneralFloaterSlider, L"FloaterScaleLabel", L"FloaterScaleSlider", 31686},
    {kUiGeneralFovLabel, kUiGeneralFovSlider, L"CameraFovLabel", L"CameraFovSlider", 100272},
    {kUiGeneralRotateLabel, kUiGeneralRotateSlider, L"CameraRotateLabel", L"CameraRotateSlider", 100273},
};

struct Slider {
    int32_t child;
    uint32_t pref;  // number preference
    CtlSliderRange range;
};
constexpr Slider kSliders[] = {
    {kUiGeneralFloaterSlider, 7, {0, 100}},    // FloaterScale
    {kUiGeneralFovSlider, 36, {50, 100}},      // CameraFov
    {kUiGeneralRotateSlider, 37, {25, 175}},   // CameraRotationSpeed
};

// Three texts each. FillChoices gives them the values 0, 1 and 2, which are the values stored.
constexpr uint32_t kFilterItems[] = {1379, 1380, 1381};
constexpr uint32_t kClockItems[] = {78874, 78875, 78876};

const UiOptionsGeneralServices* S() { return UiOptionsGeneralGetServices(); }

int32_t AccountTerritory() { return UiGetServices()->gcGetAccountTerritory(); }

// Item count of the list.
uint32_t Count(HFrame list) { return FrAsk(list, kCtlDropListGetCount); }
// Index of the chosen item, or a negative value when nothing is chosen.
int32_t Selected(HFrame list) { return int32_t(FrAsk(list, kCtlDropListGetSelection)); }
uint32_t ValueAt(HFrame list, uint32_t index) { return CtlDropListGetValue(list, index); }
// Selected without telling the tab; false when no item holds the value.
bool SelectValue(HFrame list, uint32_t value) {
    for (uint32_t i = 0, n = Count(list); i < n; ++i) {
        if (ValueAt(list, i) == value) {
            FrSend(list, kCtlDropListSelect, int32_t(i));
            return true;
        }
    }
    return false;
}

// The label's text is given to the CtlTextProc child as its create data.
HFrame Label(HFrame parent, int32_t id, uint32_t textId, const wchar_t* name) {
    return FrCreate(parent, 0, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), name);
}

// The refusal of a language switch as the player sees it; nothing for a
// reason the player cannot act on.
void ShowRefusal(uint32_t language, uint32_t reason) {
    uint32_t textId = 0;
    if (reason == 1)
        textId = kTextRefusedByAccount;
    else if (reason == 3)
        textId = kTextRefusedOther;
    if (!textId)
        return;
    const uint16_t* name = TextEncodeString(LangGetDistrictLanguageNameId(language));
    S()->showError(0, 0, TextEncodeStringArgs(textId, 10, name, 0), 0, 0);
}

// ownNames is indexed by language number and filled by OnTextDecoded. namesKnown latches once
// every slot holds a name.
class CGeneralOptions : public CtlWindow {
public:
    wchar_t ownNames[kLanguageCount][kOwnNameCapacity] = {};
    bool namesKnown = false;
    // True while RequestOwnNames runs, so that names decoded during the requests do not each run
    // CheckNamesKnown.
    bool requesting = false;
    bool relayoutPending = false;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    // record[0], when create data is given, disables the filter list, as do territories 5 and 6.
    // The names are requested before the lists are filled so that any already decoded show at
    // once.
    void OnCreate(uintptr_t w) {
        const uint32_t* record = w ? FrCreateData<const uint32_t*>(w) : nullptr;
        HFrame f = frame;
        FrSetFont(Label(f, kUiGeneralHeader, kTextHeader, L"HeaderText"), kHeaderFont);
        for (const Labelled& row : kRows)
            Label(f, row.label, row.textId, row.labelName);
        // Each id is looked up in kRows only for its frame name. Every id here has a row.
        for (int32_t id : {kUiGeneralLanguageList, kUiGeneralVoiceList, kUiGeneralFilterList, kUiGeneralClockList}) {
            const Labelled* row = std::find_if(std::begin(kRows), std::end(kRows),
                                               [id](const Labelled& r) { return r.control == id; });
            FrCreate(f, 0, id, UiCtlDropListProc, 0, row->controlName);
        }
        for (const Slider& s : kSliders) {
            const Labelled* row = std::find_if(std::begin(kRows), std::end(kRows),
                                               [&s](const Labelled& r) { return r.control == s.child; });
            HFrame slider = FrCreate(f, 0, s.child, CtlSliderProc, uintptr_t(&s.range), row->controlName);
            // A slider asserts on a value outside its range: whatever the
            // store answers (0 before its defaults are in) stays inside.
            const uint32_t value =
                std::clamp(PrGetNumber(s.pref), uint32_t(s.range.minimum), uint32_t(s.range.maximum));
            FrSend(slider, kCtlSliderSetValue, value);
        }
        const int32_t territory = AccountTerritory();
        for (const UiGeneralCheck& c : kUiGeneralChecks) {
            // The Korean ratings box is made only for territory 1. The check and layout loops also
            // go by this table.
            if (c.childId == kUiGeneralKoreanRatings && territory != kKoreanTerritory)
                continue;
            HFrame box = FrCreate(f, kCheckStyle, c.childId, UiCtlButtonProc, uintptr_t(TextEncodeString(c.textId)),
                                  c.name);
            const bool on = PrGetFlag(c.flag) != 0;
            // For an inverted entry the box shows the opposite of the stored flag.
            FrSend(box, kCtlBtnSetChecked, c.inverted ? !on : on);
        }
        if ((record && record[0]) || territory == 5 || territory == 6)
            FrEnable(Child(kUiGeneralFilterList), 0);
        FrEnable(Child(kUiGeneralLanguageList), 0);
        FrEnable(Child(kUiGeneralVoiceList), 0);
        RequestOwnNames();
        FillChoices(kUiGeneralClockList, kClockItems, PrGetNumber(kPrClockMode));
        FillChoices(kUiGeneralFilterList, kFilterItems, PrGetChatFilterLevel());
        FillLanguages();
        CheckNamesKnown();
        FrRegisterBroadcast(frame, kCodeLanguage);
    }

    // Each name in its own language: the text layer speaks language n while
    // the request is made, and the current language again after.
    void RequestOwnNames() {
        const uint32_t current = TextGetLanguage();
        requesting = true;
        // Languages 10 down to 0, one decode request each, with slot n tagged as language n.
        for (uint32_t n = kLanguageCount; n-- > 0;) {
            const uint16_t* name = TextEncodeString(LangGetDistrictLanguageNameId(n));
            TextSetLanguage(n);
            FrDecodeText(frame, name, n);
        }
        TextSetLanguage(current);
        requesting = false;
    }

    // Copies at most 31 characters into the slot. A null text leaves the slot empty.
    void OnTextDecoded(const FrDecodedText* decoded) {
        ASSERT(decoded->slot < kLanguageCount);
        wchar_t* out = ownNames[decoded->slot];
        uint32_t i = 0;
        for (; decoded->text && decoded->text[i] && i + 1 < kOwnNameCapacity; ++i)
            out[i] = decoded->text[i];
        out[i] = 0;
        if (!requesting)
            CheckNamesKnown();
    }

    // Runs once: when all 11 slots hold at least 2 characters, it enables both language lists and
    // refills them so the own names appear.
    void CheckNamesKnown() {
        if (namesKnown)
            return;
        for (const auto& name : ownNames) {
            if (wcslen(name) < kOwnNameMinimum)
                return;
        }
        namesKnown = true;
        FrEnable(Child(kUiGeneralLanguageList), 1);
        FrEnable(Child(kUiGeneralVoiceList), 1);
        FillLanguages();
    }

    // Items take their index as value, and the stored selection is capped at 2. Example: a stored
    // 5 selects the third item.
    void FillChoices(int32_t id, const uint32_t (&items)[3], uint32_t selected) {
        HFrame list = Child(id);
        FrSend(list, kCtlDropListClear);
        for (uint32_t i = 0; i < 3; ++i)
            CtlDropListAddItem(list, TextEncodeString(items[i]), i);
        FrSend(list, kCtlDropListSelect, int32_t(std::min(selected, 2u)));
    }

    // The language's name in the current language, with its own name beside
    // it once that is known.
    const uint16_t* LanguageText(uint32_t language, uint32_t current) const {
        const uint16_t* name = TextEncodeString(LangGetDistrictLanguageNameId(language));
        if (language == current || language >= kLanguageCount || wcslen(ownNames[language]) < kOwnNameMinimum)
            return name;
        return TextEncodeStringArgs(kTextNameWithOwn, 10, name, 8, ownNames[language], 0);
    }

    // The voice list's first item is "same as text", with value kUiGeneralVoiceSameAsText.
    // Language 7 is left out of both lists, and only languages 0 to 5 can be voices.
    void FillLanguages() {
        HFrame text = Child(kUiGeneralLanguageList);
        HFrame voice = Child(kUiGeneralVoiceList);
        FrSend(text, kCtlDropListClear);
        FrSend(voice, kCtlDropListClear);
        CtlDropListAddItem(voice, TextEncodeString(kTextSameAsText), kUiGeneralVoiceSameAsText);
        const uint32_t current = UiLanguageGetBase(kUiLangText);
        for (uint32_t i = 0, n = LangGetCount(); i < n; ++i) {
            const uint32_t language = LangGetByIndex(i);
            if (language == kNoTextLanguage)
                continue;
            if (UiLanguageIsAllowed(language, kUiLangText, nullptr))
                CtlDropListAddItem(text, LanguageText(language, current), language);
            if (language <= kLastVoiceLanguage && UiLanguageIsAllowed(language, kUiLangAudio, nullptr))
                CtlDropListAddItem(voice, LanguageText(language, current), language);
        }
        SelectValue(text, current);
        SelectVoice();
    }

    // Index 0 is the "same as text" item, since FillLanguages adds it first.
    void SelectVoice() {
        HFrame voice = Child(kUiGeneralVoiceList);
        if (PrGetFlag(kFlagVoiceMatchText))
            FrSend(voice, kCtlDropListSelect, int32_t(0));
        else
            SelectValue(voice, UiLanguageGetBase(kUiLangAudio));
    }

    // On success with voice matching text, the audio language follows as well. On refusal the list
    // goes back to the current language and the reason is shown.
    void OnTextLanguageChosen(uint32_t language) {
        const uint32_t current = UiLanguageGetBase(kUiLangText);
        if (language == current)
            return;
        uint32_t reason = 0;
        if (S()->languageTrySet(language, kUiLangText, &reason)) {
            if (PrGetFlag(kFlagVoiceMatchText))
                S()->languageTrySet(language, kUiLangAudio, &reason);
            return;
        }
        SelectValue(Child(kUiGeneralLanguageList), current);
        ShowRefusal(language, reason);
    }

    // Does nothing when the choice equals the present state. Otherwise the match flag is written
    // before the attempt, so that it holds if the language is taken.
    void OnVoiceChosen(uint32_t value) {
        const bool matched = PrGetFlag(kFlagVoiceMatchText) != 0;
        const bool sameAsText = value == kUiGeneralVoiceSameAsText;
        if (sameAsText && matched)
            return;
        if (!sameAsText && !matched && value == UiLanguageGetBase(kUiLangAudio))
            return;
        const uint32_t language = sameAsText ? UiLanguageGetBase(kUiLangText) : value;
        PrSetFlag(kFlagVoiceMatchText, sameAsText);
        uint32_t reason = 0;
        if (language < kTextLanguageRows && S()->languageTrySet(language, kUiLangAudio, &reason))
            return;
        // The previous choice comes back whole: the list and the flag.
        PrSetFlag(kFlagVoiceMatchText, matched);
        SelectVoice();
        ShowRefusal(language, reason);
    }

    void OnChildNotify(FrNotifyRecord* n) {
        // A label or other child with an id below the header reports a new size. Only a relayout
        // is queued.
        if (n->code == kFrNotifyMeasure.code && n->childId < kUiGeneralHeader) {
            QueueRelayout();
            return;
        }
        for (const UiGeneralCheck& c : kUiGeneralChecks) {
            if (c.childId != n->childId)
                continue;
            if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code) {
                const bool checked = n->code == kCtlBtnNotifyChecked.code;
                // Toggled boxes store the flag, inverted where the table says.
                PrSetFlag(c.flag, c.inverted ? !checked : checked);
            }
            return;
        }
        for (const Slider& s : kSliders) {
            if (s.child != n->childId || n->code != kCtlSliderNotifyReleased.code)
                continue;
            const uint32_t value = FrWParam(kCtlSliderNotifyReleased, n);
            PrSetNumber(s.pref, value);
            // Field of view takes the slider value as is. Rotation speed is scaled by 0.01, so 25
            // to 175 gives 0.25 to 1.75.
            if (s.child == kUiGeneralFovSlider)
                S()->cameraSetFov(float(value));
            else if (s.child == kUiGeneralRotateSlider)
                S()->cameraSetRotationSpeed(float(value) * 0.01f);
            return;
        }
        const bool isList = n->childId == kUiGeneralLanguageList || n->childId == kUiGeneralVoiceList ||
                            n->childId == kUiGeneralFilterList || n->childId == kUiGeneralClockList;
        if (!isList || n->code != kCtlDropListNotifyChosen.code)
            return;
        HFrame list = Child(n->childId);
        const int32_t index = Selected(list);
        // A notification with no item chosen is ignored.
        if (index < 0)
            return;
        const uint32_t value = ValueAt(list, uint32_t(index));
        switch (n->childId) {
        case kUiGeneralLanguageList:
            OnTextLanguageChosen(value);
            break;
        case kUiGeneralVoiceList:
            OnVoiceChosen(value);
            break;
        case kUiGeneralFilterList: {
            // The new level is stored before it is broadcast, so listeners read it from the
            // preferences too.
            PrSetChatFilterLevel(value);
            const uint32_t level = value;
            FrBroadcast(kUiEvtChatFilterLevel, &level);
            break;
        }
        case kUiGeneralClockList:
            PrSetNumber(kPrClockMode, value);
            break;
        default:
            break;
        }
    }

    // A burst of size changes (texts arriving one by one) costs one new
    // layout: the timer of interval 0 fires at the next draw.
    void QueueRelayout() {
        if (relayoutPending)
            return;
        relayoutPending = true;
        FrTimerSet(frame, kRelayoutTimer, 0);
    }

    // Ignores a fire with no relayout pending.
    void OnTimer(const FrTimerMsg* timer) {
        if (timer->id != kRelayoutTimer || !relayoutPending)
            return;
        Relayout();
        relayoutPending = false;
    }

    void Relayout() {
        layout.Clear();
        BuildLayout(&layout);
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    // Names are shown in the current language, so both language lists are rebuilt before the
    // layout.
    void OnLanguage(uintptr_t) {
        FillLanguages();
        Relayout();
    }

    // Every label is fixed at the widest label's width plus 10, and each check box is preceded by
    // a 3-unit gap.
    void BuildLayout(Ui::CLayout* tree) override {
        float widest = 0;
        for (const Labelled& row : kRows) {
            Vec2 size = {};
            FrMeasure(&size, Child(row.label), {0, 0});
            widest = std::max(widest, size.x);
        }
        tree->BeginGroup(3, 0, 1);
        tree->AddGroupFrame(kUiGeneralHeader, 3, 0, 1);
        tree->AddSpace(kGap, 1, 0);
        for (const Labelled& row : kRows) {
            tree->BeginGroupKind3(3, 0, 1);
            tree->AddGroupFrame(row.label, 0, 0, 1)->SetSize({widest + kLabelSpace, 0}, Ui::CLayout::kSizeFixed);
            tree->AddGroupFrame(row.control, 3, 1, 1);
            tree->EndGroup();
        }
        for (const UiGeneralCheck& c : kUiGeneralChecks) {
            tree->AddSpace(kGap, 1, 0);
            tree->AddGroupFrame(c.childId, 3, 0, 1);
        }
        tree->EndGroup();
    }
};

}  // namespace

// Window procedure for the tab; CtlInstanceProc routes each message to a CGeneralOptions instance.
uintptr_t UiOptionsGeneralProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CtlInstanceProc<CGeneralOptions>(m, w, l);
}

// Returns one static, non-const copy, initialised from the real services on the first call; S()
// reads through it.
UiOptionsGeneralServices* UiOptionsGeneralGetServices() {
    static UiOptionsGeneralServices s_services = UiOptionsGeneralRealServices();
    return &s_services;
}

// The real services table, built once on the first call.
const UiOptionsGeneralServices& UiOptionsGeneralRealServices() {
    static const UiOptionsGeneralServices s_real = {UiLanguageTrySet, GmApiSetCameraFov,
                                                    GmApiSetCameraRotationSpeed, UiShowErrorDialog};
    return s_real;
}
