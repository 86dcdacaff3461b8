/*
 * Drives the Direct3D 9 device layer end to end against a proxy Direct3D installed through
 * Dx9BindSetTestHook. A FrontEnd object stands in for the front end: the plain-function callbacks
 * reach it through s_front, read per-mode settings from it and log every setting written back.
 * Each test makes a device with Make, usually applies settings to create the Direct3D device, then
 * runs packets through Dx9DeviceExecute or sends window messages. It then checks the device's
 * fields, the window, the front end's writes and what the proxy recorded in Dx9Proxy::Answers().
 * SetUp must run before any callback fires, and TearDown destroys the device before the hook is
 * removed and the proxy's live count is checked.
 */
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9DevLocal.h"
#include "Dx9Proxy.h"
#include "EdLocal.h"
#include "ExeTime.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "OsFpu.h"
#include "OsInput.h"
#include "OwnWindow.h"
#include "TestMachineLock.h"
#include "Prop.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

#include "Dx9GammaCases.inc"

// The first hook only swaps in the proxy's create function. The second names a library that is not
// there, so binding fails and Make answers kGrResultNoDirect3D.
const Dx9BindTestHook kProxy = {nullptr, nullptr, Dx9Proxy::Create};
const Dx9BindTestHook kMissingLibrary = {"vt_no_such_d3d9.dll", nullptr, nullptr};
// The id the device is created with. GetSetting checks every query carries it.
constexpr uint32_t kIndex = 7;

// The front end as the device sees it through the callbacks: settings of
// three modes, the current mode, and what the device reported.
struct FrontEnd {
    // Values per mode and setting. The `set` word alongside marks which entries hold a value, so
    // 26 settings fit in one 32-bit mask per mode.
    uint32_t settings[3][26] = {};
    uint32_t set[3] = {};
    // Mode 2 is the windowed mode the device starts in (kDx9ModeWindowed). Mode 0 is full screen
    // and mode 1 hidden, going by the tests below.
    uint32_t mode = 2;
    const char* title = "Veltrane";
    uint32_t resets = 0;
    uint32_t resourcesLost = 0;
    struct Write {
        uint32_t mode, setting, value, dirty;
    };
    // Every setSetting call in order, kept so tests can check the value and dirty flag of the
    // latest write of a setting.
    std::vector<Write> writes;
    // Called after each write is logged. Tests use it to send window messages or re-enter the
    // device in the middle of an apply.
    std::function<void(uint32_t setting)> onWrite;

    // Marks the setting as present as well, so GetSetting will answer it.
    void Set(uint32_t m, uint32_t setting, uint32_t value) {
        settings[m][setting] = value;
        set[m] |= 1u << setting;
    }
    // Shifts before masking, so setting 3 of a mode whose mask is 0b1000 gives 1.
    bool Has(uint32_t m, uint32_t setting) const { return set[m] >> setting & 1; }
    // The last write of a setting in a mode; null when none.
    const Write* LastWrite(uint32_t m, uint32_t setting) const {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->mode == m && it->setting == setting)
                return &*it;
        return nullptr;
    }
};

// The callbacks are plain functions with no context pointer, so they reach the fixture's FrontEnd
// through this pointer. It is set in SetUp and cleared in TearDown.
FrontEnd* s_front;

// Reads from the current mode, not from a mode argument. An unset setting answers 0 and leaves
// *value untouched, which lets the device fall back to its own default, such as 256 for the hidden
// mode's size.
uint32_t GetSetting(uint32_t id, uint32_t setting, uint32_t* value) {
    EXPECT_EQ(kIndex, id);
    if (!s_front->Has(s_front->mode, setting))
        return 0;
    *value = s_front->settings[s_front->mode][setting];
    return 1;
}
uint32_t GetMode(uint32_t, uint32_t* mode) {
    *mode = s_front->mode;
    return 1;
}
void* GetParent(uint32_t) { return nullptr; }
const char* GetTitle(uint32_t) { return s_front->title; }
// Updates the stored value first and then logs, so an onWrite hook that reads settings sees the
// new value.
void SetSetting(uint32_t, uint32_t mode, uint32_t setting, uint32_t value, uint32_t dirty) {
    s_front->Set(mode, setting, value);
    s_front->writes.push_back({mode, setting, value, dirty});
    if (s_front->onWrite)
        s_front->onWrite(setting);
}
void SetMode(uint32_t, uint32_t mode, uint32_t) { s_front->mode = mode; }
void ReportReset(uint32_t) { ++s_front->resets; }
void ResourcesLost(uint32_t) { ++s_front->resourcesLost; }
uint32_t PerfAdd(uint32_t, uint32_t) { return 0; }

// Starts zeroed, so any callback not assigned here stays null.
GrDdiCallbacks MakeCallbacks() {
    GrDdiCallbacks c = {};
    c.resourcesLost = ResourcesLost;
    c.getSetting = GetSetting;
    c.getMode = GetMode;
    c.getParentWindow = GetParent;
    c.getTitle = GetTitle;
    c.setSetting = SetSetting;
    c.setMode = SetMode;
    c.reportReset = ReportReset;
    c.perfAdd = PerfAdd;
    c.textureExists = [](uint32_t) -> uint32_t { return 0; };  // no texture data here
    return c;
}

// Read-back: the source pixels as 32-bit words, and their format.
std::vector<uint32_t> s_pixels;
ImgFormat s_sourceFormat;

// Copies height rows of width 32-bit words, stepping by the source pitch so that row padding is
// skipped. It writes to s_pixels directly and ignores its unnamed context pointer.
void Capture(ImgFormat, ImgSize, void*, const void* source, uint32_t pitch, ImgFormat sourceFormat, ImgSize size) {
    s_sourceFormat = sourceFormat;
    s_pixels.clear();
    for (uint32_t y = 0; y < size.height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(source) + y * pitch);
        s_pixels.insert(s_pixels.end(), row, row + size.width);
    }
}

// A device of the test's front end on Wine's Direct3D behind the proxy.
class Dx9DevBase : public testing::Test {
protected:
    FrontEnd front;
    GrDdiCallbacks callbacks = MakeCallbacks();
    Dx9Device* device = nullptr;

    // Clears the proxy's recorded answers before installing the hook, so counts and logs begin
    // empty for each test.
    void SetUp() override {
        Dx9Proxy::Answers() = {};
        Dx9BindSetTestHook(&kProxy);
        s_front = &front;
        OsInputReset();
    }
    // Destroy runs first so the window and the Direct3D objects go before the hook is removed.
    // Otherwise the live count checked below would not be zero.
    void TearDown() override {
        Destroy();
        // The last window's going ends the game's loop.
        MSG message;
        // Drains every WM_QUIT left in this thread's queue, so it cannot end a message loop in a
        // later test.
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        Dx9BindSetTestHook(nullptr);
        EXPECT_EQ(0, Dx9Proxy::Live());
        Dx9Proxy::Answers() = {};
        OsInputReset();
        s_front = nullptr;
    }
    // Returns early when there is no device, so a test can destroy explicitly and TearDown can
    // call this again without harm.
    void Destroy() {
        if (!device)
            return;
        Dx9DeviceDestroy(device);
        Dx9DeviceFree(device);
        device = nullptr;
    }
    // The device pointer stays set even when creation fails, so tests can inspect device->window,
    // and Destroy still frees it.
    uint32_t Make(uint32_t adapter = 0) {
        device = Dx9DeviceNew(kIndex, &callbacks);
        return Dx9DeviceCreate(device, adapter);
    }
    // Fills in the header of the concrete record type, setting its full size and packet type, so
    // Dx9DeviceExecute can read the whole record behind the header. The record is taken by value,
    // so each call sends its own copy.
    template <typename R>
    uint32_t Run(R record, uint32_t type) {
        record.header = {sizeof record, type};
        return Dx9DeviceExecute(device, &record.header);
    }
    // A reset packet has no body, only the header.
    uint32_t RunReset() {
        GrPacket packet = {sizeof packet, kGrPacketReset};
        return Dx9DeviceExecute(device, &packet);
    }
    // The default mask leaves out kDx9MaskPlacement. With that bit set, the window is moved to the
    // top-left of the work area, as PlacementInTheWorkArea shows.
    uint32_t Apply(uint32_t mask = ~kDx9MaskPlacement) {
        return Run(GrPacketWordRecord{{}, mask}, kGrPacketApplySettings);
    }
    // In these tests flag 1 clears the colour, 2 the depth and 7 everything.
    uint32_t Clear(uint32_t flags, uint32_t colour) {
        return Run(GrPacketClearRecord{{}, flags, colour}, kGrPacketClear);
    }
    // A non-zero skip ends the frame without presenting it.
    uint32_t EndFrame(uint32_t skip = 0) { return Run(GrPacketWordRecord{{}, skip}, kGrPacketEndFrame); }
    // Empties s_pixels first, so a read-back that never calls Capture leaves it empty rather than
    // stale.
    uint32_t ReadBack() {
        s_pixels.clear();
        return Run(GrPacketReadPixelsRecord{{}, Capture, IMG_FORMAT_ARGB_8888, 1, 1, &s_pixels}, kGrPacketReadPixels);
    }
    HWND Window() const { return static_cast<HWND>(device->window); }
    // A small window: settings 10 and 11 of the windowed mode.
    void Size(uint32_t width, uint32_t height) {
        front.Set(2, 10, width);
        front.Set(2, 11, height);
    }
    // 0xFFFFFFFF marks an empty input buffer.
    uint32_t NextInputType() {
        OsInputRecord record;
        return OsInputNextRecord(&record) ? record.type : 0xFFFFFFFFu;
    }
    // Consumes records up to and including the first match, so it also drains whatever came before
    // it.
    bool HasInput(uint32_t type) {
        for (uint32_t next; (next = NextInputType()) != 0xFFFFFFFFu;)
            if (next == type)
                return true;
        return false;
    }
};

// Its window is shown and activated: the desktop is held.
class Dx9Dev : public Dx9DevBase {
protected:
    // As a member it is constructed before SetUp and released after TearDown, so the desktop is
    // held for the whole test.
    TestMachineLock m_desktop{L"VtTestDesktop"};
};

RECT WorkArea() {
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Creation alone makes the window hidden and sized to the work area, and makes no Direct3D device.
// The first Apply is what calls the create.
TEST_F(Dx9Dev, CreationMakesTheHiddenWindowAndNoDeviceYet) {
    front.title = "Untitled";
    ASSERT_EQ(kGrResultDone, Make());
    HWND window = Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(window, TestFindOwnWindow(L"Brimvale_Dx_Window_Class", L"Untitled"));
    EXPECT_EQ(11u, GetClassLongW(window, GCL_STYLE));
    EXPECT_TRUE(IsWindowUnicode(window));
    EXPECT_FALSE(IsWindowVisible(window));
    RECT rect, work = WorkArea();
    GetWindowRect(window, &rect);
    EXPECT_EQ(work.left, rect.left);
    EXPECT_EQ(work.top, rect.top);
    EXPECT_EQ(work.right, rect.right);
    EXPECT_EQ(work.bottom, rect.bottom);
    // No icon resource in the test program: the system's.
    EXPECT_EQ(LONG_PTR(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))),
              GetClassLongPtrW(window, GCLP_HICON));
    // The invisible cursor: a monochrome cursor whose AND plane is all
    // ones and XOR plane all zeros.
    ICONINFO info = {};
    // For a monochrome cursor the mask bitmap holds both planes stacked, AND above XOR, so its
    // first half must be all 0xFF and its second half all 0x00.
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HCURSOR)), &info));
    EXPECT_EQ(nullptr, info.hbmColor);
    BITMAP bitmap = {};
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof bitmap, &bitmap));
    std::vector<uint8_t> planes(size_t(bitmap.bmWidthBytes) * bitmap.bmHeight);
    ASSERT_EQ(LONG(planes.size()), GetBitmapBits(info.hbmMask, LONG(planes.size()), planes.data()));
    size_t half = planes.size() / 2;
    EXPECT_EQ(std::vector<uint8_t>(half, 0xFF), std::vector<uint8_t>(planes.begin(), planes.begin() + half));
    EXPECT_EQ(std::vector<uint8_t>(half, 0x00), std::vector<uint8_t>(planes.begin() + half, planes.end()));
    DeleteObject(info.hbmMask);
    EXPECT_EQ(nullptr, device->d3dDevice);
    EXPECT_EQ(1u, device->frameCounter);
    EXPECT_EQ(0.0f, device->viewport[0]);
    EXPECT_EQ(0.0f, device->viewport[1]);
    EXPECT_EQ(1.0f, device->viewport[2]);
    EXPECT_EQ(1.0f, device->viewport[3]);
    EXPECT_EQ(uint32_t(kDx9ModeWindowed), device->mode);
    EXPECT_TRUE(Dx9Proxy::Answers().creates.empty());
    // Wine offers 256 vertex constants: (256 - 53) / 3 bones.
    EXPECT_EQ(67u, device->boneCapacity);
    // Packet 8 answers the window.
    void* answered = nullptr;
    EXPECT_EQ(kGrResultDone, Run(GrPacketWindowRecord{{}, &answered}, kGrPacketWindow));
    EXPECT_EQ(window, answered);
    // The first apply makes the Direct3D device and shows the window.
    Size(320, 240);
    ASSERT_EQ(kGrResultDone, Apply());
    EXPECT_NE(nullptr, device->d3dDevice);
    EXPECT_TRUE(IsWindowVisible(window));
    Destroy();
    EXPECT_FALSE(IsWindow(window));
}

// Both failures must leave the device with no window, and both must release the binding.
TEST_F(Dx9Dev, WithoutDirect3DOrAdapter) {
    Dx9BindSetTestHook(&kMissingLibrary);
    EXPECT_EQ(kGrResultNoDirect3D, Make());
    EXPECT_EQ(nullptr, device->window);
    // Points the out value at itself as a marker. The packet answers kGrResultNoDirect3D without
    // making a window.
    void* window = &window;
    EXPECT_EQ(kGrResultNoDirect3D, Run(GrPacketWindowRecord{{}, &window}, kGrPacketWindow));
    EXPECT_EQ(kGrResultNoDevice, Clear(1, 0));
    Destroy();
    Dx9BindSetTestHook(&kProxy);
    // Adapter 1 is one the proxy does not offer, so creation stops at kGrResultNoDevice.
    EXPECT_EQ(kGrResultNoDevice, Make(1));
    EXPECT_EQ(nullptr, device->window);
    Destroy();
    // Either way the binding was released again.
    EXPECT_EQ(0, Dx9Proxy::Live());
}

// One creation scenario: compatibility bits to add, caps bits to clear, and the three behaviour
// flags expected in try order.
struct TryCase {
    const char* name;
    uint32_t compatSet;
    uint32_t capsCleared;
    DWORD tries[3];
};

// Behaviours are d3d9's D3DCREATE flags: 0x50 is hardware vertex processing on a pure device, 0x40
// hardware alone, 0x20 software, and 0x30 software on a pure device. Every behaviour is tried with
// D24S8 depth and then again with D16, so six failures in all make the apply answer
// kGrResultSettingsFailed and mark the device lost.
TEST_F(Dx9Dev, CreationTriesBehavioursThenD16) {
    static const TryCase kCases[] = {
        {"hardware", 0, 0, {0x50, 0x40, 0x20}},
        {"compatibility 0x40", 0x40, 0, {0x30, 0x20, 0x20}},
        {"no vertex shader 1.1", 0, kDx9CapsVertexShader11, {0x30, 0x20, 0x20}},
    };
    for (const TryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Dx9Proxy::Answers().creates.clear();
        // Fails every create, so all six tries are recorded.
        Dx9Proxy::Answers().failCreates = 100;
        ASSERT_EQ(kGrResultDone, Make());
        device->adapter.compatFlags |= c.compatSet;
        device->adapter.capsFlags &= ~c.capsCleared;
        Size(64, 48);
        EXPECT_EQ(kGrResultSettingsFailed, Apply());
        EXPECT_EQ(1u, device->lost);
        const auto& creates = Dx9Proxy::Answers().creates;
        ASSERT_EQ(6u, creates.size());
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.tries[i % 3], creates[i].behaviour);
            EXPECT_EQ(i < 3 ? D3DFMT_D24S8 : D3DFMT_D16, creates[i].parameters.AutoDepthStencilFormat);
        }
        Destroy();
    }
    // The third try succeeds: software vertex processing.
    Dx9Proxy::Answers().creates.clear();
    // The first two creates fail and the third, software vertex processing, succeeds, so exactly
    // three creates are recorded.
    Dx9Proxy::Answers().failCreates = 2;
    ASSERT_EQ(kGrResultDone, Make());
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Apply());
    EXPECT_EQ(3u, Dx9Proxy::Answers().creates.size());
    EXPECT_EQ(1u, device->softwareVertexProcessing);
    EXPECT_EQ(0u, device->lost);
}

// One apply scenario: the mode, the settings to set in that mode, extra compatibility bits, and
// the presentation parameters expected in the first create.
struct ParameterCase {
    const char* name;
    uint32_t mode;
    std::vector<std::pair<uint32_t, uint32_t>> settings;
    uint32_t compatSet;
    D3DFORMAT format;
    D3DMULTISAMPLE_TYPE samples;
    DWORD quality;
    DWORD flags;
    UINT refresh;
    UINT interval;
};

// Setting 15 picks the present interval (1 gives ONE, 0 gives IMMEDIATE, unset gives DEFAULT).
// Setting 5 picks a multisample level: 3 gives 4 samples, while 2 and 5 give none. Setting 2 makes
// the back buffer lockable. In mode 0, setting 0 is the colour depth and setting 8 the refresh
// rate.
TEST_F(Dx9Dev, PresentationParametersFollowTheSettings) {
    const ParameterCase kCases[] = {
        {"windowed defaults", 2, {}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0, D3DPRESENT_INTERVAL_DEFAULT},
        {"vsync", 2, {{15, 1}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0, D3DPRESENT_INTERVAL_ONE},
        {"no vsync", 2, {{15, 0}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0, D3DPRESENT_INTERVAL_IMMEDIATE},
        {"4 samples", 2, {{5, 3}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_4_SAMPLES, 0, 0, 0, D3DPRESENT_INTERVAL_DEFAULT},
        {"no multisampling by compatibility", 2, {{5, 3}}, 0x200, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0,
         D3DPRESENT_INTERVAL_DEFAULT},
        {"3 samples not offered", 2, {{5, 2}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0,
         D3DPRESENT_INTERVAL_DEFAULT},
        {"level 5 is none", 2, {{5, 5}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, 0, 0, D3DPRESENT_INTERVAL_DEFAULT},
        {"dialog-box mode", 2, {{2, 1}}, 0, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, 0, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER,
         0, D3DPRESENT_INTERVAL_DEFAULT},
        {"full-screen 16 bits at 75 Hz", 0, {{0, 16}, {8, 75}}, 0, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, 75,
         D3DPRESENT_INTERVAL_DEFAULT},
        {"full-screen 24 bits", 0, {{0, 24}}, 0, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, 0,
         D3DPRESENT_INTERVAL_DEFAULT},
    };
    for (const ParameterCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Assigns in place, so s_front still points at this same object while every setting, write
        // and hook is reset.
        front = {};
        front.mode = c.mode;
        for (auto [setting, value] : c.settings)
            front.Set(c.mode, setting, value);
        // A size is set in every case so the windowed back buffer gets a known 200 by 150.
        front.Set(c.mode, 10, 200);
        front.Set(c.mode, 11, 150);
        Dx9Proxy::Answers().creates.clear();
        Dx9Proxy::Answers().failCreates = 100;  // the parameters are what is looked at
        ASSERT_EQ(kGrResultDone, Make());
        device->adapter.compatFlags |= c.compatSet;
        Apply();
        ASSERT_FALSE(Dx9Proxy::Answers().creates.empty());
        const D3DPRESENT_PARAMETERS& p = Dx9Proxy::Answers().creates[0].parameters;
        EXPECT_EQ(c.format, p.BackBufferFormat);
        EXPECT_EQ(c.samples, p.MultiSampleType);
        EXPECT_EQ(c.quality, p.MultiSampleQuality);
        EXPECT_EQ(c.flags, p.Flags);
        EXPECT_EQ(c.refresh, p.FullScreen_RefreshRateInHz);
        EXPECT_EQ(c.interval, p.PresentationInterval);
        EXPECT_EQ(c.mode != 0, p.Windowed != FALSE);
        EXPECT_EQ(D3DSWAPEFFECT_DISCARD, p.SwapEffect);
        EXPECT_EQ(Window(), p.hDeviceWindow);
        // Only the windowed cases compare a width. Both sides are 0 in full-screen mode.
        EXPECT_EQ(c.mode ? 200u : 0u, c.mode ? p.BackBufferWidth : 0u);
        if (c.mode == 0) {  // the depth taken goes back
            // The depth taken is written back to setting 0: 16 stays 16, while 24 becomes 32
            // because the chosen format is X8R8G8B8.
            EXPECT_EQ(c.format == D3DFMT_R5G6B5 ? 16u : 32u, front.settings[0][0]);
        }
        Destroy();
    }
}

TEST_F(Dx9Dev, NonMaskableLevelsAreQualities) {
    front.Set(2, 5, 3);
    Size(64, 48);
    Dx9Proxy::Answers().failCreates = 100;
    ASSERT_EQ(kGrResultDone, Make());
    // With non-maskable multisampling, the level becomes D3DMULTISAMPLE_NONMASKABLE, and the
    // quality is taken from this table. Level 3 yields quality 2 here.
    device->adapter.nonMaskable = 1;
    const uint32_t quality[5] = {0, 0, 1, 2, 2};
    memcpy(device->adapter.multisampleQuality, quality, sizeof quality);
    Apply();
    ASSERT_FALSE(Dx9Proxy::Answers().creates.empty());
    EXPECT_EQ(D3DMULTISAMPLE_NONMASKABLE, Dx9Proxy::Answers().creates[0].parameters.MultiSampleType);
    EXPECT_EQ(2u, Dx9Proxy::Answers().creates[0].parameters.MultiSampleQuality);
}

// A successful apply writes the back buffer size back for the windowed mode, and writes the caps
// (with 0x200000 added), ids, tuning words and video memory to settings 17 to 21 and 25 in all
// three modes.
TEST_F(Dx9Dev, SuccessPublishesSizeCapsAndAdapter) {
    Size(320, 200);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    EXPECT_EQ(320u, device->backBufferWidth);
    EXPECT_EQ(200u, device->backBufferHeight);
    const auto* width = front.LastWrite(2, 10);
    ASSERT_NE(nullptr, width);
    EXPECT_EQ(320u, width->value);
    EXPECT_EQ(200u, front.settings[2][11]);
    EXPECT_EQ(uint32_t(D3DFMT_D24S8), device->depthFormat);
    for (uint32_t mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(device->adapter.capsFlags | 0x200000u, front.settings[mode][19]);
        EXPECT_EQ(device->adapter.deviceId, front.settings[mode][17]);
        EXPECT_EQ(device->adapter.vendorId, front.settings[mode][18]);
        EXPECT_EQ(device->adapter.tuning[0], front.settings[mode][20]);
        EXPECT_EQ(device->adapter.tuning[1], front.settings[mode][21]);
        EXPECT_EQ(device->adapter.videoMemory, front.settings[mode][25]);
        EXPECT_TRUE(front.Has(mode, 19) && front.Has(mode, 17) && front.Has(mode, 25));
    }
    // A creation posts nothing to the game.
    EXPECT_EQ(0u, front.resets);
    EXPECT_FALSE(HasInput(kOsInputUser8001));
}

// Two devices are made in turn, yet the crash-report section appears once. The second search
// starts inside the first header, so only a repeated header would be found.
TEST_F(Dx9Dev, DeviceReportOnceInTheProcess) {
    for (int i = 0; i < 2; ++i) {
        Size(64, 48);
        ASSERT_EQ(kGrResultDone, Make());
        ASSERT_EQ(kGrResultDone, Apply());
        Destroy();
    }
    auto report = std::make_unique<Ed::CrashReport>();
    report->length = 0;
    report->text[0] = 0;
    Ed::ReportAddedSections(report.get());
    std::string text(report->text, report->length);
    size_t at = text.find("*--> DirectX Device Info <--*\r\n");
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(std::string::npos, text.find("DirectX Device Info", at + 10));
    // The identifier as Wine gives it.
    ASSERT_EQ(1u, Dx9BindAcquire());
    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(D3D_OK, Dx9BindGet()->GetAdapterIdentifier(0, 0, &id));
    Dx9AdapterRecord record;
    ASSERT_TRUE(Dx9GetAdapterRecord(0, &record));
    Dx9BindRelease();
    char expected[1024];
    // The driver version is printed as four 16-bit parts. For example, a high part of 0x0004000D
    // prints as 4.13.
    auto high = uint32_t(id.DriverVersion.HighPart), low = uint32_t(id.DriverVersion.LowPart);
    snprintf(expected, sizeof expected,
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
             "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             unsigned(id.VendorId), unsigned(id.DeviceId), high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF,
             id.Description, unsigned(record.compatFlags), 4095u);
    EXPECT_NE(std::string::npos, text.find(expected, at)) << text.substr(at);
}

// A clear with flags 7 on 64 by 48 must read back as exactly 3072 words of the clear colour.
TEST_F(Dx9Dev, ClearReadsBackExactly) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(kGrResultDone, Clear(7, 0xFF336699));
    ASSERT_EQ(kGrResultDone, ReadBack());
    EXPECT_EQ(IMG_FORMAT_ARGB_8888, s_sourceFormat);
    ASSERT_EQ(64u * 48u, s_pixels.size());
    EXPECT_EQ(std::vector<uint32_t>(64 * 48, 0xFF336699), s_pixels);
    // A depth clear leaves the colour, but with compatibility 0x80000
    // every clear of the screen clears the colour too.
    ASSERT_EQ(kGrResultDone, Clear(2, 0xFF00FF00));
    ASSERT_EQ(kGrResultDone, ReadBack());
    EXPECT_EQ(0xFF336699u, s_pixels.at(0));
    device->adapter.compatFlags |= 0x80000;
    ASSERT_EQ(kGrResultDone, Clear(2, 0xFF00FF00));
    ASSERT_EQ(kGrResultDone, ReadBack());
    EXPECT_EQ(0xFF00FF00u, s_pixels.at(0));
}

// The back buffer is multisampled, yet the read-back still matches the clear exactly, so it is
// resolved to a plain surface before reading.
TEST_F(Dx9Dev, MultisampledBackBufferIsResolvedFirst) {
    Size(64, 48);
    front.Set(2, 5, 3);  // 4 samples on Wine
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(1u, device->multisampled);
    ASSERT_EQ(kGrResultDone, Clear(1, 0xFF10C020));
    ASSERT_EQ(kGrResultDone, ReadBack());
    EXPECT_EQ(std::vector<uint32_t>(64 * 48, 0xFF10C020), s_pixels);
}

// Direct3D format codes map to image formats, and some pairs share one: 21 and 22 both give 0, 24
// and 25 give 3, 26 and 30 give 2. Codes not in the table, such as 27, 28 and 0, answer
// IMG_FORMAT_COUNT.
TEST(Dx9DevFormat, DisplayFormatsToImageFormats) {
    static const struct {
        uint32_t d3d;
        uint32_t image;
    } kCases[] = {{20, 4}, {21, 0}, {22, 0}, {23, 5}, {24, 3}, {25, 3}, {26, 2}, {30, 2},
                  {27, IMG_FORMAT_COUNT}, {28, IMG_FORMAT_COUNT}, {0, IMG_FORMAT_COUNT}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.d3d);
        EXPECT_EQ(c.image, Dx9DeviceImageFormat(c.d3d));
    }
}

// A failed present still ends the frame with kGrResultDone but leaves the device lost. After that,
// read-back, render-target and perf-overlay packets answer kGrResultDeviceLost without trying a
// reset.
TEST_F(Dx9Dev, LostDeviceAnswers2AndTheNextClearResets) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(kGrResultDone, Clear(1, 0xFF000000));
    Dx9Proxy::Answers().failPresents = 1;
    ASSERT_EQ(kGrResultDone, EndFrame());
    ASSERT_EQ(1u, device->lost);
    EXPECT_EQ(kGrResultDeviceLost, ReadBack());
    EXPECT_EQ(kGrResultDeviceLost, Run(GrPacketRenderTargetRecord{{}, kDx9NoTexture, 1}, kGrPacketRenderTarget));
    EXPECT_EQ(kGrResultDeviceLost, Run(GrPacketWordRecord{{}, 1}, kGrPacketPerfOverlay));
    EXPECT_TRUE(Dx9Proxy::Answers().resets.empty());
    OsInputReset();
    // Reset refused twice (then with D16): the clear stays lost.
    Dx9Proxy::Answers().failResets = 2;
    uint32_t tests = Dx9Proxy::Answers().cooperationTests;
    EXPECT_EQ(kGrResultDeviceLost, Clear(1, 0xFF000000));
    EXPECT_EQ(tests + 1, Dx9Proxy::Answers().cooperationTests);
    ASSERT_EQ(2u, Dx9Proxy::Answers().resets.size());
    EXPECT_EQ(D3DFMT_D24S8, Dx9Proxy::Answers().resets[0].AutoDepthStencilFormat);
    EXPECT_EQ(D3DFMT_D16, Dx9Proxy::Answers().resets[1].AutoDepthStencilFormat);
    EXPECT_EQ(1u, device->lost);
    EXPECT_EQ(0u, front.resets);
    // The next one resets.
    EXPECT_EQ(kGrResultDone, Clear(1, 0xFF00FF00));
    EXPECT_EQ(3u, Dx9Proxy::Answers().resets.size());
    EXPECT_EQ(0u, device->lost);
    EXPECT_EQ(1u, front.resets);
    EXPECT_TRUE(HasInput(kOsInputUser8001));
    ASSERT_EQ(kGrResultDone, ReadBack());
    EXPECT_EQ(0xFF00FF00u, s_pixels.at(0));
}

// A reset packet ends the open scene and resets the device. Compatibility 0x2000 keeps only the
// scene's end, and a device already lost is left for the clear to reset.
TEST_F(Dx9Dev, ResetPacket) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(kGrResultDone, Clear(1, 0xFF000000));
    ASSERT_EQ(1u, device->sceneOpen);
    EXPECT_EQ(kGrResultDone, RunReset());
    EXPECT_EQ(0u, device->sceneOpen);
    EXPECT_EQ(1u, Dx9Proxy::Answers().resets.size());
    EXPECT_EQ(1u, front.resets);
    // Compatibility 0x2000: only the scene ends.
    device->adapter.compatFlags |= 0x2000;
    ASSERT_EQ(kGrResultDone, Clear(1, 0xFF000000));
    EXPECT_EQ(kGrResultDone, RunReset());
    EXPECT_EQ(0u, device->sceneOpen);
    EXPECT_EQ(1u, Dx9Proxy::Answers().resets.size());
    // A lost device is not reset here.
    device->adapter.compatFlags &= ~0x2000u;
    device->lost = 1;
    EXPECT_EQ(kGrResultDone, RunReset());
    EXPECT_EQ(1u, Dx9Proxy::Answers().resets.size());
}

TEST_F(Dx9Dev, ViewportOverTheTarget) {
    Size(1024, 768);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(1024u, device->backBufferWidth);
    ASSERT_EQ(768u, device->backBufferHeight);
    // The viewport fractions are measured from the bottom. On 1024 by 768: X = 0.25*1024 = 256,
    // Width = (0.75-0.25)*1024 = 512, Height = (1.0-0.5)*768 = 384, and Y = (1-1.0)*768 = 0. The
    // last field 1 means inside a frame, so Direct3D is set at once.
    EXPECT_EQ(kGrResultDone, Run(GrPacketViewportRecord{{}, 0.25f, 0.5f, 0.75f, 1.0f, 1}, kGrPacketViewport));
    D3DVIEWPORT9 viewport = {};
    ASSERT_EQ(D3D_OK, device->d3dDevice->GetViewport(&viewport));
    EXPECT_EQ(256u, viewport.X);
    EXPECT_EQ(0u, viewport.Y);
    EXPECT_EQ(512u, viewport.Width);
    EXPECT_EQ(384u, viewport.Height);
    EXPECT_EQ(0.0f, viewport.MinZ);
    EXPECT_EQ(1.0f, viewport.MaxZ);
    // Outside a frame it is only stored.
    EXPECT_EQ(kGrResultDone, Run(GrPacketViewportRecord{{}, 0.0f, 0.0f, 0.5f, 0.5f, 0}, kGrPacketViewport));
    ASSERT_EQ(D3D_OK, device->d3dDevice->GetViewport(&viewport));
    EXPECT_EQ(256u, viewport.X);
    EXPECT_EQ(0.5f, device->viewport[2]);
}

TEST_F(Dx9Dev, FramePeriodFromSetting3) {
    Size(64, 48);
    front.Set(2, 3, 50);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    // 50 frames a second gives a period of 1000 / 50 = 20 ms.
    EXPECT_EQ(20u, device->framePeriod);
    uint64_t start = TimeGetFileTime();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(kGrResultDone, EndFrame());
    // Every end of frame after the first lasts 20 ms from the one before.
    EXPECT_GE(TimeGetFileTime() - start, 3u * 20u * 10000u);
    // 0 frames a second is no cap, like an unset rate.
    front.Set(2, 3, 0);
    ASSERT_EQ(kGrResultDone, Apply(0x10));
    EXPECT_EQ(0u, device->framePeriod);
}

// The frame cap waits on the real clock: a context whose own clock stands
// still while its turn runs (the main context's game time) still gets its
// frames. Its end of frame runs on a worker of the same context; should the
// wait not end, the test moves the context's clock on to free it.
TEST_F(Dx9Dev, FramePeriodWaitsOnTheRealClock) {
    Size(64, 48);
    front.Set(2, 3, 50);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(20u, device->framePeriod);
    // The current slots are saved so this thread can be given back its own context once the test
    // ends.
    void* saved = ExeThreadGetSlots();
    PropContext* context = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(context);
    TimeUseContextClock();
    // Fixes the context's clock at a set time. It does not move unless advanced below.
    TimeOverrideSet(1000, 126227808000000000ull);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ExeThreadSetSlots(context);
        for (int i = 0; i < 3; ++i)
            EndFrame();
        done = true;
    });
    // Waits up to 20 s in 10 ms steps for the worker to finish on its own.
    for (int waited = 0; waited < 20000 && !done; waited += 10)
        Sleep(10);
    // Records the outcome before the rescue loop, so advancing the clock to free the worker cannot
    // turn a failure into a pass.
    const bool ended = done;
    // Moves the frozen clock on until the worker ends, so join cannot hang.
    while (!done) {
        TimeOverrideAdvance(1000);
        Sleep(10);
    }
    worker.join();
    EXPECT_TRUE(ended) << "the end of frame waited on a clock that stood still";
    // The real clock and the saved slots are restored before the context they pointed at is
    // destroyed.
    TimeUseRealClock();
    ExeThreadSetSlots(saved);
    PropContextDestroy(context);
}

TEST_F(Dx9Dev, EndOfFrame) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    uint32_t presents = Dx9Proxy::Answers().presents;
    // Starting at the top of the range shows the wrap: the counter goes past 0 straight to 1.
    device->frameCounter = 0xFFFFFFFFu;
    ASSERT_EQ(kGrResultDone, EndFrame());
    EXPECT_EQ(1u, device->frameCounter);  // 0 is skipped
    EXPECT_EQ(presents + 1, Dx9Proxy::Answers().presents);
    ASSERT_EQ(kGrResultDone, EndFrame(1));  // a reset's frame is not presented
    EXPECT_EQ(presents + 1, Dx9Proxy::Answers().presents);
    EXPECT_EQ(2u, device->frameCounter);
    // Input unread for two frames is dropped.
    OsInputReset();
    // A key press fills the input buffer. It survives two more ends of frame and is dropped on the
    // third.
    SendMessageW(Window(), WM_KEYDOWN, 'A', 1);
    EXPECT_NE(0u, OsInputBufferedBytes());
    EndFrame();
    EndFrame();
    EXPECT_NE(0u, OsInputBufferedBytes());
    EndFrame();
    EXPECT_EQ(0u, OsInputBufferedBytes());
    // Lost resources reach the game and the front end's operation.
    device->resourcesLost = 1;
    ASSERT_EQ(kGrResultDone, EndFrame());
    EXPECT_EQ(0u, device->resourcesLost);
    EXPECT_EQ(1u, front.resourcesLost);
    EXPECT_TRUE(HasInput(kOsInputUser8000));
}

// A frame is presented only once the one before it is drawn: the device's
// event query, issued after each present, is polled (sleeping between
// polls) before the next. A lost device or a query that never answers
// does not hold the present back for good.
TEST_F(Dx9Dev, PresentWaitsForTheFrameBefore) {
    // Each case sets how many polls the proxy's query answers busy, and what it answers after
    // that. The expected call record is that many polls followed by the present and the query
    // issue.
    static const struct {
        uint32_t busy;
        HRESULT answer;
        uint32_t polls;  // before the second present
    } kCases[] = {
        {0, S_OK, 1}, {3, S_OK, 4}, {2, D3DERR_DEVICELOST, 3}, {5000, S_FALSE, 2000},
    };
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.busy << " busy polls");
        Dx9ProxyAnswers& a = Dx9Proxy::Answers();
        ASSERT_EQ(kGrResultDone, EndFrame());  // a query is out after it
        a.answerQueries = true;
        a.queryBusy = c.busy;
        a.queryAnswer = c.answer;
        a.frameCalls.clear();
        ASSERT_EQ(kGrResultDone, EndFrame());
        EXPECT_EQ(std::string(c.polls, 'G') + "PI", a.frameCalls);
        a.answerQueries = false;
    }
    // Released with the other resources; the first present after a reset
    // has nothing to wait for.
    ASSERT_EQ(kGrResultDone, RunReset());
    Dx9Proxy::Answers().frameCalls.clear();
    ASSERT_EQ(kGrResultDone, EndFrame());
    EXPECT_EQ("PI", Dx9Proxy::Answers().frameCalls);
}

TEST_F(Dx9Dev, GammaRamp) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kDx9CapsFullScreenGamma, device->adapter.capsFlags & kDx9CapsFullScreenGamma);
    ASSERT_EQ(kGrResultDone, Apply());
    // With setting 4 unset, no ramp is sent.
    EXPECT_TRUE(Dx9Proxy::Answers().gammaRamps.empty());  // setting 4 unset
    Dx9Proxy::Answers().answerGamma = true;  // a ramp none of the cases has
    // Each case's ramp must reach red, green and blue alike, all 256 entries.
    for (const auto& c : kGammaCases) {
        SCOPED_TRACE(c.setting);
        front.Set(2, 4, c.setting);
        Dx9Proxy::Answers().gammaRamps.clear();
        ASSERT_EQ(kGrResultDone, Apply(0x20));
        ASSERT_EQ(1u, Dx9Proxy::Answers().gammaRamps.size());
        const D3DGAMMARAMP& ramp = Dx9Proxy::Answers().gammaRamps[0];
        for (uint32_t i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(c.ramp[i], ramp.red[i]);
            ASSERT_EQ(c.ramp[i], ramp.green[i]);
            ASSERT_EQ(c.ramp[i], ramp.blue[i]);
        }
    }
    // 0 is 1.0; a ramp equal to the current one is changed in its last bit.
    front.Set(2, 4, 0);
    for (uint32_t i = 0; i < 256; ++i)
        Dx9Proxy::Answers().currentGamma.red[i] = Dx9Proxy::Answers().currentGamma.green[i] =
            Dx9Proxy::Answers().currentGamma.blue[i] = WORD(kGammaCases[1].ramp[i]);
    Dx9Proxy::Answers().gammaRamps.clear();
    ASSERT_EQ(kGrResultDone, Apply(0x20));
    ASSERT_EQ(1u, Dx9Proxy::Answers().gammaRamps.size());
    const D3DGAMMARAMP& ramp = Dx9Proxy::Answers().gammaRamps[0];
    EXPECT_EQ(65534u, ramp.red[255]);
    EXPECT_EQ(65534u, ramp.green[255]);
    EXPECT_EQ(65534u, ramp.blue[255]);
    EXPECT_EQ(kGammaCases[1].ramp[254], ramp.red[254]);
    // Without full-screen gamma nothing is set.
    device->adapter.capsFlags &= ~kDx9CapsFullScreenGamma;
    Dx9Proxy::Answers().gammaRamps.clear();
    ASSERT_EQ(kGrResultDone, Apply(0x20));
    EXPECT_TRUE(Dx9Proxy::Answers().gammaRamps.empty());
}

// Fog is enabled only when end is positive and not below start: 10 to 100 and 100 to 100 are on,
// while 100 to 10, 0 to 0 and -5 to 0 are off. The values are stored either way.
TEST_F(Dx9Dev, FogAndFogRange) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    static const struct {
        float start, end;
        uint32_t enabled;
    } kFog[] = {{10, 100, 1}, {100, 100, 1}, {100, 10, 0}, {0, 0, 0}, {-5, 0, 0}};
    for (const auto& c : kFog) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        EXPECT_EQ(kGrResultDone, Run(GrPacketFogRecord{{}, 0xFF804020, c.start, c.end, 0}, kGrPacketFog));
        EXPECT_EQ(c.enabled, device->fog.enabled);
        EXPECT_EQ(c.start, device->fog.start);
        EXPECT_EQ(c.end, device->fog.end);
    }
    Run(GrPacketFogRecord{{}, 0xFF804020, 10, 110, 0}, kGrPacketFog);
    // Start 10 and end 110 give scale 1/(110-10) = 0.01 and bias 110/100 = 1.1. The colour bytes
    // 0x80, 0x40 and 0x20 become 128/255, 64/255 and 32/255, and alpha is 1.0.
    EXPECT_FLOAT_EQ(0.01f, device->fog.scale);
    EXPECT_FLOAT_EQ(1.1f, device->fog.bias);
    EXPECT_FLOAT_EQ(128 / 255.0f, device->fog.colourF[0]);
    EXPECT_FLOAT_EQ(64 / 255.0f, device->fog.colourF[1]);
    EXPECT_FLOAT_EQ(32 / 255.0f, device->fog.colourF[2]);
    EXPECT_EQ(1.0f, device->fog.colourF[3]);
    static const struct {
        float start, end;
        uint32_t enabled;
    } kRange[] = {{10, 20, 1}, {20, 20, 0}, {30, 20, 0}};
    // A fog range is enabled only when start is strictly below end, so 20 to 20 is off.
    for (const auto& c : kRange) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        EXPECT_EQ(kGrResultDone, Run(GrPacketFogRangeRecord{{}, c.start, c.end, 0}, kGrPacketFogRange));
        EXPECT_EQ(c.enabled, device->fogRange.enabled);
    }
    Run(GrPacketFogRangeRecord{{}, 10, 20, 0}, kGrPacketFogRange);
    // 10 to 20 gives scale 1/(20-10) = 0.1, half of that 0.05, and bias 20/10 = 2.0.
    EXPECT_FLOAT_EQ(0.05f, device->fogRange.halfScale);
    EXPECT_FLOAT_EQ(0.1f, device->fogRange.scale);
    EXPECT_FLOAT_EQ(2.0f, device->fogRange.bias);
    // Compatibility 0x8: fog ranges are ignored.
    device->adapter.compatFlags |= 0x8;
    Run(GrPacketFogRangeRecord{{}, 30, 20, 0}, kGrPacketFogRange);
    EXPECT_EQ(1u, device->fogRange.enabled);
}

// Packet 1 with its planes behind it.
struct ClipPacket {
    GrPacketClipPlanesRecord record;
    float planes[4][4];
};

TEST_F(Dx9Dev, ClipPlanesInsideAFrame) {
    Size(64, 48);
    // A pure device keeps no state to read back: the second try is not one.
    Dx9Proxy::Answers().failCreates = 1;
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ClipPacket packet = {{{sizeof packet, kGrPacketClipPlanes}, 1, 3},
                         {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 0}}};
    DWORD enabled = 0;
    // Clipping through the oblique projection (Wine's device): the planes
    // are stored, Direct3D's stay off.
    ASSERT_TRUE(device->adapter.compatFlags & 0x1);
    EXPECT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.record.header));
    EXPECT_EQ(3u, device->clipPlanes.count);
    device->d3dDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(0u, enabled);
    // Through user clip planes.
    device->adapter.compatFlags &= ~0x1u;
    EXPECT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.record.header));
    device->d3dDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    // Three planes enable bits 0 to 2, giving the mask 7, and plane 2's distance of 7 reaches
    // Direct3D.
    EXPECT_EQ(7u, enabled);
    float plane[4];
    ASSERT_EQ(D3D_OK, device->d3dDevice->GetClipPlane(2, plane));
    EXPECT_EQ(7.0f, plane[3]);
    packet.record.count = 0;
    EXPECT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.record.header));
    device->d3dDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(0u, enabled);
    // A plane Direct3D refuses: the packet still answers 0.
    Dx9Proxy::Answers().refuseClipPlanesFrom = 1;
    packet.record.count = 2;
    // Even with Direct3D refusing planes from index 1, the packet answers kGrResultDone and the
    // mask still covers both planes, giving 3.
    EXPECT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.record.header));
    device->d3dDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(3u, enabled);
    EXPECT_EQ(kGrResultUnsupported, Dx9DeviceSetClipPlanes(device, kDx9NoTexture, nullptr));
    // Outside a frame they are only stored.
    packet.record.inFrame = 0;
    packet.record.count = 1;
    EXPECT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.record.header));
    device->d3dDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(3u, enabled);
    EXPECT_EQ(1u, device->clipPlanes.count);
}

TEST_F(Dx9Dev, CapabilitiesDescriptionAndWindowPackets) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    uint32_t caps = device->adapter.capsFlags;
    ASSERT_EQ(0xC00000u, caps & 0xC00000u);
    // Disabling with 0x800000 clears both bits of 0xC00000. The new caps, with 0x200000 added, are
    // published to setting 19 again in each mode checked.
    EXPECT_EQ(kGrResultDone, Run(GrPacketWordRecord{{}, 0x800000}, kGrPacketDisableCaps));
    EXPECT_EQ(caps & ~0xC00000u, device->adapter.capsFlags);
    EXPECT_EQ((caps & ~0xC00000u) | 0x200000u, front.settings[2][19]);
    EXPECT_EQ((caps & ~0xC00000u) | 0x200000u, front.settings[0][19]);
    uint32_t flag = 7;
    wchar_t name[64] = L"x";
    EXPECT_EQ(kGrResultDone, Run(GrPacketDescriptionRecord{{}, &flag, 64, name}, kGrPacketDescription));
    EXPECT_EQ(1u, flag);
    EXPECT_NE(0, name[0]);
    // Compatibility 0x400000 turns the description's flag from 1 to 0.
    device->adapter.compatFlags |= 0x400000;
    Run(GrPacketDescriptionRecord{{}, &flag, 64, name}, kGrPacketDescription);
    EXPECT_EQ(0u, flag);
}

TEST_F(Dx9Dev, CursorPacketAndTheCursorOfAnImage) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    HWND window = Window();
    // No texture: the system's arrow.
    EXPECT_EQ(kGrResultDone, Run(GrPacketCursorRecord{{}, kDx9NoTexture, 0, 0}, kGrPacketCursor));
    EXPECT_EQ(LONG_PTR(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))),
              GetClassLongPtrW(window, GCLP_HCURSOR));
    // A texture stores its id and hotspot. The cursor itself is made later, when the image arrives
    // through Dx9DeviceMakeCursor.
    EXPECT_EQ(kGrResultDone, Run(GrPacketCursorRecord{{}, 5, 3, 4}, kGrPacketCursor));
    EXPECT_EQ(5u, device->cursorTexture);
    // The textures hand over the image: the upper half opaque red, the
    // lower half at alpha 0x7F, which is transparent.
    std::vector<uint32_t> image(32 * 32, 0xFFFF0000);
    std::fill(image.begin() + 16 * 32, image.end(), 0x7F00FF00);
    void* cursor = Dx9DeviceMakeCursor(device, image.data());
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(LONG_PTR(cursor), GetClassLongPtrW(window, GCLP_HCURSOR));
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(static_cast<HCURSOR>(cursor), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(3u, info.xHotspot);
    EXPECT_EQ(4u, info.yHotspot);
    ASSERT_NE(nullptr, info.hbmColor);
    HDC screen = GetDC(nullptr);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } bitmap = {};
    bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.header.biWidth = 32;
    // A negative height asks GetDIBits for rows top-down, so row y of the vectors is row y of the
    // image.
    bitmap.header.biHeight = -32;  // top-down
    bitmap.header.biPlanes = 1;
    bitmap.header.biBitCount = 32;
    std::vector<uint32_t> colour(32 * 32, 0xDEADBEEF);
    ASSERT_EQ(32, GetDIBits(screen, info.hbmColor, 0, 32, colour.data(), reinterpret_cast<BITMAPINFO*>(&bitmap),
                            DIB_RGB_COLORS));
    bitmap.header.biBitCount = 1;
    // DIB rows are padded to 4 bytes, so a 1-bit row of 32 pixels is exactly one word.
    std::vector<uint32_t> mask(32, 0xDEADBEEF);  // a row of 32 bits is one word
    ASSERT_EQ(32, GetDIBits(screen, info.hbmMask, 0, 32, mask.data(), reinterpret_cast<BITMAPINFO*>(&bitmap),
                            DIB_RGB_COLORS));
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    for (uint32_t y = 0; y < 32; ++y) {
        SCOPED_TRACE(y);
        // Alpha 0x7F counts as transparent: those rows have mask bits all set and colour 0, while
        // the opaque rows have mask 0 and keep their red.
        EXPECT_EQ(y < 16 ? 0u : 0xFFFFFFFFu, mask[y]);
        EXPECT_EQ(y < 16 ? 0xFF0000u : 0u, colour[y * 32 + 7] & 0xFFFFFF);
    }
    // Without a HAL device the packet is refused.
    device->adapter.capsFlags &= ~kDx9CapsHal;
    EXPECT_EQ(kGrResultUnsupported, Run(GrPacketCursorRecord{{}, kDx9NoTexture, 0, 0}, kGrPacketCursor));
}

TEST_F(Dx9Dev, InputMethodOperations) {
    ASSERT_EQ(kGrResultDone, Make());
    // Operations 0, 1, 5 and 6 are accepted, in any order and repeated. Operation 7 asserts, as
    // the death test shows.
    for (uint32_t operation : {0u, 5u, 6u, 1u, 0u}) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(kGrResultDone,
                  Run(GrPacketInputMethodRecord{{}, operation, 0, nullptr}, kGrPacketInputMethod));
    }
}

TEST_F(Dx9Dev, WindowMessagesWriteSettings) {
    Size(320, 240);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    HWND window = Window();
    front.writes.clear();
    // A restored size writes settings 10 and 11 as dirty. A move writes 6 and 7 the same way.
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    ASSERT_NE(nullptr, front.LastWrite(2, 10));
    EXPECT_EQ(300u, front.LastWrite(2, 10)->value);
    EXPECT_EQ(1u, front.LastWrite(2, 10)->dirty);
    EXPECT_EQ(200u, front.LastWrite(2, 11)->value);
    SendMessageW(window, WM_MOVE, 0, MAKELPARAM(40, 30));
    ASSERT_NE(nullptr, front.LastWrite(2, 6));
    EXPECT_EQ(40u, front.LastWrite(2, 6)->value);
    EXPECT_EQ(30u, front.LastWrite(2, 7)->value);
    EXPECT_EQ(1u, front.LastWrite(2, 7)->dirty);
    front.writes.clear();
    // Maximised and minimised sizes, and moves while minimised, write nothing.
    SendMessageW(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(310, 210));
    SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(nullptr, front.LastWrite(2, 10));
    ShowWindow(window, SW_MINIMIZE);
    front.writes.clear();
    SendMessageW(window, WM_MOVE, 0, MAKELPARAM(50, 60));
    EXPECT_EQ(nullptr, front.LastWrite(2, 6));
    ShowWindow(window, SW_RESTORE);
    // Nor while an apply runs: the apply places the window itself.
    front.onWrite = [&](uint32_t setting) {
        if (setting == 22)
            SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(123, 45));
    };
    front.writes.clear();
    ASSERT_EQ(kGrResultDone, Apply(0x10));
    front.onWrite = nullptr;
    for (const auto& write : front.writes)
        EXPECT_NE(123u, write.value) << write.setting;
    // Answers of the table.
    EXPECT_EQ(1, SendMessageW(window, WM_ERASEBKGND, 0, 0));
    EXPECT_EQ(0, SendMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(0, SendMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, 'f'));
    // A point far outside the window is not client area in windowed mode. In full-screen mode
    // every point is.
    EXPECT_NE(HTCLIENT, SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(-10000, -10000)));
    device->mode = kDx9ModeFullScreen;
    EXPECT_EQ(HTCLIENT, SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(-10000, -10000)));
    device->mode = kDx9ModeWindowed;
}

TEST_F(Dx9Dev, MessagesReachTheInputLayerInModes0And2) {
    Size(320, 240);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    HWND window = Window();
    OsInputReset();
    // Handled by the table and offered to the input layer: both.
    front.writes.clear();
    SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_NE(nullptr, front.LastWrite(2, 10));
    SendMessageW(window, WM_KEYDOWN, 'B', 1);
    EXPECT_NE(0u, OsInputBufferedBytes());
    OsInputReset();
    // In the hidden mode, keys are not passed to the input layer.
    device->mode = kDx9ModeHidden;
    SendMessageW(window, WM_KEYDOWN, 'B', 1);
    EXPECT_EQ(0u, OsInputBufferedBytes());
    device->mode = kDx9ModeWindowed;
}

TEST_F(Dx9Dev, ProcedureRunsAtSinglePrecision) {
    ASSERT_EQ(kGrResultDone, Make());
    // Sets the caller's precision to 0x200 before the message. The procedure records its own
    // precision, 0, and the caller's 0x200 must be back when it returns.
    uint32_t old = OsFpuPrecisionRestore(0x200);
    SendMessageW(Window(), WM_ERASEBKGND, 0, 0);
    EXPECT_EQ(0u, Dx9WindowLastPrecision());
    EXPECT_EQ(0x200u, OsFpuPrecisionSave());
    OsFpuPrecisionRestore(old);
}

TEST_F(Dx9Dev, DisplayChangeDuringAnApplyIsDeferred) {
    Size(320, 240);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    HWND window = Window();
    bool sent = false;
    // The flag sends the display change only once, even if setting 10 is written more than once
    // during the apply.
    front.onWrite = [&](uint32_t setting) {
        if (setting == 10 && !sent) {
            sent = true;
            SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
        }
    };
    ASSERT_EQ(kGrResultDone, Apply(0x2000));
    ASSERT_TRUE(sent);
    // A display change arriving inside an apply is not handled there but kept in deferredMask. The
    // next apply consumes it and resets the device once.
    EXPECT_EQ(uint32_t(kDx9MaskDisplayChange), device->deferredMask);
    front.onWrite = nullptr;
    // The next apply takes it: a reset with it.
    size_t resets = Dx9Proxy::Answers().resets.size();
    ASSERT_EQ(kGrResultDone, Apply(0x10));
    EXPECT_EQ(0u, device->deferredMask);
    EXPECT_EQ(resets + 1, Dx9Proxy::Answers().resets.size());
}

TEST_F(Dx9Dev, PlacementInTheWorkArea) {
    RECT work = WorkArea();
    struct Case {
        const char* name;
        uint32_t style;
        int32_t x, y;
        uint32_t width, height;
        uint32_t mask;
    };
    // Setting 16 is the window style: 1 fills the work area, 2 fills the screen, and 0 keeps the
    // window inside the work area. With the placement bit, style 0 also goes to the work area's
    // top-left.
    const Case kCases[] = {
        {"fills the work area", 1, 100, 100, 200, 100, ~kDx9MaskPlacement},
        {"fills the monitor", 2, 100, 100, 200, 100, ~kDx9MaskPlacement},
        {"a change of style goes to the top-left", 0, 300, 200, 200, 100, 0xFFFFFFFFu},
        {"kept on the monitor", 0, -500, -400, 200, 100, ~kDx9MaskPlacement},
        {"no larger than the work area", 0, 0, 0, 5000, 5000, ~kDx9MaskPlacement},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        front = {};
        front.Set(2, 16, c.style);
        front.Set(2, 6, uint32_t(c.x));
        front.Set(2, 7, uint32_t(c.y));
        Size(c.width, c.height);
        ASSERT_EQ(kGrResultDone, Make());
        front.writes.clear();
        ASSERT_EQ(kGrResultDone, Apply(c.mask));
        RECT rect;
        GetWindowRect(Window(), &rect);
        if (c.style == 1) {
            EXPECT_TRUE(EqualRect(&rect, &work));
        } else if (c.style == 2) {
            RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            EXPECT_TRUE(EqualRect(&rect, &screen));
        } else {
            EXPECT_GE(rect.left, work.left);
            EXPECT_GE(rect.top, work.top);
            EXPECT_LE(rect.right, work.right);
            EXPECT_LE(rect.bottom, work.bottom);
            if (c.mask & kDx9MaskPlacement) {
                EXPECT_EQ(work.left, rect.left);
                EXPECT_EQ(work.top, rect.top);
            }
        }
        // Written back without marking dirty.
        RECT client;
        GetClientRect(Window(), &client);
        POINT origin = {0, 0};
        ClientToScreen(Window(), &origin);
        // Position and size are written back with dirty 0, from the window's client origin and
        // client size.
        for (uint32_t setting : {6u, 7u, 10u, 11u}) {
            SCOPED_TRACE(setting);
            const auto* write = front.LastWrite(2, setting);
            ASSERT_NE(nullptr, write);
            EXPECT_EQ(0u, write->dirty);
        }
        EXPECT_EQ(uint32_t(origin.x), front.settings[2][6]);
        EXPECT_EQ(uint32_t(origin.y), front.settings[2][7]);
        EXPECT_EQ(uint32_t(client.right), front.settings[2][10]);
        EXPECT_EQ(uint32_t(client.bottom), front.settings[2][11]);
        Destroy();
    }
}

// In mode 1 the window stays hidden, and the back buffer defaults to 256 by 256 until settings 10
// and 11 of that mode are set.
TEST_F(Dx9Dev, HiddenModeDefaultsTo256) {
    front.mode = 1;
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    EXPECT_FALSE(IsWindowVisible(Window()));
    EXPECT_EQ(256u, device->backBufferWidth);
    EXPECT_EQ(256u, device->backBufferHeight);
    // Settings 10 and 11 when set.
    front.Set(1, 10, 100);
    front.Set(1, 11, 80);
    ASSERT_EQ(kGrResultDone, Apply());
    EXPECT_EQ(100u, device->backBufferWidth);
    EXPECT_EQ(80u, device->backBufferHeight);
}

// Under Xvfb a full-screen mode of another size than the screen's fails
// to reset: Alt+Enter tries it, then refresh rate 0, then goes back.
TEST_F(Dx9Dev, AltEnterFallsBackToWindowed) {
    Size(320, 240);
    front.Set(0, 10, 800);
    front.Set(0, 11, 600);
    front.Set(0, 8, 60);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    // Five resets: full screen at 800 and 60 Hz with D24S8, the same with D16, then at refresh 0,
    // and last back to the windowed 320. Setting 8 keeps its 60 throughout.
    auto& resets = Dx9Proxy::Answers().resets;
    resets.clear();
    EXPECT_EQ(0, SendMessageW(Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN));
    EXPECT_EQ(2u, front.mode);
    EXPECT_EQ(60u, front.settings[0][8]);
    EXPECT_EQ(0u, device->lost);
    EXPECT_TRUE(IsWindowVisible(Window()));
    ASSERT_EQ(5u, resets.size());
    EXPECT_FALSE(resets[0].Windowed);
    EXPECT_EQ(60u, resets[0].FullScreen_RefreshRateInHz);
    EXPECT_EQ(800u, resets[0].BackBufferWidth);
    EXPECT_EQ(D3DFMT_D16, resets[1].AutoDepthStencilFormat);
    EXPECT_FALSE(resets[2].Windowed);
    EXPECT_EQ(0u, resets[2].FullScreen_RefreshRateInHz);
    EXPECT_TRUE(resets[4].Windowed);
    EXPECT_EQ(320u, resets[4].BackBufferWidth);
    // SC_MAXIMIZE: no retry at refresh rate 0.
    resets.clear();
    EXPECT_EQ(0, SendMessageW(Window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    EXPECT_EQ(2u, front.mode);
    ASSERT_EQ(3u, resets.size());
    EXPECT_FALSE(resets[0].Windowed);
    EXPECT_EQ(60u, resets[0].FullScreen_RefreshRateInHz);
    EXPECT_TRUE(resets[2].Windowed);
}

// Alt+Enter to the screen's own size succeeds, and back.
TEST_F(Dx9Dev, AltEnterTogglesFullScreen) {
    Size(320, 240);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    // The full-screen mode has no size set, so the screen's own width is used and the reset
    // succeeds. A second Alt+Enter goes back to 320.
    SendMessageW(Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
    EXPECT_EQ(0u, front.mode);
    EXPECT_EQ(uint32_t(kDx9ModeFullScreen), device->mode);
    EXPECT_EQ(uint32_t(GetSystemMetrics(SM_CXSCREEN)), device->backBufferWidth);
    SendMessageW(Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
    EXPECT_EQ(2u, front.mode);
    EXPECT_EQ(320u, device->backBufferWidth);
}

TEST_F(Dx9Dev, DestroyReleasesEverything) {
    Size(64, 48);
    ASSERT_EQ(kGrResultDone, Make());
    ASSERT_EQ(kGrResultDone, Apply());
    ASSERT_EQ(kGrResultDone, Clear(1, 0));
    ASSERT_EQ(kGrResultDone, ReadBack());
    HWND window = Window();
    // One proxy object is live while the device exists, and none after Destroy.
    EXPECT_EQ(1, Dx9Proxy::Live());
    Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0, Dx9Proxy::Live());
}

// Their windows stay hidden (mode 1): no desktop to hold, which the child
// could not take from its parent anyway.
using Dx9DevDeathTest = Dx9DevBase;

// Each death test runs in a child process. The regex matches the source file name that the failed
// assertion prints.
TEST_F(Dx9DevDeathTest, ReenteredApplyAsserts) {
    EXPECT_DEATH(
        {
            front.mode = 1;
            Make();
            front.onWrite = [&](uint32_t) { Dx9DeviceApply(device, 0x10); };
            Apply();
        },
        "Dx9Dev\\.cpp");
}

TEST_F(Dx9DevDeathTest, UnknownInputMethodOperationAsserts) {
    EXPECT_DEATH(
        {
            Make();
            Run(GrPacketInputMethodRecord{{}, 7, 0, nullptr}, kGrPacketInputMethod);
        },
        "Dx9Dev\\.cpp");
}

TEST_F(Dx9DevDeathTest, DisableCapsWithoutItsBitsAsserts) {
    EXPECT_DEATH(
        {
            Make();
            Run(GrPacketWordRecord{{}, 0x100}, kGrPacketDisableCaps);
        },
        "Dx9Dev\\.cpp");
}

}  // namespace
