#include "FeatBoard.h"
#include "UiAllStrings.h"
#include "Array.h"
#include "ChCli.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrText.h"
#include "GameMsg.h"
#include "LogLines.h"
#include "MissionMsgLocal.h"
#include "MsCliLocal.h"
#include "UiTestNames.h"
#include "FrNonclient.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace MissionMsg;

constexpr const wchar_t* kSent = L"MsCliSend93(): no game connection, message 0x93 dropped";

// The feat board on the control fixture with a map client whose feat lists
// each test fills as the server would.
class FeatBoard : public UiTest::UiAllTexts {
protected:
    MsCli::CContext* mission = nullptr;
    HFrame board = 0;
    LogLines log;

    void SetUp() override {
        texts = {{27505, L"#%num1%"}, {4, L"%num1%"}, {8, L"%str1%"}, {34034, L"%str1% %str2% %num1%"},
                 {31715, L"Weekly"}, {2729, L"%str1%"}};
        UiAllTexts::SetUp();
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
    }
    void TearDown() override {
        if (board && FrIsValid(board))
            FrDestroy(board);
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        UiAllTexts::TearDown();
    }

    // An entry of feat 3 as message 0x197 brings it; names are its members.
    static void Entry(uint32_t category, uint32_t position, const std::vector<std::wstring>& names = {},
                      uint32_t feat = 3) {
        std::vector<uint8_t> bytes(GameMsgRecordSize(k197));
        auto put = [&](uint32_t field, const void* data, size_t size) {
            memcpy(bytes.data() + GameMsgFieldOffset(k197, field), data, size);
        };
        const uint32_t code = 0x197, detail = names.empty() ? 0 : 1, score = 100 - position;
        const uint32_t count = uint32_t(names.size());
        const std::wstring name = L"Team " + std::to_wstring(position);
        put(0, &code, 4);
        put(1, &feat, 4);
        put(2, &detail, 4);
        put(3, &category, 4);
        put(4, &position, 4);
        put(5, &score, 4);
        put(6, name.c_str(), (name.size() + 1) * 2);
        put(7, &count, 4);
        for (size_t i = 0; i < names.size(); ++i)
            memcpy(bytes.data() + GameMsgFieldOffset(k197, 8) + i * 40, names[i].c_str(), (names[i].size() + 1) * 2);
        MsCliOnMsg197(bytes.data(), nullptr);
    }
    static void Done(uint32_t category, uint32_t feat = 3) {
        const uint32_t record[3] = {0x198, feat, category};
        MsCliOnMsg198(record, nullptr);
    }
    void Open(uint32_t feat = 3) {
        board = FrCreate(parent, 0x20, 16, FeatBoardProc, 0, nullptr);
        FrSetRect(board, {100, 60}, {500, 600});
        const ChCliAgentValueEvent show = {0, feat};
        FrSendEvent(board, kChCliEventFeatBoard, &show);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }
    HFrame Pages() const { return FrGetChild(board, kFeatBoardChildPages); }
    HFrame Rows(uint32_t category) const {
        HFrame page = 0;
        FrSend(Pages(), kCtlPageGetFrame, category, &page);
        return FrGetChild(CtlViewGetContent(page), kFeatPageChildList);
    }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    static std::wstring Text(HFrame text) {
        TextCacheTick(32);
        Array<wchar_t> out;
        CtlTextGetDisplayText(text, &out);
        return out.Count() ? out.Data() : L"";
    }
    // Per row: "picture" or its number text, then its font.
    std::vector<std::wstring> Shown(uint32_t category) const {
        Settle();
        std::vector<std::wstring> out;
        for (HFrame row : Items(Rows(category))) {
            HFrame number = FrGetChild(row, kFeatEntryChildNumber);
            out.push_back((FrGetChild(row, kFeatEntryChildPicture) ? std::wstring(L"picture") : Text(number)) + L"/" +
                          std::to_wstring(FrGetFont(FrGetChild(row, kFeatEntryChildName))));
        }
        return out;
    }
};

// Five entries: pictures for the first three places, then the numbers;
// fonts 8, 7, 7, 0, 0.
TEST_F(FeatBoard, FiveEntriesShowPicturesThenNumbers) {
    Open();
    for (uint32_t p = 0; p < 5; ++p)
        Entry(0, p);
    Done(0);
    EXPECT_EQ((std::vector<std::wstring>{L"picture/8", L"picture/7", L"picture/7", L"#4/0", L"#5/0"}), Shown(0));
    EXPECT_EQ(L"98", Text(FrGetChild(Items(Rows(0))[2], kFeatEntryChildScore)));
}

// The stripe of an even row runs under the whole row: drawn from the
// client's corner, it is placed back by the row's insets (20 left, 4 below).
TEST_F(FeatBoard, StripeCoversTheWholeRow) {
    Open();
    Entry(0, 0);
    Done(0);
    HFrame row = Items(Rows(0))[0];
    FrLayoutAll();
    Paint();
    const FrRect& frame = FrGetRecord(row)->rect.frame;
    ASSERT_GT(frame.x1 - frame.x0, 40.0f);
    ASSERT_EQ(1u, Layer(row, 0).Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(Layer(row, 0)[0]), false);
    EXPECT_FLOAT_EQ(-20, r.x0);
    EXPECT_FLOAT_EQ(-4, r.y0);
    EXPECT_NEAR(frame.x1 - frame.x0 - 20, r.x1, 1);
    EXPECT_NEAR(frame.y1 - frame.y0 - 4, r.y1, 1);
}

// A page shows the entries up to the first gap.
TEST_F(FeatBoard, AGapEndsThePage) {
    Open();
    for (uint32_t p : {0u, 1u, 3u})
        Entry(0, p);
    Done(0);
    EXPECT_EQ(2u, Items(Rows(0)).size());
}

// A list-ready event fills its own category's page whichever is shown; one
// for another feat, or for a feat or category the board has no page for,
// changes nothing.
TEST_F(FeatBoard, ListEventsFillTheirOwnPage) {
    Open();
    Entry(2, 0);
    Entry(2, 1);
    Done(2);
    EXPECT_EQ(2u, Items(Rows(2)).size());
    EXPECT_EQ(0u, Items(Rows(0)).size());
    Entry(0, 0, {}, 4);
    Done(0, 4);
    EXPECT_EQ(0u, Items(Rows(0)).size());
    const MsCliFeatListEvent bad[] = {{3, 3}, {13, 0}};
    for (const auto& b : bad)
        FrBroadcast(kMsCliEventFeatList, &b);
    const ChCliAgentValueEvent show = {0, 40};
    FrBroadcast(kChCliEventFeatBoard, &show);
    EXPECT_EQ(2, log.Count(L"has no"));
    EXPECT_EQ(2u, Items(Rows(2)).size());
}

// The character client's agent notice of kind 2 names the feat to show: the
// board then fills its pages from that feat's lists, and a feat without a
// row leaves the board as it was.
TEST_F(FeatBoard, CharacterNoticeShowsItsFeat) {
    Open();
    ASSERT_TRUE(ChCliRecvAgentNotice(0, 2, 4));
    Entry(0, 0, {}, 4);
    Entry(0, 1, {}, 4);
    Done(0, 4);
    EXPECT_EQ(2u, Items(Rows(0)).size());
    ASSERT_TRUE(ChCliRecvAgentNotice(0, 2, 40));
    EXPECT_EQ(1, log.Count(L"feat 40 has no row"));
    Entry(1, 0, {}, 4);
    Done(1, 4);
    EXPECT_EQ(1u, Items(Rows(1)).size());
}

// Showing a feat asks for the current page; picking a tab asks at once and
// starts the 30-second wait again.
TEST_F(FeatBoard, NewTabRequestsAtOnce) {
    Open();
    EXPECT_EQ(1, log.Count(kSent));
    log.Clear();
    FrTimerRun(20.0f);
    EXPECT_EQ(0, log.Count(kSent));
    FrNotify(Pages(), kCtlPageNotifySelected, 1);
    EXPECT_EQ(1, log.Count(kSent));
    FrTimerRun(20.0f);
    EXPECT_EQ(1, log.Count(kSent));
    FrTimerRun(10.5f);
    EXPECT_EQ(2, log.Count(kSent));
}

// Shown for an active character, the board takes the character client's
// encoded name as its caption.
TEST_F(FeatBoard, CaptionIsTheCharactersName) {
    UiTestNamedCharacter character(L"Kestrel [Vane]");
    Open();
    const ChCliAgentValueEvent show = {UiTestNamedCharacter::kAgent, 3};
    FrSendEvent(board, kChCliEventFeatBoard, &show);
    Settle();
    EXPECT_EQ(std::wstring(L"Kestrel [Vane]"), FrGetCaption(board));
    FrDestroy(board);
    board = 0;
}

// The tooltip of position 7: picture 3 and "#8" in its summary line; names
// that do not fit start a new line at the left with their bullet hidden;
// the text column at least 224 wide and the tooltip at least 96 high.
TEST_F(FeatBoard, DetailFlowsItsNames) {
    Entry(1, 7, {L"Ann", L"Bartholomew Longname of the Western Marches", L"Cy", L"Dee"});
    const uint32_t data[3] = {3, 1, 7};
    HFrame tip = FrCreate(parent, 0, 9, FeatDetailProc, uintptr_t(data), nullptr);
    Vec2 size = {0, 0};
    FrMeasure(&size, tip, {0, 0});
    FrSetRect(tip, {100, 100}, size);
    Settle();
    EXPECT_GE(size.x, 292.0f);
    EXPECT_GE(size.y, 96.0f);
    EXPECT_EQ(L" #8 93", Text(FrGetChild(tip, 1)));  // category 1's tab text is empty here
    std::vector<float> lefts, bottoms;
    for (int32_t id = 3; id <= 6; ++id) {
        Vec2 position = {0, 0};
        FrGetPlacementInfo(FrGetChild(tip, id), &position, nullptr, nullptr, nullptr);
        lefts.push_back(position.x);
        bottoms.push_back(position.y);
    }
    // "Ann" then the long name on the same line or on its own; every name
    // that starts a line sits at the first name's left edge.
    int lines = 1;
    for (int32_t id = 4; id <= 6; ++id) {
        const bool newLine = bottoms[id - 3] < bottoms[id - 4];
        SCOPED_TRACE(id);
        EXPECT_EQ(newLine, !FrIsShown(FrGetChild(tip, id + 7)));
        lines += newLine;
        if (newLine)
            EXPECT_FLOAT_EQ(lefts[0], lefts[id - 3]);
        else
            EXPECT_GT(lefts[id - 3], lefts[id - 4]);
    }
    EXPECT_GE(lines, 2);
    FrDestroy(tip);
}

// An entry without members lays out without name rows.
TEST_F(FeatBoard, DetailWithoutMembers) {
    Entry(0, 1);
    const uint32_t data[3] = {3, 0, 1};
    HFrame tip = FrCreate(parent, 0, 9, FeatDetailProc, uintptr_t(data), nullptr);
    Vec2 size = {0, 0};
    FrMeasure(&size, tip, {0, 0});
    FrSetRect(tip, {100, 100}, size);
    Settle();
    EXPECT_FALSE(FrGetChild(tip, 3));
    EXPECT_TRUE(FrGetChild(tip, 1));
    EXPECT_GE(size.y, 96.0f);
    FrDestroy(tip);
}

}  // namespace
