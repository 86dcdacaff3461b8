#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "GmCoreAction.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiDrop.h"
#include <map>
#include <new>
#include <string>
#include <vector>

// The target bar's action menu popped up on Wine's Direct3D, saved as
// "GmCoreActionMenu.png" and "GmCoreActionMenuNoView.png" to be looked at:
// a gadget offers use, follow and the call-out, one text row each; a
// target that lost its view offers only the greyed entry.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7120;
constexpr uint32_t kStrings = 38896;  // the labels' ids are below
constexpr AgentId kGadget = 3, kGone = 9;

std::map<AgentId, uint32_t> s_viewTypes;

const GmCoreActionServices kDoubles = {
    [](AgentId a) { return s_viewTypes.count(a) ? s_viewTypes[a] : 0u; },
    [](AgentId) { return 7u; },
    [](AgentId) { return 0u; },
    [](AgentId) { return 0u; },
    [](AgentId) { return 0u; },
    [] { return AgentId(1); },
    [] { return 1u; },
    [] { return 1u; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return AgentId(0); },
    [](AgentId) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t) {},
    [](uint32_t, AgentId) {},
};

class GmCoreActionOnScreen : public CtlScreen {
protected:
    void SetUp() override {
        CtlScreen::SetUp();
        FrGetScreenSize(&screen);  // the clicks' fractions of the test's screen
        // The labels of the menu in one string file in memory.
        TestTextFile::StartStrings(kStringFile,
                                   {{38888, L"Call out target"}, {38889, L"No actions"}, {38890, L"Follow"},
                                    {38891, L"Walk to"}, {38895, L"Use"}},
                                   kStrings);
        s_viewTypes = {{kGadget, 512}, {kGone, 219}};
        GmCoreActionSetServices(&kDoubles);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        GmCoreActionSetServices(nullptr);
        TestTextFile::StopStrings(kStringFile);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    // A menu on the agent, opened by a click on its button, drawn until its
    // texts have arrived; returns the open list.
    HFrame Open(AgentId agent, const char* picture) {
        HFrame control = FrCreate(parent, 0, 0, GmCoreActionProc, 0, nullptr);
        FrSetRect(control, {400, 400}, {24, 24});
        FrSend(control, kGmCoreSetAgent, agent);
        if (agent == kGone)
            s_viewTypes.erase(kGone);  // the view went after the target was set
        HFrame menu = FrGetChild(control, 0);
        HFrame button = 0;
        FrSend(menu, kUiDropMenuGetButton, {}, &button);
        Draw(picture);
        Vec2 at = {0, 0};
        FrScreenToFrame(&at, button, {12, 12}, 0);
        Click(at);
        HFrame list = FrGetChild(menu, 1);
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            Draw(picture);
        }
        return list;
    }
    // The rows of the list's screen rectangle that carry text, as runs of
    // rows {first, last + 1} from the top, with the brightest text pixel.
    std::vector<std::pair<uint32_t, uint32_t>> TextRows(HFrame list, uint32_t* brightest) {
        Vec2 origin = {0, 0}, size = {0, 0};
        FrScreenToFrame(&origin, list, {0, 0}, 0);
        FrGetPlacementInfo(list, nullptr, &size, nullptr, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        *brightest = 0;
        bool inRun = false;
        const uint32_t x0 = uint32_t(origin.x), x1 = uint32_t(origin.x + size.x);
        for (int32_t y = int32_t(origin.y + size.y) - 1; y >= int32_t(origin.y); --y) {
            uint32_t rowMax = 0;
            for (uint32_t x = x0; x < x1; ++x)
                rowMax = std::max(rowMax, Bright(At(x, uint32_t(y))));
            const bool text = rowMax > 100;
            if (text && !inRun)
                runs.push_back({uint32_t(y), uint32_t(y)});
            if (text)
                runs.back().second = uint32_t(y);
            *brightest = std::max(*brightest, rowMax);
            inRun = text;
        }
        return runs;
    }
};

TEST_F(GmCoreActionOnScreen, AGadgetOffersUseFollowAndTheCallout) {
    HFrame list = Open(kGadget, "GmCoreActionMenu");
    ASSERT_TRUE(list);
    uint32_t brightest = 0;
    auto rows = TextRows(list, &brightest);
    EXPECT_EQ(3u, rows.size()) << "one text row per entry";
    EXPECT_GT(brightest, 200u);
}

TEST_F(GmCoreActionOnScreen, ATargetWithoutAViewShowsOnlyTheGreyedEntry) {
    HFrame list = Open(kGone, "GmCoreActionMenuNoView");
    ASSERT_TRUE(list);
    uint32_t greyed = 0;
    auto rows = TextRows(list, &greyed);
    EXPECT_EQ(1u, rows.size());
    EXPECT_LT(greyed, 200u) << "the one entry is disabled, drawn dimmer than plain text";
}

}  // namespace
