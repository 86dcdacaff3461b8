#include "FrCache.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "OsTime.h"
#include "Path.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Frames seen on the screen: an event log is written, replayed in a child
// process with a "Capture" folder in its working directory, and the
// bitmaps the capture leaves there are compared with pictures composed here
// from the frames' geometry. At 640 x 480 pixels the root is 792 x 594
// layout units, y upward.
namespace {

const wchar_t kFolderVariable[] = L"VT_TEST_FR_ON_SCREEN_FOLDER";
constexpr float kPixelsPerUnit = 640.0f / 792.0f;
constexpr int kWidth = 640, kHeight = 480;

// Scenes, chosen by the start record's one word.
enum Scene : uint32_t {
    kSceneQuarter = 1,
    kSceneStacking,
    kSceneAlpha,
    kSceneModal,
    kSceneHideUi,
    kSceneOutline,
    kSceneClippedText,
    kSceneTexture,
    kSceneBoxes,
    kSceneWindowDrag,
    kSceneImageCell,
};

// The texture file the texture scene draws from, in the working directory.
const wchar_t kTextureName[] = L"FrOnScreen.tga";
#include "FrOnScreenTexture.inc"

// Commands the log carries as posted events (code, no data): the scene's
// changes between draws.
enum : uint32_t {
    kCommandModal = 1,
    kCommandHideUi = 2,
};

// The log: "rtve", the build id, then records of a kind byte (bit 7: from
// outside the game), a length word for kinds of variable size, and the
// payload.
struct EventLog {
    std::string bytes;
    explicit EventLog(uint32_t scene) {
        Put32(0x65767472u);  // "rtve"
        Put32(GetBuildId());
        // The start: {file time, clock, record size} and the scene.
        Record(kEvtStart, true);
        Put16(16 + 4);
        Put32(0x00000000u);
        Put32(0x01D00000u);
        Put32(1000);
        Put32(4);
        Put32(scene);
    }
    void Put16(uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
    void Put32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Record(uint32_t kind, bool external) { bytes += char(kind | (external ? 0x80 : 0)); }
    void Resize(int32_t width, int32_t height) {
        Record(kEvtWindowSize, true);
        Put32(uint32_t(width));
        Put32(uint32_t(height));
    }
    // A turn: its time step and its draw.
    void Turn(uint32_t ms) {
        Record(kEvtTimeStep, true);
        Put32(ms);
        Record(kEvtDraw, true);
        Put32(ms);
    }
    // A mouse event at a point in layout units of the 792 x 594 screen.
    void Mouse(uint32_t kind, uint32_t button, float x, float y, uint32_t held) {
        Record(kind, true);
        Put32(button);
        Put32(0);
        PutF(x / 792.0f);
        PutF(y / 594.0f);
        Put32(held);
        Put32(0);
    }
    void PutF(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void Command(uint32_t code) {
        Record(kEvtPosted, false);
        Put16(12);
        Put32(code);
        Put32(0);
        Put32(0);
    }
};

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    // The capture's file may still be closing: a sharing violation is
    // waited out (bounded).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int ms = 0; ms < 20000; ++ms) {
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD read;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

// The child: the client's part, on the event system's real playback.

std::wstring Folder() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(kFolderVariable, folder, MAX_PATH);
    return folder;
}

int s_quits;
uint32_t s_ms;
uint32_t FakeMs() { return s_ms; }
uint64_t RealCounter() { return OsTimeCounter(); }
uint64_t RealFrequency() { return OsTimeCounterFrequency(); }
uint64_t FakeFileTime() { return 0x01D0000000000000ull; }
const ExeTimeSource kFakeClock = {FakeMs, RealCounter, RealFrequency, FakeFileTime};
const EvtExecutiveOps kFakeOps = {
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [] { ++s_quits; },
    [](uint32_t) {},
};

// What each frame of a scene paints: a solid quad, an outline or texels in
// layer 1 (frame space), or text in layer 6 (client space).
struct Paint {
    uint32_t colour = 0;
    FrRect rect = {};
    uint32_t layer = 1;
    const wchar_t* text = nullptr;
    uint32_t pattern = 0;  // an outline of the rect in this pattern
    bool texture = false;  // the blue texels of kTextureName
    bool blended = false;  // white through the blending material
};
std::map<HFrame, Paint> s_paints;
std::map<uint32_t, HGrMaterial> s_materials;
HGrDevice s_device;
uint32_t s_scene;
bool s_closed;

HGrMaterial Solid(uint32_t colour) {
    HGrMaterial& m = s_materials[colour];
    if (!m)
        m = GrBuildSolidMaterial(colour, 0, 0);
    return m;
}

// An opaque solid material replaces what is below it whatever the model's
// alpha: a frame that fades is drawn with a blending one, as the dimmer is
// (operation 7, sort order 10).
HGrMaterial s_blended;
HGrMaterial Blended() {
    if (!s_blended) {
        HGrTexture white = GrBuildSolidTexture(0xffffffffu, 0);
        const uint32_t op = 7, stageFlags = 0x12;
        const int32_t coordSet = 0;
        s_blended = GrMaterialCreate(1, &white, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 10);
        HandleClose(white);
    }
    return s_blended;
}

uintptr_t SceneProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    if (m->code != kFrCodePaint.code)
        return 0;
    auto it = s_paints.find(m->frame);
    if (it == s_paints.end())
        return 0;
    const Paint& p = it->second;
    auto* info = reinterpret_cast<const FrPaintInfo*>(w);
    if (!(info->layers & 1u << p.layer))
        return 0;
    if (p.texture)
        FrAddTexture(m->frame, p.rect, kTextureName, {16, 16}, {4, 4}, {8, 8}, 0, 0x180, p.layer, nullptr);
    else if (p.text)
        FrAddText(m->frame, p.text, -1, &p.rect, 0, 0, 0, 0, nullptr, nullptr, p.layer);
    else if (p.pattern)
        FrAddOutline(m->frame, p.rect, p.colour, p.pattern, p.layer, nullptr);
    else
        FrAddModel(m->frame, p.rect, p.blended ? Blended() : Solid(p.colour), {1, 1}, {0, 0}, p.layer, nullptr);
    return 0;
}

// A frame at rect r of its parent (0: the root) that fills its own rect.
HFrame Make(HFrame parent, uint32_t style, FrRect r, uint32_t colour, FrProc proc = SceneProc) {
    HFrame f = FrCreate(parent, style, 1, proc, 0, nullptr);
    Paint p;
    p.colour = colour;
    p.rect = {0, 0, r.x1 - r.x0, r.y1 - r.y0};
    s_paints[f] = p;
    FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    return f;
}

// The box layer each frame of the box scene asks the default box
// procedure for, over its fill.
std::map<HFrame, uint32_t> s_boxLayers;
uintptr_t BoxSceneProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *reinterpret_cast<const FrCreateRecord*>(w)->base = FrDefBoxProc;
        return 0;
    }
    if (m->code == kFrCodePaint.code) {
        SceneProc(m, w, l);
        auto* info = reinterpret_cast<const FrPaintInfo*>(w);
        auto it = s_boxLayers.find(m->frame);
        if (it != s_boxLayers.end() && (info->layers & 1u << it->second))
            FrSendBoxRequest(m->frame, 0, 0, &info->own, it->second, nullptr);
        return 0;
    }
    return FrDefProc(m, w, l);
}

// A window whose title is its top 40 units and whose right edge is its
// right 8 units.
uintptr_t DragSceneProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeHitFrame.code) {
        auto* hit = reinterpret_cast<const FrHitRecord*>(w);
        if (*hit->result == 1 && hit->x >= hit->width - 8)
            *hit->result = int32_t(kFrNcRight);
        else if (*hit->result == 1 && hit->y >= hit->height - 40)
            *hit->result = int32_t(kFrNcTitle);
        return 0;
    }
    // White over its whole rect, whatever size the drags give it.
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 2))
        FrAddModel(m->frame, reinterpret_cast<const FrPaintInfo*>(w)->own, Solid(0xffffffffu), {1, 1}, {0, 0}, 1,
                   nullptr);
    return 0;
}

// The image cell scene's composed cell, and its material made at the
// first paint.
HHandle s_cell;
HGrMaterial s_cellMaterial;
Vec2 s_cellUvSize, s_cellUvOrigin;
uintptr_t CellSceneProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    if (m->code != kFrCodePaint.code || !(reinterpret_cast<const FrPaintInfo*>(w)->layers & 2))
        return 0;
    if (!s_cellMaterial) {
        const uint32_t op = 0, stageFlags = 0x192;
        const int32_t coordSet = 0;
        s_cellMaterial = GrMaterialCreate(1, &s_cell, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 0);
    }
    FrAddModel(m->frame, {0, 0, 480, 160}, s_cellMaterial, s_cellUvSize, s_cellUvOrigin, 1, nullptr);
    return 0;
}

HHandle Banded(ImgSize size, uint32_t left, uint32_t middle, uint32_t right) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 1, nullptr);
    auto* p = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            p[y * size.width + x] = x < 16 ? left : x < 32 ? middle : right;
    HHandle texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, size, 1, 0x30);
    GrImageFree(image);
    return texture;
}

// A 48 x 16 cell: red below; above it transparent, opaque green and blue
// at alpha 128 in bands of 16 texels.
void BuildCell() {
    HFrameImageList list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {48, 16});
    FrImageListAppend(list, IMG_FORMAT_ARGB_8888, 0, 0);
    uint32_t slot = FrImageListAllocSlot(list);
    HHandle base = Banded({64, 16}, 0xffff0000u, 0xffff0000u, 0xffff0000u);
    HHandle over = Banded({64, 16}, 0x0000ff00u, 0xff00ff00u, 0x800000ffu);
    FrImageListSetImage(list, slot, base, {0, 0}, 0, 0);
    FrImageListSetImage(list, slot, over, {0, 0}, 0, 2);
    s_cell = FrImageListGetCell(list, slot, &s_cellUvSize, &s_cellUvOrigin);
    HandleClose(over);
    HandleClose(base);
    HandleClose(list);
}

void KeepWithUi(HFrame f) { FrStateUpdate(FrGetRecord(f), 0, kFrStateHideWithUi, 0); }

// The colour buffer is cleared only after a resize: as the world does in
// the game, an opaque black backdrop under every frame (kept with the UI
// hidden) covers what the previous draw left.
void Backdrop() { KeepWithUi(Make(0, 0, {0, 0, 792, 594}, 0xff000000u)); }

void BuildScene(uint32_t scene) {
    switch (scene) {
    case kSceneQuarter:
        Make(0, 0, {0, 0, 396, 297}, 0xffffffffu);
        break;
    case kSceneStacking: {
        // Red over green by priority although made first; the blue window
        // above both; the yellow child clipped to its grey parent.
        HFrame red = Make(0, 0, {40, 40, 360, 300}, 0xffff0000u);
        Make(0, 0, {200, 160, 520, 420}, 0xff00ff00u);
        FrSetPriority(red, 5);
        Make(0, kFrStyleWindow, {300, 240, 440, 560}, 0xff0000ffu);
        HFrame grey = Make(0, kFrStyleViewport, {560, 40, 720, 200}, 0xff808080u);
        Make(grey, 0, {80, 80, 240, 240}, 0xffffff00u);
        break;
    }
    case kSceneAlpha: {
        Backdrop();
        HFrame half = Make(0, 0, {0, 0, 396, 594}, 0xffffffffu);
        HFrame thousandth = Make(0, 0, {396, 0, 792, 594}, 0xffffffffu);
        s_paints[half].blended = s_paints[thousandth].blended = true;
        FrSetAlpha(half, 0.5f);
        FrSetAlpha(thousandth, 0.001f);
        break;
    }
    case kSceneModal:
        Make(0, 0, {0, 0, 792, 594}, 0xffffffffu);
        break;
    case kSceneHideUi:
        Backdrop();
        Make(0, 0, {0, 0, 396, 594}, 0xffffffffu);
        KeepWithUi(Make(0, 0, {396, 0, 792, 594}, 0xffffffffu));
        break;
    case kSceneOutline: {
        HFrame f = FrCreate(0, 0, 1, SceneProc, 0, nullptr);
        Paint p;
        p.colour = 0xffffffffu;
        p.rect = {0, 0, 640, 400};
        p.pattern = 0xfcfcfcfcu;
        s_paints[f] = p;
        FrSetRect(f, {64, 64}, {640, 400});
        break;
    }
    case kSceneClippedText: {
        // The text's rect starts left of the frame and runs above it.
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        HFrame f = FrCreate(0, kFrStyleViewport, 1, SceneProc, 0, nullptr);
        Paint p;
        p.rect = {-200, 0, 600, 90};
        p.layer = 6;
        p.text = L"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
        s_paints[f] = p;
        FrSetRect(f, {200, 200}, {300, 100});
        break;
    }
    case kSceneTexture: {
        // Loaded to the end before the first draw: until then the texture
        // would stand in white.
        HGrMaterial material = FrModelGetTextureMaterial(kTextureName, 0, 0x180);
        const float uv[2] = {0.5f, 0.5f};
        if (HGrTexture texture = FrTextureCacheFind(kTextureName))
            GrTextureSampleAlpha(texture, uv, 0);
        if (material)
            HandleClose(material);
        HFrame f = Make(0, 0, {100, 100, 500, 500}, 0);
        s_paints[f].texture = true;
        break;
    }
    case kSceneBoxes: {
        // Greys of layers 1 to 3; black at alpha 32 in layer 8 over white.
        Backdrop();
        const FrRect rects[4] = {{40, 40, 240, 240}, {280, 40, 480, 240}, {520, 40, 720, 240}, {40, 300, 400, 560}};
        const uint32_t layers[4] = {1, 2, 3, 8};
        for (int i = 0; i < 4; ++i) {
            HFrame f = Make(0, 0, rects[i], i == 3 ? 0xffffffffu : 0, BoxSceneProc);
            if (i < 3)
                s_paints.erase(f);
            s_boxLayers[f] = layers[i];
        }
        break;
    }
    case kSceneWindowDrag:
        Backdrop();
        FrShowCursor(0);
        s_paints.erase(Make(0, kFrStyleWindow, {200, 150, 500, 400}, 0xffffffffu, DragSceneProc));
        break;
    case kSceneImageCell: {
        Backdrop();
        BuildCell();
        HFrame f = FrCreate(0, 0, 1, CellSceneProc, 0, nullptr);
        FrSetRect(f, {100, 100}, {480, 160});
        break;
    }
    default:
        break;
    }
}

void OnCommand(const EvtInfo* info, const void* payload) {
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    if (header.code == kCommandModal)
        Make(0, kFrStyleModal | kFrStyleWindow, {40, 40, 100, 100}, 0xff0000ffu);
    if (header.code == kCommandHideUi)
        FrShowUi(0);
    (void)info;
}

// The end of the log: the framework lets go of the device; the event
// system closes its own handle when the context is freed.
void OnShutdown(const EvtInfo*, const void*) {
    FrShutdown();
    for (auto& [colour, material] : s_materials)
        HandleClose(material);
    s_materials.clear();
    if (s_blended)
        HandleClose(s_blended);
    if (s_cellMaterial)
        HandleClose(s_cellMaterial);
    if (s_cell)
        HandleClose(s_cell);
    HandleClose(s_device);
    s_closed = true;
}

void OnStart(const EvtInfo*, const void* payload) {
    EvtStartHeader header;
    memcpy(&header, payload, sizeof header);
    if (header.recordSize == 4)
        memcpy(&s_scene, static_cast<const uint8_t*>(payload) + sizeof header, 4);
    s_device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
    FrInitialize(s_device);
    EvtHookEvent(kEvtPosted, OnCommand, 1);
    EvtHookEvent(kEvtShutdown, OnShutdown, 1);
    BuildScene(s_scene);
}

TEST_CHILD(FrOnScreenPlay) {
    ExeTimeSetSource(&kFakeClock);
    EvtSetExecutiveOps(&kFakeOps);
    s_ms = 0x12345678;
    SetCurrentDirectoryW(Folder().c_str());
    EvtContext* context = EvtPlaybackStart(OnStart, L"run.rec");
    if (!context)
        return 1;
    uint32_t now = context->createdMs;
    for (int i = 0; i < 2000 && !s_quits; ++i)
        EvtPump(++now, 1);
    if (!s_device)
        return 2;
    if (!s_closed)
        return 4;
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return s_quits == 1 ? 0 : 3;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A capture: 640 x 480, y upward from the bottom row.
struct Picture {
    std::vector<Rgb> pixels;
    bool Load(const std::string& b) {
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
            return false;
        uint32_t offset;
        int32_t width, height;
        uint16_t bits;
        memcpy(&offset, &b[10], 4);
        memcpy(&width, &b[18], 4);
        memcpy(&height, &b[22], 4);
        memcpy(&bits, &b[28], 2);
        if (width != kWidth || std::abs(height) != kHeight || bits != 24 ||
            b.size() < offset + size_t(kWidth) * 3 * kHeight)
            return false;
        pixels.resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            // A positive height stores the bottom row first.
            int row = height > 0 ? y : kHeight - 1 - y;
            for (int x = 0; x < kWidth; ++x) {
                auto* p = reinterpret_cast<const uint8_t*>(&b[offset + size_t(row) * kWidth * 3 + size_t(x) * 3]);
                pixels[size_t(y) * kWidth + x] = {p[2], p[1], p[0]};
            }
        }
        return true;
    }
    Rgb At(int x, int y) const { return pixels[size_t(y) * kWidth + x]; }
};

// The expected picture: rects in layout units (screen space), each with a
// colour, painted in order over black.
struct Composed {
    struct Part {
        FrRect rect;
        Rgb colour;
    };
    std::vector<Part> parts;
    Rgb AtPoint(float px, float py) const {
        Rgb c = {0, 0, 0};
        for (const Part& p : parts) {
            float x0 = p.rect.x0 * kPixelsPerUnit, x1 = p.rect.x1 * kPixelsPerUnit;
            float y0 = p.rect.y0 * kPixelsPerUnit, y1 = p.rect.y1 * kPixelsPerUnit;
            if (px >= x0 && px < x1 && py >= y0 && py < y1)
                c = p.colour;
        }
        return c;
    }
};

// Compares the capture with the composed picture: pixels within one pixel
// of an edge (where rounding of the edge may go either way) are left out,
// the rest must match within the tolerance.
void ExpectPicture(const Picture& got, const Composed& want, int tolerance = 3) {
    int mismatches = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float cx = x + 0.5f, cy = y + 0.5f;
            Rgb c = want.AtPoint(cx, cy);
            bool nearEdge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    nearEdge |= !(want.AtPoint(cx + float(dx), cy + float(dy)) == c);
            if (nearEdge)
                continue;
            Rgb g = got.At(x, y);
            if (std::abs(g.r - c.r) > tolerance || std::abs(g.g - c.g) > tolerance || std::abs(g.b - c.b) > tolerance) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << g.r << "," << g.g << "," << g.b
                                  << ", want " << c.r << "," << c.g << "," << c.b;
            }
        }
    EXPECT_EQ(0, mismatches);
}

class FrOnScreen : public TempFolderTest {
protected:
    FrOnScreen() : TempFolderTest(L"FrOnScreen") {}
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};

    void SetUp() override {
        TempFolderTest::SetUp();
        SetEnvironmentVariableW(kFolderVariable, dir.c_str());
    }
    // Replays the log with a fresh "Capture" folder.
    void Play(const EventLog& log) {
        RemoveTree(dir + L"Capture\\");
        CreateDirectoryW((dir + L"Capture").c_str(), nullptr);
        WriteAll(Path(L"run.rec"), log.bytes);
        ASSERT_EQ(0u, TestRunChild("FrOnScreenPlay", 120000));
    }
    std::string CaptureFile(uint32_t n) {
        wchar_t name[32];
        swprintf(name, 32, L"Capture\\%08u.bmp", n);
        return ReadAll(Path(name));
    }
    Picture Capture(uint32_t n) {
        Picture p;
        EXPECT_TRUE(p.Load(CaptureFile(n))) << "capture " << n;
        if (p.pixels.empty())
            p.pixels.assign(size_t(kWidth) * kHeight, Rgb{-1000, -1000, -1000});
        return p;
    }
};

TEST_F(FrOnScreen, AQuarterFrameFillsTheLowerLeftQuarterAndTheClearLeavesTheRestBlack) {
    EventLog log(kSceneQuarter);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Picture p = Capture(0);
    // Exactly 320 x 240 pixels: the edges are whole pixels here, so no
    // pixel is left out.
    int white = 0, black = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = p.At(x, y);
            bool inside = x < 320 && y < 240;
            if (inside && c == Rgb{255, 255, 255})
                ++white;
            else if (!inside && c == Rgb{0, 0, 0})
                ++black;
            else if (++other <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << c.r << "," << c.g << "," << c.b;
        }
    EXPECT_EQ(320 * 240, white);
    EXPECT_EQ(640 * 480 - 320 * 240, black);
}

TEST_F(FrOnScreen, HigherPriorityWindowsAndClippedChildrenStackAsComposed) {
    EventLog log(kSceneStacking);
    log.Resize(640, 480);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed want;
    want.parts = {
        {{200, 160, 520, 420}, {0, 255, 0}},    // green, made second
        {{40, 40, 360, 300}, {255, 0, 0}},      // red, priority 5
        {{560, 40, 720, 200}, {128, 128, 128}}, // grey, style 0x40
        {{640, 120, 720, 200}, {255, 255, 0}},  // yellow, inside grey's client rect only
        {{300, 240, 440, 560}, {0, 0, 255}},    // the blue window
    };
    ExpectPicture(Capture(0), want);
}

TEST_F(FrOnScreen, HalfAlphaReadsAboutHalfAndAThousandthLeavesTheBackground) {
    EventLog log(kSceneAlpha);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed want;
    want.parts = {{{0, 0, 396, 594}, {128, 128, 128}}};
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        ExpectPicture(Capture(n), want);
    }
}

TEST_F(FrOnScreen, AModalFrameDimsWhatIsUnderItToEightyPercent) {
    // Steps of 0.3 s pass the smoothing unchanged.
    EventLog log(kSceneModal);
    log.Resize(640, 480);
    log.Turn(300);
    log.Command(kCommandModal);
    log.Turn(300);
    log.Turn(300);
    log.Turn(300);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed before, dimmed;
    // A modal window is centred on the screen whatever its position.
    const FrRect modal = {366, 267, 426, 327};
    before.parts = {{{0, 0, 792, 594}, {255, 255, 255}}};
    // 255 x (1 - 51 / 255); the modal frame's own quad above its dimmer.
    dimmed.parts = {{{0, 0, 792, 594}, {204, 204, 204}}, {modal, {0, 0, 255}}};
    ExpectPicture(Capture(0), before);
    // Its creation's draw: the dimmer's step of that draw decides whether
    // it shows undimmed (byte 0) or already dimmed (0.3 s: byte 51).
    Rgb c = Capture(1).At(100, 100);
    EXPECT_TRUE(std::abs(c.r - 255) <= 3 || std::abs(c.r - 204) <= 3) << c.r;
    // 0.3 s and more after it.
    for (uint32_t n : {2u, 3u}) {
        SCOPED_TRACE(n);
        ExpectPicture(Capture(n), dimmed);
    }
}

TEST_F(FrOnScreen, HidingTheUiLeavesOutTheFramesThatHideWithIt) {
    EventLog log(kSceneHideUi);
    log.Resize(640, 480);
    log.Turn(16);
    log.Command(kCommandHideUi);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed shown, hidden;
    shown.parts = {{{0, 0, 792, 594}, {255, 255, 255}}};
    hidden.parts = {{{396, 0, 792, 594}, {255, 255, 255}}};
    ExpectPicture(Capture(0), shown);
    ExpectPicture(Capture(1), hidden);
}

TEST_F(FrOnScreen, CapturesAreNumberedFromZeroAndTwoRunsWriteTheSameFiles) {
    EventLog log(kSceneStacking);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    std::vector<std::string> first;
    for (uint32_t n = 0; n < 3; ++n) {
        first.push_back(CaptureFile(n));
        EXPECT_FALSE(first.back().empty()) << n;
    }
    EXPECT_TRUE(CaptureFile(3).empty());
    ASSERT_NO_FATAL_FAILURE(Play(log));
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        std::string again = CaptureFile(n);
        EXPECT_EQ(first[n].size(), again.size());
        EXPECT_TRUE(first[n] == again);
    }
}

TEST_F(FrOnScreen, TextOutsideAViewportFramesClientRectIsNotDrawn) {
    EventLog log(kSceneClippedText);
    log.Resize(640, 480);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Picture p = Capture(0);
    // The frame's rect in pixels, one pixel of slack on every side.
    const float x0 = 200 * kPixelsPerUnit - 1, x1 = 500 * kPixelsPerUnit + 1;
    const float y0 = 200 * kPixelsPerUnit - 1, y1 = 300 * kPixelsPerUnit + 1;
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (p.At(x, y).r <= 48)
                continue;
            if (x + 0.5f > x0 && x + 0.5f < x1 && y + 0.5f > y0 && y + 0.5f < y1)
                ++inside;
            else if (++outside <= 5)
                ADD_FAILURE() << "ink at " << x << "," << y;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(0, outside);
}

// Along one edge of the outline: the runs of light and dark pixels.
struct EdgeRun {
    bool lit;
    int first, last;  // pixel positions along the edge
};

TEST_F(FrOnScreen, ADashedOutlineShowsSixUnitsOnAndTwoOff) {
    EventLog log(kSceneOutline);
    log.Resize(640, 480);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Picture p = Capture(0);
    // The frame: units 64 to 704 across, 64 to 464 up. Its bottom edge is
    // the row and its left edge the column with the most light near 64
    // units; the pattern runs along each from the rect's corner.
    const float edge = 64 * kPixelsPerUnit;
    struct Edge {
        const char* name;
        bool horizontal;
        float length;  // units
    };
    for (const Edge& e : {Edge{"bottom", true, 640}, Edge{"left", false, 400}}) {
        SCOPED_TRACE(e.name);
        auto at = [&](int across, int along) { return e.horizontal ? p.At(along, across) : p.At(across, along); };
        const int from = int(edge) + 3, to = int((64 + e.length) * kPixelsPerUnit) - 3;
        int line = -1, best = 0;
        for (int across = int(edge) - 3; across <= int(edge) + 3; ++across) {
            int light = 0;
            for (int along = from; along < to; ++along)
                light += at(across, along).r;
            if (light > best) {
                best = light;
                line = across;
            }
        }
        ASSERT_GE(line, 0);
        // About three quarters of the edge is light.
        double light = 0;
        std::vector<EdgeRun> runs;
        for (int along = from; along < to; ++along) {
            Rgb c = at(line, along);
            light += c.r / 255.0;
            bool lit = c.r > 128;
            if (runs.empty() || runs.back().lit != lit)
                runs.push_back({lit, along, along});
            else
                runs.back().last = along;
        }
        EXPECT_NEAR(0.75, light / (to - from), 0.05);
        // Between the first and the last run (which the ends cut): dashes
        // of 6 units, gaps of 2, each gap centred on units 0 to 2 of every
        // 8 from the corner (within a pixel).
        ASSERT_GT(runs.size(), 10u);
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const EdgeRun& r = runs[i];
            float units = float(r.last - r.first + 1) / kPixelsPerUnit;
            if (r.lit) {
                EXPECT_NEAR(6.0, units, 1.3) << "dash at pixel " << r.first;
                continue;
            }
            EXPECT_NEAR(2.0, units, 1.3) << "gap at pixel " << r.first;
            float centre = (float(r.first + r.last + 1) / 2) / kPixelsPerUnit - 64;
            float phase = std::fmod(centre, 8.0f);
            if (phase > 5)
                phase -= 8;
            EXPECT_NEAR(1.0, phase, 1.0 / kPixelsPerUnit) << "gap at pixel " << r.first;
        }
    }
}

// The quad shows texels 4 to 12 of 16 in both directions: blue, with no
// red from the texels around them even where filtering reaches its edges.
TEST_F(FrOnScreen, ATextureQuadShowsItsTexelsWithoutTheirNeighbours) {
    WriteAll(Path(kTextureName), std::string(reinterpret_cast<const char*>(kFrOnScreenTexture),
                                             sizeof kFrOnScreenTexture));
    EventLog log(kSceneTexture);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed want;
    want.parts = {{{100, 100, 500, 500}, {0, 0, 255}}};
    for (uint32_t n : {0u, 1u}) {
        SCOPED_TRACE(n);
        ExpectPicture(Capture(n), want);
    }
}

// Boxes the default box procedure adds: greys 32, 128 and 255 in layers
// 1 to 3, and black at alpha 32 over white: 255 x (1 - 32 / 255) = 223.
TEST_F(FrOnScreen, DefaultBoxesShowTheirLayersColours) {
    EventLog log(kSceneBoxes);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed want;
    want.parts = {{{40, 40, 240, 240}, {32, 32, 32}},
                  {{280, 40, 480, 240}, {128, 128, 128}},
                  {{520, 40, 720, 240}, {255, 255, 255}},
                  {{40, 300, 400, 560}, {223, 223, 223}}};
    // The solid textures keep grey in 5 or 6 bits.
    ExpectPicture(Capture(1), want, 5);
}

// A recorded title drag moves the window with the mouse; a recorded drag
// of its right edge widens it, its left edge staying.
TEST_F(FrOnScreen, RecordedNonclientDragsMoveAndWidenAWindow) {
    EventLog log(kSceneWindowDrag);
    log.Resize(640, 480);
    log.Turn(16);
    log.Mouse(kEvtMouseMove, 5, 350, 380, 0);
    log.Mouse(kEvtMouseDown, 0, 350, 380, 1);
    log.Mouse(kEvtMouseMove, 5, 400, 360, 1);
    log.Mouse(kEvtMouseMove, 5, 450, 330, 1);
    log.Mouse(kEvtMouseUp, 0, 450, 330, 0);
    log.Turn(16);
    log.Mouse(kEvtMouseMove, 5, 597, 200, 0);
    log.Mouse(kEvtMouseDown, 0, 597, 200, 1);
    log.Mouse(kEvtMouseMove, 5, 677, 200, 1);
    log.Mouse(kEvtMouseUp, 0, 677, 200, 0);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    const FrRect kSteps[3] = {{200, 150, 500, 400}, {300, 100, 600, 350}, {300, 100, 680, 350}};
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        Composed want;
        want.parts = {{kSteps[n], {255, 255, 255}}};
        ExpectPicture(Capture(n), want);
    }
}

// The cell's second row over its first, in three bands of 160 units: red
// where it is transparent, green where opaque, and blue at alpha 128 mixed
// at level 8 of 15: red 255 x 7 / 15 = 119, blue 255 x 8 / 15 = 136.
TEST_F(FrOnScreen, AnImageListCellShowsItsSecondRowBlendedOverTheFirst) {
    EventLog log(kSceneImageCell);
    log.Resize(640, 480);
    log.Turn(16);
    log.Turn(16);
    ASSERT_NO_FATAL_FAILURE(Play(log));
    Composed want;
    want.parts = {{{100, 100, 260, 260}, {255, 0, 0}},
                  {{260, 100, 420, 260}, {0, 255, 0}},
                  {{420, 100, 580, 260}, {119, 0, 136}}};
    // Filtering blends neighbouring bands within a texel of their borders.
    for (auto& part : want.parts) {
        part.rect.x0 += 12;
        part.rect.x1 -= 12;
    }
    Picture got = Capture(1);
    for (const auto& part : want.parts)
        for (float y = part.rect.y0 + 5; y < part.rect.y1 - 5; y += 10)
            for (float x = part.rect.x0; x < part.rect.x1; x += 10) {
                Rgb c = got.At(int(x * kPixelsPerUnit), int(y * kPixelsPerUnit));
                ASSERT_NEAR(part.colour.r, c.r, 3) << x << "," << y;
                ASSERT_NEAR(part.colour.g, c.g, 3) << x << "," << y;
                ASSERT_NEAR(part.colour.b, c.b, 3) << x << "," << y;
            }
}

}  // namespace
