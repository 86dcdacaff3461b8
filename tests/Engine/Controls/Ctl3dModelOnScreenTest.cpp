#include "Ctl3dModel.h"
#include "CtlScreenFixture.h"
#include "GrImage.h"
#include "MdlApi.h"
#include "MdlFileWriter.h"
#include "MdlTex.h"
#include "MdlRiffWriter.h"
#include <cstring>
#include <map>
#include <set>

// Model views drawing a small animated box from a model file of the test's
// own, lit from one side, on Wine's Direct3D.
namespace {

using namespace CtlTest;

constexpr float kHalf = 20;         // the box's half size
constexpr float kSwing = 40;        // its bone moves from x = -40 to +40 and back
constexpr uint32_t kPeriod = 200000;  // two seconds in the model's time units (1/100000 s)

// Sequence 1 moves bone 0 from x = -40 to +40 over the first half of its
// two seconds and back over the second.
MdlModelData BoxData() {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    MdlBoneTrack bone;
    bone.positions.times = {0, kPeriod / 2, kPeriod};
    const float keys[9] = {-kSwing, 0, 0, kSwing, 0, 0, -kSwing, 0, 0};
    bone.positions.values.resize(sizeof keys);
    memcpy(bone.positions.values.data(), keys, sizeof keys);
    d.tracks = {bone};
    MdlSequenceRecord sequence;
    sequence.id = 1;
    sequence.start = 0;
    sequence.end = kPeriod;
    d.sequences = {sequence};
    return d;
}

bool WriteFile(const std::wstring& path, const void* bytes, uint32_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    ::WriteFile(file, bytes, size, &written, nullptr);
    CloseHandle(file);
    return written == size;
}

class Ctl3dModelOnScreen : public CtlScreen {
protected:
    std::wstring folder;

    void SetUp() override {
        CtlScreen::SetUp();
        wchar_t temp[MAX_PATH], full[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        GetFullPathNameW(temp, MAX_PATH, full, nullptr);
        folder = std::wstring(full) + L"Ctl3dModelOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        RemoveFolder();
        CreateDirectoryW(folder.c_str(), nullptr);
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
    }
    void TearDown() override {
        CtlScreen::TearDown();
        ModelCacheFlush();
        MdlTexFreeDefaults();
        RemoveFolder();
    }
    // The folder holds the test's two files at most (process ids come
    // round again, so an earlier run's may still be there).
    void RemoveFolder() const {
        for (const wchar_t* name : {L"box.tga", L"box.mdl"})
            DeleteFileW((folder + name).c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // The box's file and its white texture beside it.
    std::wstring WriteBox() {
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {8, 8}, 1, nullptr);
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t white = 0xFFFFFFFFu;
            memcpy(image[0] + 4 * i, &white, 4);
        }
        const std::wstring texture = folder + L"box.tga";
        Array<uint8_t> tga(4096);
        const int encoded = GrImageWriteMemory(&tga, texture.c_str(), image, nullptr, IMG_FORMAT_ARGB_8888, {8, 8}, 1);
        GrImageFree(image);
        EXPECT_EQ(1, encoded);
        EXPECT_TRUE(WriteFile(texture, tga.Data(), tga.Count()));
        MdlBytes model = MdlRiffContainer(
            {{4000, MdlBoxGeometry({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf})}, {4001, MdlWorkingData(BoxData())}, {4005, MdlRiffNames({L"box.tga"})}});
        const std::wstring path = folder + L"box.mdl";
        EXPECT_TRUE(WriteFile(path, model.bytes.data(), model.Size()));
        return path;
    }
    HFrame View(Vec2 at, Vec3 eye, const std::wstring& model) {
        HFrame f = FrCreate(parent, kFrStyleViewport, 3, Ctl3dModelProc, 0, nullptr);
        FrSetRect(f, at, {300, 240});
        Ctl3dModelSetModel(f, model.c_str());
        Ctl3dModelSetEye(f, eye.x, eye.y, eye.z);
        Ctl3dModelSetTarget(f, 0, 0, 0);
        // White light travelling along (-0.3, 1, 0.5): full on the face
        // towards -y, half on the one towards -z, a little on the one
        // towards +x, none on the one towards -x.
        Ctl3dModelSetLight(f, Vec3{-0.3f, 1, 0.5f}, 0x00FFFFFF, 1.0f, 0, 0);
        Ctl3dModelPlaySequence(f, 1, 0);
        return f;
    }
    // The box's lit pixels in a view's rect: their columns' middle, or -1.
    double BoxCentre(FrRect r) const {
        uint32_t first = ~0u, last = 0;
        for (uint32_t y = uint32_t(r.y0) + 1; y + 1 < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0) + 1; x + 1 < uint32_t(r.x1); ++x)
                if (Bright(At(x, y)) > 24) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return first > last ? -1.0 : (first + last + 1) / 2.0;
    }
    // The distinct shades of the box (steps of 16), for the lit and unlit sides.
    std::set<uint32_t> Shades(FrRect r) const {
        std::set<uint32_t> shades;
        for (uint32_t y = uint32_t(r.y0) + 1; y + 1 < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0) + 1; x + 1 < uint32_t(r.x1); ++x)
                if (Bright(At(x, y)) > 24)
                    shades.insert(Bright(At(x, y)) / 16);
        return shades;
    }
};

// Two views of one animated box with different eyes. Each view looks at
// the origin, where the bone is halfway through its swing: at the first
// pass (time 0) the box sits at x = -40, left of each view's middle as
// its eye sees it; after half a second of passes it is at -40 + 80 x 0.5
// = 0, centred. The front eye sees three lit faces (the whole box); the
// side eye sees the unlit face towards -x as black on the black clear,
// so only its lit part is measured there.
TEST_F(Ctl3dModelOnScreen, AnimatedBoxInTwoViews) {
    const std::wstring model = WriteBox();
    HFrame front = View({100, 300}, Vec3{60, -300, -80}, model);
    HFrame side = View({550, 300}, Vec3{-120, -260, -150}, model);
    for (HFrame f : {front, side}) {
        HModel h = 0;
        FrSend(f, kCtl3dModelGetModel, {}, &h);
        ASSERT_TRUE(h);
        EXPECT_EQ(1u, ModelIsLoaded(h));
    }
    Draw("Ctl3dModelOnScreenStart", 0.0f);
    const FrRect a = FrGetRecord(front)->rect.frame, b = FrGetRecord(side)->rect.frame;
    const double middleA = (a.x0 + a.x1) / 2, middleB = (b.x0 + b.x1) / 2;
    const double startA = BoxCentre(a), startB = BoxCentre(b);
    EXPECT_GT(startA, 0.0);
    EXPECT_GT(startB, 0.0);
    EXPECT_LT(startA, middleA - 5);
    EXPECT_LT(startB, middleB - 5);
    const std::set<uint32_t> shadesA = Shades(a), shadesB = Shades(b);
    for (int pass = 0; pass < 5; ++pass)
        Draw("Ctl3dModelOnScreen", 0.1f);
    EXPECT_NEAR(middleA, BoxCentre(a), 2.0);
    EXPECT_GT(BoxCentre(b), startB + 5);
    // Lit from one side: faces in several shades, which the two eyes see
    // differently; moving sideways does not turn the faces.
    EXPECT_GE(shadesA.size(), 3u);
    EXPECT_NE(shadesA, shadesB);
    EXPECT_EQ(shadesA, Shades(a));
}

}  // namespace
