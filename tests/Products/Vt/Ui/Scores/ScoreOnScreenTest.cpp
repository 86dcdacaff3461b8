#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "CtlScroll.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "ChCli.h"
#include "ConstColor.h"
#include "Mem.h"
#include "MsCli.h"
#include "Prop.h"
#include "Score.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <vector>

// The score chart over a scripted match of two teams, and the HUD's score
// boxes, drawn on Wine's Direct3D and saved as "ScoreOnScreen.png" to be
// looked at; the checks find each team's colour along its line.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7151, kStrings = 54000;
constexpr uint32_t kSamples = 200;

// Team 1 climbs to 200, team 2 to 100, each sample's three values alike.
uint32_t Value(uint32_t team, uint32_t i) { return team == 1 ? i : i / 2; }

constexpr uint32_t kSheetFile = 332780;

class ScoreOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    HHandle sheet = nullptr;

    void SetUp() override {
        // The boxes' icon sheet in an archive of the test's own: 18 red
        // rings of 52 x 52, nine to a row, which the boxes tint by team.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"ScoreOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        std::vector<uint32_t> pixels(512 * 128, 0);
        for (uint32_t y = 0; y < 104; ++y)
            for (uint32_t x = 0; x < 468; ++x) {
                const int dx = int(x % 52) - 26, dy = int(y % 52) - 26;
                const int d2 = dx * dx + dy * dy;
                pixels[y * 512 + x] = d2 < 22 * 22 && d2 > 12 * 12 ? 0xFFD04040u : 0;
            }
        ArchiveStreamPut(kSheetFile, 0, DdsArgb8888(512, 128, pixels.data()));
        CtlScreen::SetUp();
        wchar_t name[8] = {};
        FileIdToName(kSheetFile, name);
        sheet = GrTextureLoad(name, 0x70);
        GrTextureMakeReady(sheet);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"}, {53736, L"Score"}, {53227, L"Kills"}, {53228, L"Deaths"},
                                    {600, L"BLUE"}, {601, L"RED"}, {602, L"12"}, {603, L"7"}},
                                   kStrings);
        ScoreChartResetColumn();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        TestTextFile::StopStrings(kStringFile);
        // The clients go before the property set that holds them.
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        HandleClose(sheet);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    static void History() {
        std::vector<uint32_t> words;
        for (uint32_t team : {1u, 2u})
            for (uint32_t i = 0; i < kSamples; ++i)
                for (uint32_t k = 0; k < 3; ++k)
                    words.push_back(Value(team, i));
        for (size_t at = 0; at < words.size(); at += kChCliScoreValuesMax) {
            const uint32_t count = uint32_t(std::min<size_t>(kChCliScoreValuesMax, words.size() - at));
            ASSERT_TRUE(ChCliRecvScoreValues(count, words.data() + at));
        }
        ASSERT_TRUE(ChCliRecvScores(kSamples, 0b110));
    }
    static void Box(uint32_t id, uint32_t label, uint32_t value, uint32_t colour, uint32_t icon = 18,
                    uint32_t team = 1) {
        MsCliScoreEvent e = {id, 1, 0, reinterpret_cast<const wchar_t*>(TextEncodeString(label)), 0xFFFFEAB8u,
                             reinterpret_cast<const wchar_t*>(TextEncodeString(value)), {colour, icon, team}};
        FrBroadcast(kMsCliEventScore.code, uintptr_t(&e), 0);
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
            FrContentUpdate(0.02f);
        }
    }
    // Where the graph's point (x, y) is on the screen.
    static Vec2 OnScreen(HFrame graph, float x, float y) {
        Vec2 out{};
        FrScreenToFrame(&out, graph, {x, y}, 0);
        return out;
    }
};

TEST_F(ScoreOnScreen, TwoTeamLinesOverTheGridAndTheBoxes) {
    History();
    HFrame chart = FrCreate(parent, 0, 41, ScoreChartProc, 0, L"ScoreChart");
    FrSetRect(chart, {40, 40}, {536, 320});
    // The boxes above the middle of the screen: the first row on top.
    HFrame list = FrCreate(parent, 0x300, 2, ScoreBoxListProc, 0, L"ScoreChart");
    FrSetRect(list, {279, 520}, {466, 208});
    Box(1, 600, 602, 0xFF6080FFu, 0, 1);
    Box(0, 601, 603, 0xFFFF6060u, 17, 2);
    Box(2, 600, 603, 0xFFFFFFFFu);
    Box(3, 601, 602, 0xFFFFEAB8u);
    Settle();
    HFrame graph = FrGetChild(chart, kScoreChartHistory);
    ASSERT_TRUE(graph);
    // The chart starts at the end of the history; back to its start.
    FrNotifyParent(FrGetChild(chart, kScoreChartScroll), kCtlScrollGoTo.code, 0, 0);
    Settle();
    Draw("ScoreOnScreen");

    ScoreHistoryInfo info;
    ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
    ASSERT_EQ(0u, info.offset);
    uint32_t blue = 0, red = 0;
    ConstColorTeamPrimary(&blue, 1);
    ConstColorTeamPrimary(&red, 2);
    uint32_t blueHits = 0, redHits = 0, checks = 0;
    // From sample 20 on: near the start the two lines overlap.
    for (uint32_t i = 20; i < 200; i += 10) {
        const float x = float(i) * 32 / 15;
        if (x >= info.width)
            break;
        ++checks;
        for (uint32_t team : {1u, 2u}) {
            const float y = 12 + float(Value(team, i)) * (info.height - 12) / 255;
            // The band is 3 pixels high; rasterising may move it by a pixel or two.
            const Vec2 p = OnScreen(graph, x, y);
            bool hit = false;
            uint32_t rgb = 0;
            for (int dy = -2; dy <= 2 && !hit; ++dy) {
                rgb = At(uint32_t(p.x + 0.5f), uint32_t(p.y + 0.5f + float(dy)));
                hit = team == 1 ? Blue(rgb) > 120 && Red(rgb) < 80 && Green(rgb) < 80
                                : Red(rgb) > 120 && Blue(rgb) < 80 && Green(rgb) < 80;
            }
            (team == 1 ? blueHits : redHits) += hit;
        }
    }
    EXPECT_EQ(blueHits, checks) << "team 1's line in its colour";
    EXPECT_EQ(redHits, checks) << "team 2's line in its colour";
    // Between the lines the background is dark.
    const Vec2 between = OnScreen(graph, 200, 12 + 70 * (info.height - 12) / 255);
    EXPECT_LT(Bright(At(uint32_t(between.x), uint32_t(between.y))), 100u);
    // The boxes' texts in the top row of the list, box 3 below it.
    EXPECT_GT(Ink(279, 620, 745, 728, 100), 40u) << "the first row's texts";
    EXPECT_GT(Ink(387, 520, 537, 620, 100), 10u) << "box 3 below the first row";
    // The icons in their teams' tints: team 2's ring stays red, team 1's
    // turns away from red.
    auto ring = [&](uint32_t box) {
        HFrame icon = FrGetChild(FrGetChild(list, int32_t(box)), kScoreBoxIcon);
        EXPECT_TRUE(icon);
        const Vec2 at = OnScreen(icon, 26 + 17, 26);
        return At(uint32_t(at.x), uint32_t(at.y));
    };
    const uint32_t team1 = ring(1), team2 = ring(0);
    EXPECT_GT(Red(team2), 150u);
    EXPECT_LT(Green(team2), 110u);
    EXPECT_LT(Red(team1), Red(team2) - 40) << std::hex << team1 << " " << team2;
}

}  // namespace
