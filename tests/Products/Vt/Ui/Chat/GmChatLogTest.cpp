/*
 * Tests the chat log in two layers. GmChatLogText calls GmChatLogRewrite directly: the user text
 * after a "<quote>" marker becomes length-quoted runs, bracketed name;code skill templates become
 * numbered anchors that the rewrite also returns as link records, and filtered words are masked or
 * whole lines emptied. GmChatLog then opens a log frame, broadcasts encoded chat lines and reads
 * each line item back. It checks the shown text, channel hiding, reuse of the oldest line, the
 * scroll position, time stamps and fading between compact and full mode.
 */
#include "CtlTextMl.h"
#include "GmChatTestSupport.h"
#include "AcctTemplate.h"
#include "CommCli.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FrContent.h"
#include <cmath>

namespace {

using namespace GmChatTest;

// Link prefixes indexed by link kind; kind 0 skill links show "Skills: " inside their opening
// anchor.
const wchar_t* const kPrefixes[2] = {L"Skills: ", L"Gear: "};

// Builds a valid skill code from a template with only the primary field set.
std::wstring SkillCode() {
    AcctSkillTemplate skill{};
    skill.primary = 1;
    Array<wchar_t> text;
    AcctTemplateSkillToText(&skill, &text);
    // The code is copied out before Free releases the buffer it points into.
    std::wstring code(text.Data());
    text.Free();
    return code;
}

// Q gives the rewrite's form of one run, for example Q(L"hi ") is "<quote=3>hi ".
std::wstring Q(const std::wstring& run) { return L"<quote=" + std::to_wstring(run.size()) + L">" + run; }

std::wstring Rewritten(const std::wstring& in, uint32_t channel, std::vector<GmChatLogLink>* found = nullptr,
                       const wchar_t* const* prefixes = kPrefixes) {
    Array<wchar_t> text;
    // The size + 1 count copies the terminating null, so the rewritten text can be read back as a
    // C string.
    text.AddRange(in.c_str(), uint32_t(in.size() + 1));
    Array<GmChatLogLink> links;
    uint32_t n = GmChatLogRewrite(&text, channel, prefixes, &links);
    // The rewrite returns the number of links it made, which must equal the number of records it
    // added.
    EXPECT_EQ(links.Count(), n);
    if (found)
        found->assign(links.Data(), links.Data() + links.Count());
    std::wstring out(text.Data());
    text.Free();
    links.Free();
    return out;
}

// The part before the quote marker; every expected output keeps it unchanged.
const std::wstring kHead = L"<a=1>Sender</a>: ";

// The rules alone, with the doubles' filter and the real template codes.
struct GmChatLogText : testing::Test {
    // No frames are made here; only the services are installed for the rewrite's filter and
    // template codes.
    void SetUp() override { GmChatSetServices(&kServices); }
    void TearDown() override { GmChatSetServices(nullptr); }
};

// A user's text: a word, a space, a bracketed name and code, a space and a
// word; the runs each channel and code give.
TEST_F(GmChatLogText, RunsOfUserText) {
    const std::wstring code = SkillCode();
    // A link is three anchors with the same number: the "[" and prefix and the "]" in @Quest
    // colour, and the quoted name in the channel's own colour, written as a decimal number.
    const std::wstring colour = std::to_wstring(0xFFE0E0E0u);  // channel 0's text
    const std::wstring link = L"<a=2 color=@Quest>[Skills: </a><a=2 color=" + colour +
                              L"><quote=5>Build</a><a=2 color=@Quest>]</a>";
    const struct {
        const char* what;
        uint32_t channel;
        std::wstring user, expected;
        uint32_t links;
    } kCases[] = {
        {"a valid skill code", 0, L"hi [Build;" + code + L"] there", Q(L"hi ") + link + Q(L" there"), 1},
        {"an invalid code", 0, L"hi [Build;!!] there", Q(L"hi [Build;!!] there"), 0},
        {"an empty name", 0, L"hi [;" + code + L"] there", Q(L"hi [;" + code + L"] there"), 0},
        {"an empty code", 0, L"hi [Build;] there", Q(L"hi [Build;] there"), 0},
        {"no semicolon", 0, L"hi [Build there", Q(L"hi [Build there"), 0},
        {"no closing bracket", 0, L"hi [Build;" + code + L" there", Q(L"hi [Build;" + code + L" there"), 0},
        {"channel 3 makes no links", 3, L"hi [Build;" + code + L"] darn", Q(L"hi [Build;" + code + L"] ----"), 0},
        {"channel 12 makes no links", 12, L"hi [Build;" + code + L"]", Q(L"hi [Build;" + code + L"]"), 0},
        {"markup stays literal", 0, L"<b>bold</b><quote=1>", Q(L"<b>bold</b><quote=1>"), 0},
        {"paragraphs on channel 11", 11, L"a<p>b", Q(L"a") + Q(L"b"), 0},
        {"a lone tag on channel 11", 11, L"<p>", Q(L""), 0},
        {"a word the filter censors", 9, L"oh darn", Q(L"oh ----"), 0},
        {"a text the filter suppresses", 0, L"hush now", L"", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<GmChatLogLink> links;
        // Each case's line is kHead, the marker and the user text, run through the rewrite as a
        // channel line.
        std::wstring out = Rewritten(kHead + L"<quote>" + c.user, c.channel, &links);
        // A suppressed text empties the whole line, kHead included.
        EXPECT_EQ(c.expected.empty() ? L"" : kHead + c.expected, out);
        ASSERT_EQ(c.links, links.size());
        if (c.links) {
            // The record carries the anchor number, kind 0, the code and the unfiltered-looking
            // name "Build".
            EXPECT_EQ(2u, links[0].anchor);
            EXPECT_EQ(0u, links[0].kind);
            EXPECT_EQ(code, links[0].code);
            EXPECT_STREQ(L"Build", links[0].name);
        }
    }
}

// Anchors count up from 2; the name inside a link is filtered and its
// length quoted after filtering; a text without the marker is left alone.
TEST_F(GmChatLogText, LinksNumberUpAndTextsWithoutMarkerStay) {
    const std::wstring code = SkillCode();
    std::vector<GmChatLogLink> links;
    // The second link's name "darn" is censored to "----" both in its record and in the text, and
    // its anchor is 3.
    std::wstring out = Rewritten(kHead + L"<quote>[a;" + code + L"][darn;" + code + L"]", 0, &links);
    ASSERT_EQ(2u, links.size());
    EXPECT_EQ(2u, links[0].anchor);
    EXPECT_EQ(3u, links[1].anchor);
    EXPECT_STREQ(L"----", links[1].name);
    EXPECT_NE(std::wstring::npos, out.find(L"<a=3 color=@Quest>[Skills: </a>"));
    EXPECT_EQ(std::wstring::npos, out.find(L"darn"));

    // Without the quote marker the text comes back unchanged, markup included.
    EXPECT_EQ(L"plain <b>text</b>", Rewritten(L"plain <b>text</b>", 0));
}

// Until the link prefix texts have arrived a link stays plain text: the
// prefix comes with the language's strings, the code with the user.
TEST_F(GmChatLogText, LinkWithoutItsPrefixStaysPlain) {
    const std::wstring code = SkillCode();
    // Empty prefix strings leave the bracketed code as one plain run with no link record.
    const wchar_t* const none[2] = {L"", L""};
    std::vector<GmChatLogLink> links;
    std::wstring user = L"[Build;" + code + L"]";
    EXPECT_EQ(kHead + Q(user), Rewritten(kHead + L"<quote>" + user, 0, &links, none));
    EXPECT_TRUE(links.empty());
}

// Opens the log frame at 600 by 400; its first child is a view whose content is the frame list of
// lines, and each line's first child holds the text.
class GmChatLog : public GmChatFixture {
protected:
    HFrame log = 0;
    void Open() {
        log = FrCreate(0, 0, kGmChatChildLog, GmChatLogProc, 0, L"Log");
        FrSetRect(log, Vec2{0, 0}, Vec2{600, 400});
        Draw(16);
    }
    HFrame List() const { return CtlViewGetContent(FrGetChild(log, 0)); }
    // Returns null when the list has no item with that id.
    HFrame Line(int32_t id) const { return CtlFrameListGetItem(List(), id); }
    static const uint16_t* Encoded(const std::wstring& message) {
        // String 1643 takes the sender, formatted by string 8, as its first argument and the
        // message as its second; the shown lines show that this produces kHead followed by the
        // quoted message.
        return TextEncodeStringArgs(1643, 10, TextEncodeStringArgs(8, 7, L"Sender", 0), 8, message.c_str(), 0);
    }
    void Say(uint32_t channel, const std::wstring& message) {
        CommCliChatLine line = {channel, Encoded(message)};
        FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&line), 0);
        Draw(16);
    }
    std::wstring Shown(int32_t id) const {
        Array<wchar_t> text;
        CtlTextMlGetText(FrGetChild(Line(id), 0), &text);
        // An empty Array yields an empty string, so Data() is never read when it is empty.
        std::wstring out(text.Count() ? text.Data() : L"");
        text.Free();
        return out;
    }
    // The lines' ids from the first in list order.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> ids;
        HFrame frame = 0;
        int32_t id = -1;
        // Walks from the first item, following each item's successor until the list returns no
        // frame.
        CtlFrameListFindItem(List(), kCtlFrameListFirst, 0, &frame, &id);
        while (frame) {
            ids.push_back(id);
            HFrame next = 0;
            int32_t nextId = -1;
            CtlFrameListFindItem(List(), kCtlFrameListAfter, id, &next, &nextId);
            frame = next;
            id = nextId;
        }
        return ids;
    }
};

TEST_F(GmChatLog, LineShowsTheUserTextLiterallyInItsChannelColours) {
    Open();
    Say(9, L"<b>hi</b>");
    ASSERT_TRUE(Line(0));
    EXPECT_EQ(kHead + Q(L"<b>hi</b>"), Shown(0));
    // The line's user data holds its channel.
    EXPECT_EQ(9u, FrGetUserData(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(0)));
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(Line(0)));
}

// A line on kCtChatChannelNotStored adds nothing, so the next line still gets id 0.
TEST_F(GmChatLog, ErrorLinesAreNeverAdded) {
    Open();
    Say(kCtChatChannelNotStored, L"boom");
    EXPECT_FALSE(Line(0));
    Say(3, L"fine");
    EXPECT_TRUE(Line(0));
    EXPECT_FALSE(Line(1));
}

TEST_F(GmChatLog, ClickOnTemplateLinkBroadcastsIt) {
    Open();
    const std::wstring code = SkillCode();
    Say(0, L"see [Build;" + code + L"] now");
    ASSERT_NE(std::wstring::npos, Shown(0).find(L"<a=2 color=@Quest>[Skills: </a>"));
    // Notifying the text control of link 2 acts as a click; a single templates event carries the
    // link's code, name and kind.
    FrNotify(FrGetChild(Line(0), 0), kCtlTextMlNotifyLink, 2, 0);
    ASSERT_EQ(1u, s_events.size());
    EXPECT_EQ(kTemplatesEvtCode.code, s_events[0].code);
    EXPECT_EQ(code, s_events[0].a);
    EXPECT_EQ(L"Build", s_events[0].b);
    EXPECT_EQ(0u, s_events[0].kind);  // kind 0 and a leading 0 word
}

// A line emptied by the filter is still added but hidden, so the next line takes id 1.
TEST_F(GmChatLog, LineEmptyAfterFilteringIsHidden) {
    Open();
    Say(0, L"hush");
    Say(0, L"fine");
    EXPECT_FALSE(FrIsShown(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(1)));
}

// Setting channel 3's flag hides its lines at once, including those that arrive while it is set;
// clearing the flag shows them again.
TEST_F(GmChatLog, HiddenChannelHidesAtOnceAndComesBack) {
    Open();
    Say(3, L"local");
    Say(9, L"guild");
    SetFlag(CtChatLogGetChannelFlag(3), 1);
    EXPECT_FALSE(FrIsShown(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(1)));
    Say(3, L"while hidden");
    EXPECT_FALSE(FrIsShown(Line(2)));
    SetFlag(CtChatLogGetChannelFlag(3), 0);
    EXPECT_TRUE(FrIsShown(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(2)));
}

TEST_F(GmChatLog, ThirteenthLineOfFullLogReusesTheOldest) {
    Open();
    // The lines are broadcast with no Draw in between and laid out by a single Draw.
    for (uint32_t n = 0; n < kCtChatLogLines; ++n) {
        CommCliChatLine line = {0, Encoded(L"line " + std::to_wstring(n))};
        FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&line), 0);
    }
    Draw(16);
    ASSERT_TRUE(Line(int32_t(kCtChatLogLines - 1)));
    Say(0, L"newest");
    // The full log reuses the oldest item, id 0, instead of adding another; that item moves to the
    // end, so the order starts at id 1.
    EXPECT_FALSE(Line(int32_t(kCtChatLogLines)));
    std::vector<int32_t> order = Order();
    ASSERT_EQ(size_t(kCtChatLogLines), order.size());
    EXPECT_EQ(1, order.front());
    EXPECT_EQ(0, order.back());
    EXPECT_EQ(kHead + Q(L"newest"), Shown(0));
}

// In full mode, scrolled back, the oldest line's reuse moves the position
// back by its height: the lines in view stay where they are.
TEST_F(GmChatLog, FullModeScrolledBackKeepsTheVisibleLines) {
    Open();
    FrSend(log, kGmChatLogSetFull, 1u);
    for (uint32_t n = 0; n < kCtChatLogLines; ++n) {
        CommCliChatLine line = {0, Encoded(L"line " + std::to_wstring(n))};
        FrBroadcast(kCommCliEventChatLine.code, uintptr_t(&line), 0);
    }
    Draw(16);
    Draw(16);
    HFrame view = FrGetChild(log, 0);
    CtlViewScrollState state{};
    CtlViewGetVScroll(view, &state);
    // The lines must overflow the view by enough to scroll back 100 units.
    ASSERT_GT(state.max, state.page + 200) << "the lines overflow the view";
    CtlViewSetScrollPos(view, 100);
    CtlViewGetVScroll(view, &state);
    ASSERT_EQ(100u, state.position);
    FrRect rect{};
    CtlFrameListGetItemRect(List(), 0, &rect);
    int32_t height = int32_t(std::lround(rect.y1 - rect.y0));
    ASSERT_GT(height, 0);
    Say(0, L"newest");
    CtlViewGetVScroll(view, &state);
    EXPECT_EQ(uint32_t(100 - height), state.position);
}

TEST_F(GmChatLog, TimeStampsPrefixEveryLineAtOnce) {
    // These lines are stored before the log opens, and the log shows them when it is created.
    CtChatLogAddLine(Encoded(L"one"), 0);
    CtChatLogAddLine(Encoded(L"two"), 9);
    Open();
    ASSERT_EQ(kHead + Q(L"one"), Shown(0));
    s_flags[kGmChatFlagTimeStamps] = 1;
    PrChange change = {kGmChatFlagTimeStamps, 1};
    FrBroadcast(kPrEvtFlagChanged.code, uintptr_t(&change), 0);
    Draw(16);
    // A stamp begins with "T", the stamp colour in decimal and a bar, and it is put in front of
    // every line when the flag change is broadcast.
    const std::wstring stamp = L"T" + std::to_wstring(0xC8FFFFFFu) + L"|";
    for (int32_t id : {0, 1}) {
        SCOPED_TRACE(id);
        std::wstring shown = Shown(id);
        EXPECT_EQ(0u, shown.find(stamp)) << std::string(shown.begin(), shown.end());
        EXPECT_NE(std::wstring::npos, shown.find(id ? L"two" : L"one"));
    }
}

TEST_F(GmChatLog, StoredLinesReturnFadedUntilFullMode) {
    CtChatLogAddLine(Encoded(L"old"), 0);
    Open();
    ASSERT_TRUE(Line(0));
    // Stored lines come back with the faded flag set and alpha 0; compact mode hides them and full
    // mode shows them again at alpha 1.
    EXPECT_EQ(1u, FrSend(Line(0), kGmChatLineGetFaded));
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(Line(0)));
    FrSend(log, kGmChatLogSetFull, 0u);
    EXPECT_FALSE(FrIsShown(Line(0)));
    FrSend(log, kGmChatLogSetFull, 1u);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(0)));
}

TEST_F(GmChatLog, NewLineFadesAfterItsTimeInCompactMode) {
    Open();
    Say(0, L"hello");
    // After 18000 ms the line is not yet faded; at 18600 it is flagged, at 19600 its alpha is
    // partway, and at 21600 it is 0.
    Draw(18000);
    EXPECT_EQ(0u, FrSend(Line(0), kGmChatLineGetFaded));
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(Line(0)));
    Draw(600);  // past 18.5 s: the fade starts
    EXPECT_EQ(1u, FrSend(Line(0), kGmChatLineGetFaded));
    Draw(1000);
    float midway = FrGetAlpha(Line(0));
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 1.0f);
    Draw(2000);
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(Line(0)));
}

TEST_F(GmChatLog, NewLineStaysInFullMode) {
    Open();
    FrSend(log, kGmChatLogSetFull, 1u);
    Say(0, L"hello");
    Draw(19000);
    Draw(3000);
    // Full mode sets the faded flag after the line's time, but it keeps the line shown at alpha 1.
    EXPECT_EQ(1u, FrSend(Line(0), kGmChatLineGetFaded));
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(Line(0)));
    EXPECT_TRUE(FrIsShown(Line(0)));
}

}  // namespace
