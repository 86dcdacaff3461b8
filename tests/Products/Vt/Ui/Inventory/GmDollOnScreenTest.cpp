#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrCodes.h"
#include "UiTestNames.h"
#include "ArchiveStreamIo.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "Cps.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmAgentDoll.h"
#include "GmDoll.h"
#include "GmDye.h"
#include "GmPosseRoster.h"
#include "GrFvf.h"
#include "GrTex2d.h"
#include "ItCli.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlFvf.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "Prop.h"
#include "TextMemoryFile.h"
#include "UiIcon.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Dolls drawn by the framework on Wine's Direct3D and saved as
// "GmDollOnScreen-<name>.png" to be looked at: a figure of one box, a
// composite over a model file of the test's own archive, turned by a drag
// and lit by the doll's two lights; the dye window's preview glowing in
// the mixed colour under its warning line; a roster of one character.
namespace {

using namespace CtlTest;

constexpr uint32_t kFigureFile = 0x3310, kFigureTexture = 0x3311, kStillFile = 0x3312;
constexpr uint32_t kHeadLink = 39456;

std::wstring NameOf(uint32_t id) {
    wchar_t name[8] = {};
    FileIdToName(id, name);
    return name;
}

// An upright box standing on the origin (z grows downward): 16 wide
// across x, 4 deep across y, 64 tall, each face with its own normal.
// Without a sequence the figure's file holds nothing the model layer can
// build: its model stands for it with a white stand-in.
std::string FigureFile(bool moves = true) {
    MdlBytes geometry = MdlBoxGeometry({-8, -2, -64}, {8, 2, 0});
    // One link location, the "head" that presets 2 to 5 look at, 50 up.
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataLinks;
    MdlBoneTrack bone;
    bone.flags = 1u << 8;  // the bone carries one link location
    d.tracks = {bone};
    std::vector<uint8_t> link(24, 0);
    const uint32_t key = kHeadLink;
    const float at[3] = {0, 0, -50};
    memcpy(link.data(), &key, 4);
    memcpy(link.data() + 4, at, 12);
    d.links = {link};
    if (moves)
        d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 36.0f, 64.0f, 0.0f}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, geometry}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(kFigureTexture)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

class GmDollOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    HHandle texture = nullptr;  // loaded before the figure asks for it, so that it draws at once
    std::vector<HHandle> glowTextures;

    // The glow's two textures, 16 x 16: the first as given, the second grey;
    // each adds its texels times the glow's colour to what lies below.
    void PutGlow(uint32_t (*first)(uint32_t x, uint32_t y)) {
        for (uint32_t id : {122669u, 122670u}) {
            std::vector<uint32_t> pixels(16 * 16);
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                    pixels[y * 16 + x] = id == 122669u ? first(x, y) : 0xFF808080u;
            ArchiveStreamPut(id, 0, DdsArgb8888(16, 16, pixels.data()));
            HHandle t = GrTextureLoad(NameOf(id).c_str(), 32);
            GrTextureMakeReady(t);
            glowTextures.push_back(t);
        }
    }

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmDollOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        ArchiveStreamPut(kFigureFile, 0, "shipped");
        ArchiveStreamPut(kFigureFile, 2, FigureFile());
        ArchiveStreamPut(kStillFile, 0, "shipped");
        ArchiveStreamPut(kStillFile, 2, FigureFile(false));
        ArchiveStreamPut(kFigureTexture, 0, DdsWhiteDxt1(8, 8, 1));
        CtlScreen::SetUp();
        // The item images read the item client, which holds nothing here.
        PropSet(kPropSlotItem, ItCliContextCreate());
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        texture = GrTextureLoad(NameOf(kFigureTexture).c_str(), 0);
        GrTextureMakeReady(texture);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        UiIconCacheClear(UiIconItemCache());
        CpsShutdown();
        if (texture)
            HandleClose(texture);
        for (HHandle t : glowTextures)
            HandleClose(t);
        ModelCacheFlush();
        MdlTexFreeDefaults();
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        CtlScreen::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // A doll showing the figure file.
    HFrame Doll(Vec2 at, Vec2 size, uint32_t style = 0, uint32_t file = kFigureFile) {
        HFrame doll = FrCreate(parent, style, 4, GmDollProc, 0, nullptr);
        FrSetRect(doll, at, size);
        HHandle figure = CpsCreateComposite(file, 0, {0, 0, 0}, nullptr, nullptr);
        EXPECT_TRUE(figure);
        FrSend(doll, kGmDollSetModel, &figure);
        HandleClose(figure);
        return doll;
    }
    // The figure's lit columns in the doll's rect: {first, last + 1}.
    std::pair<uint32_t, uint32_t> Columns(HFrame doll, uint32_t threshold = 24) const {
        const FrRect r = FrGetRecord(doll)->rect.frame;
        uint32_t first = ~0u, last = 0;
        for (uint32_t y = uint32_t(r.y0) + 1; y + 1 < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0) + 1; x + 1 < uint32_t(r.x1); ++x)
                if (Bright(At(x, y)) > threshold) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return first > last ? std::make_pair(0u, 0u) : std::make_pair(first, last + 1);
    }
    void DragAcross(HFrame doll, float dx) {
        const FrRect r = FrGetRecord(doll)->rect.frame;
        const Vec2 at = {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        Down(kLeft, at, kLeftBit);
        EvtMouseInfo m = {0, 0, dx, 0, kLeftBit, 0};
        EvtInfo info = {0, kEvtMouseLockedMove, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
        Up(kLeft, at, 0);
    }
};

// The figure faces the camera at first, its 16-unit side across; a drag
// of 400 units turns it by 0.8 radians (its thin side comes round), so its
// lit width changes; with rotation disallowed the same drag leaves the
// picture as it was.
TEST_F(GmDollOnScreen, DragTurnsTheFigure) {
    HFrame doll = Doll({200, 200}, {240, 320});
    Draw("GmDollOnScreen-Start", 1.0f);
    Draw("GmDollOnScreen-Start", 1.0f);
    const auto start = Columns(doll);
    ASSERT_LT(start.first, start.second) << "nothing lit in the doll's rect";
    // The light falls on the figure: not only the dim ambient part.
    const FrRect r = FrGetRecord(doll)->rect.frame;
    EXPECT_GT(Ink(uint32_t(r.x0), uint32_t(r.y0), uint32_t(r.x1), uint32_t(r.y1), 60), 50u);

    const GmDollFraming locked = {0, 0, kGmDollNoPreset};
    FrSend(doll, kGmDollSetFraming, &locked);
    DragAcross(doll, 400);
    Draw("GmDollOnScreen-Locked", 1.0f);
    EXPECT_EQ(start, Columns(doll));

    const GmDollFraming free = {1, 0, kGmDollNoPreset};
    FrSend(doll, kGmDollSetFraming, &free);
    DragAcross(doll, 400);
    Draw("GmDollOnScreen-Turned", 1.0f);
    Draw("GmDollOnScreen-Turned", 1.0f);
    const auto turned = Columns(doll);
    ASSERT_LT(turned.first, turned.second);
    EXPECT_NE(start, turned);
    EXPECT_LT(turned.second - turned.first, start.second - start.first);
}

// A camera preset looks at its link location on the figure, less the
// preset's offset in height, with the preset's view angle; a fitted preset
// takes its angle from the link's height.
TEST_F(GmDollOnScreen, PresetLooksAtItsLink) {
    HFrame doll = Doll({200, 200}, {240, 320});
    Draw("GmDollOnScreen-Preset", 1.0f);  // the first pose places the link
    static const struct {
        uint32_t preset;
        float z, angle;
    } kCases[] = {
        {2, -50 + 9.5f, 0.53f},
        {4, -50, 0.09f},
        {3, -50 - 0.1f, 2 * atan2f(0.7f * 50, 110)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.preset);
        const GmDollPose pose = {c.preset, 1};
        FrSend(doll, kGmDollSetPose, &pose);
        GmDollView v = {};
        ASSERT_EQ(1u, GmDollGetView(doll, &v));
        EXPECT_NEAR(c.z, v.lookAtTarget[2], 1e-3f);
        EXPECT_NEAR(c.z, v.lookAt[2], 1e-3f);
        EXPECT_NEAR(c.angle, v.viewAngleTarget, 1e-4f);
        EXPECT_NEAR(c.angle, v.viewAngle, 1e-4f);
    }
    // The head fills the view at preset 2.
    const GmDollPose head = {2, 1};
    FrSend(doll, kGmDollSetPose, &head);
    Draw("GmDollOnScreen-Preset", 1.0f);
    const auto lit = Columns(doll);
    EXPECT_GT(lit.second - lit.first, 100u);
}

// Under the models' lighting mode 1 (a map of version 3 and up, the
// pre-game scene) the doll's lights are half as strong: the same figure
// draws darker.
TEST_F(GmDollOnScreen, LightingModeHalvesTheLights) {
    HFrame doll = Doll({200, 200}, {240, 320});
    Draw("GmDollOnScreen-Light", 1.0f);
    const FrRect r = FrGetRecord(doll)->rect.frame;
    auto sum = [&] {
        uint64_t total = 0;
        for (uint32_t y = uint32_t(r.y0); y < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0); x < uint32_t(r.x1); ++x)
                total += Red(At(x, y)) + Green(At(x, y)) + Blue(At(x, y));
        return total;
    };
    Draw("GmDollOnScreen-Light", 1.0f);
    const uint64_t full = sum();
    ModelSetLightingMode(1);
    Draw("GmDollOnScreen-HalfLight", 1.0f);
    const uint64_t half = sum();
    ModelSetLightingMode(0);
    EXPECT_GT(full, 0u);
    EXPECT_LT(half * 10, full * 9) << full << " " << half;
}

// A figure whose model is not built shows nothing until it is: no white
// block of the model layer's stand-in in the doll's rect, while the built
// figure in the same place draws lit.
TEST_F(GmDollOnScreen, UnbuiltModelShowsNothing) {
    auto white = [&](HFrame doll) {
        const FrRect r = FrGetRecord(doll)->rect.frame;
        uint32_t n = 0;
        for (uint32_t y = uint32_t(r.y0); y < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0); x < uint32_t(r.x1); ++x)
                n += std::min({Red(At(x, y)), Green(At(x, y)), Blue(At(x, y))}) > 240;
        return n;
    };
    HFrame still = Doll({200, 200}, {240, 320}, 0, kStillFile);
    GmDollView v = {};
    ASSERT_EQ(1u, GmDollGetView(still, &v));
    HModel model = CpsGetModel(v.composite);
    ASSERT_TRUE(model);
    const uint32_t loaded = ModelIsLoaded(model);
    HandleClose(model);
    ASSERT_EQ(0u, loaded);
    Draw("GmDollOnScreen-Unbuilt", 1.0f);
    Draw("GmDollOnScreen-Unbuilt", 1.0f);
    EXPECT_EQ(0u, white(still));
    EXPECT_EQ(0u, Ink(200, 200, 440, 520, 24));
    FrDestroy(still);

    HFrame built = Doll({200, 200}, {240, 320});
    Draw("GmDollOnScreen-Built", 1.0f);
    Draw("GmDollOnScreen-Built", 1.0f);
    const auto lit = Columns(built);
    EXPECT_LT(lit.first, lit.second);
    EXPECT_GT(Ink(200, 200, 440, 520, 24), 500u);
}

// ---- the dye window ----

constexpr uint32_t kStringFile = 7150;
constexpr uint32_t kRed = 21, kBlue = 22, kTarget = 50;
constexpr uint32_t kHelmType = 30;

ItemClient::CItemModel DyeModel(uint32_t item) {
    ItemClient::CItemModel m = {};
    m.typeCode = item == kTarget ? kHelmType : 10;
    // The target is coloured by codes and already wears red and blue.
    m.flags = item == kTarget ? 0x20000000u : 0u;
    m.dyeWord = item == kTarget ? 0x21 : 0;
    return m;
}
const GmDyeServices kDyes = {
    [](uint32_t item) { return item == kRed ? 0x1u : item == kBlue ? 0x2u : 0u; },
    DyeModel,
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 500u; },
    [](uint32_t) { return 5u; },
    [] { return 5u; },
    [](uint32_t, uint32_t, const uint32_t*) {},
    [] { return 500u; },
    [](uint32_t, uint32_t, uint32_t* shown) {
        *shown = 1;
        return 0u;
    },
    [](uint32_t type) { return type == kHelmType ? 2u : 9u; },
    [] { return 0xFFu; },
    [] { return 0u; },
    [](uint32_t) {},
};

// The dye window with blue dropped beside the red the target wears; the
// tints of codes 1 and 2 are pure red and pure blue (hue, saturation with
// 64 full, lightness with 128 at 0.5).
struct DyeScene {
    ConstTableSwap<ConstItem::CDyeTints> tints{ConstItemDyeTintTable(), Rows()};
    HFrame window = 0;
    static std::vector<ConstItem::CDyeTints> Rows() {
        std::vector<ConstItem::CDyeTints> rows(3);
        for (auto& row : rows)
            memset(&row, 0, sizeof row);
        rows[1].materials[0][2] = 0, rows[1].materials[0][3] = 64, rows[1].materials[0][4] = 128;
        rows[2].materials[0][2] = 170, rows[2].materials[0][3] = 64, rows[2].materials[0][4] = 128;
        return rows;
    }
    explicit DyeScene(HFrame parent) {
        TestTextFile::StartStrings(kStringFile, {{56452, L"This item is already these colors."}, {1, L""}}, 60000);
        GmDyeSetServices(&kDyes);
        const DyeRequest request = {kRed, kTarget};
        window = FrCreate(parent, 0x20, 3, GmDyeProc, uintptr_t(&request), nullptr);
        FrSetRect(window, {100, 100}, {400, 560});
        FrSetRect(FrGetChild(window, kGmDyeChildPreview), {20, 120}, {240, 320});
        FrSetRect(FrGetChild(window, kGmDyeChildWarning), {20, 60}, {360, 40});
        FrSetRect(FrGetChild(window, kGmDyeChildSlot1 + 1), {280, 300}, {52, 64});
        FrLayoutAll();
        uint32_t answer = 0;
        FrDragMsg drag = {0, 0, 5, reinterpret_cast<const void*>(uintptr_t(kBlue)), uintptr_t(&answer), 0, 0};
        FrSendToFrame(FrGetRecord(FrGetChild(window, kGmDyeChildSlot1 + 1)), kFrCodeDragOver.code, uintptr_t(&drag), 0);
        EXPECT_EQ(3u, answer);
        drag.answer = answer;
        FrSendToFrame(FrGetRecord(FrGetChild(window, kGmDyeChildSlot1 + 1)), kFrCodeDrop.code, uintptr_t(&drag), 0);
        for (int i = 0; i < 3; ++i)
            TextCacheTick(32);
    }
    ~DyeScene() {
        FrDestroy(window);
        GmDyeSetServices(nullptr);
        TestTextFile::StopStrings(kStringFile);
    }
    FrRect Preview() const { return FrGetRecord(FrGetChild(window, kGmDyeChildPreview))->rect.frame; }
};

// The preview glows in the mix of red and blue, purple, behind the figure
// (none here: no composite data), and the warning line says the target
// already has these colours.
TEST_F(GmDollOnScreen, DyeWindowGlowsInTheMixedColour) {
    PutGlow([](uint32_t, uint32_t) { return 0xFF808080u; });  // half and half: the colour itself
    DyeScene dye(parent);
    Draw("GmDollOnScreen-Dye", 1.0f);
    Draw("GmDollOnScreen-Dye", 1.0f);

    // Red 255 - 255 / 2 = 128, green 0, blue 128.
    const FrRect r = dye.Preview();
    const uint32_t middle = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
    EXPECT_TRUE(Near(0x800080, middle, 12)) << std::hex << middle;
    // The warning's ink: its text drawn in the warning colour (red 252).
    const FrRect w = FrGetRecord(FrGetChild(dye.window, kGmDyeChildWarning))->rect.frame;
    uint32_t reddish = 0;
    for (uint32_t y = uint32_t(w.y0); y < uint32_t(w.y1); ++y)
        for (uint32_t x = uint32_t(w.x0); x < uint32_t(w.x1); ++x)
            reddish += Red(At(x, y)) > 150 && Green(At(x, y)) < 120 && Blue(At(x, y)) < 120;
    EXPECT_GT(reddish, 30u);
    EXPECT_EQ(0, FrIsEnabled(FrGetChild(dye.window, kGmDyeChildApply)));
}

// The glow is its textures in the glow's colour, and they drift with time:
// with a striped first texture (white and black) over the grey second, the
// preview holds stripes of 1.5 and 0.5 times the purple, and a later frame
// finds them moved.
TEST_F(GmDollOnScreen, TheGlowsTexturesDrift) {
    PutGlow([](uint32_t x, uint32_t) { return x < 8 ? 0xFFFFFFFFu : 0xFF000000u; });
    DyeScene dye(parent);
    Draw("GmDollOnScreen-Glow", 1.0f);
    Draw("GmDollOnScreen-Glow", 1.0f);
    const FrRect r = dye.Preview();
    auto row = [&] {
        std::vector<uint32_t> out;
        const uint32_t y = uint32_t((r.y0 + r.y1) / 2);
        for (uint32_t x = uint32_t(r.x0) + 2; x + 2 < uint32_t(r.x1); ++x)
            out.push_back(At(x, y));
        return out;
    };
    const std::vector<uint32_t> before = row();
    uint32_t bright = 0, dim = 0;
    for (uint32_t p : before) {
        bright += Near(0xC000C0, p, 24);
        dim += Near(0x400040, p, 24);
    }
    EXPECT_GT(bright, 10u);
    EXPECT_GT(dim, 10u);
    Draw("GmDollOnScreen-Glow2", 2.0f);
    EXPECT_NE(before, row()) << "the stripes drift";
}

// ---- the posse roster ----

const GmPosseServices kParty = {
    [] { return 5u; },
    [] { return 3u; },
    [](uint32_t player) { return player == 3 ? 5u : 0u; },
    [] { return 1u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0u; },
};
HHandle FigureOf(uint32_t, uint32_t) { return CpsCreateComposite(kFigureFile, 0, {0, 0, 0}, nullptr, nullptr); }
GmAgentDollServices PartyDolls() {
    GmAgentDollServices d = *GmAgentDollGetServices();
    // The character 5 is drawn as the figure (a pet's way: its own models).
    d.controlledAgent = [] { return 99u; };
    d.agentItems = [](uint32_t) { return 0u; };
    d.agentLook = [](uint32_t, uint32_t*, uint32_t*, uint32_t*) { return 0u; };
    d.heroModels = [](uint32_t, uint32_t*, uint32_t*) { return 0u; };
    d.petModels = [](uint32_t agent, uint32_t* models) {
        models[0] = agent == 5 ? kFigureFile : 0;
        models[1] = 0;
        return agent == 5 ? 1u : 0u;
    };
    d.createComposite = FigureOf;
    d.agentName = [](uint32_t) { return UiTestEncodedName(L"Lanna"); };  // encoded, as the client libraries' names
    return d;
}

// One character: its doll first, then seven placeholders, the slots 45
// wide in a wide roster; only the first holds a lit figure.
TEST_F(GmDollOnScreen, RosterOfOneCharacter) {
    TestTextFile::StartStrings(kStringFile, {{8, L"%str1%"}});
    GmPosseSetServices(&kParty);
    const GmAgentDollServices dolls = PartyDolls();
    GmAgentDollSetServices(&dolls);
    HFrame roster = FrCreate(parent, 0, 5, GmPosseRosterProc, 0, nullptr);
    FrSetRect(roster, {100, 500}, {400, 80});
    Draw("GmDollOnScreen-Roster", 1.0f);
    Draw("GmDollOnScreen-Roster", 1.0f);
    uint32_t lit[8] = {};
    const FrRect r = FrGetRecord(roster)->rect.frame;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const uint32_t x0 = uint32_t(r.x0) + 45 * slot;
        lit[slot] = Ink(x0 + 4, uint32_t(r.y1) - 64, x0 + 41, uint32_t(r.y1) - 4, 60);
    }
    EXPECT_GT(lit[0], 20u);
    for (uint32_t slot = 1; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_LT(lit[slot], 5u);
    }
    FrDestroy(roster);
    GmAgentDollSetServices(nullptr);
    GmPosseSetServices(nullptr);
    TestTextFile::StopStrings(kStringFile);
}

}  // namespace
