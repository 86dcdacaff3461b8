#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "CtlPage.h"
#include "FrLocal.h"
#include "AtnLocal.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "FeatBoard.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GmView.h"
#include "Mem.h"
#include "MissionMsgLocal.h"
#include "MsCliLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

// The tournament window opened through its registry row on three
// tournaments, saved as "AtnListOnScreen.png" (the list under the details)
// and "AtnPairsOnScreen.png" (the viewer in paired mode: three banded
// matches, then the grey stage-2 category); and the feat board with five
// ranked entries, saved as "FeatBoardOnScreen.png".
namespace {

using namespace CtlTest;
using namespace MissionMsg;

constexpr uint32_t kStringFile = 7141;
constexpr uint32_t kStrings = 100352;

uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class AtnOnScreen : public CtlScreen {
protected:
    MsCli::CContext* mission = nullptr;
    HFrame view = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        for (uint32_t style : {1u, 2u, 3u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Body");
        std::map<uint32_t, std::wstring> texts = {
            {8, L"%str1%"}, {4, L"%num1%"}, {40, L"Close"}, {27, L"Back"}, {700, L"Summer Cup"},
            {701, L"Guild Clash"}, {702, L"Night Duel"}, {59773, L"Tournaments"}, {59774, L"View"},
            {61756, L"%str1% - %str2%"}, {59856, L"%num1% of %num2% teams"}, {62465, L"Status: %str1%"},
            {73510, L"under way, %str1%"}, {73504, L"round %num2% of %num1%"}, {69946, L"Format: %num1% %str1%"},
            {59135, L"single elimination"}, {63059, L"Round %num1%"}, {73505, L"%str1%"},
            {73507, L"Still playing"}, {73509, L"All parties"}, {59851, L"Seed"}, {59853, L"Time"},
            {59852, L"Record"}, {61754, L"Result"}, {59850, L"Team"}, {64873, L"%str1%"},
            {59857, L"%num1%-%num2%-%num3%"}, {59855, L"%num1%:%str1%"}, {61760, L"Won"}, {61761, L"Lost"},
            {63455, L"-"}, {31715, L"This week"}, {31843, L"This month"}, {58890, L"All time"},
            {32232, L"Best of the week"}, {27505, L"%num1%."}, {900, L"Most relics held"},
            {34034, L"%str1%: %str2% with %num1%"},
        };
        TestTextFile::StartStrings(kStringFile, texts, kStrings);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        mission = MsCliContextCreate();
        // Published in the mission property slot; TearDown empties the slot before destroying the
        // context, so the slot never holds a freed context.
        PropSet(kPropSlotMission, mission);
        AtnContextCreate();
        view = FrCreate(parent, kFrStyleFillParent, 6, ViewStandIn, 0, nullptr);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AtnContextDestroy();
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
    }
    // Index of the first registry row whose name matches; the loop has no other exit, so callers
    // pass names the registry holds, such as AutoTourn.
    static uint32_t Row(const wchar_t* name) {
        for (uint32_t i = 0;; ++i)
            if (std::wstring(GmViewGetRow(i)->name) == name)
                return i;
    }
    // Builds a zeroed tournament in place with fixed counts; start is seconds past kAtnUnixTo2001,
    // so Put(1, 700, 5000) starts 5000 seconds after it. The slot array grows with null entries
    // until id is a valid index, and used counts the filled slot.
    static void Put(uint32_t id, uint32_t title, uint32_t start) {
        auto* c = new (MEM_ALLOC(sizeof(MsCli::CTournament), kMemZero)) MsCli::CTournament;
        MsCliTournament& r = c->shown;
        r.slot = id, r.nameText = title, r.f4 = kAtnNoName, r.startTime = kAtnUnixTo2001 + start;
        r.f9 = 2, r.f15 = 2, r.f16 = 4, r.f18 = 2, r.f19 = 2, r.firstCount = 6, r.secondCount = 16;
        MsCli::CTournamentTable* table = MsCliMainContext()->tournaments.shown;
        while (table->slots.count <= id)
            table->slots.Add(nullptr);
        table->slots.data[id] = c;
        ++table->used;
    }
    // Fills one round of tournament id with six parties whose opponent indices pair 0 with 3, 1
    // with 4 and 2 with 5 both ways, with results alternating 1 and 2 and ranks 1 to 6. The lists
    // array grows with null entries, so Parties(2, 2) leaves rounds 0 and 1 without a list.
    static void Parties(uint32_t id, uint32_t round) {
        static const struct {
            const wchar_t* name;
            int32_t opponent;
            uint32_t result;
        } kParties[] = {{L"Iron Wolves", 3, 1}, {L"Ash Kin", 4, 2},  {L"Stone Guard", 5, 1},
                        {L"Red Hand", 0, 2},    {L"Emberfolk", 1, 1}, {L"Pilgrims", 2, 2}};
        MsCli::CTournament* t = MsCliMainContext()->tournaments.shown->slots.data[id];
        while (t->lists.count <= round)
            t->lists.Add(nullptr);
        auto* list = new (MEM_ALLOC(sizeof(MsCli::CMatchList), kMemZero)) MsCli::CMatchList;
        uint32_t rank = 0;
        for (const auto& p : kParties) {
            auto* e = static_cast<MsCliMatchEntry*>(MEM_ALLOC(sizeof(MsCliMatchEntry), kMemZero));
            wcsncpy(e->name, p.name, 31);
            e->g4 = p.opponent;
            e->g11 = 2, e->g12 = 1, e->g13 = 0, e->g14 = 1, e->g16 = 7, e->g15 = 42;
            e->g5 = 2, e->g6 = 1, e->g7 = 0, e->g8 = 1, e->g10 = 7, e->g9 = 42;
            e->g18 = 1, e->g19 = ++rank, e->g20 = p.result, e->rank = rank;
            list->entries.Add(e);
        }
        t->lists.data[round] = list;
    }
    // Feeds one feat-board record to MsCliOnMsg197 as if it were received, copying each field to
    // its offset in a record of GameMsgRecordSize bytes. Position picks the name and the score:
    // position 2 gives Stone Guard with 500 - 80 = 420. Detail is 1 only when members are given,
    // and members follow field 8 at 40-byte steps, each with its terminator.
    static void Feat(uint32_t position, const std::vector<std::wstring>& members) {
        std::vector<uint8_t> bytes(GameMsgRecordSize(k197));
        auto put = [&](uint32_t field, const void* data, size_t size) {
            memcpy(bytes.data() + GameMsgFieldOffset(k197, field), data, size);
        };
        static const wchar_t* kNames[] = {L"Iron Wolves", L"Ash Kin", L"Stone Guard", L"Red Hand", L"Emberfolk"};
        const uint32_t code = 0x197, feat = 0, detail = members.empty() ? 0 : 1, category = 0;
        const uint32_t score = 500 - 40 * position, count = uint32_t(members.size());
        const std::wstring name = kNames[position];
        put(0, &code, 4);
        put(1, &feat, 4);
        put(2, &detail, 4);
        put(3, &category, 4);
        put(4, &position, 4);
        put(5, &score, 4);
        put(6, name.c_str(), (name.size() + 1) * 2);
        put(7, &count, 4);
        for (size_t i = 0; i < members.size(); ++i)
            memcpy(bytes.data() + GameMsgFieldOffset(k197, 8) + i * 40, members[i].c_str(),
                   (members[i].size() + 1) * 2);
        MsCliOnMsg197(bytes.data(), nullptr);
    }
    // Screen rectangle of a frame: its origin from FrScreenToFrame at (0, 0), extended by its
    // placed size.
    static FrRect ScreenRect(HFrame frame) {
        Vec2 at{}, size{};
        FrScreenToFrame(&at, frame, {0, 0}, 0);
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }
    // Clamps the rectangle to the screen first, so a frame partly off screen, say with x0 at -5,
    // is counted from 0; threshold defaults to 160.
    uint32_t InkIn(const FrRect& r, uint32_t threshold = 160) const {
        auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight), threshold);
    }
    // Ticks the text cache and draws four times, so the saved image follows four cache steps
    // rather than one.
    void Shoot(const char* name) {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(32);
            Draw(name);
        }
    }
};

TEST_F(AtnOnScreen, ListThenPairedViewer) {
    // Tournaments 2 and 3 share a start time and 1 starts later, so the list order of 2 and 3
    // depends on the id tie-break.
    Put(1, 700, 5000);
    Put(2, 701, 3000);
    Put(3, 702, 3000);
    // Only tournament 2 gets a list, at round 2; list mode 0 is the paired mode, and round 1 is
    // remembered for tournament 2.
    Parties(2, 2);
    PrSetNumber(0, 0);
    AtnContextSetRound(2, 1);
    const uint32_t agent[1] = {0};
    // The agent record holds 0, so the window opens for no active character.
    HFrame window = GmViewOpenWindow(view, Row(L"AutoTourn"), 1, uintptr_t(agent));
    ASSERT_NE(0u, window);
    FrSetRect(window, {200, 40}, {560, 700});
    Shoot("AtnListOnScreen");
    HFrame page = FrGetChild(window, kAtnMainChildList);
    HFrame list = FrGetChild(page, kAtnPageChildList);
    EXPECT_TRUE(FrIsShown(FrGetChild(list, kAtnListChildDetail)));
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(list, kAtnListChildDetail))), 50u);
    HFrame entries = CtlViewGetContent(FrGetChild(list, kAtnListChildView));
    ASSERT_TRUE(FrGetChild(entries, 3));
    // Equal start times in id order, the later one last.
    EXPECT_GT(ScreenRect(FrGetChild(entries, 2)).y0, ScreenRect(FrGetChild(entries, 3)).y0);
    EXPECT_GT(ScreenRect(FrGetChild(entries, 3)).y0, ScreenRect(FrGetChild(entries, 1)).y0);

    // View the second round of tournament 2 in paired mode.
    const uint32_t record[1] = {2};
    // Switches to the viewer on tournament 2, then sets round 2 and refreshes, so the viewer lists
    // the round that Parties filled.
    FrSend(window, kAtnMainShowTournament, record);
    FrSend(FrGetChild(window, kAtnMainChildViewer), kAtnViewSetRound, 2);
    FrSend(FrGetChild(window, kAtnMainChildViewer), kAtnViewRefreshRound);
    Shoot("AtnPairsOnScreen");
    HFrame parties = FrGetChild(FrGetChild(window, kAtnMainChildViewer), kAtnViewChildParties);
    HFrame categories = CtlViewGetContent(FrGetChild(parties, 0));
    // Category 1 holds the parties still playing and category 2 holds all parties.
    HFrame playing = FrGetChild(categories, 1), all = FrGetChild(categories, 2);
    ASSERT_TRUE(playing && all);
    // The first match's band is lighter than the panel beside the rows.
    HFrame firstRow = FrGetChildByOrder(FrGetChild(playing, 1), kFrFirstChild, 0);
    ASSERT_TRUE(firstRow);
    const FrRect band = ScreenRect(firstRow);
    // Sampled right of the strip that marks the pair at the row's left.
    const uint32_t bandPixel = At(uint32_t(band.x0 + 70), uint32_t(band.y0 + 2));
    const uint32_t outside = At(uint32_t(band.x0 + 70), uint32_t(ScreenRect(all).y0 + 2));
    EXPECT_GT(Bright(bandPixel), Bright(outside));
    // The band spans the two rows 4 in from the row's sides: the row's
    // content is drawn from its client's corner, so the band is placed back
    // by the first row's insets (11 left, none below).
    const FrRect& rowRect = FrGetRecord(firstRow)->rect.frame;
    const float w = rowRect.x1 - rowRect.x0, h = rowRect.y1 - rowRect.y0;
    const FrContentLayer& art = FrGetRecord(firstRow)->content.layers[0];
    ASSERT_EQ(1u, art.Count());
    const FrRect drawn = CtlTest::Bounds(CtlTest::Corners(art[0]), false);
    EXPECT_FLOAT_EQ(4 - 11, drawn.x0);
    EXPECT_NEAR(-h, drawn.y0, 1);
    EXPECT_NEAR(w - 4 - 11, drawn.x1, 1);
    EXPECT_NEAR(h, drawn.y1, 1);
    // The strip at the row's left marks the pair: 48 units wide, 3 in from
    // the band's ends, the texture's area from (16, 0) to its right edge.
    const FrContentLayer& strip = FrGetRecord(firstRow)->content.layers[2];
    ASSERT_EQ(1u, strip.Count());
    const FrRect stripAt = CtlTest::Bounds(CtlTest::Corners(strip[0]), false);
    const FrRect stripUv = CtlTest::Bounds(CtlTest::Corners(strip[0]), true);
    EXPECT_NEAR(48, stripAt.x1 - stripAt.x0, 0.5f);
    EXPECT_NEAR(drawn.y0 + 3, stripAt.y0, 1);
    EXPECT_NEAR(drawn.y1 - 3, stripAt.y1, 1);
    // 16 / 64 is 0.25, the strip's left texture coordinate; its right one is the texture's edge at
    // 1.
    EXPECT_NEAR(16.0f / 64, stripUv.x0, 0.02f);
    EXPECT_NEAR(1.0f, stripUv.x1, 0.02f);
    HFrame secondRow = FrGetChildByOrder(FrGetChild(playing, 1), kFrNextChild, firstRow);
    ASSERT_TRUE(secondRow);
    EXPECT_EQ(0u, FrGetRecord(secondRow)->content.layers[2].Count()) << "the second row paints no strip";
    // Grey names in the stage-2 category: no pure-white text there.
    EXPECT_EQ(0u, InkIn(ScreenRect(FrGetChild(all, 1)), 0xE8));
    // The count at 0x90 shows the names are drawn at all, so the zero above does not come from an
    // empty category.
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(all, 1)), 0x90), 20u);
}

TEST_F(AtnOnScreen, FeatBoardWithDetail) {
    const uint32_t show[2] = {0, 0};
    HFrame board = GmViewOpenWindow(view, Row(L"FeatBoard"), 1, 0);
    ASSERT_NE(0u, board);
    FrSetRect(board, {200, 40}, {520, 600});
    FrSendMessage(board, kChCliEventFeatBoard.code, uintptr_t(show), 0);
    Feat(0, {L"Ann", L"Bo", L"Cyrus the Patient", L"Dee", L"Edmund Longfellow"});
    for (uint32_t p = 1; p < 5; ++p)
        Feat(p, {});
    // Record 0x198 follows the five 0x197 records and goes to MsCliOnMsg198.
    const uint32_t done[3] = {0x198, 0, 0};
    MsCliOnMsg198(done, nullptr);
    Shoot("FeatBoardOnScreen");
    HFrame page = 0;
    // The current page frame comes back through the out pointer passed as the message's last
    // argument.
    FrSendMessage(FrGetChild(board, kFeatBoardChildPages), kCtlPageGetFrame.code, 0, uintptr_t(&page));
    HFrame rows = FrGetChild(CtlViewGetContent(page), kFeatPageChildList);
    std::vector<HFrame> items;
    for (HFrame f = FrGetChildByOrder(rows, kFrFirstChild, 0); f; f = FrGetChildByOrder(rows, kFrNextChild, f))
        items.push_back(f);
    ASSERT_EQ(5u, items.size());
    // Even places striped: row 0 lighter than row 1 at the same column.
    const FrRect r0 = ScreenRect(items[0]), r1 = ScreenRect(items[1]);
    // Both rows are sampled 60 units right of row 0's left edge, each at its own vertical middle.
    const uint32_t x = uint32_t(r0.x0 + 60);
    EXPECT_GT(Bright(At(x, uint32_t((r0.y0 + r0.y1) / 2))), Bright(At(x, uint32_t((r1.y0 + r1.y1) / 2))));

    // The first entry's detail, shown as its tooltip would be.
    const uint32_t data[3] = {0, 0, 0};
    // Detail frame for record {0, 0, 0}, built directly under the fixture's parent with
    // FeatDetailProc, then measured from a zero size and placed at (740, 300) with that size.
    HFrame tip = FrCreate(parent, 0, 90, FeatDetailProc, uintptr_t(data), nullptr);
    Vec2 size = {0, 0};
    FrMeasure(&size, tip, {0, 0});
    FrSetRect(tip, {740, 300}, size);
    Shoot("FeatDetailOnScreen");
    EXPECT_GE(size.x, 292.0f);
    EXPECT_GT(InkIn(ScreenRect(tip)), 50u);
}

}  // namespace
