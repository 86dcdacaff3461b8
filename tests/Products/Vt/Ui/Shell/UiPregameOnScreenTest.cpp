#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "LiveObjectCheck.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlFvf.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "SummaryDataWriter.h"
#include "UiChModel.h"
#include "UiChSelector.h"
#include "UiPregame.h"
#include "UiPregameLocal.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// The pre-game scene drawn for real on Wine's Direct3D and saved as
// "UiPregameOnScreen-<name>.png" to be looked at: the nine scene models of
// the test's own archive (a floor slab carrying the anchors, posts, and a
// far wall as the backdrop) lit by the scene's lights over its clear
// colour, a login double in front; the camera circling in the login mode;
// and two characters standing on the anchors in character select.
namespace {

using namespace CtlTest;

constexpr uint32_t kTexture = 0x3411;
constexpr uint32_t kLoginColour = 0xFF3050D0;
constexpr uint32_t kFog = kUiPregameClearColour & 0xFFFFFF;
constexpr float kCharacterHeight = 70;

std::wstring NameOf(uint32_t id) {
    wchar_t name[8] = {};
    FileIdToName(id, name);
    return name;
}

struct Box {
    float lo[3], hi[3];
};

// A box model file; the first scene model also carries the anchors: the
// look-at point at the origin and the eye point 100 units towards +y.
std::string BoxFile(const Box& box, bool anchors) {
    MdlBytes geometry = MdlBoxGeometry(box.lo, box.hi);
    MdlModelData d;
    d.flags = kMdlDataTracks | (anchors ? kMdlDataLinks : 0);
    MdlBoneTrack bone;
    if (anchors) {
        bone.flags = 2u << 8;  // the bone carries two link locations
        for (const float y : {0.0f, 100.0f}) {
            std::vector<uint8_t> link(24, 0);
            const uint32_t key = kUiPregameAnchorLink;
            const float at[3] = {0, y, 0};
            memcpy(link.data(), &key, 4);
            memcpy(link.data() + 4, at, 12);
            d.links.push_back(link);
        }
    }
    d.tracks = {bone};
    d.sequences = {{0, 1, 0, 100000}};
    const float radius = std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]});
    d.bounds = {{0, radius, radius, 0.0f}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, geometry}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(kTexture)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// The scene's models by file, in the scene's order. The camera of the
// login mode looks along -y from (-50, 100, -75); z grows downward.
const std::pair<uint32_t, Box> kSceneModels[kUiPregameSceneModels] = {
    {301007, {{-600, -900, 0}, {600, 100, 10}}},        // floor slab with the anchors
    {301072, {{-260, -320, -220}, {-200, -260, 0}}},    // post, left
    {300852, {{120, -420, -160}, {170, -370, 0}}},      // floor detail of a rich device
    {300851, {{120, -420, -160}, {170, -370, 0}}},      // the same for a plain device
    {229360, {{-30, -700, -40}, {30, -650, 0}}},        // drawn only over the scene target
    {164377, {{260, -500, -300}, {330, -440, 0}}},      // post, right
    {301016, {{-200, -420, -120}, {-160, -400, 0}}},    // a near post ...
    {301026, {{-1000, -2600, -600}, {-800, -2500, 0}}}, // ... and a far one, deep in the fog
    {301069, {{-4000, -3020, -500}, {4000, -3000, 0}}}, // far wall, drawn from the anchor
};

// The archive and the download layer as the scene sees them.
std::vector<std::pair<uint32_t, uint32_t>> s_played;
const UiPregameFileServices kFiles = {
    [](uint32_t) { return false; },
    [](uint32_t, const uint32_t*) {},
    [](uint32_t, Array<uint32_t>*) {},
    [](uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t) { return true; },
    [](uint32_t id, uint32_t flags) { s_played.push_back({id, flags}); },
};

// The characters' composites and models are plain counted objects; each
// gathers one upright column of its own colour where it stands.
struct Token : CRefObject {};
HHandle NewToken() { return HandleCreate(new Token, "HTestToken", 0, nullptr, nullptr); }
std::map<HHandle, HGrModel> s_bodies;  // a character's model -> its column

const UiChModelServices kCharacters = {
    [](uint32_t, Vec3, HModel* model) {
        *model = NewToken();
        return NewToken();
    },
    [](HHandle, uint32_t, float* scale) {
        if (scale)
            *scale = 1;
        return true;
    },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    [](HModel) { return 1u; },  // loaded: its height is measured
    [](HModel, Vec3, Vec3) {},
    [](HModel) { return 1.0f; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel) { return 0u; },
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, Array<Vec3>*) {},
    [](HModel, uint32_t, uint32_t* count, uint32_t* first) { *count = *first = 0; },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel, uint32_t, uint8_t) {},
    [](HModel model, Array<HGrModel>* gathered, float) {
        if (gathered && s_bodies.count(model))
            gathered->Add(s_bodies[model]);
    },
    [](uint32_t count, const HGrModel*) { return count ? kCharacterHeight : 0.0f; },
    HandleDuplicate,
    HandleClose,
};

// The login frame double (it fills the scene, as the real one does) holds
// a panel of its own colour in the middle.
HGrMaterial s_loginMaterial = nullptr;
uintptr_t LoginPanel(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 0x01))
        FrAddModel(m->frame, reinterpret_cast<const FrPaintInfo*>(w)->own, s_loginMaterial, {1, 1}, {0, 0}, 0,
                   nullptr);
    return FrDefProc(m, w, l);
}
uintptr_t LoginDouble(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        FrSetRect(FrCreate(m->frame, 0, 1, LoginPanel, 0, nullptr), {412, 300}, {200, 120});
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}
uintptr_t Screen(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class UiPregameOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    HHandle texture = nullptr;
    UiPregameServices saved{};
    std::vector<CUiChModel*> models;
    LiveObjectCheck live;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"UiPregameOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        bool first = true;
        for (const auto& [id, box] : kSceneModels) {
            ArchiveStreamPut(id, 0, "shipped");
            ArchiveStreamPut(id, 2, BoxFile(box, first));
            first = false;
        }
        ArchiveStreamPut(kTexture, 0, DdsWhiteDxt1(8, 8, 1));
        CtlScreen::SetUp();
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        texture = GrTextureLoad(NameOf(kTexture).c_str(), 0);
        GrTextureMakeReady(texture);
        saved = *UiPregameGetServices();
        *UiPregameGetServices() = {LoginDouble, Screen, Screen, Screen};
        UiPregameSetFileServices(&kFiles);
        UiChModelSetServices(&kCharacters);
        s_loginMaterial = Solid(kLoginColour);
        s_played.clear();
        live.Start(LiveFrameKinds());
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (CUiChModel* m : models)
            UiChModelRelease(m);
        models.clear();
        for (auto& [model, body] : s_bodies)
            HandleClose(body);
        s_bodies.clear();
        *UiPregameGetServices() = saved;
        UiPregameSetFileServices(nullptr);
        UiChModelSetServices(nullptr);
        s_loginMaterial = nullptr;
        if (texture)
            HandleClose(texture);
        ModelCacheFlush();
        MdlTexFreeDefaults();
        CtlScreen::TearDown();
        live.Finish();
        EXPECT_EQ(0u, UiChModelLiveCount());
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    HFrame Scene(const wchar_t* email) {
        HFrame scene = FrCreate(parent, 0, 5, UiPregameProc, uintptr_t(email), nullptr);
        FrSetRect(scene, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        return scene;
    }
    // A character of the colour on the select list, its column standing on
    // the anchor: 70 tall, 12 across.
    void AddCharacter(HFrame scene, const wchar_t* name, uint32_t colour) {
        CUiChModel* m = UiChModelCreate();
        UiChModelAddRef(m);
        models.push_back(m);
        GcApi::CCharacter entry = {};
        wcsncpy(entry.name, name, 19);
        const std::vector<uint8_t> data = SummaryHeader(6, 0, 0, 0, 0, SummaryPacked(1, 5, 0, 0, 0), 0).bytes;
        entry.dataSize = uint32_t(data.size());
        memcpy(entry.data, data.data(), data.size());
        const CharSelectorAddRecord add = {&entry, m};
        FrNotifyParent(FrGetChild(scene, kUiPregameChildSelect), kCharSelectNotifyAddEntry.code, uintptr_t(&add), 0);
        HGrModel body = GrBuildCylinderModel(0, 0, -kCharacterHeight, 0, 6, 12, Solid(colour));
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrModelSetTransform(body, 0);
        GrTransformPop(kGrTransformWorld, 1);
        s_bodies[UiChModelGetModel(m)] = body;
    }
    // Pixels of the scene's clear colour in the top band, where nothing stands.
    uint32_t ClearPixels() const {
        uint32_t n = 0;
        for (uint32_t y = 700; y < 760; y += 4)
            for (uint32_t x = 8; x < 1016; x += 8)
                n += Near(kFog, At(x, y), 4);
        return n;
    }
    // Lit pixels of the models: neither the clear colour nor black.
    uint32_t ModelPixels() const {
        uint32_t n = 0;
        for (uint32_t y = 0; y < kScreenHeight; y += 4)
            for (uint32_t x = 0; x < kScreenWidth; x += 4) {
                const uint32_t p = At(x, y);
                n += !Near(kFog, p, 8) && Bright(p) > 40 && !Near(kLoginColour & 0xFFFFFF, p, 8);
            }
        return n;
    }
    // The columns of one colour along a row.
    std::vector<std::pair<uint32_t, uint32_t>> Row(uint32_t y, uint32_t colour) const {
        return Runs(false, y, 0, kScreenWidth, colour);
    }
    // Where a point of the scene lands on the screen with the camera's
    // values now, in layout units.
    static Vec2 ScreenOf(HFrame scene, Vec3 p) {
        const UiPregameCamera* camera = UiPregameGetCamera(scene);
        Vec3 eye, lookAt;
        UiPregameEyeAndTarget(camera, *UiPregameGetAnchor(scene), false, &eye, &lookAt);
        GrTransformPush(kGrTransformProjection);
        GrTransformPush(kGrTransformView);
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, eye, lookAt, {0, 0, -1});
        FrSetViewProjection(scene, 0, camera->fov.current, kUiPregameFarPlane);
        GrTransformPoints(kGrTransformView, 0, 1, &p);
        float v[1][4] = {{p.x, p.y, p.z, 1}};
        GrTransformProject(1, v);
        GrTransformPop(kGrTransformView, 1);
        GrTransformPop(kGrTransformProjection, 1);
        return {(v[0][0] / v[0][3] + 1) * kScreenWidth / 2, (v[0][1] / v[0][3] + 1) * kScreenHeight / 2};
    }
    std::vector<uint32_t> Signature() const {
        std::vector<uint32_t> row;
        for (uint32_t x = 0; x < kScreenWidth; x += 2)
            row.push_back(Near(kFog, At(x, 600), 8) ? 0 : 1);
        return row;
    }
};

}  // namespace

// The login screen: the floor and posts lit over the clear colour, the
// login double in front, and nothing else cleared behind them.
TEST_F(UiPregameOnScreen, LoginStandsOnTheScene) {
    HFrame scene = Scene(L"a@b.c");
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-Login"));
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-Login"));
    EXPECT_GT(ClearPixels(), 1500u) << "the top band shows the clear colour";
    EXPECT_GT(ModelPixels(), 2000u) << "the scene's models are drawn and lit";
    EXPECT_TRUE(Near(kLoginColour & 0xFFFFFF, At(512, 360))) << "the login double stands in front";
    // Fog: the faces of the two posts towards the camera take the same
    // light, but the far one (some 2,700 units off, past the fog's start at
    // 1,190) has moved towards the fog's colour.
    const Vec2 nearAt = ScreenOf(scene, {-180, -400, -60}), farAt = ScreenOf(scene, {-900, -2500, -300});
    const uint32_t nearColour = At(uint32_t(nearAt.x), uint32_t(nearAt.y));
    const uint32_t farColour = At(uint32_t(farAt.x), uint32_t(farAt.y));
    SCOPED_TRACE(testing::Message() << std::hex << "near " << nearColour << " far " << farColour);
    EXPECT_FALSE(Near(kFog, nearColour, 20)) << "the near post is lit, not the clear colour";
    for (int shift : {16, 8, 0}) {
        const int n = int(nearColour >> shift & 0xff), f = int(farColour >> shift & 0xff),
                  g = int(kFog >> shift & 0xff);
        if (abs(n - g) < 20)
            continue;
        EXPECT_LT(abs(f - g), abs(n - g) - 2) << "channel at bit " << shift;
        EXPECT_GT(abs(f - g), 0) << "the far post is drawn, not the clear colour";
    }
    // Mode 0 circles: three seconds later the posts stand elsewhere.
    const std::vector<uint32_t> before = Signature();
    const float step = 0.1f;
    for (int i = 0; i < 30; ++i)
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&step), 0);
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-LoginLater"));
    EXPECT_NE(before, Signature());
    EXPECT_NEAR(0.03f, UiPregameGetCamera(scene)->yaw.current, 0.002f);
}

// Character select: two characters on the list; the one selected stands on
// the anchor in front of the camera, and the other takes its place when it
// is selected.
TEST_F(UiPregameOnScreen, SelectedCharacterStandsOnTheAnchor) {
    HFrame scene = Scene(nullptr);
    FrLayoutAll();
    AddCharacter(scene, L"Aren", 0xFFE02020);
    AddCharacter(scene, L"Mira", 0xFF20E020);
    HFrame select = FrGetChild(scene, kUiPregameChildSelect);
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Aren"), 0);
    const float step = 0.1f;
    for (int i = 0; i < 40; ++i)
        FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&step), 0);
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-SelectAren"));
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-SelectAren"));
    uint32_t red = 0, green = 0;
    for (uint32_t y = 0; y < kScreenHeight; y += 2) {
        red += uint32_t(Row(y, 0xE02020).size());
        green += uint32_t(Row(y, 0x20E020).size());
    }
    EXPECT_GT(red, 20u);
    EXPECT_EQ(0u, green);
    // Framed whole: the camera looks at the middle of a character that fits
    // the view, so its feet stand clear of the bottom edge and its head of
    // the top.
    uint32_t lowest = kScreenHeight, highest = 0;
    for (uint32_t y = 0; y < kScreenHeight; ++y)
        if (!Row(y, 0xE02020).empty()) {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    EXPECT_GT(lowest, 40u);
    EXPECT_LT(highest, kScreenHeight - 40);
    FrNotifyParent(select, kCharSelectNotifySelected.code, uintptr_t(L"Mira"), 0);
    ASSERT_NO_FATAL_FAILURE(Draw("UiPregameOnScreen-SelectMira"));
    red = green = 0;
    for (uint32_t y = 0; y < kScreenHeight; y += 2) {
        red += uint32_t(Row(y, 0xE02020).size());
        green += uint32_t(Row(y, 0x20E020).size());
    }
    EXPECT_EQ(0u, red);
    EXPECT_GT(green, 20u);
}
