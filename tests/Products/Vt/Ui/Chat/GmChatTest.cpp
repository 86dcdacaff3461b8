/*
 * Tests the chat window in two ways: first its plain lookup tables (tab to channel, prefix, key,
 * colour and label) and the line builder, then a live chat frame driven through the GmChat
 * fixture. The fixture tests send frame messages, broadcast client events, and simulate edit
 * changes and key presses. They read results back from the GmChatTest recorders (sent lines, tab
 * and flag writes, URLs, shown texts, events) and from the window's own fields: tab, state and
 * validation. GmChatSender adds helpers that broadcast named or player lines and read back the
 * markup of the resulting log rows. Open must run before any helper that looks up a child, since
 * every helper starts from frame.
 */
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "FrCodes.h"
#include "GmChatTestSupport.h"
#include "ChCli.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "GmChatText.h"
#include "GmViewLocal.h"
#include "Url.h"
#include <numeric>

namespace {

using namespace GmChatTest;

// Each case ties a tab to its channel, that channel's prefix character and the tab's key. Tab 6
// lies past the table and must give the "none" value for all three.
TEST(GmChatTables, TabsChannelsPrefixesAndKeys) {
    static const struct {
        uint32_t tab, channel;
        wchar_t prefix;
        uint32_t key;
    } kCases[] = {
        {0, 3, L'!', 49}, {1, 0, L'%', 53}, {2, 9, L'@', 50}, {3, 11, L'#', 51}, {4, 12, L'$', 52}, {5, 14, L'"', 3},
        {6, kGmChatChannelNone, 0, kGmChatKeyNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(c.channel, GmChatTabChannel(c.tab));
        EXPECT_EQ(c.prefix, GmChatChannelPrefix(c.channel));
        EXPECT_EQ(c.key, GmChatTabKey(c.tab));
        // The reverse lookup from key to tab is checked only for real tabs, so an unmapped key
        // (54) is checked on its own below.
        if (c.tab < kGmChatTabCount)
            EXPECT_EQ(c.tab, GmChatKeyTab(c.key));
    }
    EXPECT_EQ(kGmChatTabNone, GmChatKeyTab(54));
    EXPECT_EQ(0, GmChatChannelPrefix(7));
}

// Text and name colours for channels 0 to 15, plus 0xFFFFFFFF as a channel past the table, which
// the last row expects to give the same pair as channels 7 and 15.
TEST(GmChatTables, ChannelColours) {
    static const struct {
        uint32_t channel, text, name;
    } kCases[] = {
        {0, 0xFFE0E0E0, 0xFFFFC060}, {1, 0xFFE0E0E0, 0xFF60A0FF}, {2, 0xFFC0D0FF, 0xFFC0D0FF},
        {3, 0xFFFFFFFF, 0xFFFFFF80}, {4, 0xFFB0B0B0, 0xFFCCCCCC}, {5, 0xFF50FFDF, 0xFF50FFDF},
        {6, 0xFFFFFFFF, 0xFFFFFFFF}, {7, 0xFFCCCCCC, 0xFFCCCCCC}, {8, 0xFF50FFDF, 0xFFCCCCCC},
        {9, 0xFFE0E0E0, 0xFF00FF60}, {10, 0xFF80FF80, 0xFF80FF80}, {11, 0xFFE0E0E0, 0xFF80C0FF},
        {12, 0xFFFFC4C0, 0xFFFFC0C4}, {13, 0xFFFF9020, 0xFFFF9020}, {14, 0xFFE0E0E0, 0xFF80C0FF},
        {15, 0xFFCCCCCC, 0xFFCCCCCC}, {0xFFFFFFFF, 0xFFCCCCCC, 0xFFCCCCCC},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(c.text, GmChatChannelTextColor(c.channel));
        EXPECT_EQ(c.name, GmChatChannelNameColor(c.channel));
    }
}

// The line for the server by tab and message.
TEST(GmChatTables, LineByTabAndMessage) {
    // A plain message gets its tab's prefix, so tab 0 turns "hi" into "!hi". Tab 5 adds the name
    // and a comma: "\"Foo Bar,hi". A message that already starts with '/' or any channel prefix
    // goes out unchanged, even when the prefix is another tab's: tab 0 keeps "@x".
    static const struct {
        uint32_t tab;
        const wchar_t *message, *name, *line;
    } kCases[] = {
        {5, L"hi", L"Foo Bar", L"\"Foo Bar,hi"}, {5, L"!hi", L"Foo Bar", L"!hi"}, {0, L"hi", L"", L"!hi"},
        {1, L"hi", L"", L"%hi"},   {2, L"hi", L"", L"@hi"},  {3, L"hi", L"", L"#hi"},  {4, L"hi", L"", L"$hi"},
        {0, L"/dance", L"", L"/dance"}, {0, L"@x", L"", L"@x"}, {3, L"\"x", L"", L"\"x"}, {2, L"$x", L"", L"$x"},
        {4, L"#x", L"", L"#x"},    {1, L"%x", L"", L"%x"},
    };
    for (const auto& c : kCases) {
        // The wide message is narrowed one character at a time for the trace, which is only
        // readable for ASCII messages like these.
        SCOPED_TRACE(testing::Message() << c.tab << " " << std::string(c.message, c.message + wcslen(c.message)));
        // Room for kGmChatLineMax characters plus the terminator.
        wchar_t line[kGmChatLineMax + 1];
        GmChatBuildLine(c.tab, c.message, c.name, line);
        EXPECT_STREQ(c.line, line);
    }
}

// The game view makes this window as its child 12.
TEST(GmChatTables, GameViewMakesTheChatWindow) {
    // Even when null is passed for the services, the view's service table must still name
    // GmChatProc as its chat procedure.
    GmViewSetServices(nullptr);
    EXPECT_EQ(GmChatProc, GmViewGetServices()->chatProc);
}

// Holds the single chat frame made by Open and reaches the window's children by their fixed child
// ids.
class GmChat : public GmChatFixture {
protected:
    HFrame frame = 0;
    void Open() {
        // The frame is made with child id 12 and GmChatProc, then sized to 500 x 300. One 16 ms
        // step is drawn so that layout has run before any test queries the children.
        frame = FrCreate(0, 0, 12, GmChatProc, 0, L"Chat");
        FrSetRect(frame, Vec2{0, 0}, Vec2{500, 300});
        Draw(16);
    }
    GmChatWindow* Chat() const { return GmChatFromFrame(frame); }
    HFrame Tabs() const { return FrGetChild(frame, kGmChatChildTabs); }
    HFrame Message() const { return FrGetChild(frame, kGmChatChildMessage); }
    HFrame Name() const { return FrGetChild(frame, kGmChatChildName); }
    bool TabEnabled(uint32_t tab) const {
        uint32_t enabled = 0;
        // The query writes nonzero for an enabled tab; starting from 0 makes a missing reply read
        // as disabled.
        FrSend(Tabs(), kCtlPageIsTabEnabled, tab, &enabled);
        return enabled != 0;
    }
    int32_t CurrentPage() const {
        // Starts at -1 so that "no reply" cannot pass for page 0.
        int32_t page = -1;
        FrSend(Tabs(), kCtlPageGetCurrent, {}, &page);
        return page;
    }
    // Keeps only the writes to the tab preference, in order, so a test can count how often the tab
    // was stored.
    std::vector<uint32_t> TabWrites() const {
        std::vector<uint32_t> writes;
        for (auto [index, value] : s_numberWrites)
            if (index == kGmChatPrefTab)
                writes.push_back(value);
        return writes;
    }
    void Key(HFrame edit, uint32_t code, uint32_t modifiers = 0) {
        FrKeyMsg key = {code, 0, modifiers};
        // Delivers the key straight to the edit's record, whether or not that edit has the focus.
        FrSendToFrame(FrGetRecord(edit), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    }
    // Goes through SetEdit so the window gets the change notice and validates the new text.
    void Type(const std::wstring& text) { SetEdit(Message(), text); }
    void Enter() { Key(Message(), 20); }
};

// Runs for stored tabs 1 and 2. Leaving the guild must disable both tabs, move the window and the
// page strip to tab 0, and store 0 exactly once. Regaining a guild re-enables both tabs.
TEST_F(GmChat, LeavingTheGuildMovesToTheFirstEnabledTab) {
    for (uint32_t tab : {1u, 2u}) {
        SCOPED_TRACE(tab);
        s_numbers[kGmChatPrefTab] = tab;
        s_numbers[kGmChatPrefState] = kGmChatStateFull;
        // Cleared before Open, so the single expected write of 0 can only come from the leave
        // event.
        s_numberWrites.clear();
        Open();
        ASSERT_EQ(int32_t(tab), Chat()->tab);
        ASSERT_EQ(int32_t(tab), CurrentPage());
        FrBroadcast(kGuCliEventLeft.code, 0, 0);
        EXPECT_FALSE(TabEnabled(1));
        EXPECT_FALSE(TabEnabled(2));
        EXPECT_TRUE(TabEnabled(0));
        EXPECT_EQ(0, Chat()->tab);
        EXPECT_EQ(0, CurrentPage());
        EXPECT_EQ(std::vector<uint32_t>{0}, TabWrites());
        FrBroadcast(kGuCliEventOwnGuild.code, 0, 0);
        EXPECT_TRUE(TabEnabled(1));
        EXPECT_TRUE(TabEnabled(2));
        // Each round destroys its frame so the next Open builds a fresh window.
        FrDestroy(frame);
    }
}

// The first state of a window never writes the tab; the first line sent
// does, once.
TEST_F(GmChat, StoredTabSurvivesUntilTheFirstLine) {
    // With the map-entry flag set, stored tab 0 is disabled, so the window shows tab 1 without
    // storing it.
    s_mapEntry = 1;
    s_numbers[kGmChatPrefTab] = 0;  // disabled while the map-entry flag is set
    Open();
    EXPECT_EQ(1, Chat()->tab);
    EXPECT_TRUE(TabWrites().empty());
    EXPECT_EQ(0u, s_numbers[kGmChatPrefTab]);
    Type(L"hi");
    Enter();
    ASSERT_EQ(1u, s_sent.size());
    // The prefix '%' of tab 1 is prepended to the typed text.
    EXPECT_EQ(L"%hi", s_sent[0].line);
    EXPECT_EQ(std::vector<uint32_t>{1}, TabWrites());
    Type(L"again");
    Enter();
    EXPECT_EQ(2u, s_sent.size());
    // A second send writes nothing more; the stored tab stays at the single 1.
    EXPECT_EQ(std::vector<uint32_t>{1}, TabWrites());
}

// Under map entry only tabs 0 and 4 are disabled. In the label tables below, only tab 3 and filter
// button 2 change with the flag.
TEST_F(GmChat, MapEntryDisablesTabsAndSwapsLabels) {
    s_mapEntry = 1;
    Open();
    for (uint32_t tab = 0; tab < kGmChatTabCount; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(tab != 0 && tab != 4, TabEnabled(tab));
    }
    static const struct {
        uint32_t tab, label, mapEntryLabel;
    } kTabs[] = {{0, 722, 722}, {1, 16194, 16194}, {2, 723, 723}, {3, 725, 724}, {4, 726, 726}, {5, 727, 727}};
    for (const auto& c : kTabs) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(c.label, GmChatTabLabel(c.tab, 0));
        EXPECT_EQ(c.mapEntryLabel, GmChatTabLabel(c.tab, 1));
    }
    // For each button, the first column is its label without map entry and the second with it.
    static const uint32_t kFilters[][2] = {{718, 718}, {717, 717}, {720, 719}, {721, 721}, {27504, 27504}, {716, 716}};
    for (uint32_t button = 0; button < 6; ++button) {
        SCOPED_TRACE(button);
        EXPECT_EQ(kFilters[button][0], GmChatFilterLabel(button, 0));
        EXPECT_EQ(kFilters[button][1], GmChatFilterLabel(button, 1));
    }
}

// Unchecking a filter writes 1 into the channel's hide flag; the change
// rebuilds the tab strip for the tabbed channels only.
TEST_F(GmChat, FilterButtonsWriteHideFlags) {
    // The filter buttons are shown only in the full state.
    s_numbers[kGmChatPrefState] = kGmChatStateFull;
    Open();
    HFrame filters = FrGetChild(frame, kGmChatChildFilters);
    ASSERT_TRUE(FrIsShown(filters));
    static const struct {
        uint32_t button, flag;
        bool rebuilds;
    } kCases[] = {{0, 8, true}, {1, 7, true}, {2, 9, true}, {3, 10, true}, {4, 4, true}, {5, 6, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.button);
        HFrame button = FrGetChild(filters, int32_t(c.button));
        ASSERT_TRUE(button);
        uint32_t checked = 0;
        FrSend(button, kCtlBtnGetChecked, {}, &checked);
        ASSERT_TRUE(checked) << "a shown channel starts checked";
        HFrame before = Tabs();
        s_flagWrites.clear();
        // The first click unchecks the button. SetFlag then both records the write and broadcasts
        // the change, and that broadcast is what the window reacts to.
        FrSend(button, kCtlBtnClick);
        ASSERT_EQ(1u, s_flagWrites.size());
        EXPECT_EQ(c.flag, s_flagWrites[0].first);
        EXPECT_EQ(1u, s_flagWrites[0].second);
        EXPECT_EQ(c.rebuilds, Tabs() != before);
        // A second click re-checks the button and must write the flag back to 0, leaving the
        // button checked for later cases.
        FrSend(button, kCtlBtnClick);
        EXPECT_EQ(0u, s_flags[c.flag]);
    }
}

// Steps from the default log state through expand, collapse and open-input. Only the full state
// catches a click at the window's centre (250, 150 of 500 x 300). kGmChatIsLogOnly replies 1 only
// in the log state.
TEST_F(GmChat, ClicksReachTheGameInLogAndInputStates) {
    Open();
    static const struct {
        FrCode<> code;
        int32_t state;
        bool takesClicks;
    } kSteps[] = {{kGmChatExpand, kGmChatStateFull, true},
                  {kGmChatCollapse, kGmChatStateLog, false},
                  {kGmChatOpenInput, kGmChatStateInput, false}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.state);
        FrSend(frame, step.code);
        Draw(16);
        ASSERT_EQ(step.state, Chat()->state);
        EXPECT_EQ(step.takesClicks, FrHitTest(frame, Vec2{250, 150}) != 0);
        // Starts at 2, so an unanswered query fails against both 0 and 1.
        uint32_t logOnly = 2;
        FrSend(frame, kGmChatIsLogOnly, {}, &logOnly);
        EXPECT_EQ(step.state == kGmChatStateLog ? 1u : 0u, logOnly);
    }
}

TEST_F(GmChat, CalloutKeyFollowsItsActionUnlessMapEntry) {
    // Builds an identity key map of 117 entries and then sends kFrKeyCtrl to the callout action.
    // The callout counts as held only while Ctrl is down and map entry is off.
    std::vector<uint32_t> map(117);
    std::iota(map.begin(), map.end(), 0u);
    map[kFrKeyCtrl] = kGmChatCalloutAction;
    FrSetKeyMap(uint32_t(map.size()), map.data());
    static const struct {
        uint32_t mapEntry;
        std::vector<uint32_t> down;
        uint32_t held;
    } kCases[] = {
        {0, {kFrKeyCtrl}, 1}, {0, {}, 0}, {0, {kFrKeyShift}, 0}, {1, {kFrKeyCtrl}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mapEntry << " " << c.down.size());
        s_mapEntry = c.mapEntry;
        s_keysDown = c.down;
        EXPECT_EQ(c.held, GmIsCalloutKeyHeld());
    }
    // Restores the identity map so later tests see no remapped key.
    std::iota(map.begin(), map.end(), 0u);
    FrSetKeyMap(uint32_t(map.size()), map.data());
}

TEST_F(GmChat, MessageLengthsByTab) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    // On tab 0, a 121-character message goes out as 122 characters: the prefix '!' plus the whole
    // text.
    Type(std::wstring(121, L'a'));
    Enter();
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(122u, s_sent[0].line.size());

    FrSend(frame, kGmChatWhisper, L"Abcde");
    ASSERT_EQ(int32_t(kGmChatTabWhisper), Chat()->tab);
    EXPECT_EQ(L"Abcde", EditText(Name()));
    Type(L"");
    FrSetFocus(Message());
    // Characters go in one at a time as char messages; of 130 typed, 115 remain in the edit on the
    // whisper tab.
    TypeChars(Message(), std::wstring(130, L'b'));
    EXPECT_EQ(115u, EditText(Message()).size());
}

TEST_F(GmChat, InsertionPastTheLimitIsRefused) {
    Open();
    ASSERT_EQ(kGmChatStateLog, Chat()->state);
    // 110 letters plus three spaces make 113 characters. "[Build;abc]" would make 124 and is
    // refused, while "[Build]" makes 120 and is inserted. The refusal shows string 63457 on
    // channel 7, leaves the text as it was, and moves the window from the log state to full.
    std::wstring start(110, L'a');
    Type(start + L"   ");
    FrBroadcast(kGmChatEvtInsertText.code, uintptr_t(L"[Build;abc]"), 0);
    ASSERT_EQ(1u, s_shown.size());
    EXPECT_EQ(7u, s_shown[0].channel);
    const uint16_t* refusal = TextEncodeString(63457);
    EXPECT_EQ(std::vector<uint16_t>(refusal, refusal + TextLength(refusal)), s_shown[0].text);
    EXPECT_EQ(start + L"   ", EditText(Message()));
    EXPECT_EQ(kGmChatStateFull, Chat()->state);

    FrBroadcast(kGmChatEvtInsertText.code, uintptr_t(L"[Build]"), 0);
    // No second refusal is shown.
    EXPECT_EQ(1u, s_shown.size());
    EXPECT_EQ(start + L"   [Build]", EditText(Message()));
}

TEST_F(GmChat, BlankLinesAndBlockedLinesAreNotSent) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    for (const wchar_t* text : {L"", L"   ", L" \t "}) {
        Type(text);
        Enter();
    }
    EXPECT_TRUE(s_sent.empty());
    // Blank lines never reach the history either. The cursor is reset after probing so the next
    // lookup starts from the newest line.
    EXPECT_EQ(nullptr, CtHistoryOlder());
    CtHistoryResetCursor();

    Type(L"bad\xE000");  // a character of no known class
    // A nonzero validation blocks Enter, and the text stays in the edit.
    ASSERT_NE(0u, Chat()->validation);
    Enter();
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(L"bad\xE000", EditText(Message()));
}

TEST_F(GmChat, ValidationHints) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    auto hint = [&]() -> std::vector<uint16_t> {
        // The hint is the edit's child with id 0x1000000. Its source is gathered up to the first
        // null, and the hint counts as empty when no such child exists.
        HFrame child = FrGetChild(Message(), 0x1000000);
        if (!child)
            return {};
        Array<wchar_t> source;
        CtlTextMlGetSource(child, &source);
        std::vector<uint16_t> words;
        for (uint32_t i = 0; i < source.Count() && source[i]; ++i)
            words.push_back(uint16_t(source[i]));
        source.Free();
        return words;
    };
    auto encoded = [](uint32_t id) {
        const uint16_t* text = TextEncodeString(id);
        return std::vector<uint16_t>(text, text + TextLength(text));
    };
    // An invalid character brings string 715 as the hint and a disallowed one brings 714. Valid
    // text removes the hint child.
    Type(L"a\xE000");  // a character of no known class
    EXPECT_EQ(kGmChatInvalid, Chat()->validation);
    EXPECT_EQ(encoded(715), hint());
    Type(L"\xD55C");  // a script territory 0 does not allow on channel 3
    EXPECT_EQ(kGmChatNotAllowed, Chat()->validation);
    EXPECT_EQ(encoded(714), hint());
    Type(L"fine");
    EXPECT_EQ(0u, Chat()->validation);
    EXPECT_TRUE(hint().empty());
}

TEST_F(GmChat, SlashLineCarriesTheSelectedAgent) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    // Only the slash line carries the selection (42) as its target; the plain line goes to target
    // 0 with tab 0's '!' prefix.
    s_selected = 42;
    Open();
    Type(L"/dance");
    Enter();
    Type(L"hello");
    Enter();
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ(L"/dance", s_sent[0].line);
    EXPECT_EQ(42u, s_sent[0].target);
    EXPECT_EQ(L"!hello", s_sent[1].line);
    EXPECT_EQ(0u, s_sent[1].target);
}

// Builds the address of the given kind into a 256-byte buffer.
std::string Url(uint32_t kind) {
    char address[256];
    UrlBuild(kind, sizeof address, address);
    return address;
}

TEST_F(GmChat, ClientCommands) {
    char search[256];
    // The search address must carry the words percent-encoded, with '+' for the space.
    UrlBuildWikiSearch(L"Straße x", sizeof search, search);
    ASSERT_NE(nullptr, strstr(search, "?search=Stra%C3%9Fe+x")) << search;
    static const struct {
        const char* what;
        uint32_t tab;
        const wchar_t* name;
        uint32_t debug, selected;
        const wchar_t* text;
        std::string url;
        uint32_t event;
        bool sent;
    } kCases[] = {
        {"wiki", 0, L"", 0, 0, L"/wiki", Url(20), 0, false},
        {"wiki in capitals", 0, L"", 0, 0, L"/WIKI", Url(20), 0, false},
        {"wiki with spaces only", 0, L"", 0, 0, L"/wiki   ", Url(20), 0, false},
        {"wiki with words", 0, L"", 0, 0, L"/wiki Straße x", search, 0, false},
        {"report", 5, L"Foo", 0, 0, L"/report", "", kChCliEventVote.code, false},
        {"report with an argument", 5, L"Foo", 0, 0, L"/report Foo", "", 0, true},
        {"report on another tab", 0, L"Foo", 0, 0, L"/report", "", 0, true},
        {"report with an empty name", 5, L"", 0, 0, L"/report", "", 0, true},
        {"help", 0, L"", 0, 0, L"/help", "", kGmChatEvtHelp.code, false},
        {"help in another language", 0, L"", 0, 0, L"/Hilfe", "", kGmChatEvtHelp.code, false},
        {"help in Korean", 0, L"", 0, 0, L"/도움", "", kGmChatEvtHelp.code, false},
        {"developer command without developer mode", 0, L"", 0, 0, L"/.toggleexamine", "", 0, true},
        {"toggle examine", 0, L"", 1, 0, L"/.toggleexamine", "", kGmChatEvtToggleExamine.code, false},
        {"examine without a selection", 0, L"", 1, 0, L"/.examine", "", 0, true},
        {"examine", 0, L"", 1, 9, L"/.examine", "", kGmChatEvtExamine.code, false},
        {"examine with an argument", 0, L"", 1, 9, L"/.examine 3", "", 0, true},
        {"a server command", 0, L"", 1, 0, L"/age", "", 0, true},
    };
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    s_unrestricted = 1;  // the Korean word passes on the open channel
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_debug = c.debug;
        s_selected = c.selected;
        s_urls.clear();
        s_events.clear();
        s_sent.clear();
        SetEdit(Name(), c.name);
        // Each case sets its state and tab directly, since the previous case's send may have left
        // the input state.
        GmChatSetState(Chat(), kGmChatStateInput, int32_t(c.tab));
        Type(c.text);
        Enter();
        EXPECT_EQ(c.url.empty() ? 0u : 1u, s_urls.size());
        // Guarded so a failed count check does not index an empty vector.
        if (!c.url.empty() && !s_urls.empty())
            EXPECT_EQ(c.url, s_urls[0]);
        ASSERT_EQ(c.event ? 1u : 0u, s_events.size());
        if (c.event) {
            EXPECT_EQ(c.event, s_events[0].code);
            // Only vote events carry a name, which Record copies from the report text.
            if (c.event == kChCliEventVote.code)
                EXPECT_EQ(c.name, s_events[0].a);
        }
        ASSERT_EQ(c.sent ? 1u : 0u, s_sent.size());
        if (c.sent)
            EXPECT_EQ(c.text, s_sent[0].line);
    }
}

TEST_F(GmChat, ChatDumpInDeveloperMode) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    s_debug = 1;
    Open();
    // Handled in capitals too: Dump runs once and nothing is sent.
    Type(L"/.CHATDUMP");
    Enter();
    EXPECT_EQ(1u, s_dumps);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(GmChat, QuoteKeyInEmptyMessageSwitchesToWhispers) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    ASSERT_EQ(0, Chat()->tab);
    // Key 3 switches to the whisper tab only with modifier 4 and only while the message is empty.
    Key(Message(), 3, 0);
    EXPECT_EQ(0, Chat()->tab) << "without the modifier the key types";
    Type(L"x");
    Key(Message(), 3, 4);
    EXPECT_EQ(0, Chat()->tab) << "a message is being typed";
    Type(L"");
    Key(Message(), 3, 4);
    EXPECT_EQ(int32_t(kGmChatTabWhisper), Chat()->tab);
    EXPECT_EQ(L"", EditText(Message()));
}

TEST_F(GmChat, HistoryKeysAndEscape) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    Type(L"draft");
    // With only a draft and an empty history, keys 31 and 28 leave the draft untouched.
    Key(Message(), 31);
    EXPECT_EQ(L"draft", EditText(Message()));
    Key(Message(), 28);
    EXPECT_EQ(L"draft", EditText(Message()));

    Type(L"first");
    Enter();
    EXPECT_EQ(kGmChatStateLog, Chat()->state) << "sending from the input state leaves it";
    // Sending left the input state, so it is opened again before recalling.
    FrSend(frame, kGmChatOpenInput);
    Key(Message(), 31);
    EXPECT_EQ(L"first", EditText(Message()));
    FrSetFocus(Message());
    // Key 9 clears the edit, returns to the log state, drops the focus and resets the history
    // cursor.
    Key(Message(), 9);
    EXPECT_EQ(L"", EditText(Message()));
    EXPECT_EQ(kGmChatStateLog, Chat()->state);
    EXPECT_EQ(0u, FrGetFocus());
    EXPECT_STREQ(L"first", CtHistoryOlder()) << "the cursor is back at the newest line";
}

TEST_F(GmChat, EnterInTheNameEdit) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    // A whisper with no name puts the focus in the name edit. Enter there with a name moves the
    // focus on, and key 105 with an empty name closes the input.
    FrSend(frame, kGmChatWhisper, nullptr);
    ASSERT_EQ(int32_t(kGmChatTabWhisper), Chat()->tab);
    EXPECT_EQ(Name(), FrGetFocus()) << "no name yet: the name edit takes the focus";
    SetEdit(Name(), L"Foo");
    Key(Name(), 20);
    EXPECT_EQ(Message(), FrGetFocus());
    EXPECT_EQ(kGmChatStateInput, Chat()->state);
    SetEdit(Name(), L"");
    Key(Name(), 105);
    EXPECT_EQ(kGmChatStateLog, Chat()->state);
}

TEST_F(GmChat, InputComesBackInTheNextWindow) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    // The half-typed, focused text outlives the frame and is put back by the next Open.
    Type(L"half a");
    FrSetFocus(Message());
    FrDestroy(frame);
    Draw(16);
    Open();
    EXPECT_EQ(L"half a", EditText(Message()));
}

}  // namespace

namespace {

// LogLine walks from the log child to its view (child 0), then the view's frame-list content, then
// the row with the given id. Shown returns the markup of the row's first child.
class GmChatSender : public GmChat {
protected:
    HFrame LogLine(int32_t id) const {
        HFrame log = FrGetChild(frame, kGmChatChildLog);
        return CtlFrameListGetItem(CtlViewGetContent(FrGetChild(log, 0)), id);
    }
    std::wstring Shown(int32_t id) const {
        Array<wchar_t> text;
        CtlTextMlGetText(FrGetChild(LogLine(id), 0), &text);
        // An empty array may have no buffer, so Data() is read only when Count() is nonzero.
        std::wstring out(text.Count() ? text.Data() : L"");
        text.Free();
        return out;
    }
    void Named(uint32_t channel, const wchar_t* name, const wchar_t* tag, const wchar_t* message) {
        // String 8 reads "%str1%", so the encoded text is just the message.
        ChCliNamedLineEvent event = {channel, TextEncodeStringArgs(8, 7, message, 0), name, tag};
        FrBroadcast(kChCliEventNamedLine.code, uintptr_t(&event), 0);
        // The step lets the new row be laid out before it is read.
        Draw(16);
    }
};

// With a tag the name shows as "Foo Bar (Tag)", without one the name is bare. A line on
// kCtChatChannelNotStored adds no row.
TEST_F(GmChatSender, NamedLinesWithAndWithoutSuffix) {
    Open();
    Named(9, L"Foo Bar", L"Tag", L"hello");
    Named(9, L"Foo Bar", L"", L"again");
    Named(kCtChatChannelNotStored, L"Foo Bar", L"", L"lost");
    EXPECT_EQ(L"<a=1>Foo Bar (Tag)</a>: <quote=5>hello", Shown(0));
    EXPECT_EQ(L"<a=1>Foo Bar</a>: <quote=5>again", Shown(1));
    EXPECT_FALSE(LogLine(2));
}

// Lines by player number: the message text by channel and map entry.
TEST_F(GmChatSender, PlayerLinesByChannel) {
    Open();
    // Player 5 resolves to "Eve"; player 6 has no name, so its link is empty. Channel 11 uses the
    // team form only under map entry, channel 1 uses the whisper form, and channel 9 is plain
    // either way. Row ids count up from 0 as lines arrive.
    static const struct {
        uint32_t channel, mapEntry, player;
        const wchar_t* shown;
    } kCases[] = {
        {11, 1, 5, L"<a=1>Eve</a> (team): <quote=2>hi"},
        {11, 0, 5, L"<a=1>Eve</a>: <quote=2>hi"},
        {1, 0, 5, L"<a=1>Eve</a> whispers: <quote=2>hi"},
        {9, 1, 5, L"<a=1>Eve</a>: <quote=2>hi"},
        {9, 0, 6, L"<a=1></a>: <quote=2>hi"},
    };
    int32_t id = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.mapEntry << " " << c.player);
        s_mapEntry = c.mapEntry;
        ChCliPlayerLineEvent event = {c.channel, TextEncodeStringArgs(8, 7, L"hi", 0), c.player};
        FrBroadcast(kChCliEventPlayerLine.code, uintptr_t(&event), 0);
        Draw(16);
        ASSERT_TRUE(LogLine(id));
        EXPECT_EQ(c.shown, Shown(id));
        ++id;
    }
}

// A click on a sender's name starts a whisper to the bare name; the
// other click selects that player's character.
TEST_F(GmChatSender, NameClicks) {
    Open();
    Named(9, L"Foo Bar", L"Tag", L"hello");
    HFrame text = FrGetChild(LogLine(0), 0);
    // Link 1 with 1 as its last argument selects agent 77, the one PlayerAgent gives "Foo Bar",
    // and the window stays in the log state. With 0 the window opens a whisper whose name edit
    // holds the name without its tag.
    FrNotify(text, kCtlTextMlNotifyLink, 1, 1);
    EXPECT_EQ(77u, s_selectedByName);
    EXPECT_EQ(int32_t(kGmChatStateLog), Chat()->state);
    FrNotify(text, kCtlTextMlNotifyLink, 1, 0);
    EXPECT_EQ(int32_t(kGmChatTabWhisper), Chat()->tab);
    EXPECT_EQ(int32_t(kGmChatStateInput), Chat()->state);
    EXPECT_EQ(L"Foo Bar", EditText(Name()));
    EXPECT_EQ(Message(), FrGetFocus());
}

}  // namespace

namespace {

// The typed text's colour: white while blocked or for a command, else the
// tab's channel colour.
TEST_F(GmChat, TypedTextColourByTab) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    s_unrestricted = 1;
    Open();
    // Colours are read back through kGmChatNotifyColour. Tabs 1 to 4 expect their channel's name
    // colour from ChannelColours (tab 2 is channel 9, giving 0xFF00FF60), while tabs 0 and 5
    // expect their channel's text colour.
    static const struct {
        uint32_t tab;
        const wchar_t* text;
        uint32_t colour;
    } kCases[] = {
        {0, L"hi", 0xFFFFFFFF}, {1, L"hi", 0xFFFFC060}, {2, L"hi", 0xFF00FF60}, {3, L"hi", 0xFF80C0FF},
        {4, L"hi", 0xFFFFC0C4}, {5, L"hi", 0xFFE0E0E0}, {2, L"/dance", 0xFFFFFFFF}, {2, L"\xE000", 0xFFFFFFFF},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tab);
        GmChatSetState(Chat(), kGmChatStateInput, int32_t(c.tab));
        Type(c.text);
        uint32_t colour = 0;
        FrNotify(Message(), kGmChatNotifyColour, {}, &colour);
        EXPECT_EQ(c.colour, colour);
    }
}

// Code 71 focuses the empty name edit on the whisper tab, else the message.
TEST_F(GmChat, FocusTheInput) {
    s_numbers[kGmChatPrefState] = kGmChatStateInput;
    Open();
    // On tab 0 the focus goes to the message; on the whisper tab with an empty name it goes to the
    // name edit.
    FrSend(frame, kGmChatFocusInput);
    EXPECT_EQ(Message(), FrGetFocus());
    FrSetFocus(0);
    GmChatSetState(Chat(), kGmChatStateInput, int32_t(kGmChatTabWhisper));
    FrSend(frame, kGmChatFocusInput);
    EXPECT_EQ(Name(), FrGetFocus());
}

}  // namespace
