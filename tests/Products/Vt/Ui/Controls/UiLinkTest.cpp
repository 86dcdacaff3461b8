/*
 * Drives the web link control through its setters and a simulated button click, and records in
 * s_opened every address the link broadcasts as a URL request. Each test gets a fresh link from
 * SetUp, sets one kind of target (quest, guild, map, skill, profession or a numbered program
 * address), clicks, and compares the single address opened. The map cases swap in a twelve-row
 * mission table whose rows 7 and 8 have types 2 and 3, so one map number can lead to different
 * pages. A refused value must answer 0, log the control and the value, and leave the previous
 * guild target as it was.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlTextButton.h"
#include "FrBroadcast.h"
#include "FrTip.h"
#include "LogLines.h"
#include "UiApi.h"
#include "UiLink.h"
#include "Url.h"
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

const std::string kWiki = "https://wiki.veltrane.com/wiki/";

// The addresses the links asked the root frame to open.
std::vector<std::string> s_opened;
// The broadcast is registered for the URL request code, but the code is checked again here; the
// wParam carries the address as a narrow C string, which is copied into a std::string at once.
void Opened(uint32_t code, uintptr_t w, uintptr_t) {
    if (code == kUiEvtRequestUrl.code)
        s_opened.push_back(reinterpret_cast<const char*>(w));
}

class UiLink : public CtlTextControls {
protected:
    HFrame link = 0;
    // Twelve rows, so valid map numbers run from 0 to 11, and map 12 is the first one past the
    // table.
    std::vector<ConstMission::CMap> maps = std::vector<ConstMission::CMap>(12);

    void SetUp() override {
        CtlTextControls::SetUp();
        s_opened.clear();
        FrRegisterBroadcast(Opened, kUiEvtRequestUrl.code);
        maps[7].type = 2;   // an explorable area
        maps[8].type = 3;   // a mission
        // Made after the table rows are typed, so every test starts from a new link, which leads
        // to program address 4 until something else is set.
        link = Control(UiCtlWebLinkProc, 0, 0, 100, 200);
    }
    void TearDown() override {
        FrUnregisterBroadcast(Opened, kUiEvtRequestUrl.code);
        CtlTextControls::TearDown();
    }
    // The link's clickable part is its child 0, so clicks and the tip check go there.
    HFrame Button() const { return FrGetChild(link, 0); }
    // What a click on the link opens.
    std::string Open() {
        // Cleared first so that only this click's requests count; zero or several opens come back
        // as a marker such as "<2 opened>", which can never equal a real address.
        s_opened.clear();
        FrNotify(Button(), kCtlTextBtnNotifyClicked, {}, 0);
        return s_opened.size() == 1 ? s_opened[0] : "<" + std::to_string(s_opened.size()) + " opened>";
    }
    std::wstring Guild() {
        const wchar_t* name = nullptr;
        FrSend(link, kUiWebLinkGetGuild, &name);
        // A null answer becomes "<null>" so it differs from an empty name, which
        // AnotherKindForgetsTheGuildName expects after a skill is set.
        return name ? name : L"<null>";
    }
};

// One setter with its value, sent to a link; answers the link's answer.
using Setting = std::function<uintptr_t(HFrame)>;
template <class W>
Setting Set(FrCode<W> code, W value) {
    // Captures the code and the value by copy, so the case table can hold them until its loop
    // runs; FrSend's answer is 1 for an accepted setter and 0 for a refused one in these tests.
    return [code, value](HFrame link) { return FrSend(link, code, value); };
}

TEST_F(UiLink, EveryKindOpensItsPage) {
    ConstTableSwap swap(ConstMissionTable(), maps);
    // A map link is {map, flag}: flag 0 opens the outpost page for either row, while flag 1 opens
    // Explorable for row 7 (type 2) and Mission for row 8 (type 3).
    static const UiWebLinkMap kOutpost = {7, 0}, kArea = {7, 1}, kMission = {8, 1}, kMissionOutpost = {8, 0};
    struct Case {
        const char* what;
        Setting set;
        std::string page;
    } cases[] = {
        {"quest", Set(kUiWebLinkSetQuest, 1439u), "Game_link:Quest_1439"},
        {"guild with blanks", Set(kUiWebLinkSetGuild, L"Iron Wolves of Ash"), "Guild:Iron_Wolves_of_Ash"},
        {"guild with a letter past ASCII", Set(kUiWebLinkSetGuild, L"M\u00fcller Clan"),
         "Guild:M%C3%BCller_Clan"},
        {"outpost", Set(kUiWebLinkSetMap, &kOutpost), "Game_link:Outpost_7"},
        {"explorable area", Set(kUiWebLinkSetMap, &kArea), "Game_link:Explorable_7"},
        {"mission", Set(kUiWebLinkSetMap, &kMission), "Game_link:Mission_8"},
        {"a mission's outpost", Set(kUiWebLinkSetMap, &kMissionOutpost), "Game_link:Outpost_8"},
        {"skill", Set(kUiWebLinkSetSkill, 3421u), "Game_link:Skill_3421"},
        {"profession", Set(kUiWebLinkSetProfession, 10u), "Game_link:Skills_for_profession_10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Blanks in a guild name become underscores, and the letter past ASCII is percent-escaped
        // as its UTF-8 bytes.
        EXPECT_EQ(1u, c.set(link));
        EXPECT_EQ(kWiki + c.page, Open());
    }
}

TEST_F(UiLink, FixedAddressesAreTheProgramsOwn) {
    char expected[256];
    // UrlBuild writes the address for program number 4, so the expected value comes from the same
    // builder and the address text never appears in the test.
    UrlBuild(4, sizeof expected, expected);
    EXPECT_EQ(expected, Open()) << "a new link leads to web address 4";
    FrSend(link, kUiWebLinkSetAddress, 19);
    UrlBuild(19, sizeof expected, expected);
    EXPECT_EQ(expected, Open());
    uint32_t valid = 0;
    // IsValid answers through the pointer, and it must be 1 after a numbered address is set.
    FrSend(link, kUiWebLinkIsValid, &valid);
    EXPECT_EQ(1u, valid);
}

// Values from the servers that name nothing leave the link as it was.
TEST_F(UiLink, OutsideValuesAreRefusedAndLogged) {
    ConstTableSwap swap(ConstMissionTable(), maps);
    static const UiWebLinkMap kPastTheTable = {12, 0}, kPastTheMaps = {877, 0}, kBadFlag = {7, 2};
    // Each é escapes to six characters, so 90 of them grow to 540 once escaped.
    const std::wstring longName(90, L'\u00e9');
    struct Case {
        const char* what;
        Setting set;
        const wchar_t* logged;
    } cases[] = {
        {"quest 1440", Set(kUiWebLinkSetQuest, 1440u), L"quest 1440"},
        {"map past the rows", Set(kUiWebLinkSetMap, &kPastTheTable), L"map 12"},
        {"map 877", Set(kUiWebLinkSetMap, &kPastTheMaps), L"map 877"},
        {"explorable flag 2", Set(kUiWebLinkSetMap, &kBadFlag), L"explorable flag 2"},
        {"skill 3422", Set(kUiWebLinkSetSkill, 3422u), L"skill 3422"},
        {"profession 11", Set(kUiWebLinkSetProfession, 11u), L"profession 11"},
        {"empty guild name", Set(kUiWebLinkSetGuild, L""), L"empty guild name"},
        {"guild name too long once escaped", Set(kUiWebLinkSetGuild, longName.c_str()), L"too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again before each case, so a refused setter can be seen to leave this guild target
        // in place.
        ASSERT_EQ(1u, FrSend(link, kUiWebLinkSetGuild, L"Old Guard"));
        // LogLines gathers what is logged while it lives; each refusal must add one line naming
        // the control procedure and one naming the bad value.
        LogLines log;
        EXPECT_EQ(0u, c.set(link));
        EXPECT_EQ(1, log.Count(L"UiCtlWebLinkProc()", 2));
        EXPECT_EQ(1, log.Count(c.logged, 2));
        EXPECT_EQ(kWiki + "Guild:Old_Guard", Open());
        EXPECT_EQ(L"Old Guard", Guild());
    }
}

TEST_F(UiLink, AnotherKindForgetsTheGuildName) {
    FrSend(link, kUiWebLinkSetGuild, L"Iron Wolves");
    EXPECT_EQ(L"Iron Wolves", Guild());
    FrSend(link, kUiWebLinkSetGuild, L"Ash");
    EXPECT_EQ(L"Ash", Guild());
    // Setting a skill replaces the guild target and leaves an empty name, not a null one.
    FrSend(link, kUiWebLinkSetSkill, 5);
    EXPECT_EQ(L"", Guild());
    EXPECT_EQ(kWiki + "Game_link:Skill_5", Open());
}

TEST_F(UiLink, TipNamesWhereTheLinkLeads) {
    struct Case {
        const char* address;
        const wchar_t* shown;
    } cases[] = {
        {"https://wiki.veltrane.com/wiki/Guild:Iron_Wolves", L"wiki.veltrane.com"},
        {"http://wiki.example.org/a/b", L"wiki.example.org"},
        {"HTTP://www.veltrane.com/news/1", L"www.veltrane.com/news/1"},
        {"https://help.veltrane.com/hc/en-us", L"help.veltrane.com/hc/en-us"},
        {"ftp://wiki.example.org/a", L"ftp:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Filled beforehand so that a call which writes nothing shows up as "unchanged".
        wchar_t shown[256] = L"unchanged";
        // In the expected tips, http and https are dropped in either case of letters; the two
        // hosts starting with wiki lose their paths, the other two keep theirs, and an ftp address
        // gives only its scheme.
        UiWebLinkTipText(c.address, shown, 256);
        EXPECT_STREQ(c.shown, shown);
    }
    EXPECT_TRUE(FrHasTip(Button()));
}

TEST_F(UiLink, TextAndMeasure) {
    // The wide style must add 8 to the measured width and nothing to the height.
    HFrame wide = Control(UiCtlWebLinkProc, kUiWebLinkStyleWide, 0, 400, 200, 3);
    for (HFrame f : {link, wide})
        FrSend(f, kUiWebLinkSetText, TextEncodeStringArgs(1, 7, L"Guild page", 0));
    Arrive();
    // Sixteen is only a starting capacity: the getter fills the array, and the array is freed by
    // hand at the end.
    Array<wchar_t> text(16);
    FrSend(link, kUiWebLinkGetText, &text);
    ASSERT_GT(text.Count(), 0u);
    EXPECT_STREQ(L"Guild page", text.Data());
    Vec2 plain = {0, 0}, padded = {0, 0};
    FrMeasure(&plain, link, {0, 0});
    FrMeasure(&padded, wide, {0, 0});
    EXPECT_GT(plain.x, 0.0f);
    EXPECT_FLOAT_EQ(plain.x + 8, padded.x);
    EXPECT_FLOAT_EQ(plain.y, padded.y);
    text.Free();
}

class UiLinkDeathTest : public CtlTextControls {};

TEST_F(UiLinkDeathTest, AddressNumberPastTheProgramsIsTheCallersError) {
    HFrame link = Control(UiCtlWebLinkProc, 0);
    // EXPECT_DEATH takes a regular expression, so the parentheses in the expected message are
    // escaped.
    EXPECT_DEATH(FrSend(link, kUiWebLinkSetAddress, 52), "UiCtlWebLink\\(212\\)");
}

}  // namespace
