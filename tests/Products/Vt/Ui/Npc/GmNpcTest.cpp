/*
 * Tests the NPC dialogue window procedure GmNpcInteractProc against a fixed text table and service
 * doubles that record what it asks of them. SetUp fills the texts and installs kDoubles through
 * GmNpcDialogSetServices, so sends land in s_sent, page prompts land in s_pages, and name queries
 * return fixed encoded names; TearDown removes the doubles. Each test opens the window with Open
 * and feeds choices with Offer as broadcast notices. It then reads the result back by walking the
 * content's children (Choices, ChoiceOf) or the window's bottom buttons (BottomValues). Settle
 * runs after each step so that decoded texts reach their frames before any check.
 */
#include "GmNpc.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "LogLines.h"
#include "TextApi.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include "UiTestNames.h"
#include <algorithm>
#include <string>
#include <vector>

// The NPC dialogue window on the product texts, its sends, name queries
// and link prompt going to doubles.
namespace {

using namespace UiTest;
using CtlTest::kLeft;
using CtlTest::kLeftBit;

// One recorded call to a send double; kind tells which of the two send services was called, so a
// test can check that the dialogue's kind chose the route.
struct Sent {
    uint32_t kind;  // 0 gadget, 1 agent
    uint32_t value;
};
// File-level so the capture-less lambdas in kDoubles can reach them; cleared in SetUp and again
// inside the tests that open several windows.
std::vector<Sent> s_sent;
std::vector<uint32_t> s_pages;
// The answer of the view query double; tests set it false to open a dialogue whose speaker has no
// view.
bool s_hasView = true;

// Entries follow the field order of GmNpcDialogServices: the first send double records kind 1 and
// the second kind 0, and both report success by returning 1.
const GmNpcDialogServices kDoubles = {
    [](uint32_t v) {
        s_sent.push_back({1, v});
        return 1u;
    },
    [](uint32_t v) {
        s_sent.push_back({0, v});
        return 1u;
    },
    [](uint32_t) { return s_hasView; },
    // Encoded, as the character and gadget clients hand names out.
    [](uint32_t) { return UiTestEncodedName(L"Warden Ila"); },
    [](uint32_t) { return UiTestEncodedName(L"Old Lever"); },
    [](uint32_t page) { s_pages.push_back(page); },
};

// Text ids filled in SetUp; kTextChoice + n holds "Answer n" for n from 0 to 9.
enum : uint32_t {
    kTextPlain = 70001,      // no markup choices
    kTextMarkup = 70002,     // two markup choices: 5 and 127
    kTextMarkupOther = 70003,  // one markup choice: 130
    kTextLong = 70004,       // many lines
    kTextChoice = 70010,     // choice captions 70010 + n
};

class GmNpc : public UiAllTexts {
protected:
    HFrame window = 0;

    void SetUp() override {
        texts[8] = L"%str1%";  // the text of the names
        texts[kTextPlain] = L"Well met, traveller.";
        texts[kTextMarkup] = L"Will you help? <a=5>Gladly</a> <a=127>Not now</a>";
        texts[kTextMarkupOther] = L"Changed my mind. <a=130>Trade</a>";
        // Sixty lines, each ending in a break, so the text measures taller than the 350 the view
        // asks for at most.
        std::wstring lines;
        for (int i = 0; i < 60; ++i)
            lines += L"A long tale of the old road, line " + std::to_wstring(i) + L".<br>";
        texts[kTextLong] = lines;
        for (uint32_t n = 0; n < 10; ++n)
            texts[kTextChoice + n] = L"Answer " + std::to_wstring(n);
        // Caption 9 is replaced by one too long for a 250 wide button; Offer never reaches it
        // because value % 9 is at most 8.
        texts[kTextChoice + 9] = std::wstring(L"A very long answer that cannot fit on one line of a two hundred and "
                                              L"fifty unit wide button, so it wraps onto more lines");
        UiAllTexts::SetUp();
        s_sent.clear();
        s_pages.clear();
        s_hasView = true;
        // Installed after the base SetUp, so every window a test creates talks to the doubles.
        GmNpcDialogSetServices(&kDoubles);
    }
    void TearDown() override {
        // A test may already have closed or destroyed the window (value 128 closes it, the looping
        // tests destroy it), hence the validity check.
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmNpcDialogSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    // Defaults are kind 1 (the agent route) and agent 61, at (300, 100) with size 400 x 500; the
    // handle is also kept in window for TearDown and the helpers.
    HFrame Open(uint32_t body, uint32_t kind = 1, uint32_t agent = 61, Vec2 size = {400, 500}) {
        const NpcDialogRecord record = {kind, agent, TextEncodeString(body)};
        window = FrCreate(parent, 0x20, 43, GmNpcInteractProc, uintptr_t(&record), L"NPCInteract");
        FrSetRect(window, {300, 100}, size);
        Settle();
        return window;
    }
    // Two rounds of cache tick and layout, so texts that load during the first round are laid out
    // before a test reads sizes or children.
    static void Settle() {
        TextCacheTick(32);
        FrLayoutAll();
        TextCacheTick(32);
        FrLayoutAll();
    }
    // The caption id is caption + value % 9; for example value 41 gives 70010 + 5, "Answer 5", and
    // value 128 gives 70010 + 2. extra carries the page for link choices (type 28).
    void Offer(uint32_t type, uint32_t value, uint32_t extra = 0, uint32_t caption = kTextChoice) {
        const NpcChoiceRecord record = {type, TextEncodeString(caption + value % 9), value, extra};
        FrBroadcast(kChCliEventNpcNotice.code, uintptr_t(&record), 0);
        Settle();
    }
    HFrame View() const { return FrGetChild(window, kGmNpcChildView); }
    HFrame Content() const { return CtlViewGetContent(View()); }
    // The choices in the content's order, as "id:value".
    std::vector<std::string> Choices() const {
        std::vector<std::string> out;
        for (HFrame c = FrGetChildByOrder(Content(), kFrFirstChild, 0); c;
             c = FrGetChildByOrder(Content(), kFrNextChild, c)) {
            int32_t id = FrGetChildId(c);
            if (id == kGmNpcContentEventChoice || id == kGmNpcContentMarkupChoice)
                out.push_back(std::to_string(id) + ":" + std::to_string(FrGetUserData(c)));
        }
        return out;
    }
    // Returns the first non-text child of the content whose user data equals value, or 0 when
    // there is none.
    HFrame ChoiceOf(uint32_t value) const {
        for (HFrame c = FrGetChildByOrder(Content(), kFrFirstChild, 0); c;
             c = FrGetChildByOrder(Content(), kFrNextChild, c))
            if (FrGetChildId(c) != kGmNpcContentText && FrGetUserData(c) == value)
                return c;
        return 0;
    }
    // Bottom buttons from left to right, as their values.
    std::vector<uint32_t> BottomValues() const {
        // Pairs sort by x first, so the result reads left to right whatever order the children are
        // in.
        std::vector<std::pair<float, uint32_t>> at;
        for (HFrame c = FrGetChildByOrder(window, kFrFirstChild, 0); c;
             c = FrGetChildByOrder(window, kFrNextChild, c))
            if (FrGetChildId(c) == kGmNpcChildBottom) {
                Vec2 p{};
                FrGetPlacementInfo(c, &p, nullptr, nullptr, nullptr);
                at.push_back({p.x, uint32_t(FrGetUserData(c))});
            }
        std::sort(at.begin(), at.end());
        std::vector<uint32_t> out;
        for (auto& a : at)
            out.push_back(a.second);
        return out;
    }
    // A press and release of the left button over the frame.
    void Click(HFrame frame) {
        // Layout first so the rect read next is current; the press and release both land at the
        // frame's centre.
        FrLayoutAll();
        const FrRect r = FrGetRecord(frame)->rect.frame;
        const Vec2 at = {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
        Move(at);
        Down(kLeft, at, kLeftBit);
        Up(kLeft, at, 0);
    }
};

}  // namespace

// Markup choices come first in their own order, then the event choices in
// arrival order; decoding the body again replaces only the markup ones.
TEST_F(GmNpc, MarkupChoicesFirstThenEventChoicesInArrivalOrder) {
    // The markup text yields its two choices, 5 and 127, under the markup child id, which the
    // helper prints as 2.
    Open(kTextMarkup);
    EXPECT_EQ((std::vector<std::string>{"2:5", "2:127"}), Choices());
    Offer(0, 41);
    Offer(5, 42);
    EXPECT_EQ((std::vector<std::string>{"2:5", "2:127", "1:41", "1:42"}), Choices());
    // New markup text: 5 and 127 are removed and 130 is placed ahead of the event choices, which
    // keep their order.
    CtlTextMlSetText(FrGetChild(Content(), kGmNpcContentText), TextEncodeString(kTextMarkupOther));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"2:130", "1:41", "1:42"}), Choices());
}

TEST_F(GmNpc, MarkupTypeFollowsTheValue) {
    static const struct {
        uint32_t value, type;
    } kCases[] = {{127, 26}, {128, 15}, {130, 21}, {5, 11}, {129, 11}, {0, 11}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.type, GmNpcMarkupType(c.value));
    }
}

// Type: the sheet (0 large, 1 small, -1 none) and the even index.
TEST_F(GmNpc, IconTableByType) {
    // One row per type from 0 to 29; a sheet of -1 means GmNpcChoiceIcon returns false and leaves
    // the outputs unchecked.
    static const int kIcons[30][2] = {
        {0, 20}, {0, 12}, {0, 14}, {0, 2},  {0, 16}, {0, 8},   {0, 10}, {0, 6},  {0, 22}, {0, 18},
        {0, 24}, {1, 0},  {-1, 0}, {1, 10}, {1, 12}, {1, 2},   {0, 0},  {0, 2},  {1, 4},  {1, 20},
        {1, 18}, {1, 6},  {1, 8},  {0, 4},  {1, 10}, {1, 12},  {1, 14}, {-1, 0}, {1, 16}, {-1, 0},
    };
    for (uint32_t type = 0; type < 30; ++type) {
        SCOPED_TRACE(type);
        uint32_t sheet = 9, index = 99;
        bool has = GmNpcChoiceIcon(type, &sheet, &index);
        EXPECT_EQ(kIcons[type][0] >= 0, has);
        if (has) {
            EXPECT_EQ(uint32_t(kIcons[type][0]), sheet);
            EXPECT_EQ(uint32_t(kIcons[type][1]), index);
        }
    }
    // In a window, type 0 gets an icon, type 27 gets a skill picture instead, and type 11, on the
    // small sheet, still gets an icon.
    Open(kTextPlain);
    Offer(0, 1);
    Offer(27, 2, 0);
    Offer(11, 3);
    HFrame plain = ChoiceOf(1), skill = ChoiceOf(2), small = ChoiceOf(3);
    EXPECT_TRUE(FrGetChild(plain, kGmNpcChoiceIcon));
    EXPECT_FALSE(FrGetChild(skill, kGmNpcChoiceIcon));
    EXPECT_TRUE(FrGetChild(skill, kGmNpcChoiceSkill)) << "a skill picture in place of the icon";
    EXPECT_TRUE(FrGetChild(small, kGmNpcChoiceIcon));
}

// A choice's background covers the whole button: it is drawn from the
// client's corner, so it is placed back by the insets (4 on every side).
TEST_F(GmNpc, ChoiceBackgroundCoversTheButton) {
    Open(kTextPlain);
    Offer(0, 1);
    HFrame choice = ChoiceOf(1);
    ASSERT_TRUE(choice);
    FrLayoutAll();
    Paint();
    const FrRect& frame = FrGetRecord(choice)->rect.frame;
    ASSERT_GT(frame.x1 - frame.x0, 8.0f);
    // The single model's corners are relative to the client corner, so for a button 250 wide the
    // rect runs from -4 to about 246.
    ASSERT_EQ(1u, Layer(choice, 0).Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(Layer(choice, 0)[0]), false);
    EXPECT_FLOAT_EQ(-4, r.x0);
    EXPECT_FLOAT_EQ(-4, r.y0);
    EXPECT_NEAR(frame.x1 - frame.x0 - 4, r.x1, 1);
    EXPECT_NEAR(frame.y1 - frame.y0 - 4, r.y1, 1);
}

// A click sends the value through the dialogue's kind; the window answers
// once.
TEST_F(GmNpc, ClickSendsOnceByKind) {
    static const struct {
        uint32_t kind;
        size_t sends;
    } kCases[] = {{1, 1}, {0, 1}, {2, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        s_sent.clear();
        Open(kTextPlain, c.kind);
        Offer(0, 7);
        Offer(1, 8);
        // Clicks on 7, 8 and 7 again: only the first is sent, with value 7.
        Click(ChoiceOf(7));
        Click(ChoiceOf(8));
        Click(ChoiceOf(7));
        ASSERT_EQ(c.sends, s_sent.size());
        if (c.sends) {
            EXPECT_EQ(c.kind, s_sent[0].kind);
            EXPECT_EQ(7u, s_sent[0].value);
        }
        EXPECT_TRUE(FrIsValid(window)) << "the window stays open after answering";
        // Destroyed inside the loop so the next case opens a fresh window; TearDown checks the
        // validity of the last handle.
        FrDestroy(window);
    }
}

TEST_F(GmNpc, Value128ClosesAndSendsNothing) {
    Open(kTextPlain);
    // Type 15 is what GmNpcMarkupType gives for 128.
    Offer(15, 128);
    Click(ChoiceOf(128));
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_TRUE(s_sent.empty());
}

// Type-12 choices become bottom buttons, left to right in arrival order,
// each at least 100 wide; clicking one sends its value.
TEST_F(GmNpc, BottomButtonsReadInArrivalOrder) {
    Open(kTextPlain);
    Offer(12, 21);
    Offer(0, 3);
    Offer(12, 22);
    Offer(12, 23);
    // Type 12 goes to the bottom row and not into the content list.
    EXPECT_EQ((std::vector<std::string>{"1:3"}), Choices()) << "type 12 is not in the list";
    EXPECT_EQ((std::vector<uint32_t>{21, 22, 23}), BottomValues());
    float right = 0;
    for (HFrame c = FrGetChildByOrder(window, kFrFirstChild, 0); c; c = FrGetChildByOrder(window, kFrNextChild, c)) {
        if (FrGetChildId(c) != kGmNpcChildBottom)
            continue;
        Vec2 at{}, size{}, within{};
        FrGetPlacementInfo(c, &at, &size, &within, nullptr);
        EXPECT_GE(size.x, 100.0f);
        EXPECT_FLOAT_EQ(0.0f, at.y);
        right = std::max(right, at.x + size.x);
    }
    Vec2 within{};
    FrGetPlacementInfo(View(), nullptr, nullptr, &within, nullptr);
    // Within's x equals the right edge of the rightmost button, the one for 23.
    EXPECT_FLOAT_EQ(within.x, right) << "the last to arrive stands at the right edge";
    for (HFrame c = FrGetChildByOrder(window, kFrFirstChild, 0); c; c = FrGetChildByOrder(window, kFrNextChild, c))
        if (FrGetChildId(c) == kGmNpcChildBottom && FrGetUserData(c) == 22)
            FrSend(c, kCtlBtnClick);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(22u, s_sent[0].value);
}

// A link choice asks first and sends when the prompt is answered, either
// way; a prompt raised elsewhere sends nothing.
TEST_F(GmNpc, LinkChoiceSendsWhenThePromptIsAnswered) {
    // Both answers, declined and opened, lead to the same single send.
    for (uint32_t answer : {uint32_t(kUiEvtUrlDeclined.code), uint32_t(kUiEvtUrlOpened.code)}) {
        SCOPED_TRACE(answer);
        s_sent.clear();
        s_pages.clear();
        Open(kTextPlain);
        FrBroadcast(answer, 0, 0);
        EXPECT_TRUE(s_sent.empty()) << "no link pending: a prompt of another window";
        // Type 28 with value 9 names page 17; the click prompts for that page through the page
        // double.
        Offer(28, 9, 17);
        Click(ChoiceOf(9));
        EXPECT_EQ(std::vector<uint32_t>{17}, s_pages);
        EXPECT_TRUE(s_sent.empty()) << "nothing before the answer";
        FrBroadcast(answer, 0, 0);
        ASSERT_EQ(1u, s_sent.size());
        EXPECT_EQ(9u, s_sent[0].value);
        // A third answer sends nothing more: the pending link was cleared by the first.
        FrBroadcast(answer, 0, 0);
        EXPECT_EQ(1u, s_sent.size());
        FrDestroy(window);
    }
}

// Pages above 51 have no address: such a choice is an ordinary one.
TEST_F(GmNpc, LinkChoiceBeyondTheLastPageIsSentPlain) {
    LogLines log;
    Open(kTextPlain);
    Offer(28, 4, 52);
    Click(ChoiceOf(4));
    EXPECT_TRUE(s_pages.empty());
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(4u, s_sent[0].value);
    EXPECT_EQ(1, log.Count(L"GmNpcInteractProc(): link choice 4 names page 52, sent as a plain choice", 2));
}

TEST_F(GmNpc, ChoiceWhoseTextDoesNotDecodeIsRefused) {
    LogLines log;
    Open(kTextPlain);
    const uint16_t broken[] = {0x7, 0};  // no string id before it
    const NpcChoiceRecord record = {0, broken, 5, 0};
    FrBroadcast(kChCliEventNpcNotice.code, uintptr_t(&record), 0);
    EXPECT_TRUE(Choices().empty());
    EXPECT_EQ(1, log.Count(L"GmNpcInteractProc(): a choice whose text does not decode", 2));
}

// The label needs a speaker with a view and a name; without it the view
// reaches the window's top edge.
TEST_F(GmNpc, SpeakerLabelOnlyWithAView) {
    static const struct {
        bool hasView;
        uint32_t kind, agent;
        bool label;
        const wchar_t* shown;
    } kCases[] = {{true, 1, 61, true, L"Warden Ila"}, {true, 0, 61, true, L"Old Lever"}, {false, 1, 61, false, L""},
                  {true, 1, 0, false, L""}, {true, 3, 61, false, L""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.hasView << " " << c.kind << " " << c.agent);
        s_hasView = c.hasView;
        Open(kTextPlain, c.kind, c.agent);
        const HFrame label = FrGetChild(window, kGmNpcChildLabel);
        EXPECT_EQ(c.label, label != 0);
        Array<wchar_t> text;
        if (label)
            FrSend(label, kCtlTextGetDisplay, {}, &text);
        // With no label the expected text is empty.
        EXPECT_EQ(std::wstring(c.shown), std::wstring(text.Count() ? text.Data() : L""));
        text.Free();
        Vec2 at{}, size{}, within{};
        FrGetPlacementInfo(View(), &at, &size, &within, nullptr);
        // The view's far edge, at.y + size.y, reaches within.y only when no label takes room.
        if (c.label)
            EXPECT_LT(at.y + size.y, within.y);
        else
            EXPECT_FLOAT_EQ(within.y, at.y + size.y);
        FrDestroy(window);
    }
}

TEST_F(GmNpc, NarrowWindowsWidenAndLongDialoguesScroll) {
    s_hasView = false;
    Open(kTextPlain);
    Vec2 size{};
    // Measured in 200, the window still asks for at least 272 wide.
    FrMeasure(&size, window, {200, 900});
    EXPECT_GE(size.x, 272.0f);
    FrDestroy(window);
    Open(kTextLong, 1, 61, {300, 900});
    FrMeasure(&size, window, {300, 900});
    // The window stays near 350 high, although the content measured at width 280 is taller: the
    // view scrolls.
    EXPECT_LE(size.y, 350.0f + 20) << "the view asks for 350 at most";
    Vec2 content{};
    FrMeasure(&content, Content(), {280, 0});
    EXPECT_GT(content.y, 350.0f) << "the text itself is longer";
}

TEST_F(GmNpc, LongChoiceTextWrapsAndGrowsTheButton) {
    Open(kTextPlain);
    Offer(0, 1);
    // Built by hand because Offer's modulo never reaches caption 9; its value is 30.
    const NpcChoiceRecord longOne = {0, TextEncodeString(kTextChoice + 9), 30, 0};
    FrBroadcast(kChCliEventNpcNotice.code, uintptr_t(&longOne), 0);
    Settle();
    Vec2 shortSize{}, longSize{};
    FrMeasure(&shortSize, ChoiceOf(1), {250, 0});
    FrMeasure(&longSize, ChoiceOf(30), {250, 0});
    EXPECT_LE(longSize.x, 250.0f);
    // More than one and a half times the height of the one-line button.
    EXPECT_GT(longSize.y, shortSize.y * 1.5f) << "wrapped onto more lines";
    Vec2 at{}, placed{};
    FrGetPlacementInfo(ChoiceOf(30), &at, &placed, nullptr, nullptr);
    EXPECT_LE(placed.x, 250.0f);
    EXPECT_FLOAT_EQ(longSize.y, placed.y);
}

using GmNpcDeathTest = UiFrameTest;

TEST_F(GmNpcDeathTest, WindowWithoutRecord) {
    // With no record as creation data, creation aborts with a message that contains "GmNpc".
    EXPECT_DEATH(FrCreate(0, 0x20, 43, GmNpcInteractProc, 0, nullptr), "GmNpc");
}
