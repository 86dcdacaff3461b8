#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "GmView.h"
#include "Mem.h"
#include "MsCliLocal.h"
#include "ObGameSelect.h"
#include "ObLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "Random.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include "UiTabard.h"
#include "UiTabardLocal.h"
#include "Handle.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

// The observer's match selection opened through its registry row with
// four offered matches in two categories, one of them closed, drawn on
// Wine's Direct3D and saved as "ObserveSelectOnScreen.png": the open
// category's rows, the closed one's header alone, and the card of the
// selected match under the tall list.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7139;
constexpr uint32_t kStrings = 100352;
// The test asserts that this row is named "ObserveSelect" before opening it.
constexpr uint32_t kObserveRow = 26;

// Each team's cape painted in one solid colour: no content files here.
HGrMaterial s_cape = nullptr;
// Every material request returns a duplicate of the one shared s_cape handle, so all teams get the
// same colour.
const UiTabardServices kCapes = {[]() -> const uint32_t* { return nullptr; },
                                 [](const UiTabardKey*) { return static_cast<HGrMaterial>(HandleDuplicate(s_cape)); },
                                 []() -> HGrTexture { return nullptr; }, [](HGrMaterial) { return 1u; }};

// Messages at or above kFrFirstControlCode are answered with 0 and not passed on; lower codes go
// to FrDefProc.
uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class ObOnScreen : public CtlScreen {
protected:
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    MsCli::CContext* mission = nullptr;
    RandomMwc random = {};
    HFrame view = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        s_cape = Solid(0xFF8A2A2Au);
        *UiTabardGetServices() = kCapes;
        // All four styles get the same light body font, so whichever of them the window uses has a
        // definition.
        for (uint32_t style : {1u, 3u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Body");
        // Id 100100 is the map name that all four mission rows at 72 point to.
        std::map<uint32_t, std::wstring> texts = {
            {3, L""},           {8, L"%str1%"},       {40, L"Close"},          {827, L"Observe"},
            {829, L"Played: %str1%"}, {831, L"Matches you can watch"}, {833, L"versus"},
            {835, L"%str1% vs %str2%"}, {2664, L"Arena"}, {2669, L"Guild battles"}, {50512, L"Auto observe"},
            {100100, L"Ember Fields"}, {1635, L"%num1% %str1%"}, {1637, L"minutes"},
        };
        TestTextFile::StartStrings(kStringFile, texts, kStrings);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // The rows replace the mission table only while maps lives, and TearDown resets it.
        std::vector<ConstMission::CMap> rows(4);
        for (auto& r : rows)
            r.nameId = 100100;
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
        // A fixed seed makes every run draw the same random values.
        RandomMwcSeed(&random, 1, 2);
        PropSet(kPropSlotRandom, &random);
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        view = FrCreate(parent, kFrStyleFillParent, 6, ViewStandIn, 0, nullptr);
    }
    void TearDown() override {
        // Children go first, so no frame still uses the capes, mission context or strings that are
        // removed below.
        FrDestroyChildren(parent);
        *UiTabardGetServices() = UiTabardRealServices();
        s_cape = nullptr;
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        PropSet(kPropSlotRandom, nullptr);
        // Moving the test file id away and ticking the cache in large steps lets entries from
        // kStringFile expire before the file ops are cleared.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        maps.reset();
        PrResetForTest();
    }
    static void Offer(uint32_t id, uint32_t type, const wchar_t* first, const wchar_t* second) {
        MsCli::CObserveStore& s = MsCliMainContext()->observe;
        // The match is zero-filled, then built in place; for id 3 the third field is 13 and the
        // team count is 2.
        auto* r = new (MEM_ALLOC(sizeof(MsCli::CObservedMatch), kMemZero)) MsCli::CObservedMatch;
        r->shown = {id, 0, 10 + id, type, 0, 0, 2, {}};
        r->shown.teams[0].g2 = 1;
        r->shown.teams[1].g2 = 2;
        // The server names the teams with encoded strings.
        uint32_t starts[2] = {};
        // Only offsets are kept in the loop, and they become pointers at 113 after both names are
        // in, so a growing names buffer leaves no stale pointer.
        for (uint32_t team = 0; team < 2; ++team) {
            starts[team] = r->names.count;
            const uint16_t* name = TextEncodeStringArgs(8, 7, team ? second : first, 0);
            // The terminating zero is copied too, so each name ends in the buffer.
            for (const uint16_t* c = name;; ++c) {
                r->names.Add(wchar_t(*c));
                if (!*c)
                    break;
            }
        }
        r->shown.teams[0].name = r->names.data + starts[0];
        r->shown.teams[1].name = r->names.data + starts[1];
        s.pending.Add(r);
    }
    // The frame's origin in screen coordinates plus its placement size give the rectangle.
    static FrRect ScreenRect(HFrame frame) {
        Vec2 at{}, size{};
        FrScreenToFrame(&at, frame, {0, 0}, 0);
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }
    uint32_t InkIn(const FrRect& r) const {
        // Coordinates are clamped to the screen, so a frame partly off-screen is measured only on
        // its visible part.
        auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight));
    }
};

TEST_F(ObOnScreen, OpenCategoryClosedCategoryAndTheCard) {
    PrSetFlag(27 + 7, 1);  // the arena category (7) stays closed
    Offer(1, 6, L"Iron Wolves", L"Ash Kin");
    Offer(2, 6, L"Lantern Order", L"Red Hand");
    Offer(3, 6, L"Stone Guard", L"Emberfolk");
    Offer(4, 1, L"Duelists", L"Pilgrims");
    MsCliOnMsg1A3(nullptr, nullptr);
    ASSERT_EQ(std::wstring(L"ObserveSelect"), GmViewGetRow(kObserveRow)->name);
    HFrame window = GmViewOpenWindow(view, kObserveRow, 1, 0);
    ASSERT_NE(0u, window);
    // The map client answers the window's request with the list it holds.
    FrBroadcast(kMsCliEventObservedMatches.code, 0, 0);
    FrSetRect(window, {260, 20}, {420, 720});
    // Each tick lets cached text load before the draw, and the last draw is the saved image.
    for (int i = 0; i < 4; ++i) {
        TextCacheTick(32);
        Draw("ObserveSelectOnScreen");
    }
    HFrame list = FrGetChild(window, kObSelectChildList);
    ASSERT_TRUE(FrIsShown(list));
    HFrame categories = CtlViewGetContent(FrGetChild(list, kObListChildView));
    // Category 7 is the one closed by the flag at 131.
    HFrame open = FrGetChild(categories, 9), closed = FrGetChild(categories, 7);
    ASSERT_TRUE(open && closed);
    EXPECT_TRUE(FrIsShown(FrGetChild(open, 1)));
    EXPECT_FALSE(FrIsShown(FrGetChild(closed, 1)));
    const FrRect a = ScreenRect(open), b = ScreenRect(closed);
    // The open category holds its header and three rows, the closed one its header alone.
    EXPECT_GT(a.y1 - a.y0, 3 * (b.y1 - b.y0)) << "three rows under the open header";
    EXPECT_GT(InkIn(a), 50u);
    HFrame card = FrGetChild(list, kObListChildCard);
    ASSERT_TRUE(FrIsShown(card));
    const FrRect c = ScreenRect(card);
    // The half pixel absorbs rounding in the screen rectangles.
    EXPECT_LE(c.y1, ScreenRect(FrGetChild(list, kObListChildView)).y0 + 0.5f) << "the card under the list";
    EXPECT_GT(InkIn(c), 50u);
}

}  // namespace
