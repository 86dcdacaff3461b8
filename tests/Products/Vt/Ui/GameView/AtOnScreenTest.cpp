#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "AtTestSupport.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <functional>
#include <string>
#include <vector>

// Name plates of agents near and far from the camera, a speech bubble with
// its tail and a rising floating number, drawn on Wine's Direct3D over a
// grey ground and saved as "AtOnScreen.png" to be looked at, with checks of
// what must be where.
namespace {

using namespace CtlTest;
using namespace AtTest;

constexpr uint32_t kGround = 0xFF808080u, kStringFile = 7105;

std::string Texture(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = f(x, y);
    return DdsArgb8888(w, h, pixels.data());
}

uint32_t IdOf(wchar_t a, wchar_t b) {
    const wchar_t name[3] = {a, b, 0};
    return FileNameToIdStream(name, nullptr);
}

// The ground under the labels.
HGrMaterial s_ground = nullptr;
uintptr_t GroundProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 0x01) && s_ground)
        FrAddModel(m->frame, reinterpret_cast<const FrPaintInfo*>(w)->own, s_ground, {1, 1}, {0, 0}, 0, nullptr);
    return FrDefProc(m, w, l);
}

class AtOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::vector<uint32_t> ids;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"AtOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        StartStrings();
        for (uint32_t id : ids) {
            wchar_t name[4] = {};
            FileIdToName(id, name);
            HHandle t = GrTextureLoad(name, 0x30);
            GrTextureMakeReady(t);
            preloaded.push_back(t);
        }
        s_ground = Solid(kGround);
        ResetWorld();
        AtSetServices(&kFakeServices);
        AtInit();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        AtShutdown();
        AtSetServices(nullptr);
        s_ground = nullptr;
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        ArchiveStreamPut(id, 0, Texture(w, h, f));
        ids.push_back(id);
    }
    void PutTextures() {
        // The bubble: dark blue with a white rim; the tail's band is blue in its middle column only.
        Put(IdOf(0x3799, 0x0102), 64, 64, [](uint32_t x, uint32_t y) {
            if (y >= 54)
                return x >= 28 && x < 36 && x - 28 < 64 - y ? 0xFF203060u : 0x00000000u;
            return x < 2 || y < 2 || x >= 62 || y >= 52 ? 0xFFFFFFFFu : 0xFF203060u;
        });
        // The plates' framed background: a dark frame, darker inside.
        Put(IdOf(0x319c, 0x0102), 32, 32, [](uint32_t x, uint32_t y) {
            return x < 3 || y < 3 || x >= 29 || y >= 29 ? 0xFF101010u : 0xC0000000u;
        });
        // Digits: a yellow glyph cell grid.
        for (wchar_t w : {0x125c, 0x125d, 0x125e, 0x125f, 0x1260})
            Put(IdOf(w, 0x0104), 128, 128, [](uint32_t x, uint32_t y) {
                uint32_t cx = x % 32, cy = y % 32;
                return cx > 8 && cx < 24 && cy > 4 && cy < 28 ? 0xFFFFE040u : 0x00000000u;
            });
    }
    void StartStrings() { TestTextFile::StartStrings(kStringFile, {{8, L"%str1%"}, {4, L"%num1%"}}); }
    static const uint16_t* Text(const wchar_t* text) { return TextEncodeStringArgs(8, 7, text, 0); }
    // Agents stand on the screen at (x, y) and d units from the eye.
    static void Stand(uint32_t agent, float x, float y, float d) {
        PutAgent(agent, x, y);
        s_agents[agent].p[1] = d;
    }
};

TEST_F(AtOnScreen, PlatesBubbleAndNumber) {
    HFrame ground = FrCreate(parent, 0, 1, GroundProc, 0, nullptr);
    FrSetRect(ground, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
    FrSetPriority(ground, -100);  // under the labels' priorities
    s_eye[0] = 0, s_eye[1] = 0, s_eye[2] = 0;
    // Near, middle and far plates: the far ones fade towards 0.55.
    const float distances[3] = {500, 2000, 3200};
    std::vector<AtNameRecord> records(3);
    HFrame plates[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        Stand(i + 1, 200 + 300.0f * float(i), 600, distances[i]);
        records[i] = {i + 1, 1, 1, Text(i == 0 ? L"Near Ranger" : i == 1 ? L"Middle Monk" : L"Far Warrior"), -2,
                      0xFFFFFFFFu, 0, 0, nullptr, 0, 0};
        plates[i] = FrCreate(parent, 256, int32_t(kAtChildName + i + 1), AtNameProc, uintptr_t(&records[i]), nullptr);
    }
    TextCacheTick(32);
    FrTimeStepRecord step = {0.02f, 0.02f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);

    // A bubble over an agent near the left edge: its tail stays inside.
    Stand(10, 60, 300, 500);
    AtMonologRecord bubble = {10, Text(L"Well met, traveller!"), 0, 0};
    HFrame said = FrCreate(parent, 0, int32_t(kAtChildBubble + 10), AtMonologProc, uintptr_t(&bubble), nullptr);

    // A floating number rising over an agent.
    Stand(11, 700, 250, 500);
    AtModelRecord number{};
    number.agent = 11;
    number.number = 128;
    HFrame rising = FrCreate(parent, 0, int32_t(kAtChildFloat + 11), AtModelNumberProc, uintptr_t(&number), nullptr);
    TextCacheTick(32);
    AtAvoidUpdate();
    Step(0.25f);
    Draw("AtOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("AtOnScreen");

    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(plates[0]));
    EXPECT_GT(FrGetAlpha(plates[1]), 0.56f);
    EXPECT_LT(FrGetAlpha(plates[1]), 0.99f);
    EXPECT_FLOAT_EQ(0.55f, FrGetAlpha(plates[2]));
    // The far plate's name is dimmer than the near one's, over the same dark box.
    const CAtLabel* closest = static_cast<const CAtLabel*>(AtGetLabel(plates[0]));
    const CAtLabel* farthest = static_cast<const CAtLabel*>(AtGetLabel(plates[2]));
    auto brightest = [this](const CAtLabel* l) {
        uint32_t best = 0;
        float height = l->rect.y1 - l->rect.y0;
        for (uint32_t y = uint32_t(l->position.y); y < uint32_t(l->position.y + height); ++y)
            for (uint32_t x = uint32_t(l->rect.x0); x < uint32_t(l->rect.x1); ++x)
                best = std::max(best, Bright(At(x, y)));
        return best;
    };
    EXPECT_GT(brightest(closest), brightest(farthest) + 40);
    uint32_t box = At(uint32_t(closest->rect.x1 - 2), uint32_t(closest->position.y + 2));
    EXPECT_LT(Bright(box), Bright(kGround & 0xFFFFFF)) << std::hex << box;
    // The bubble is drawn in its texture's blue over the ground.
    const CAtLabel* b = static_cast<const CAtLabel*>(AtGetLabel(said));
    ASSERT_TRUE(FrIsShown(said));
    Vec2 bp{}, bs{};
    FrGetPlacementInfo(said, &bp, &bs, nullptr, nullptr);
    uint32_t inside = At(uint32_t(bp.x + bs.x - 10), uint32_t(bp.y + bs.y - 4));
    EXPECT_GT(Blue(inside), Red(inside) + 40) << std::hex << inside;
    EXPECT_GE(b->rect.x0, 1.0f);
    // The number has risen from where it was shown.
    const auto* n = static_cast<const CAtModelFloat*>(AtGetLabel(rising));
    EXPECT_GT(n->offset.y, n->startOffset.y);
    FrDestroyChildren(parent);
}

}  // namespace
