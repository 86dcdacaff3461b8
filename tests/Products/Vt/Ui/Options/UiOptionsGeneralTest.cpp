#include "FrCodes.h"
#include "UiOptionsTestSupport.h"
#include "UiOptionsGeneral.h"
#include "UiApi.h"
#include "UiError.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlSlider.h"
#include "CtlView.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "LangApi.h"
#include "PrApi.h"
#include <algorithm>
#include <set>
#include "UiOptions.h"

namespace {

// Each language's name id; the row 0 texts name them in English and each
// row n names language n in its own.
constexpr uint32_t kNameIds[11] = {2563, 2564, 2565, 2566, 2567, 2568, 2569, 2570, 57795, 44179, 58781};
const wchar_t* const kEnglishNames[11] = {L"English", L"Korean",  L"French",   L"German",  L"Italian", L"Spanish",
                                          L"Chinese", L"Jianti",  L"Japanese", L"Polish",  L"Russian"};
const wchar_t* const kOwnNames[11] = {L"English",  L"Hangugeo", L"Francais", L"Deutsch", L"Italiano", L"Espanol",
                                      L"Zhongwen", L"Jianti",   L"Nihongo",  L"Polski",  L"Russkij"};
constexpr uint32_t kFirstFile = 7103;
constexpr uint32_t kFlagVoiceMatchText = 19;
constexpr int32_t kTabId = 3;

// The row 0 texts: names, list templates and the labels, so that the
// labels have widths of their own.
TestTextLanguages::Texts EnglishTexts() {
    TestTextLanguages::Texts t = {
        {71289, L"%str1% (%str2%)"}, {56291, L"Same as text"},   {1382, L"Not for your account: %str1%"},
        {40930, L"Not now: %str1%"}, {1377, L"Text language"},    {56290, L"Voice"},
        {1378, L"Chat filter"},      {78873, L"Clock"},           {31686, L"Damage number size"},
        {100272, L"Field of view"},  {100273, L"Camera rotation speed"},
    };
    for (uint32_t n = 0; n < 11; ++n)
        t[kNameIds[n]] = kEnglishNames[n];
    t[2572] = L"Other";
    return t;
}

std::map<uint32_t, TestTextLanguages::Texts> AllTexts() {
    std::map<uint32_t, TestTextLanguages::Texts> texts = {{0, EnglishTexts()}};
    for (uint32_t n = 1; n < 11; ++n)
        texts[n] = {{kNameIds[n], kOwnNames[n]}};
    // German names English in German, with a template of its own.
    texts[3][kNameIds[0]] = L"Englisch";
    texts[3][71289] = L"%str1% [%str2%]";
    return texts;
}

using UiOptionsTest::s_errors;
using UiOptionsTest::s_general;
using UiOptionsTest::s_language;

struct GeneralTab : UiOptionsFixture {
    HFrame tab = 0;

    void SetUp() override {
        s_languageTexts = AllTexts();
        UiOptionsFixture::SetUp();
        UiLanguageSetBase(0, kUiLangText);
        UiLanguageSetBase(2, kUiLangAudio);
        TextSetLanguage(0);
    }
    void TearDown() override {
        for (auto& [id, file] : TestTextLanguages::s_files)
            file.ready = true;
        TextCacheTick(32);
        if (tab)
            FrDestroy(tab);
        UiOptionsFixture::TearDown();
    }
    void Make(HFrame parent = 0, uintptr_t record = 0) {
        tab = FrCreate(parent, 0, kTabId, UiOptionsGeneralProc, record, nullptr);
        Settle();
    }
    void Remake() {
        FrDestroy(tab);
        tab = 0;
        Make();
    }
    // Texts arrive and the frames lay out.
    static void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(32);
            Draw(16);
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(tab, id); }
    bool Checked(int32_t id) const {
        uint32_t checked = 0;
        FrSend(Child(id), kCtlBtnGetChecked, {}, &checked);
        return checked;
    }
    int32_t Slider(int32_t id) const {
        int32_t value = -1;
        FrSend(Child(id), kCtlSliderGetValue, &value);
        return value;
    }
    std::vector<uint32_t> Values(int32_t id) const {
        std::vector<uint32_t> values;
        for (uint32_t i = 0, n = FrAsk(Child(id), kCtlDropListGetCount); i < n; ++i)
            values.push_back(CtlDropListGetValue(Child(id), i));
        return values;
    }
    std::wstring ItemText(int32_t id, uint32_t index) const {
        wchar_t text[64] = {};
        CtlDropListGetItemText(Child(id), index, 64, text);
        return text;
    }
    // The item holding the value; the count when none does.
    uint32_t IndexOf(int32_t id, uint32_t value) const {
        const std::vector<uint32_t> values = Values(id);
        return uint32_t(std::find(values.begin(), values.end(), value) - values.begin());
    }
    int32_t Selected(int32_t id) const { return FrAsk(Child(id), kCtlDropListGetSelection); }
    uint32_t SelectedValue(int32_t id) const {
        const int32_t index = Selected(id);
        return index < 0 ? 0xFFFFFFFFu : CtlDropListGetValue(Child(id), uint32_t(index));
    }
    // The player picks the item holding the value.
    void Choose(int32_t id, uint32_t value) {
        const std::vector<uint32_t> values = Values(id);
        auto at = std::find(values.begin(), values.end(), value);
        ASSERT_NE(values.end(), at) << "no item holds " << value;
        const uint32_t index = uint32_t(at - values.begin());
        FrSend(Child(id), kCtlDropListSelect, int32_t(index));
        FrNotify(Child(id), kCtlDropListNotifyChosen, index);
    }
    void Notify(int32_t id, uint32_t code, uintptr_t value = 0) { FrNotifyParent(Child(id), code, value, 0); }
    static Words Refusal(uint32_t textId, uint32_t language) {
        return WordsOf(TextEncodeStringArgs(textId, 10, TextEncodeString(LangGetDistrictLanguageNameId(language)), 0));
    }
};

// The game's languages in the language table's order, kept by the rule.
std::vector<uint32_t> TableLanguages(bool (*keep)(uint32_t)) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        if (keep(LangGetByIndex(i)))
            out.push_back(LangGetByIndex(i));
    return out;
}

}  // namespace

// Both language lists wait for the last own name. Once all are there each
// language shows its own name beside the current language's, but the
// current one.
TEST_F(GeneralTab, LanguageListsWaitForEveryOwnName) {
    TestTextLanguages::SetReady(kFirstFile + 4, false);
    TestTextLanguages::SetReady(kFirstFile + 10, false);
    Make();
    for (uint32_t held : {10u, 4u}) {
        SCOPED_TRACE(held);
        EXPECT_FALSE(FrIsEnabled(Child(kUiGeneralLanguageList)));
        EXPECT_FALSE(FrIsEnabled(Child(kUiGeneralVoiceList)));
        TestTextLanguages::SetReady(kFirstFile + held, true);
        Settle();
    }
    EXPECT_TRUE(FrIsEnabled(Child(kUiGeneralLanguageList)));
    EXPECT_TRUE(FrIsEnabled(Child(kUiGeneralVoiceList)));
    const std::vector<uint32_t> text = Values(kUiGeneralLanguageList);
    ASSERT_FALSE(text.empty());
    for (uint32_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(text[i]);
        std::wstring want = text[i] == 17 ? L"Other" : kEnglishNames[text[i]];
        if (text[i] != 0 && text[i] != 17)
            want += std::wstring(L" (") + kOwnNames[text[i]] + L")";
        EXPECT_EQ(want, ItemText(kUiGeneralLanguageList, i));
    }
    EXPECT_EQ(L"Same as text", ItemText(kUiGeneralVoiceList, 0));
    EXPECT_EQ(L"German (Deutsch)", ItemText(kUiGeneralVoiceList, IndexOf(kUiGeneralVoiceList, 3)));
}

// A name of one letter is no name: the lists stay disabled.
TEST_F(GeneralTab, OneLetterNameKeepsTheListsDisabled) {
    TestTextLanguages::s_files.at(kFirstFile + 9).bytes = TestTextLanguages::FileOf(kStrings, {{44179, L"P"}});
    Make();
    EXPECT_FALSE(FrIsEnabled(Child(kUiGeneralLanguageList)));
    EXPECT_FALSE(FrIsEnabled(Child(kUiGeneralVoiceList)));
    // Polish is still listed, under its name in the current language.
    EXPECT_EQ(L"Polish", ItemText(kUiGeneralLanguageList, IndexOf(kUiGeneralLanguageList, 9)));
}

// Language 7 has no text of its own and is never listed; the voice list
// takes languages 0 to 5 after "same as text". The account's territory
// decides the rest, and filters the chat for territories 5 and 6, where
// the filter cannot be changed. Only Korean accounts see the ratings box.
TEST_F(GeneralTab, ListsFollowTheAccountsTerritory) {
    static const struct {
        int32_t territory;
        bool filterEnabled, koreanBox;
        std::set<uint32_t> text, voice;
    } kCases[] = {
        {0, true, false, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}, {0xFFFF, 0, 1, 2, 3, 4, 5}},
        {1, true, true, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}, {0xFFFF, 0, 1, 2, 3, 4, 5}},
        {5, false, false, {}, {0xFFFF, 0}},
        {6, false, false, {}, {0xFFFF, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.territory);
        s_language.accountTerritory = c.territory;
        Make();
        const std::vector<uint32_t> text = Values(kUiGeneralLanguageList);
        const std::vector<uint32_t> voice = Values(kUiGeneralVoiceList);
        EXPECT_EQ(c.text, std::set<uint32_t>(text.begin(), text.end()));
        EXPECT_EQ(c.voice, std::set<uint32_t>(voice.begin(), voice.end()));
        ASSERT_FALSE(voice.empty());
        EXPECT_EQ(0xFFFFu, voice[0]);
        if (c.territory == 0) {
            // In the table's order.
            EXPECT_EQ(TableLanguages([](uint32_t l) { return l != 7; }), text);
        }
        EXPECT_EQ(c.filterEnabled, bool(FrIsEnabled(Child(kUiGeneralFilterList))));
        EXPECT_EQ(c.koreanBox, Child(kUiGeneralKoreanRatings) != 0);
        FrDestroy(tab);
        tab = 0;
    }
    // The opener may keep the filter fixed too.
    const uint32_t record[1] = {1};
    Make(0, uintptr_t(record));
    EXPECT_FALSE(FrIsEnabled(Child(kUiGeneralFilterList)));
}

// The lists open on the current choices.
TEST_F(GeneralTab, ListsShowTheCurrentChoices) {
    static const struct {
        bool match;
        uint32_t clock, filterFlags;  // filterFlags: flag 2, flag 3
        uint32_t voice;               // the selected item's value
        uint32_t filter;
    } kCases[] = {
        {true, 1, 0b10, 0xFFFF, 2},
        {false, 2, 0b01, 2, 0},
        {false, 0, 0b00, 2, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.match << c.clock << c.filterFlags);
        PrSetFlag(kFlagVoiceMatchText, c.match);
        PrSetNumber(40, c.clock);
        PrSetFlag(2, c.filterFlags >> 1);
        PrSetFlag(3, c.filterFlags & 1);
        Make();
        EXPECT_EQ(0u, SelectedValue(kUiGeneralLanguageList));
        EXPECT_EQ(c.voice, SelectedValue(kUiGeneralVoiceList));
        EXPECT_EQ(int32_t(c.clock), Selected(kUiGeneralClockList));
        EXPECT_EQ(int32_t(c.filter), Selected(kUiGeneralFilterList));
        FrDestroy(tab);
        tab = 0;
    }
}

// A text language the account may use becomes the text language, and the
// voice's too while it follows the text.
TEST_F(GeneralTab, TextLanguageChoiceSwitches) {
    static const struct {
        bool match;
        uint32_t chosen;
        std::vector<std::string> seen;
        uint32_t voiceAfter;
    } kCases[] = {
        {false, 3, {"TrySet 3 0"}, 2},
        {true, 4, {"TrySet 4 0", "TrySet 4 1"}, 4},
        // Japanese has no voice: the voice stays.
        {true, 8, {"TrySet 8 0", "TrySet 8 1"}, 2},
        // The current language again: nothing.
        {false, 0, {}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.chosen);
        UiLanguageSetBase(0, kUiLangText);
        UiLanguageSetBase(2, kUiLangAudio);
        PrSetFlag(kFlagVoiceMatchText, c.match);
        Make();
        s_general.clear();
        Choose(kUiGeneralLanguageList, c.chosen);
        EXPECT_EQ(c.seen, s_general);
        EXPECT_EQ(c.chosen, UiLanguageGetBase(kUiLangText));
        EXPECT_EQ(c.chosen, PrGetNumber(kPrNumberLanguage));
        EXPECT_EQ(c.voiceAfter, UiLanguageGetBase(kUiLangAudio));
        EXPECT_TRUE(s_errors.empty());
        FrDestroy(tab);
        tab = 0;
    }
}

// A refused switch puts the list back on the language in use; reasons 1
// and 3 tell the player with the language's name, other reasons say
// nothing.
TEST_F(GeneralTab, RefusedTextLanguagePutsTheSelectionBack) {
    static const struct {
        uint32_t reason;
        uint32_t textId;  // 0: no message
    } kCases[] = {{1, 1382}, {3, 40930}, {4, 0}, {2, 0}};
    Make();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reason);
        s_errors.clear();
        s_language.refuse = {{9, c.reason}};
        Choose(kUiGeneralLanguageList, 9);
        EXPECT_EQ(0u, UiLanguageGetBase(kUiLangText));
        EXPECT_EQ(0u, SelectedValue(kUiGeneralLanguageList));
        if (c.textId)
            EXPECT_EQ(std::vector<Words>{Refusal(c.textId, 9)}, s_errors);
        else
            EXPECT_TRUE(s_errors.empty());
    }
    // The account's own rule refuses too (Korean accounts of territory 5
    // may read only their language): no message for that reason.
    s_language.refuse.clear();
    s_language.accountTerritory = 5;
    s_errors.clear();
    Choose(kUiGeneralLanguageList, 3);
    EXPECT_EQ(0u, UiLanguageGetBase(kUiLangText));
    EXPECT_EQ(0u, SelectedValue(kUiGeneralLanguageList));
    EXPECT_TRUE(s_errors.empty());
    // The player sees a top-level error dialog.
    s_language.accountTerritory = 0;
    s_language.refuse = {{9, 1}};
    UiOptionsGeneralGetServices()->showError = UiOptionsGeneralRealServices().showError;
    ASSERT_FALSE(FrGetChild(0, 0));
    Choose(kUiGeneralLanguageList, 9);
    HFrame dialog = FrGetChild(0, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrHasHandler(dialog, UiErrorDialogProc));
    FrDestroy(dialog);
}

// The voice list: "same as text" follows the text language, a language
// of its own stops following; choosing what is in force does nothing, and
// a refused switch puts list and flag back as they were.
TEST_F(GeneralTab, VoiceChoice) {
    static const struct {
        const char* what;
        uint32_t text;
        bool matchBefore;
        uint32_t chosen;
        std::map<uint32_t, uint32_t> refuse;
        std::vector<std::string> seen;
        bool matchAfter;
        uint32_t voiceAfter, selectedAfter;
        uint32_t errorText;
    } kCases[] = {
        {"same as text again", 3, true, 0xFFFF, {}, {}, true, 2, 0xFFFF, 0},
        {"the voice in force again", 3, false, 2, {}, {}, false, 2, 2, 0},
        {"same as text", 3, false, 0xFFFF, {}, {"TrySet 3 1"}, true, 3, 0xFFFF, 0},
        {"a voice of its own", 3, true, 4, {}, {"TrySet 4 1"}, false, 4, 4, 0},
        {"refused, was following", 3, true, 5, {{5, 1}}, {"TrySet 5 1"}, true, 2, 0xFFFF, 1382},
        {"refused, had its own", 3, false, 1, {{1, 3}}, {"TrySet 1 1"}, false, 2, 2, 40930},
        {"text without voice", 8, false, 0xFFFF, {}, {"TrySet 8 1"}, false, 2, 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        UiLanguageSetBase(c.text, kUiLangText);
        UiLanguageSetBase(2, kUiLangAudio);
        PrSetFlag(kFlagVoiceMatchText, c.matchBefore);
        s_language.refuse = c.refuse;
        Make();
        s_general.clear();
        s_errors.clear();
        PrTest::s_broadcasts.clear();
        Choose(kUiGeneralVoiceList, c.chosen);
        EXPECT_EQ(c.seen, s_general);
        EXPECT_EQ(c.matchAfter, PrGetFlag(kFlagVoiceMatchText) != 0);
        EXPECT_EQ(c.voiceAfter, UiLanguageGetBase(kUiLangAudio));
        EXPECT_EQ(c.selectedAfter, SelectedValue(kUiGeneralVoiceList));
        if (c.errorText)
            EXPECT_EQ(std::vector<Words>{Refusal(c.errorText, c.chosen)}, s_errors);
        else
            EXPECT_TRUE(s_errors.empty());
        if (c.seen.empty())
            EXPECT_TRUE(PrTest::s_broadcasts.empty()) << "nothing is stored";
        FrDestroy(tab);
        tab = 0;
    }
}

namespace {
std::vector<uint32_t> s_levels;
void OnLevel(uint32_t, uintptr_t w, uintptr_t) { s_levels.push_back(*reinterpret_cast<const uint32_t*>(w)); }
}  // namespace

// The filter level goes to the store and to every window that filters.
TEST_F(GeneralTab, FilterAndClockChoices) {
    s_levels.clear();
    FrRegisterBroadcast(OnLevel, kUiEvtChatFilterLevel.code);
    Make();
    for (uint32_t level : {2u, 0u, 1u}) {
        SCOPED_TRACE(level);
        Choose(kUiGeneralFilterList, level);
        EXPECT_EQ(level, PrGetChatFilterLevel());
        EXPECT_EQ(level, s_levels.back());
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), s_levels);
    for (uint32_t mode : {2u, 0u, 1u}) {
        SCOPED_TRACE(mode);
        Choose(kUiGeneralClockList, mode);
        EXPECT_EQ(mode, PrGetNumber(40));
    }
    FrUnregisterBroadcast(OnLevel, kUiEvtChatFilterLevel.code);
}

// Every box shows its flag and writes it at once; three of them mean the
// opposite of their flag.
TEST_F(GeneralTab, CheckBoxesKeepTheirFlags) {
    static const struct {
        int32_t child;
        uint32_t flag;
        bool inverted;
    } kBoxes[] = {
        {7, 23, true},  {8, 22, false},  {23, 66, false}, {5, 92, false},  {6, 21, true},   {19, 57, false},
        {20, 58, false}, {21, 59, false}, {24, 69, false}, {14, 52, false}, {10, 50, false}, {11, 85, false},
        {12, 86, false}, {15, 87, false}, {16, 88, false}, {17, 89, false}, {18, 90, false}, {22, 60, true},
        {13, 51, false}, {25, 17, false}, {9, 18, false},
    };
    s_language.accountTerritory = 1;  // with the ratings box
    for (uint32_t stored : {0u, 1u}) {
        for (const auto& b : kBoxes)
            PrSetFlag(b.flag, stored);
        Make();
        for (const auto& b : kBoxes) {
            SCOPED_TRACE(testing::Message() << "box " << b.child << " stored " << stored);
            ASSERT_TRUE(Child(b.child));
            EXPECT_EQ(b.inverted ? stored == 0 : stored != 0, Checked(b.child));
            Notify(b.child, kCtlBtnNotifyChecked.code);
            EXPECT_EQ(b.inverted ? 0u : 1u, PrGetFlag(b.flag));
            Notify(b.child, kCtlBtnNotifyUnchecked.code);
            EXPECT_EQ(b.inverted ? 1u : 0u, PrGetFlag(b.flag));
        }
        FrDestroy(tab);
        tab = 0;
    }
}

// The sliders show their numbers and act when let go: the field of view in
// degrees, the rotation speed as a factor of 1.
TEST_F(GeneralTab, SlidersActWhenReleased) {
    static const struct {
        int32_t child;
        uint32_t pref;
        uint32_t low, high;  // the range's ends
        const char* call;    // for the value 60
    } kCases[] = {
        {kUiGeneralFloaterSlider, 7, 0, 100, nullptr},
        {kUiGeneralFovSlider, 36, 50, 100, "Fov 60"},
        {kUiGeneralRotateSlider, 37, 25, 175, "Rotate 600"},
    };
    for (uint32_t end : {0u, 1u}) {
        for (const auto& c : kCases)
            PrSetNumber(c.pref, end ? c.high : c.low);
        Make();
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << "slider " << c.child << " end " << end);
            EXPECT_EQ(int32_t(end ? c.high : c.low), Slider(c.child));
        }
        FrDestroy(tab);
        tab = 0;
    }
    Make();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.child);
        const uint32_t before = PrGetNumber(c.pref);
        s_general.clear();
        Notify(c.child, kCtlSliderNotifyChanged.code, 60);
        EXPECT_TRUE(s_general.empty());
        EXPECT_EQ(before, PrGetNumber(c.pref));
        Notify(c.child, kCtlSliderNotifyReleased.code, 60);
        EXPECT_EQ(60u, PrGetNumber(c.pref));
        EXPECT_EQ(c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}, s_general);
    }
}

namespace {

// The tab's parent counts the tab's size notices.
uint32_t s_sizeNotices;
uintptr_t CountingParent(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->childId == kTabId && n->code == kFrNotifyMeasure.code)
            ++s_sizeNotices;
    }
    return FrDefProc(m, w, l);
}

}  // namespace

// Size changes of labels, boxes and the clock list come in bursts as
// their texts arrive: a burst costs one new layout, at the next draw.
// The header, the other lists and the sliders do not count.
TEST_F(GeneralTab, ABurstOfSizeChangesCostsOneRelayout) {
    static const struct {
        std::vector<int32_t> children;
        uint32_t notices;
    } kCases[] = {
        {{0, 1, 7, 8, 26, 4, 25}, 1},
        {{3}, 1},
        {{29, 30, 33}, 0},
    };
    HFrame parent = FrCreate(0, 0, 9, CountingParent, 0, nullptr);
    FrSetRect(parent, {0, 0}, {600, 900});
    Make(parent);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.children.size());
        Settle();
        s_sizeNotices = 0;
        for (int32_t id : c.children)
            FrInvalidateSize(Child(id));
        EXPECT_EQ(0u, s_sizeNotices) << "not before the draw";
        Draw(16);
        Draw(16);
        EXPECT_EQ(c.notices, s_sizeNotices);
    }
    FrDestroy(tab);
    tab = 0;
    FrDestroy(parent);
}

// Header, the label rows with one label column as wide as the widest label
// plus 10, then the boxes three units apart in their order.
TEST_F(GeneralTab, LayoutOrder) {
    s_language.accountTerritory = 1;
    Make();
    FrSetRect(tab, {0, 0}, {700, 1000});
    Settle();
    auto box = [](HFrame f) {
        Vec2 position{}, size{};
        FrGetPlacementInfo(f, &position, &size, nullptr, nullptr);
        return FrRect{position.x, position.y, position.x + size.x, position.y + size.y};
    };
    static const int32_t kRowOrder[][2] = {{0, 30}, {1, 31}, {2, 32}, {3, 4}, {26, 33}, {27, 34}, {28, 35}};
    float widest = 0;
    for (const auto& row : kRowOrder) {
        Vec2 size{};
        FrMeasure(&size, Child(row[0]), {0, 0});
        widest = std::max(widest, size.x);
    }
    EXPECT_GT(widest, 0.0f);
    float above = box(Child(kUiGeneralHeader)).y0;
    for (const auto& row : kRowOrder) {
        SCOPED_TRACE(row[0]);
        const FrRect label = box(Child(row[0])), control = box(Child(row[1]));
        EXPECT_LE(label.y1, above);
        EXPECT_LE(control.y1, above);
        EXPECT_FLOAT_EQ(label.x0 + widest + 10, control.x0);
        above = std::min(label.y0, control.y0);
    }
    static const int32_t kBoxOrder[] = {5, 7, 8, 23, 6, 21, 24, 14, 13, 25, 19, 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};
    for (int32_t id : kBoxOrder) {
        SCOPED_TRACE(id);
        const FrRect r = box(Child(id));
        EXPECT_FLOAT_EQ(above - 3, r.y1);
        above = r.y0;
    }
}

// A language change (broadcast 64) names the languages anew in the new one.
TEST_F(GeneralTab, LanguageChangeFillsTheListsAgain) {
    Make();
    auto indexOf = [this](uint32_t language) { return IndexOf(kUiGeneralLanguageList, language); };
    EXPECT_EQ(L"German (Deutsch)", ItemText(kUiGeneralLanguageList, indexOf(3)));
    EXPECT_EQ(L"English", ItemText(kUiGeneralLanguageList, indexOf(0)));
    Choose(kUiGeneralLanguageList, 3);
    // The text layer and the frames (broadcast 64) have heard of it.
    ASSERT_EQ(3u, TextGetLanguage());
    Settle();
    EXPECT_EQ(3u, SelectedValue(kUiGeneralLanguageList));
    EXPECT_EQ(L"Deutsch", ItemText(kUiGeneralLanguageList, indexOf(3)));
    EXPECT_EQ(L"Englisch [English]", ItemText(kUiGeneralLanguageList, indexOf(0)));
}

// The options window opens on the general tab, which scrolls.
TEST_F(GeneralTab, OptionsWindowOpensOnTheGeneralTab) {
    HFrame window = FrCreate(0, 0x1020, 0, UiOptionsProc, 0, L"Options");
    HFrame pages = FrGetChild(window, kUiOptionsChildPages);
    int32_t current = -1;
    FrSend(pages, kCtlPageGetCurrent, {}, &current);
    EXPECT_EQ(kUiOptionsTabGeneral, current);
    HFrame page = 0;
    FrSend(pages, kCtlPageGetFrame, kUiOptionsTabGeneral, &page);
    ASSERT_TRUE(page);
    HFrame content = CtlFrameListGetItem(CtlViewGetContent(page), 0);
    ASSERT_TRUE(content);
    EXPECT_TRUE(FrHasHandler(content, UiOptionsGeneralProc));
    FrDestroy(window);
}
