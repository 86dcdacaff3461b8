/*
 * Builds a control screen with its own strings, an eight-row map table, character and mission
 * clients, a game context and a host view frame, then opens real windows through GmViewOpenWindow
 * and reads the drawn screen back. Quests arrive through the character client's receive routines,
 * and battles come from a service table that reads the file-level s_battles vector. Each test
 * draws until the texts settle, then finds children by their ids and checks their screen
 * rectangles for ink above a brightness threshold and for their order. TearDown undoes SetUp in
 * reverse, so frames go before the contexts they read.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "GmView.h"
#include "GmViewLocal.h"
#include "MsCliLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "PtBattleGuide.h"
#include "Quest.h"
#include "QuestLocal.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

// The quest log and the battle guide opened through their registry rows
// and drawn on Wine's Direct3D, saved as "QuestLogOnScreen.png" and
// "BattleGuideOnScreen.png" to be looked at: three quests in two groups
// with the active one selected and its objectives below, and the guide
// with a named battle selected whose go button waits for a name.
namespace {

using namespace CtlTest;

// Id of the in-memory string file; TearDown points TestTextFile::s_fileId one past it before
// ticking the cache.
constexpr uint32_t kStringFile = 7137;
constexpr uint32_t kStrings = 100352;
// With kHere = 3 the mission's map row has nameId 100100 + 3 = 100103, which StartStrings names
// "Ashfall Outpost".
constexpr uint32_t kQuestRow = 39, kBattleRow = 27;
constexpr uint32_t kHere = 3;

// Messages from kFrFirstControlCode upwards are answered with 0; all lower codes take the default
// frame handling.
uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

// Encodes the literal through string 8, "%str1%", so the result reads as the given text rather
// than a text id.
const wchar_t* Server(const wchar_t* text) {
    return reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, text, 0));
}

// File-level so the captureless lambdas in kBattles can reach it; TearDown clears it between
// tests.
std::vector<PartyClient::GuideEntry> s_battles;
const PtBattleServices kBattles = {
    [](uint32_t* cursor) -> const PartyClient::GuideEntry* {
        // Cursor walk: the entry at *cursor is returned and the cursor advanced, so with two
        // battles cursor 0 gives the arena, 1 the guild, 2 null.
        return *cursor < s_battles.size() ? &s_battles[(*cursor)++] : nullptr;
    },
    [](uint32_t id) -> const PartyClient::GuideEntry* {
        // Matches on the entry's index field, not its position, so id 2 finds the guild although
        // it sits at position 1.
        for (const auto& b : s_battles)
            if (b.index == id)
                return &b;
        return nullptr;
    },
    [](uint32_t) -> const MsCliTournament* { return nullptr; },
    [](uint32_t, const wchar_t*) {},
    [] {},
    [] { return 4u; },
};

// The name box's input-method traffic goes nowhere.
const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

// Every owner hook does nothing; they are installed before GmContextCreate and removed after
// GmContextDestroy.
constexpr GmOwnerHooks kOwners = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};

class QuestOnScreen : public CtlScreen {
protected:
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    ChCliContext* character = nullptr;
    MsCli::CContext* mission = nullptr;
    HFrame view = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        CtlEditSetImeOps(&kQuietIme);
        // The four styles share one colour and the "Body" face, so any text they draw counts as
        // ink.
        for (uint32_t style : {1u, 3u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Body");
        StartStrings();
        PrResetForTest();
        // Set after PrResetForTest, which TearDown calls again to undo it.
        PrStoreGet()->loaded = 1;
        std::vector<ConstMission::CMap> mapRows(8);
        for (uint32_t i = 0; i < mapRows.size(); ++i)
            mapRows[i].nameId = 100100 + i;
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), mapRows);
        character = ChCliContextCreate();
        // Each client is put in its prop slot right after creation; TearDown clears the slot
        // before destroying the client.
        PropSet(kPropSlotCharacter, character);
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        mission->mapId = kHere;
        mission->missionMap = 0;
        GmSetOwnerHooks(&kOwners);
        GmContextCreate();
        // Made last, once the game context exists, as the host the windows are opened from.
        view = FrCreate(parent, kFrStyleFillParent, 6, ViewStandIn, 0, nullptr);
    }
    void TearDown() override {
        // Frames go first, while the contexts and services they read are still alive.
        FrDestroyChildren(parent);
        s_battles.clear();
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        *PtBattleGetServices() = PtBattleRealServices();
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        PropSet(kPropSlotCharacter, nullptr);
        ChCliContextDestroy(character);
        CtlEditSetImeOps(nullptr);
        TestTextFile::s_fileId = kStringFile + 1;
        // Four ticks of 10000 move the text cache clock on before the base teardown and before its
        // file ops are removed.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        maps.reset();
        PrResetForTest();
    }
    // Ids 1117 to 1128 are the quest log's texts, 59780 onwards and 63140 to 63141 the battle
    // guide's, and 100103 and 100104 the map names.
    void StartStrings() {
        std::map<uint32_t, std::wstring> texts = {
            {3, L""},
            {8, L"%str1%"},
            {23, L"Yes"},
            {24, L"Cancel"},
            {1117, L"Abandon"},
            {1120, L"Quest log"},
            {1123, L"Current map: %str1%"},
            {1125, L"%str1%"},
            {1126, L"In %str1%"},
            {1127, L"%str1%, %str2%"},
            {1128, L"Details"},
            {59780, L"Choose a battle"},
            {59785, L"Random arena"},
            {59786, L"Fight a random team of four."},
            {59805, L"Guild battle"},
            {59806, L"Your guild against another."},
            {59813, L"Guild name"},
            {61770, L"Battle guide"},
            {63140, L"Enter battle"},
            {63141, L"Details"},
            {100103, L"Ashfall Outpost"},
            {100104, L"Kelm Crossing"},
        };
        TestTextFile::StartStrings(kStringFile, texts, kStrings);
    }
    // Top-left comes from converting the origin; width and height are the placement size less the
    // left plus right and top plus bottom insets, e.g. 420 wide with insets 10 and 10 gives 400.
    static FrRect ScreenRect(HFrame frame) {
        Vec2 at{}, size{};
        FrScreenToFrame(&at, frame, {0, 0}, 0);
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        float insets[4] = {};
        FrGetInsets(insets, frame);
        return {at.x, at.y, at.x + size.x - insets[0] - insets[2], at.y + size.y - insets[1] - insets[3]};
    }
    uint32_t InkIn(const FrRect& r, uint32_t threshold = 160) const {
        // Each edge is clamped into 0 to the screen size, so a rectangle partly off screen only
        // counts its visible pixels: x0 = -5 becomes 0.
        auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight), threshold);
    }
    void DrawSettled(const char* name) {
        // Each round advances the text cache by 32 before drawing, so texts that load late appear
        // by the final draw, which the checks read.
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(32);
            Draw(name);
        }
    }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
};

TEST_F(QuestOnScreen, GroupedListAndObjectives) {
    // Quests 11 and 12 arrive through quest info, 13 through quest add, which puts it in the "Kelm
    // Road" group.
    ASSERT_TRUE(ChCliRecvQuestInfo(11, 0, Server(L"Lantern Order"), Server(L"Find the Lantern"), L"", 0));
    ASSERT_TRUE(ChCliRecvQuestInfo(12, 0, Server(L"Kelm Road"), Server(L"Ashes of Kelm"), L"", 0));
    ASSERT_TRUE(ChCliRecvQuestAdd(13, 40, 60, 0, 877, 0, Server(L"Kelm Road"), Server(L"The Burning Gate"),
                                  Server(L"the old gate"), 4));
    ASSERT_TRUE(ChCliRecvQuestDetails(13, Server(L"The gate of Kelm burns; reach it before nightfall."),
                                      Server(L"{s}Reach the gate{sc}Light the beacon{s}Hold the line")));
    HFrame window = GmViewOpenWindow(view, kQuestRow, 1, 0);
    ASSERT_NE(0u, window);
    // The window is placed on screen before drawing so ScreenRect and InkIn see it.
    FrSetRect(window, {200, 40}, {420, 680});
    DrawSettled("QuestLogOnScreen");

    // Two groups, "Kelm Road" first, its two quests and then the other.
    HFrame groups = FrGetChild(CtlViewGetContent(FrGetChild(window, kQuestLogChildList)), 0);
    const std::vector<HFrame> g = Items(groups);
    ASSERT_EQ(2u, g.size());
    const std::vector<HFrame> first = Items(FrGetChild(g[0], kQuestGroupChildEntries));
    ASSERT_EQ(2u, first.size());
    // Each later entry must end, within half a pixel, at or before the y where the previous one
    // starts; 1e9 lets the first entry pass.
    float above = 1e9f;
    for (HFrame entry : {first[0], first[1], Items(FrGetChild(g[1], kQuestGroupChildEntries))[0]}) {
        const FrRect r = ScreenRect(entry);
        EXPECT_LE(r.y1, above + 0.5f);
        EXPECT_GT(InkIn(r), 20u);
        above = r.y0;
    }
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(FrGetChild(g[0], kQuestGroupChildEntries), &selected));
    // Entry ids are quest ids offset by kQuestEntryIdBase, so quest 13's entry is selected.
    EXPECT_EQ(int32_t(13 + kQuestEntryIdBase), selected);

    // The active quest's objectives: two open rows bright, the done one
    // only grey.
    HFrame pane = CtlViewGetContent(FrGetChild(window, kQuestLogChildDetail));
    const std::vector<HFrame> rows = Items(FrGetChild(pane, kQuestPaneChildRows));
    ASSERT_EQ(3u, rows.size());
    // Every row has ink above 120; only rows 0 and 2 also have ink above 200, so the row at index
    // 1 is dim rather than missing.
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const FrRect text = ScreenRect(FrGetChild(rows[i], 1));
        EXPECT_GT(InkIn(text, 120), 20u);
        if (i == 1)
            EXPECT_EQ(0u, InkIn(text, 200)) << "the done row is grey";
        else
            EXPECT_GT(InkIn(text, 200), 20u);
    }
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(pane, kQuestPaneChildDescription))), 20u);
    // The location line is checked at 120 only, so it may be drawn dim.
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(pane, kQuestPaneChildLocation)), 120), 20u);
}

TEST_F(QuestOnScreen, BattleGuideWaitsForAName) {
    PartyClient::GuideEntry arena = {}, guild = {};
    arena.index = 1, arena.kind = 0;
    // Guild gets kind 3 and the arena kind 0; only the guild is expected to need a name.
    guild.index = 2, guild.kind = 3;
    s_battles = {arena, guild};
    *PtBattleGetServices() = kBattles;
    HFrame window = GmViewOpenWindow(view, kBattleRow, 1, 0);
    ASSERT_NE(0u, window);
    FrSetRect(window, {200, 120}, {460, 420});
    // Selects id 2, the guild, through the list's content frame.
    FrSend(CtlViewGetContent(FrGetChild(window, kPtBattleChildList)), kCtlFrameListSelect, 2);
    DrawSettled("BattleGuideOnScreen");

    HFrame go = FrGetChild(window, kPtBattleChildGo);
    // No name typed yet, so the go button stays disabled while the name box is shown.
    EXPECT_FALSE(FrIsEnabled(go));
    EXPECT_TRUE(FrIsShown(FrGetChild(window, kPtBattleChildEdit)));
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(window, kPtBattleChildLabel))), 20u);
    const FrRect list = ScreenRect(FrGetChild(window, kPtBattleChildList));
    const FrRect edit = ScreenRect(FrGetChild(window, kPtBattleChildEdit));
    const FrRect button = ScreenRect(go);
    // Same y order as in the quest list: the name row ends where the list starts, and the buttons
    // end where the name row starts.
    EXPECT_LE(edit.y1, list.y0 + 0.5f) << "the name row under the list";
    EXPECT_LE(button.y1, edit.y0 + 0.5f) << "the buttons under the name row";
    for (HFrame entry : Items(CtlViewGetContent(FrGetChild(window, kPtBattleChildList))))
        EXPECT_GT(InkIn(ScreenRect(FrGetChild(entry, kPtBattleEntryTitle))), 20u);
}

}  // namespace
