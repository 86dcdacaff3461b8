/*
 * Tests of the UI root, run against the shell fixture's doubles: each service call the root makes
 * is recorded as a text line, `Take` hands back and clears the lines so far, and `TakeOnly` keeps
 * those that begin with one of the given prefixes. Texts put into dialogs and messages land in
 * `s_texts`, keyed by child id and text slot, and are compared as encoded words. `s_answers` sets
 * what the doubles report: display mode, sizes, account, screen state and so on. Each test builds
 * the single root with `MakeRoot`, drives it through key handlers, broadcasts, notifications,
 * timers and simulated draws, and destroys it at the end. The helpers turn text ids into
 * comparable word prefixes, give the options window its layout, and force the screen manager into
 * a given state.
 */
#include "FrCodes.h"
#include "CtlButton.h"
#include "DlgMsg.h"
#include "UiShellRecorder.h"
#include "UiShellCodes.h"
#include "ChCli.h"
#include "CommCli.h"
#include "File.h"
#include "FrCache.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrLocal.h"
#include "LogLines.h"
#include "Str.h"
#include "PrApi.h"
#include "UiContext.h"
#include "Time.h"
#include <gtest/gtest.h>

using namespace UiShellTest;

// Preference ids, by the numbering the preference layer uses. The tests set and read preferences
// through these, so each must equal the id the root itself reads or writes.
enum : uint32_t {
    kPrFlagRatingNotice = 18,
    kPrFlagWindowed = 46,
    kPrFlagWarnGeneric = 67,
    kPrFlagWarnWiki = 68,
    kPrEnumUiScale = 6,
    kPrNumberScreenSizeX = 14,
    kPrNumberScreenSizeY = 15,
    kPrNumberWindowSizeX = 32,
    kPrNumberWindowSizeY = 33,
    kPrNumberScreenBorderless = 38,
};

// The short name of a file id, narrowed, so expected cursor lines are built the same way the
// recorder prints them rather than written out by hand.
static std::string Name(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return Narrow(name);
}

// The words of the text id alone, without the terminator: every encoded
// string built from that id begins with them.
static Words IdWords(uint32_t id) {
    // `TextEncodeString` ends its words with a terminator; dropping it leaves the prefix that
    // encodings of this id with arguments also begin with.
    Words words = WordsOf(TextEncodeString(id));
    words.pop_back();
    return words;
}

// The size check keeps `std::equal` inside `words` when the text is shorter than the id's prefix.
static bool StartsWithId(const Words& words, uint32_t id) {
    Words head = IdWords(id);
    return words.size() >= head.size() && std::equal(head.begin(), head.end(), words.begin());
}

// The search starts after the first word, so only the id's words inside a longer text count, not a
// match at its very start. `words` must hold at least one word for `begin() + 1` to be valid.
static bool ContainsId(const Words& words, uint32_t id) {
    Words head = IdWords(id);
    return std::search(words.begin() + 1, words.end(), head.begin(), head.end()) != words.end();
}

// The options window's place on the root, as the content's form gives it.
static void GiveOptionsTheirLayout(HFrame root) {
    // A single record for the options child on a 1024 by 768 table named UiOptions. Without it the
    // options window refuses to open, as OptionsWithoutTheirLayoutStayClosed shows.
    const int32_t size[2] = {1024, 768};
    const FrFormTableRecord record = {uint32_t(kUiRootChildOptions), 232, 124, 560, 520, 0, 0, 0};
    FrSetLayoutTable(root, L"UiOptions", size, 1, &record);
}

// Creation must produce exactly this sequence of service calls, in this order: hooks, cursors, key
// registrations, window buttons, then the screen manager and the options handler.
TEST_F(UiShellFixture, UiRootOnCreateRunsItsStepsInOrder) {
    HFrame root = MakeRoot();
    Lines expected = {"EvtHookEvent 34", "ExeSetAppInfo Veltrane 1", "SetMessageBoxIcons 144535",
                      "FrCursorDefine 0 " + Name(8957) + " 0 0",
                      "FrCursorDefine 1 " + Name(134682) + " 8 0",
                      "FrCursorDefine 2 " + Name(134688) + " 16 16",
                      "FrCursorDefine 3 " + Name(134690) + " 16 16",
                      "FrCursorDefine 4 " + Name(134692) + " 16 16",
                      "FrCursorDefine 5 " + Name(134694) + " 16 16",
                      "CtApiInit", "FrKeyRegister 174 5", "FrKeyRegister 187 5", "FrKeyRegister 72 41",
                      "FrKeyRegister 41 33", "LoadingIndicatorAllow 1", "button create 3 0x20000",
                      "button create 4 0x1020000", "button create 5 0x820000",
                      // The screen manager, with the pre-game scene as its first screen.
                      "FriendInit", "MsCliHookEvents", "MsCliSetEmail ", "CrashSetEmail ", "IconCache 0 0",
                      "pregame create 5 0x80", "FrBroadcast 0x10000143",
                      // The options handler on the root's chain.
                      "FrKeyRegister 193 4", "FrKeyRegister 141 4", "FrKeyRegister 135 4"};
    // `Take` returns every line recorded since the fixture began and empties the record, so later
    // checks see only what follows.
    EXPECT_EQ(expected, Take());
    HFrame game = Game(root);
    ASSERT_NE(0u, game);
    // The game child sits at priority -1, beneath the root's other children.
    EXPECT_EQ(-1, FrGetPriority(game));
    EXPECT_EQ(game, FrFindChildByName(root, StrHashNoCaseW(L"Game")));
    // Each window button must be reachable both by its child id and by the case-insensitive hash
    // of its name.
    static const struct {
        int32_t id;
        const wchar_t* name;
    } kButtons[] = {{3, L"BtnExit"}, {4, L"BtnRestore"}, {5, L"BtnMin"}};
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.id);
        EXPECT_EQ(FrGetChild(root, b.id), FrFindChildByName(root, StrHashNoCaseW(b.name)));
    }
    // `created` is 1 while the root lives and back to 0 after `FrDestroy`; the
    // one-root-per-process rule in SecondRootAsserts depends on that.
    EXPECT_EQ(1u, UiRootGetState()->created);
    FrDestroy(root);
    // Only these prefixes are kept, so teardown calls outside the ones checked do not make the
    // comparison fail.
    Lines destroyed = TakeOnly({"CtApiShutdown", "EvtUnhookEvent", "FriendShutdown", "MsCliUnhookEvents",
                                "FrKeyUnregister", "IconCache", "SendSummary", "CpsClearCurrent", "GrFontsRelease"});
    // The screen manager goes first, with the root's other children: it
    // leaves the world (the summary of the current map) and unhooks.
    EXPECT_EQ((Lines{"SendSummary 100 2 0 1", "CpsClearCurrent", "GrFontsRelease", "MsCliUnhookEvents",
                     "FriendShutdown", "IconCache 2 0", "FrKeyUnregister 193 4", "FrKeyUnregister 141 4",
                     "FrKeyUnregister 135 4", "CtApiShutdown", "EvtUnhookEvent 34"}),
              destroyed);
    EXPECT_EQ(0u, UiRootGetState()->created);
}

// Hiding the UI with key action 72 (Ctrl+Shift): two presses give back
// what was there, also on top of the "noui" switch's hide.
TEST_F(UiShellFixture, KeyActionHideUiTogglesAndNests) {
    // Static because the captureless lambdas below must convert to plain function pointers and
    // still reach the counter. It is reset here because a static keeps its value from any earlier
    // run.
    static int s_avLevel;
    s_avLevel = 0;
    UiShellServices* s = UiShellGetServices();
    // The hide hooks are replaced so the root's hide reaches the real frame layer and the nesting
    // of `avHideBegin` and `avHideEnd` can be counted.
    s->frShowUi = [](int show) { FrShowUi(show); };
    s->avHideBegin = [] { ++s_avLevel; };
    s->avHideEnd = [] { --s_avLevel; };
    HFrame root = MakeRoot();
    for (bool noUi : {false, true}) {
        SCOPED_TRACE(noUi);
        // The noui pass hides the UI and raises the level before the key is pressed, so the toggle
        // must nest on top of an existing hide.
        if (noUi) {  // what the bootstrap does for the switch
            FrShowUi(0);
            ++s_avLevel;
        }
        int level = s_avLevel;
        UiRootOnKeyDown(root, 72, 4);  // Shift alone is not the action's kind
        EXPECT_EQ(0u, UiRootGetState()->uiHidden);
        // With modifier value 6 the action fires: the first press hides the UI and raises the hide
        // level by exactly one over the level before the pass.
        UiRootOnKeyDown(root, 72, 6);
        EXPECT_EQ(1u, UiRootGetState()->uiHidden);
        EXPECT_FALSE(FrIsUiShown());
        EXPECT_EQ(level + 1, s_avLevel);
        UiRootOnKeyDown(root, 72, 6);
        EXPECT_EQ(0u, UiRootGetState()->uiHidden);
        // The second press restores the earlier state rather than forcing the UI shown. It is
        // shown again when `noUi` is false and stays hidden when it is true, with the level back
        // where it was.
        EXPECT_EQ(!noUi, FrIsUiShown() != 0);
        EXPECT_EQ(level, s_avLevel);
    }
    // The noui pass leaves the UI hidden, so it is shown again before the root goes.
    FrShowUi(1);
    FrDestroy(root);
}

// 187 down shows the default language and 187 up reverts it. A key-up for 41 records nothing. 174
// starts a screenshot whose argument follows the modifiers: 0 and 2 give 1, while 4 gives 0.
TEST_F(UiShellFixture, KeyActionsLanguageAndScreenshot) {
    HFrame root = MakeRoot();
    Take();
    UiRootOnKeyDown(root, 187, 0);
    UiRootOnKeyUp(root, 187);
    UiRootOnKeyUp(root, 41);
    UiRootOnKeyDown(root, 174, 0);
    UiRootOnKeyDown(root, 174, 4);
    UiRootOnKeyDown(root, 174, 2);
    EXPECT_EQ((Lines{"LanguageShowDefault", "LanguageRevertAll", "ScreenshotBegin 1", "ScreenshotBegin 0",
                     "ScreenshotBegin 1"}),
              Take());
    FrDestroy(root);
}

// The graphs of the table, each made the first time the graphs show.
TEST_F(UiShellFixture, KeyActionGraphsCreatesTheTablesGraphs) {
    // Expected creation lines for the three graphs: title, bracketed series with their colours,
    // then the range.
    const std::string network = "GrPerfGraphCreate Network Traffic [Bytes in 0xFFCDCD00] [Bytes out 0xFF00CDCD] 0 2000";
    const std::string ping = "GrPerfGraphCreate Ping (ms) [Current 0xFF00CDCD] [Average 0xFFFFFF00] 0 1000";
    const std::string cpu = "GrPerfGraphCreate Srv Context Cpu [Last CPU 0xFFCDCD00] 0 100";
    // The network graph is always made; ping only when `debug` is 1; the CPU graph only when
    // `accountType` is 1, so type 2 makes neither of the extra graphs.
    static const struct {
        uint32_t debug, accountType;
        bool ping, cpu;
    } kCases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true},
                  {0, 2, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.debug << " " << c.accountType);
        s_answers.debug = c.debug;
        s_answers.accountType = c.accountType;
        // Graph handles are handed out from `s_nextGraph`, so resetting it makes them count from 1
        // again in each case.
        s_nextGraph = 0;
        HFrame root = MakeRoot();
        Take();
        // Modifier 0 does not qualify for the graphs action, so nothing is recorded.
        UiRootOnKeyDown(root, 41, 0);  // without Shift: not the action
        EXPECT_EQ(Lines{}, Take());
        UiRootOnKeyDown(root, 41, 4);
        Lines expected = {"GrDeviceShowGraphs 1", network};
        if (c.ping)
            expected.push_back(ping);
        if (c.cpu)
            expected.push_back(cpu);
        // The update timer is first created with 0ds, so its first run is immediate.
        expected.push_back("EvtTimerCreate 0 0ds");
        EXPECT_EQ(expected, Take());
        // The timer's first run updates every graph and comes again in 1 s.
        UiRootUpdateGraphs(nullptr, nullptr);
        Lines values = {"GrPerfGraphSetValues 1 10"};
        if (c.ping)
            values.push_back("GrPerfGraphSetValues 2 30");
        if (c.cpu)
            values.push_back("GrPerfGraphSetValues " + std::to_string(c.ping ? 3 : 2) + " 25");
        // Every run reschedules itself with 10ds.
        values.push_back("EvtTimerCreate 0 10ds");
        EXPECT_EQ(values, Take());
        // Hidden and shown again: the graphs stay, the timer runs on.
        UiRootOnKeyDown(root, 41, 4);
        UiRootOnKeyDown(root, 41, 4);
        EXPECT_EQ((Lines{"GrDeviceShowGraphs 0", "GrDeviceShowGraphs 1"}), Take());
        UiRootUpdateGraphs(nullptr, nullptr);
        Lines tick = TakeOnly({"GrPerfGraphSetValues 1", "EvtTimerCreate"});
        EXPECT_EQ((Lines{"GrPerfGraphSetValues 1 10", "EvtTimerCreate 0 10ds"}), tick);
        FrDestroy(root);
        Lines closed = TakeOnly({"HandleClose", "EvtTimerCancel"});
        // Destroying the root closes one handle per graph and then cancels the timer. For debug 1
        // and type 1 that is 3 closes plus 1 cancel, giving 4 lines.
        EXPECT_EQ(size_t(1 + c.ping + c.cpu) + 1, closed.size());
        EXPECT_EQ("EvtTimerCancel 0", closed.back());
    }
}

// Which addresses open at once and which ask first.
TEST_F(UiShellFixture, WebAddressesOpenOrAsk) {
    // A wiki address asks first only when the wiki warning is on, and any other address only when
    // the generic warning is on. With both flags off even https opens at once.
    static const struct {
        const char* address;
        uint32_t warnWiki, warnGeneric;
        bool asks;
    } kCases[] = {
        {"http://wiki.veltrane.com/Page", 0, 1, false}, {"http://wiki.veltrane.com/Page", 1, 0, true},
        {"http://www.veltrane.com/", 1, 0, false},      {"http://www.veltrane.com/", 0, 1, true},
        {"https://www.veltrane.com/", 0, 0, false},
    };
    HFrame root = MakeRoot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.address << " " << c.warnWiki << c.warnGeneric);
        PrSetFlag(kPrFlagWarnWiki, c.warnWiki);
        PrSetFlag(kPrFlagWarnGeneric, c.warnGeneric);
        Take();
        // Cleared so the texts read below come from this request's dialog alone.
        s_texts.clear();
        UiRequestUrl(c.address);
        // Opened at once: the address goes to `UrlOpen` and out in broadcast 0x1000017D, and no
        // URL dialog child is created.
        if (!c.asks) {
            EXPECT_EQ((Lines{std::string("UrlOpen ") + c.address,
                             std::string("FrBroadcast 0x1000017D ") + c.address}),
                      Take());
            EXPECT_EQ(0u, FrGetChild(root, kUiRootChildUrl));
            continue;
        }
        // The question is dialog child 8, created with this style, with texts set in slots 74, 72,
        // 75, 77 and 73 in that order.
        EXPECT_EQ((Lines{"dialog create 8 0x2B000", "dialog 74", "dialog 72", "dialog 75",
                         "dialog 77", "dialog 73"}),
                  Take());
        // The body starts with text 68604 and holds text 69099 after it only for wiki addresses.
        const Words& text = s_texts[{8, 72}];
        EXPECT_TRUE(StartsWithId(text, 68604));
        EXPECT_EQ(UiIsWikiUrl(c.address) != 0, ContainsId(text, 69099));
        EXPECT_EQ(WordsOf(TextEncodeString(68605)), s_texts[(std::pair<int32_t, uint32_t>{8, 75})]);
        EXPECT_EQ(WordsOf(TextEncodeString(23)), s_texts[(std::pair<int32_t, uint32_t>{8, 77})]);
        EXPECT_EQ(WordsOf(TextEncodeString(24)), s_texts[(std::pair<int32_t, uint32_t>{8, 73})]);
        // The dialog is destroyed so the next case finds no URL child left over.
        FrDestroy(FrGetChild(root, kUiRootChildUrl));
    }
    FrDestroy(root);
}

// Accepting with the box ticked clears that kind of warning for good; a
// full-screen window is minimised before the shell opens the page.
TEST_F(UiShellFixture, WebAddressAcceptedWithTheBoxTicked) {
    // Both warnings start on in every case, so each address asks. The third case accepts with the
    // box unticked and so clears nothing.
    static const struct {
        const char* address;
        uint32_t ticked, mode, clearedPref;
    } kCases[] = {{"http://wiki.veltrane.com/A", 1, kUiModeWindowed, kPrFlagWarnWiki},
                  {"http://www.veltrane.com/B", 1, kUiModeFullscreen, kPrFlagWarnGeneric},
                  {"http://www.veltrane.com/C", 0, kUiModeWindowed, 0}};
    HFrame root = MakeRoot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        PrSetFlag(kPrFlagWarnWiki, 1);
        PrSetFlag(kPrFlagWarnGeneric, 1);
        s_answers.mode = c.mode;
        // `s_ticked` is what the dialog double reports for its checkbox when the answer comes in.
        s_ticked = c.ticked;
        UiRequestUrl(c.address);
        HFrame dialog = FrGetChild(root, kUiRootChildUrl);
        ASSERT_NE(0u, dialog);
        Take();
        // Button5 accepts.
        FrNotifyParent(dialog, kDlgMsgNotifyButton5.code, 0, 0);
        Lines expected;
        // The dialog wears the product dialog's look, which follows the
        // preferences: it hears the warning's flag cleared first.
        if (c.clearedPref)
            expected.push_back("dialog " + std::to_string(kPrEvtFlagChanged.code));
        // In full-screen mode the device is minimised before the page opens.
        if (c.mode == kUiModeFullscreen)
            expected.push_back("GrDeviceMinimize");
        expected.push_back(std::string("UrlOpen ") + c.address);
        expected.push_back(std::string("FrBroadcast 0x1000017D ") + c.address);
        EXPECT_EQ(expected, Take());
        // Only the flag for the address's kind is cleared. With the box unticked both flags stay
        // set.
        EXPECT_EQ(c.clearedPref != kPrFlagWarnWiki, PrGetFlag(kPrFlagWarnWiki) != 0);
        EXPECT_EQ(c.clearedPref != kPrFlagWarnGeneric, PrGetFlag(kPrFlagWarnGeneric) != 0);
        // Declined: the address goes out with 0x1000017C.
        FrNotifyParent(dialog, kDlgMsgNotifyButton2.code, 0, 0);
        EXPECT_EQ(Lines{std::string("FrBroadcast 0x1000017C ") + c.address}, Take());
        FrDestroy(dialog);
    }
    FrDestroy(root);
}

// Addresses may come from the servers' texts: only web pages reach the shell.
TEST_F(UiShellFixture, UiRootLaunchUrlRefusesWhatIsNoWebPage) {
    // `http` and `https` open in any letter case. Other schemes, bare paths, a malformed `http:/`
    // and the empty string are all refused.
    static const struct {
        const char* address;
        uint32_t opened;
    } kCases[] = {{"http://a.example/", 1},  {"HTTPS://a.example/", 1}, {"file:///c:/windows/x.exe", 0},
                  {"C:\\windows\\x.exe", 0}, {"javascript:alert(1)", 0}, {"httpx://a", 0},
                  {"http:/", 0},             {"", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        // `UiRootLaunchUrl` returns 1 only when it opened the address.
        EXPECT_EQ(c.opened, UiRootLaunchUrl(c.address));
        Lines lines = TakeOnly({"UrlOpen"});
        EXPECT_EQ(c.opened ? Lines{std::string("UrlOpen ") + c.address} : Lines{}, lines);
        // Every refusal writes this line to the log, and an opened address does not.
        EXPECT_EQ(!c.opened, Logged(L"UiRootLaunchUrl(): refused"));
    }
}

// Window buttons and the size preferences by display mode.
TEST_F(UiShellFixture, UiRootOnSizeShowsButtonsAndStoresTheSize) {
    // Each case sets the display mode and the borderless value, then checks the window buttons and
    // which preference pair receives the current size.
    static const struct {
        uint32_t mode, borderless;
        bool buttons;
        uint32_t windowedFlag;
        bool window;  // the size goes to WindowSizeX/Y, else ScreenSizeX/Y
    } kCases[] = {{kUiModeFullscreen, 0, true, 0, false},
                  {kUiModeWindowed, 0, false, 1, true},
                  {kUiModeWindowed, 2, true, 1, true},
                  {1, 0, false, 0, true}};
    HFrame root = MakeRoot();
    uint32_t size = 700;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.borderless);
        s_answers.mode = c.mode;
        s_answers.borderless = c.borderless;
        // The size grows each case (701 by 601, then 702 by 602, and so on), so a value left over
        // from the case before cannot pass.
        s_answers.width = ++size;
        s_answers.height = size - 100;
        // All four size preferences start at 1280 by 1024, so exactly one pair should change.
        for (uint32_t pref : {kPrNumberWindowSizeX, kPrNumberWindowSizeY, kPrNumberScreenSizeX, kPrNumberScreenSizeY})
            PrSetNumber(pref, pref == kPrNumberWindowSizeY || pref == kPrNumberScreenSizeY ? 1024 : 1280);
        UiRootOnSize(root);
        // Window buttons show in full-screen mode and in a borderless window, and hide in a plain
        // window and in mode 1.
        for (int32_t id : {3, 4, 5})
            EXPECT_EQ(c.buttons, FrIsShown(FrGetChild(root, id)) != 0) << id;
        // The windowed flag is set only for `kUiModeWindowed`. Mode 1 stores into the window pair
        // but leaves the flag at 0.
        EXPECT_EQ(c.windowedFlag, PrGetFlag(kPrFlagWindowed));
        EXPECT_EQ(c.borderless, PrGetNumber(kPrNumberScreenBorderless));
        EXPECT_EQ(c.window ? size : 1280u, PrGetNumber(kPrNumberWindowSizeX));
        EXPECT_EQ(c.window ? size - 100 : 1024u, PrGetNumber(kPrNumberWindowSizeY));
        EXPECT_EQ(c.window ? 1280u : size, PrGetNumber(kPrNumberScreenSizeX));
        EXPECT_EQ(c.window ? 1024u : size - 100, PrGetNumber(kPrNumberScreenSizeY));
    }
    FrDestroy(root);
}

// The frame layer's font size is changed only when the size chosen from the window and the UiScale
// preference differs from `fontSize`. For example 801 by 601 with preference 1 asks for 1, while
// 1024 by 768 with current size 1 changes nothing.
TEST_F(UiShellFixture, UiRootOnUiScaleByWindowSize) {
    static const struct {
        uint32_t width, height;
        int32_t pref, current;
        const char* call;  // null: the frame layer is not told
    } kCases[] = {{800, 900, 1, 0, "FrSetFontSize -1"}, {1024, 600, 2, 0, "FrSetFontSize -1"},
                  {801, 601, 1, 0, "FrSetFontSize 1"},  {1024, 768, 1, 1, nullptr},
                  {640, 480, 2, -1, nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        s_answers.width = c.width;
        s_answers.height = c.height;
        s_answers.fontSize = c.current;
        PrSetEnum(kPrEnumUiScale, c.pref);
        UiRootOnUiScale();
        EXPECT_EQ(c.call ? Lines{c.call} : Lines{}, Take());
    }
}

// The play-time notice: at most once an hour, text 31477 past two hours.
TEST_F(UiShellFixture, PlayTimeNotice) {
    // 60 minutes played and 60 since the last notice gives 31476. At 121 minutes played the text
    // becomes 31477. With 59 minutes since the last notice nothing shows, even at 300 minutes
    // played.
    static const struct {
        uint32_t played, sinceLast;
        uint32_t text;  // 0: none
    } kCases[] = {{60, 60, 31476}, {120, 200, 31476}, {121, 60, 31477}, {300, 59, 0}};
    HFrame root = MakeRoot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.played);
        UiContextRecord* context = UiContextGet();
        uint32_t now = TimeGetMinutes();
        context->playStart = now - c.played;
        context->lastNotice = now - c.sinceLast;
        Take();
        s_texts.clear();
        // Timer 1 is the play-time check.
        UiRootOnTimer(root, 1);
        if (!c.text) {
            EXPECT_EQ(Lines{}, Take());
            // With no notice shown, `lastNotice` keeps its old value.
            EXPECT_EQ(now - c.sinceLast, context->lastNotice);
            continue;
        }
        EXPECT_EQ(Lines{"ShowMessage 2"}, Take());
        // The notice's text is stored under child -1, slot 2.
        EXPECT_TRUE(StartsWithId(s_texts[(std::pair<int32_t, uint32_t>{-1, 2})], c.text));
        EXPECT_EQ(now, context->lastNotice);
    }
    FrDestroy(root);
}

// Timer 0 creates rating child 6 only when the territory is 1 and the rating flag is set; the
// child sits at priority 1.
TEST_F(UiShellFixture, RatingNoticeOnlyForTerritoryOneWithTheFlag) {
    static const struct {
        int32_t territory;
        uint32_t flag;
        bool shown;
    } kCases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {2, 1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.territory << " " << c.flag);
        s_answers.accountTerritory = c.territory;
        PrSetFlag(kPrFlagRatingNotice, c.flag);
        HFrame root = MakeRoot();
        Take();
        UiRootOnTimer(root, 0);
        EXPECT_EQ(c.shown ? Lines{"rating create 6 0x20"} : Lines{}, Take());
        if (c.shown)
            EXPECT_EQ(1, FrGetPriority(FrGetChild(root, kUiRootChildRating)));
        FrDestroy(root);
    }
}

// Window buttons: quit, back to a window, minimise.
TEST_F(UiShellFixture, WindowButtonNotifications) {
    // Child 3 requests quit and child 5 minimises. Child 4 changes a device setting when windowed
    // and selects windowed mode when full-screen.
    static const struct {
        int32_t child;
        uint32_t mode;
        const char* line;
    } kCases[] = {{3, kUiModeWindowed, "EvtRequestQuit"},
                  {4, kUiModeWindowed, "GrDeviceSetSetting 2 16 0"},
                  {4, kUiModeFullscreen, "GrDeviceSelectWindowed"},
                  {5, kUiModeFullscreen, "GrDeviceMinimize"}};
    HFrame root = MakeRoot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        s_answers.mode = c.mode;
        Take();
        FrNotifyParent(FrGetChild(root, c.child), kCtlBtnNotifyClicked.code, 0, 0);
        EXPECT_EQ(Lines{c.line}, Take());
    }
    FrDestroy(root);
}

// Puts the screen manager into a screen state with its screen doubles.
static void EnterState(HFrame game, uint32_t state) {
    // Old screens are removed first, so the state read back comes from the one child created here.
    FrDestroyChildren(game);
    // Flag 8 separates `kUiStateGameLeaving` from `kUiStateGame`, which both use the game view
    // child.
    UiGameSetEntryFlags(state == kUiStateGameLeaving ? 8 : 0);
    const UiShellProcs& p = UiShellGetServices()->procs;
    switch (state) {
        case kUiStateAccount: UiGameCreateChild(game, kUiGameChildAccountEdit, 0, p.accountEdit, 0, 0); break;
        case kUiStateCharCreate: UiGameCreateChild(game, kUiGameChildCharCreate, 128, p.charCreate, 0, 1); break;
        case kUiStateLoading: UiGameCreateChild(game, kUiGameChildLoading, 0, p.loading, 0, 0); break;
        case kUiStateGame:
        case kUiStateGameLeaving: UiGameCreateChild(game, kUiGameChildView, 128, p.gameView, 0, -1); break;
        case kUiStateNone: break;
        // Any other state is a pre-game screen whose state the pregame double reports from
        // `s_answers.pregameState`.
        default:
            s_answers.pregameState = state;
            UiGameCreateChild(game, kUiGameChildPregame, 128, p.pregame, 0, 0);
            break;
    }
    // `ASSERT_EQ` in a void helper only returns from the helper; the calling test keeps running.
    ASSERT_EQ(state, UiGetScreenState());
}

// The leave-game key (and event 0x1000016C) by screen state.
TEST_F(UiShellFixture, LeaveGameDialogByScreenState) {
    // States 0, 1, 7 and 9 get no dialog. State 8 gets a different style, and only in the game
    // state is a fifth slot, 73, filled.
    static const struct {
        uint32_t state;
        const char* style;  // null: no dialog
    } kCases[] = {{0, nullptr}, {1, nullptr},        {7, nullptr},        {9, nullptr}, {2, "0x354000"},
                  {3, "0x354000"}, {4, "0x354000"}, {8, "0x355000"}, {10, "0x354000"}};
    HFrame root = MakeRoot();
    HFrame game = Game(root);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        EnterState(game, c.state);
        Take();
        // Set again because some states do not go through the pregame branch of `EnterState`.
        s_answers.pregameState = c.state;
        FrBroadcast(kUiEvtLeaveGame.code, 0, 0);
        Lines lines = TakeOnly({"dialog"});
        if (!c.style) {
            EXPECT_EQ(Lines{}, lines);
            EXPECT_EQ(0u, FrGetChild(root, kUiRootChildLeave));
            continue;
        }
        Lines expected = {std::string("dialog create 1 ") + c.style, "dialog 72", "dialog 78", "dialog 76"};
        if (c.state == kUiStateGame)
            expected.push_back("dialog 73");
        EXPECT_EQ(expected, lines);
        EXPECT_EQ(WordsOf(TextEncodeString(1145)), s_texts[(std::pair<int32_t, uint32_t>{1, 72})]);
        EXPECT_EQ(WordsOf(TextEncodeString(25)), s_texts[(std::pair<int32_t, uint32_t>{1, 78})]);
        // Slot 76 shows text 58772 in the game and 26 elsewhere; in the game text 26 moves to slot
        // 73.
        EXPECT_EQ(WordsOf(TextEncodeString(c.state == kUiStateGame ? 58772 : 26)),
                  s_texts[(std::pair<int32_t, uint32_t>{1, 76})]);
        if (c.state == kUiStateGame) {
            EXPECT_EQ(WordsOf(TextEncodeString(26)), s_texts[(std::pair<int32_t, uint32_t>{1, 73})]);
        }
        FrDestroy(FrGetChild(root, kUiRootChildLeave));
    }
    FrDestroy(root);
}

// The leave dialog's answers in the game: leave to the select screen (9)
// or for good (11) both close the options window too; for good ends the
// client once the world has been left.
TEST_F(UiShellFixture, LeaveGameAnswers) {
    // 9 and 11 leave the game and also close the options window; only 9 marks chapters stale, and
    // only 11 requests quit. 7 only closes the dialog, and 10 leaves it open.
    static const struct {
        uint32_t notification;
        Lines lines;
        bool closed;
    } kCases[] = {
        {9, {"dialog destroy 1", "MsCliMarkChaptersStale", "FrBroadcast 0x1000009B 1 1", "options destroy 0"}, true},
        {11, {"dialog destroy 1", "FrBroadcast 0x1000009B 1 0", "options destroy 0", "EvtRequestQuit"}, true},
        {7, {"dialog destroy 1"}, true},
        {10, {}, false},
    };
    HFrame root = MakeRoot();
    HFrame game = Game(root);
    GiveOptionsTheirLayout(root);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.notification);
        EnterState(game, kUiStateGame);
        // The options window is opened first so its closing can be seen.
        FrBroadcast(kUiEvtOptions.code, 0, 0);
        FrBroadcast(kUiEvtLeaveGame.code, 0, 0);
        HFrame dialog = FrGetChild(root, kUiRootChildLeave);
        ASSERT_NE(0u, dialog);
        Take();
        FrNotifyParent(dialog, c.notification, 0, 0);
        EXPECT_EQ(c.lines, TakeOnly({"dialog", "options", "MsCliMark", "FrBroadcast 0x1000009B", "EvtRequestQuit"}));
        EXPECT_EQ(c.closed, FrGetChild(root, kUiRootChildLeave) == 0);
        // Whatever survived the case is destroyed, so the next case creates its dialog afresh.
        for (int32_t id : {kUiRootChildLeave, kUiRootChildOptions})
            if (HFrame f = FrGetChild(root, id))
                FrDestroy(f);
    }
    FrDestroy(root);
}

// The options keys toggle the options window, by screen state; the window
// is told the key that opens it.
TEST_F(UiShellFixture, OptionsKeysByScreenState) {
    // An identity key map with key 40 sent to action 141, so the window opened by 141 is told key
    // 40 in slot 85.
    uint32_t map[kFrKeyMapCount];
    for (uint32_t key = 0; key < kFrKeyMapCount; ++key)
        map[key] = key;
    map[40] = 141;
    FrSetKeyMap(kFrKeyMapCount, map);
    static const struct {
        uint32_t action, state;
        const char* style;  // null: nothing opens
    } kCases[] = {{141, 3, "0x1020"}, {141, 8, "0x20"},   {193, 8, "0x2020"}, {193, 3, nullptr},
                  {141, 7, nullptr},  {193, 10, nullptr}, {141, 10, nullptr}, {141, 0, "0x1020"}};
    HFrame root = MakeRoot();
    HFrame game = Game(root);
    GiveOptionsTheirLayout(root);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.action << " in " << c.state);
        EnterState(game, c.state);
        Take();
        FrKeyMsg key = {c.action, 0, 0};
        // A key-down message to the root, passed straight to the options handler along with the
        // key.
        FrMessage m = {root, kFrCodeKeyDown.code, nullptr, 0, 0, 0};
        UiOptionsHandlerProc(&m, uintptr_t(&key), 0);
        Lines lines = TakeOnly({"options"});
        if (!c.style) {
            EXPECT_EQ(Lines{}, lines);
            continue;
        }
        EXPECT_EQ((Lines{std::string("options create 0 ") + c.style, "options 72", "options 85 40"}), lines);
        // Pressed again: closed.
        UiOptionsHandlerProc(&m, uintptr_t(&key), 0);
        EXPECT_EQ(Lines{"options destroy 0"}, TakeOnly({"options"}));
    }
    FrDestroy(root);
    // The identity map is restored so later tests see key 40 as itself.
    map[40] = 40;
    FrSetKeyMap(kFrKeyMapCount, map);
}

// Without the form that places it the options window stays closed, with a
// line in the log: it would shrink to its frame in the corner while its
// tabs spill over the screen and take the clicks meant for the game.
TEST_F(UiShellFixture, OptionsWithoutTheirLayoutStayClosed) {
    // Form tables are cleared so no UiOptions layout exists.
    FrFormResetForTest();
    HFrame root = MakeRoot();
    HFrame game = Game(root);
    for (uint32_t state : {uint32_t(kUiStateGame), 3u}) {
        SCOPED_TRACE(state);
        EnterState(game, state);
        LogLines log;
        FrBroadcast(kUiEvtOptions.code, 0, 0);
        EXPECT_EQ(0u, FrGetChild(root, kUiRootChildOptions));
        // Each refused opening writes exactly one "no layout" line.
        EXPECT_EQ(1, log.Count(L"no layout 'UiOptions'", 2));
    }
    // Given its layout it opens, and the next toggle closes it.
    GiveOptionsTheirLayout(root);
    LogLines log;
    FrBroadcast(kUiEvtOptions.code, 0, 0);
    EXPECT_NE(0u, FrGetChild(root, kUiRootChildOptions));
    FrBroadcast(kUiEvtOptions.code, 0, 0);
    EXPECT_EQ(0u, FrGetChild(root, kUiRootChildOptions));
    EXPECT_EQ(0, log.Count(L"no layout"));
    FrDestroy(root);
}

// While windowed, the window's position goes into the preferences.
TEST_F(UiShellFixture, WindowMovedStoresThePosition) {
    HFrame root = MakeRoot();
    // `s_hooked` is the window-move callback the root hands over when it is made.
    ASSERT_NE(nullptr, s_hooked);
    static const struct {
        uint32_t mode;
        int32_t x, y;
        uint32_t storedX, storedY;
    } kCases[] = {{kUiModeWindowed, 40, 60, 40, 60}, {kUiModeFullscreen, 80, 90, 40, 60}, {kUiModeWindowed, 5, 7, 5, 7}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.x);
        s_answers.mode = c.mode;
        const int32_t at[2] = {c.x, c.y};
        s_hooked(nullptr, at);
        EXPECT_EQ(c.storedX, PrGetNumber(30));
        EXPECT_EQ(c.storedY, PrGetNumber(31));
    }
    FrDestroy(root);
}

// One draw of the frame layer, after a time step: frames that listen to
// code 60 get it.
static void Draw(uint32_t ms = 16) {
    // The time step comes first so frame timing advances by `ms` before the draw event.
    EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
    FrOnTimeStep(&step, &ms);
    uint32_t counters[2] = {};
    EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
    FrOnDraw(&info, &ms);
}

// The per-frame work runs while the root listens to code 60.
TEST_F(UiShellFixture, FrameUpdateRunsTheLayersWork) {
    HFrame root = MakeRoot();
    Take();
    Draw();
    // One draw pumps, ticks the text cache, sets the flush period to the step (16) and updates
    // sound.
    EXPECT_EQ((Lines{"DnPump", "TextCacheTick", "SetFlushPeriod 16", "SndUpdate"}),
              TakeOnly({"DnPump", "TextCacheTick", "SetFlushPeriod", "SndUpdate"}));
    // Leaving the world stops it; the world being ready starts it again.
    FrBroadcast(kAvEventObserveAgent.code, 0, 0);
    Draw();
    EXPECT_EQ((Lines{"ChatLogTell 0x1000006F"}), TakeOnly({"DnPump", "ChatLogTell"}));
    const uint32_t ready[2] = {1, 0};
    // With the world ready, the event is told to the chat log and passed to the map client before
    // the per-frame work resumes.
    FrBroadcast(kUiEvtWorldReady.code, uintptr_t(ready), 0);
    Draw();
    EXPECT_EQ((Lines{"ChatLogTell 0x1000009B", "MsCliPassEvent 0x1000009B", "DnPump"}),
              TakeOnly({"DnPump", "ChatLogTell", "MsCliPassEvent"}));
    FrDestroy(root);
}

// Entering a game frees the chat slots; a nonzero entry routes the chat
// lines into the chat log from then on.
TEST_F(UiShellFixture, GameEnteredRoutesChatLines) {
    HFrame root = MakeRoot();
    const uint16_t* line = TextEncodeString(77);
    CommCliChatLine chat = {4, line};
    ChCliPlayerLineEvent player = {11, line, 3};
    ChCliNamedLineEvent named = {6, line, L"Name", L"Tag"};
    Take();
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&chat), 0);
    // Before any game entry, chat lines are not added to the log.
    EXPECT_EQ(Lines{}, TakeOnly({"ChatLogAddLine"}));
    const uint32_t none[2] = {0, 0};
    // A zero entry only frees the chat slots; the line after it still does not reach the log.
    FrBroadcast(kUiEvtGameEntered.code, uintptr_t(none), 0);
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&chat), 0);
    EXPECT_EQ(Lines{"FreeChatSlots"}, TakeOnly({"FreeChatSlots", "ChatLog"}));
    const uint32_t entered[2] = {1, 0};
    // A nonzero entry tells the chat log 0x10000050. From then on chat, named and player lines are
    // all added.
    FrBroadcast(kUiEvtGameEntered.code, uintptr_t(entered), 0);
    FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&chat), 0);
    FrBroadcast(kChCliEventNamedLine.code, uintptr_t(&named), 0);
    s_answers.mapEntryFlag = 1;
    FrBroadcast(kChCliEventPlayerLine.code, uintptr_t(&player), 0);
    EXPECT_EQ((Lines{"FreeChatSlots", "ChatLogTell 0x10000050", "ChatLogAddLine 4", "ChatLogAddLine 6",
                     "ChatLogAddLine 11"}),
              TakeOnly({"FreeChatSlots", "ChatLog"}));
    // The player's name comes encoded and goes in as it stands.
    const auto* sender = reinterpret_cast<const uint16_t*>(UiTestEncodedName(L"Sender"));
    // The player line's text is text 1644 with the encoded sender in argument 10 and the line in
    // argument 11.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1644, 10, sender, 11, line, 0)), (s_texts[{-2, 11}]));
    FrDestroy(root);
}

// A server's confirmation request: the dialog, the pending answer, and the
// world-ready broadcast when accepted.
TEST_F(UiShellFixture, ConfirmationRequest) {
    HFrame root = MakeRoot();
    Take();
    uintptr_t pending = 0;
    // A request of 5 is stored as pending and opens confirmation dialog 9.
    FrBroadcast(kEvtConfirm, 5);
    FrBroadcast(kEvtConfirmQuery, &pending);
    EXPECT_EQ(5u, pending);
    EXPECT_EQ((Lines{"dialog create 9 0x89000", "dialog 72", "dialog 77", "dialog 73"}), TakeOnly({"dialog"}));
    EXPECT_TRUE(StartsWithId(s_texts[(std::pair<int32_t, uint32_t>{9, 72})], 87737));
    // Accepting leaves 1 pending, marks chapters stale and broadcasts world ready.
    FrNotifyParent(FrGetChild(root, kUiRootChildConfirm), kDlgMsgNotifyButton5.code, 0, 0);
    FrBroadcast(kEvtConfirmQuery, &pending);
    EXPECT_EQ(1u, pending);
    EXPECT_EQ((Lines{"MsCliMarkChaptersStale", "FrBroadcast 0x1000009B 1 1"}),
              TakeOnly({"MsCliMark", "FrBroadcast 0x1000009B"}));
    // A null request clears the pending one and shows nothing.
    FrBroadcast(kEvtConfirm, 0);
    FrBroadcast(kEvtConfirmQuery, &pending);
    EXPECT_EQ(0u, pending);
    EXPECT_EQ(Lines{}, TakeOnly({"dialog create"}));
    FrDestroy(root);
}

// One root per process: a second one is a bug of the caller.
using UiShellDeathTest = UiShellFixture;
TEST_F(UiShellDeathTest, SecondRootAsserts) {
    HFrame root = MakeRoot();
    // Making a second root exits with code 1 and a message naming UiRoot.cpp.
    EXPECT_EXIT(MakeRoot(), testing::ExitedWithCode(1), "UiRoot.cpp");
    FrDestroy(root);
}

// The rating notice fades in, stays 3.5 s, then fades out and goes.
TEST_F(UiShellFixture, RatingNoticeGoesAfterItsTime) {
    // The real rating proc replaces the double so the fades and timing actually run.
    UiShellGetServices()->procs.rating = UiRatingProc;
    s_answers.accountTerritory = 1;
    PrSetFlag(kPrFlagRatingNotice, 1);
    // Fades run only while there is a window to see them.
    int32_t size[2] = {800, 600};
    EvtInfo resized = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resized, size);
    HFrame root = MakeRoot();
    UiRootOnTimer(root, 0);
    HFrame notice = FrGetChild(root, kUiRootChildRating);
    ASSERT_NE(0u, notice);
    // After 3000 ms the notice is still there.
    for (uint32_t ms : {1000, 1000, 1000})
        Draw(ms);
    EXPECT_TRUE(FrIsValid(notice));
    EXPECT_EQ(notice, FrGetChild(root, kUiRootChildRating));
    // 1616 ms more, 4616 ms in all, is past the 3.5 s stay and the fade out, so the child is gone.
    for (uint32_t ms : {1000, 300, 300, 16})
        Draw(ms);
    EXPECT_EQ(0u, FrGetChild(root, kUiRootChildRating));
    FrDestroy(root);
}

// The screenshot key: the picture is taken after the next render, once.
TEST_F(UiShellFixture, ScreenshotCapturedAfterTheNextRender) {
    int32_t size[2] = {800, 600};
    EvtInfo resized = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resized, size);
    HFrame root = MakeRoot();
    Draw();
    Take();
    // The key only begins the screenshot; the capture comes with the draw after it.
    UiRootOnKeyDown(root, 174, 0);
    EXPECT_EQ(Lines{"ScreenshotBegin 1"}, TakeOnly({"Screenshot"}));
    Draw();
    EXPECT_EQ(Lines{"ScreenshotCapture"}, TakeOnly({"Screenshot"}));
    // A second draw records nothing, so the capture happens once.
    Draw();
    EXPECT_EQ(Lines{}, TakeOnly({"Screenshot"}));
    FrDestroy(root);
}

// Through the frame layer's key routing: the actions reach the root only
// with the modifiers their registration asks for.
TEST_F(UiShellFixture, KeyActionsThroughTheKeyRouting) {
    int32_t size[2] = {800, 600};
    EvtInfo resized = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resized, size);
    uint32_t map[kFrKeyMapCount];
    for (uint32_t key = 0; key < kFrKeyMapCount; ++key)
        map[key] = key;
    // Key 40 routes to the hide action 72, and key 41 to the graphs action 41.
    map[40] = 72;
    map[41] = 41;
    FrSetKeyMap(kFrKeyMapCount, map);
    HFrame root = MakeRoot();
    Take();
    // Sends one key event of the given kind through the frame layer's input routing, with the
    // given modifiers.
    auto key = [](uint32_t kind, uint32_t code, uint32_t mods) {
        EvtKeyInfo k = {code, 0, mods};
        uint32_t stop = 0;
        EvtInfo info = {0, kind, sizeof k, &stop, nullptr};
        FrOnInputEvent(&info, &k);
    };
    static const struct {
        uint32_t key, mods;
        const char* line;  // null: the root hears nothing
    } kCases[] = {{40, kEvtModShift, nullptr},
                  {40, kEvtModCtrl | kEvtModShift, "FrShowUi 0"},
                  {40, kEvtModCtrl | kEvtModShift, "FrShowUi 1"},
                  {41, 0, nullptr},
                  {41, kEvtModShift, "GrDeviceShowGraphs 1"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << " mods " << c.mods);
        key(kEvtKeyDown, c.key, c.mods);
        key(kEvtKeyUp, c.key, c.mods);
        EXPECT_EQ(c.line ? Lines{c.line} : Lines{}, TakeOnly({"FrShowUi", "GrDeviceShowGraphs"}));
    }
    FrDestroy(root);
    // The identity map is restored for the tests that follow.
    map[40] = 40;
    FrSetKeyMap(kFrKeyMapCount, map);
}
