#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "UiOptionsTestSupport.h"
#include "UiAllStrings.h"
#include "UiOptionsGeneral.h"
#include "UiCtlLook.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "FrText.h"
#include "LangApi.h"

// The options window before the game, open on the general tab once every
// language's own name has arrived, drawn on Wine's Direct3D and saved as
// "UiOptionsGeneralOnScreen.png" to be looked at. The checks read the
// product's text colours: enabled lists in the normal colour, the boxes'
// captions one under the other in their order.
namespace {

using namespace CtlTest;

constexpr uint32_t kNameIds[11] = {2563, 2564, 2565, 2566, 2567, 2568, 2569, 2570, 57795, 44179, 58781};
const wchar_t* const kEnglish[11] = {L"English", L"Korean", L"French",   L"German", L"Italian", L"Spanish",
                                     L"Chinese", L"Jianti", L"Japanese", L"Polish", L"Russian"};
const wchar_t* const kOwn[11] = {L"English",  L"Hangugeo", L"Francais", L"Deutsch", L"Italiano", L"Espanol",
                                 L"Zhongwen", L"Jianti",   L"Nihongo",  L"Polski",  L"Russkij"};

// Row 0's texts; each other row names its language in its own.
std::map<uint32_t, std::wstring> EnglishTexts() {
    std::map<uint32_t, std::wstring> t = {
        {1345, L"Options"}, {1346, L"Build %num1% (%str1%)"}, {38697, L"General"}, {38700, L"Graphics"},
        {38701, L"Sound"}, {38699, L"Keys"}, {38698, L"Interface"}, {38702, L"General options"},
        {1377, L"Text language"}, {56290, L"Voice language"}, {1378, L"Chat filter"}, {78873, L"Clock"},
        {1379, L"Off"}, {1380, L"Mild"}, {1381, L"Strict"}, {78874, L"None"}, {78875, L"12 hours"},
        {78876, L"24 hours"}, {31686, L"Damage numbers"}, {100272, L"Field of view"},
        {100273, L"Camera rotation"}, {71289, L"%str1% (%str2%)"}, {56291, L"Same as text"},
        {78871, L"Lock the compass"}, {1393, L"Walk with the mouse"}, {1394, L"Invert the mouse"},
        {1415, L"Double tap to walk"}, {1392, L"Act with the mouse"}, {1405, L"Highlight the target"},
        {55111, L"Keep windows open"}, {55110, L"No skill key tips"}, {55297, L"No skill effect tips"},
        {56289, L"Skill names over heads"}, {73529, L"Auto target in combat"},
        {73530, L"Auto target out of combat"}, {78225, L"Fade far name tags"}, {76863, L"Concise skill texts"},
        {100269, L"Only friends may whisper"}, {100271, L"Chat time stamps"}, {100286, L"Collapse bags"},
        {100287, L"Show rarity"}, {1476, L"Name plates of others"}, {1478, L"Name plates of targets"},
        {73953, L"Ratings"},
    };
    for (uint32_t n = 0; n < 11; ++n)
        t[kNameIds[n]] = kEnglish[n];
    t[2572] = L"Other";
    return t;
}

// The product's dialogs on the control fixture, with the store, the
// sound and language doubles of the options' tests, and string files for
// the language rows 1 to 10 beside the fixture's row 0.
class OptionsScreenBase : public UiTest::UiAllTexts {
protected:
    UiOptionsServices savedSound{};
    UiServices savedUi{};
    UiOptionsGeneralServices savedGeneral{};

    void SetUp() override {
        texts = EnglishTexts();
        UiTest::UiAllTexts::SetUp();
        PrSetServices(&PrTest::kServices);
        PrTest::s_territory = 0;
        savedSound = *UiOptionsGetServices();
        *UiOptionsGetServices() = UiOptionsTest::Double();
        UiOptionsTest::s_language = {};
        savedUi = *UiGetServices();
        *UiGetServices() = UiOptionsTest::LanguageDouble();
        savedGeneral = *UiOptionsGeneralGetServices();
        *UiOptionsGeneralGetServices() = UiOptionsTest::GeneralDouble();
        UiLanguageReset();
        TestTextLanguages::s_files.clear();
        TestTextLanguages::s_files[UiTest::kAllStringsFileId] = {TestTextFile::s_file.bytes};
        for (uint32_t n = 1; n < 11; ++n) {
            const uint32_t id = kFirstRowFile + n;
            TestTextLanguages::s_files[id] = {TestTextLanguages::FileOf(UiTest::kAllStrings, {{kNameIds[n], kOwn[n]}})};
            wchar_t name[4];
            FileIdToName(id, name);
            const wchar_t* files[] = {name};
            TextCacheSetFiles(n, 1, files);
        }
        TextCacheSetFileOps(&TestTextLanguages::kFiles);
        UiLanguageSetBase(0, kUiLangText);
        UiLanguageSetBase(2, kUiLangAudio);
    }
    void TearDown() override {
        UiTest::UiAllTexts::TearDown();
        UiLanguageReset();
        *UiOptionsGeneralGetServices() = savedGeneral;
        *UiGetServices() = savedUi;
        *UiOptionsGetServices() = savedSound;
        UiOptionsSetLastTab(kUiOptionsTabGeneral);
        PrSetServices(nullptr);
    }
    static constexpr uint32_t kFirstRowFile = 7200;
};

class OptionsOnScreen : public CtlScreenOn<OptionsScreenBase> {
protected:
    HFrame window = 0;
    void SetUp() override {
        CtlScreenOn::SetUp();
        FrTextDefineStyle(8, 0, 0, 0xfff0f0f0u, L"Style8");
    }
    void TearDown() override {
        if (window)
            FrDestroy(window);
        TextCacheTick(32);
        CtlScreenOn::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
            FrContentUpdate(0.02f);
            uint32_t ms = 16;
            EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
            FrOnTimeStep(&step, &ms);
        }
    }
    // A frame's rect on the screen, {x0, y0, x1, y1}, y upward.
    static FrRect OnScreen(HFrame f) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, f, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    // Pixels near the colour inside the rect.
    uint32_t Count(const FrRect& r, uint32_t colour, uint32_t tolerance) const {
        uint32_t n = 0;
        for (int32_t y = std::max(0, int32_t(r.y0)); y < int32_t(r.y1) && y < int32_t(kScreenHeight); ++y)
            for (int32_t x = std::max(0, int32_t(r.x0)); x < int32_t(r.x1) && x < int32_t(kScreenWidth); ++x)
                n += Near(colour, At(uint32_t(x), uint32_t(y)), tolerance);
        return n;
    }
};

TEST_F(OptionsOnScreen, GeneralTabOnceTheNamesHaveArrived) {
    window = FrCreate(parent, 0x1020, 0, UiOptionsProc, 0, L"Options");
    FrSendMessage(window, kUiOptionsSetCaption.code, uintptr_t(TextEncodeString(1345)), 0);
    FrSetRect(window, {150, 10}, {620, 748});
    Settle();
    CtlScreenOn::Draw("UiOptionsGeneralOnScreen");

    HFrame pages = FrGetChild(window, kUiOptionsChildPages);
    HFrame page = 0;
    FrSend(pages, kCtlPageGetFrame, kUiOptionsTabGeneral, &page);
    ASSERT_TRUE(page);
    // The page's view holds a frame list whose one item is the tab.
    HFrame list = CtlViewGetContent(page);
    ASSERT_TRUE(list);
    HFrame content = CtlFrameListGetItem(list, 0);
    ASSERT_TRUE(content);
    ASSERT_TRUE(FrHasHandler(content, UiOptionsGeneralProc));
    HFrame text = FrGetChild(content, kUiGeneralLanguageList);
    HFrame voice = FrGetChild(content, kUiGeneralVoiceList);
    ASSERT_TRUE(FrIsEnabled(text));
    ASSERT_TRUE(FrIsEnabled(voice));
    // Enabled lists show their choice in the normal colour, not the grey of
    // a disabled one.
    for (HFrame list : {text, voice, FrGetChild(content, kUiGeneralClockList)}) {
        const FrRect r = OnScreen(list);
        EXPECT_GT(Count(r, kUiTextNormal & 0xFFFFFF, 24), 15u) << "list at y " << r.y0;
    }
    // The boxes' captions top to bottom in their order, each with ink.
    float above = 100000;
    for (const UiGeneralCheck& c : kUiGeneralChecks) {
        HFrame box = FrGetChild(content, c.childId);
        if (c.childId == kUiGeneralKoreanRatings) {
            EXPECT_FALSE(box) << "only for accounts of territory 1";
            continue;
        }
        ASSERT_TRUE(box) << c.childId;
        const FrRect r = OnScreen(box);
        EXPECT_LT(r.y1, above) << c.childId;
        above = r.y0;
        if (r.y0 > 10 && r.y1 < 740)
            EXPECT_GT(Ink(uint32_t(r.x0), uint32_t(r.y0), uint32_t(r.x1), uint32_t(r.y1)), 20u) << c.childId;
    }
}

}  // namespace
