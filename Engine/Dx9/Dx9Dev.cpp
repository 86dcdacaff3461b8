/*
 * Runs one graphics-layer device on Direct3D 9: its lifetime, window-dependent settings and device
 * packets. Dx9DeviceNew makes the record and Dx9DeviceCreate binds Direct3D, reads the adapter
 * record and makes the window. The Direct3D device itself is made lazily by Dx9DeviceApply through
 * Dx9DeviceReset, which also resets it after a mode change or a loss. Settings and the display
 * mode live with the caller and are read and written through callbacks by device index.
 * Dx9DeviceExecute sends each packet to a handler: draws open a scene, reads and presents close
 * it, and EndFrame presents, paces the frame rate and recycles buffer pages. A process-wide flag
 * stops applies from nesting, and masks raised meanwhile are deferred.
 */
#include "Dx9Dev.h"
#include "Dx9Draw.h"
#include "Dx9Bind.h"
#include "Dx9Buffer.h"
#include "Dx9DevLocal.h"
#include "Dx9PerfHud.h"
#include "Dx9Shader.h"
#include "Dx9Texture.h"
#include "EdError.h"
#include "ExeTime.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "Ime.h"
#include "Log.h"
#include "OsInput.h"
#include "OsStr.h"
#include "RtlMath.h"
#include "Str.h"
#include "Time.h"
#include <windows.h>
#include <d3d9.h>
#include <algorithm>
#include <cmath>
#include <cstring>

// One apply at a time in the process: the window's messages that an apply
// causes (moves, sizes, display changes) must not start another.
static bool s_applying;
// Set only once a section was added, so a failed identifier query lets a later device try again.
static bool s_reportWritten;

bool Dx9DeviceApplying() { return s_applying; }

// A nonzero answer means the setting exists. Otherwise *value is expected to be left as passed,
// which Dx9GetSettingOr relies on for its fallback.
bool Dx9GetSetting(const Dx9Device* device, uint32_t setting, uint32_t* value) {
    return device->callbacks->getSetting(device->deviceIndex, setting, value) != 0;
}

uint32_t Dx9GetSettingOr(const Dx9Device* device, uint32_t setting, uint32_t fallback) {
    uint32_t value = fallback;
    Dx9GetSetting(device, setting, &value);
    return value;
}

void Dx9SetSetting(const Dx9Device* device, uint32_t mode, uint32_t setting, uint32_t value, bool markDirty) {
    device->callbacks->setSetting(device->deviceIndex, mode, setting, value, markDirty ? 1 : 0);
}

// When the callback has no mode, the mode this device last applied is used. kDx9ModeWindowed is
// only the initial value handed in.
uint32_t Dx9GetMode(const Dx9Device* device) {
    uint32_t mode = kDx9ModeWindowed;
    if (!device->callbacks->getMode(device->deviceIndex, &mode))
        return device->mode;
    return mode;
}

void Dx9SetMode(const Dx9Device* device, uint32_t mode) { device->callbacks->setMode(device->deviceIndex, mode, 1); }

// Nulls the pointer even when nothing was held, so a repeated call does nothing.
template <typename T>
static void ReleaseIfSet(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// Value-initialised: the Direct3D device, window and binding come later from Dx9DeviceCreate and
// Dx9DeviceApply.
Dx9Device* Dx9DeviceNew(uint32_t deviceIndex, const GrDdiCallbacks* callbacks) {
    ASSERT(callbacks);
    auto* device = new Dx9Device{};
    device->deviceIndex = deviceIndex;
    device->callbacks = callbacks;
    return device;
}

// Expects Dx9DeviceDestroy to have run first; the asserts catch a record still holding its
// Direct3D device, window or binding.
void Dx9DeviceFree(Dx9Device* device) {
    if (!device)
        return;
    ASSERT(!device->d3dDevice && !device->window && !device->bound);
    Dx9ShaderStateFree(device);
    Dx9DrawStateFree(device);
    delete device;
}

// Published for all three modes after every creation: the adapter's ids,
// its two tuning words and the video memory.
static void PublishAdapter(const Dx9Device* device) {
    // Writes settings 17, 18, 20, 21 and 25 for modes 0 to 2, each with markDirty false.
    const Dx9AdapterRecord& a = device->adapter;
    for (uint32_t mode = 0; mode < 3; ++mode) {
        Dx9SetSetting(device, mode, 17, a.deviceId, false);
        Dx9SetSetting(device, mode, 18, a.vendorId, false);
        Dx9SetSetting(device, mode, 20, a.tuning[0], false);
        Dx9SetSetting(device, mode, 21, a.tuning[1], false);
        Dx9SetSetting(device, mode, 25, a.videoMemory, false);
    }
}

static void PublishCaps(const Dx9Device* device) {
    // Bit 0x200000 is added only when the depth buffer has stencil (D24S8), so the value can
    // change with each reset and is republished after resets and capability changes.
    uint32_t caps = device->adapter.capsFlags | (device->depthStencil ? 0x200000u : 0);
    for (uint32_t mode = 0; mode < 3; ++mode)
        Dx9SetSetting(device, mode, 19, caps, false);
}

// The first device of the process describes the card for crash reports.
static void WriteDeviceReport(const Dx9Device* device) {
    if (s_reportWritten)
        return;
    IDirect3D9* d3d = Dx9BindGet();
    D3DADAPTER_IDENTIFIER9 id = {};
    if (!d3d || FAILED(d3d->GetAdapterIdentifier(device->adapter.ordinal, 0, &id)))
        return;
    s_reportWritten = true;
    // Description need not end in a null within its array, so the last byte is forced to 0 before
    // it is printed with %s.
    id.Description[sizeof id.Description - 1] = 0;
    auto high = uint32_t(id.DriverVersion.HighPart), low = uint32_t(id.DriverVersion.LowPart);
    char text[1024];
    // Driver words print as four 16-bit parts, high halves first: high 0x00060005 and low
    // 0x00010002 print 6.5.0001.0002. Video memory is rounded to the nearest MB: 268,000,000 bytes
    // plus 524,288, shifted right by 20, gives 256.
    StrPrintfA(text, sizeof text,
               "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
               "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
               unsigned(id.VendorId), unsigned(id.DeviceId), high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF,
               id.Description, unsigned(device->adapter.compatFlags),
               unsigned((uint64_t(device->adapter.videoMemory) + (1u << 19)) >> 20));
    EdReportAddSection("DirectX Device Info", text);
}

// Makes no Direct3D device; the first apply with a reset bit creates it through Dx9DeviceReset.
// The device is marked bound before Direct3D is acquired, so Dx9DeviceDestroy calls Dx9BindRelease
// after any of the failure returns here as well.
uint32_t Dx9DeviceCreate(Dx9Device* device, uint32_t adapter) {
    ASSERT(device && !device->bound);
    device->mode = kDx9ModeHidden;
    device->bound = 1;
    if (!Dx9BindAcquire())
        return kGrResultNoDirect3D;
    if (!Dx9GetAdapterRecord(adapter, &device->adapter))
        return kGrResultNoDevice;
    if (!Dx9WindowMake(device))
        return kGrResultNoDevice;
    // kDx9NoTexture stands for no cursor texture, the back buffer as the render target, and no
    // view for the clip planes.
    device->cursorTexture = kDx9NoTexture;
    device->renderTarget = kDx9NoTexture;
    device->clipPlaneView = kDx9NoTexture;
    // The viewport holds fractions of the target as x0, y0, x1, y1; the default covers all of it.
    device->viewport[0] = device->viewport[1] = 0.0f;
    device->viewport[2] = device->viewport[3] = 1.0f;
    // Starts at 1, and EndFrame skips 0 when it wraps, so a frame number is never 0.
    device->frameCounter = 1;
    device->mode = kDx9ModeWindowed;
    Dx9WindowCountVisible(device, true);
    // Bones follow the constants the fixed registers leave, three each.
    if (device->adapter.capsFlags & kDx9CapsVertexShader11)
        device->boneCapacity = (device->adapter.vertexConstants - 53) / 3;
    return kGrResultDone;
}

// Zeroing the recorded sizes makes the next texture target or pixel read create fresh surfaces
// instead of reusing released ones.
static void ReleaseSurfaces(Dx9Device* device) {
    ReleaseIfSet(device->backBuffer);
    ReleaseIfSet(device->defaultDepth);
    ReleaseIfSet(device->targetDepth);
    ReleaseIfSet(device->bigDepth);
    ReleaseIfSet(device->readBack);
    ReleaseIfSet(device->frameDone);
    device->bigDepthWidth = device->bigDepthHeight = 0;
    device->readBackWidth = device->readBackHeight = device->readBackFormat = 0;
}

// Tears down in order: open scene, the surfaces, shader objects, buffers and textures held on the
// device, then the device, window and cursor, and the binding last. It is also used after a
// Dx9DeviceCreate that stopped part way.
uint32_t Dx9DeviceDestroy(Dx9Device* device) {
    ASSERT(device);
    if (device->sceneOpen && device->d3dDevice)
        device->d3dDevice->EndScene();
    device->sceneOpen = 0;
    ReleaseSurfaces(device);
    Dx9ShaderObjectsRelease(device);
    // The buffer manager must not release inside a draw batch, so the batch flag is cleared before
    // Dx9BufferRelease.
    device->drawBatch = 0;
    Dx9BufferRelease(device, nullptr);
    Dx9TexturesRelease(device, true);
    Dx9PerfHudDestroy(device->perfHud);
    device->perfHud = nullptr;
    ReleaseIfSet(device->d3dDevice);
    Dx9WindowCountVisible(device, false);
    auto window = static_cast<HWND>(device->window);
    Dx9WindowDestroyOf(device);
    // The handle is saved before Dx9WindowDestroyOf so the assert can check that the window no
    // longer exists.
    ASSERT(!window || !IsWindow(window));
    if (device->cursor)
        DestroyCursor(static_cast<HCURSOR>(device->cursor));
    device->cursor = nullptr;
    device->clipPlanes.Free();
    if (device->bound)
        Dx9BindRelease();
    device->bound = 0;
    return kGrResultDone;
}

// Clears the flag even without a Direct3D device, so a device that is gone cannot leave a scene
// marked open.
void Dx9DeviceEndScene(Dx9Device* device) {
    if (!device->sceneOpen)
        return;
    device->sceneOpen = 0;
    if (device->d3dDevice)
        device->d3dDevice->EndScene();
}

// Does nothing when a scene is already open. A lost device is first recovered by a full apply with
// kDx9MaskReset, which needs the window. Until that works, lost stays set and every call answers
// kGrResultDeviceLost and tries again.
uint32_t Dx9DeviceBeginScene(Dx9Device* device) {
    if (device->sceneOpen)
        return kGrResultDone;
    if (device->lost && (!device->window || !Dx9DeviceApply(device, kDx9MaskReset)))
        return kGrResultDeviceLost;
    if (!device->d3dDevice || FAILED(device->d3dDevice->BeginScene()))
        return kGrResultDeviceLost;
    device->sceneOpen = 1;
    return kGrResultDone;
}

// Setting 5's level n (1 to 4) stands for the multisampling of capability
// bit 0x400 << (n - 1): 2, 3, 4 or 8 samples; a level the adapter lacks
// gets none. Non-maskable drivers count the levels in quality.
static void Multisample(const Dx9Device* device, D3DPRESENT_PARAMETERS* pp) {
    // Starts at none, so each early return leaves multisampling off.
    pp->MultiSampleType = D3DMULTISAMPLE_NONE;
    pp->MultiSampleQuality = 0;
    uint32_t level = Dx9GetSettingOr(device, 5, 0);
    // A level outside 1 to 4, or compatibility flag 0x200, turns multisampling off.
    if (!level || level > 4 || (device->adapter.compatFlags & 0x200))
        return;
    // Level 3 tests kDx9CapsMultisample2 << 2, the capability bit for 4 samples.
    if (!(device->adapter.capsFlags & (kDx9CapsMultisample2 << (level - 1))))
        return;
    if (device->adapter.nonMaskable) {
        pp->MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
        // multisampleQuality is indexed by the level itself, 1 to 4, not by level - 1.
        pp->MultiSampleQuality = device->adapter.multisampleQuality[level];
        return;
    }
    static const D3DMULTISAMPLE_TYPE kTypes[] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                 D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
    pp->MultiSampleType = kTypes[level - 1];
}

static void PresentParameters(Dx9Device* device, uint32_t mode, D3DPRESENT_PARAMETERS* pp) {
    *pp = {};
    const int32_t* r = device->windowRect;
    // The size follows the window rectangle (left, top, right, bottom) and is at least 1 x 1, so a
    // collapsed window still gives valid parameters.
    pp->BackBufferWidth = r[2] - r[0] > 1 ? UINT(r[2] - r[0]) : 1;
    pp->BackBufferHeight = r[3] - r[1] > 1 ? UINT(r[3] - r[1]) : 1;
    bool fullScreen = mode == kDx9ModeFullScreen;
    // Windowed modes keep D3DFMT_UNKNOWN and so take the desktop's format; Dx9DeviceReset reads
    // back the real one.
    pp->BackBufferFormat = D3DFMT_UNKNOWN;
    if (fullScreen) {
        // Any depth above 16 means 32; what was taken goes back.
        uint32_t bits = Dx9GetSettingOr(device, 0, 32) > 16 ? 32 : 16;
        Dx9SetSetting(device, Dx9GetMode(device), 0, bits, false);
        pp->BackBufferFormat = bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    }
    // 0 gives one back buffer.
    pp->BackBufferCount = 0;
    Multisample(device, pp);
    pp->SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp->hDeviceWindow = static_cast<HWND>(device->window);
    pp->Windowed = fullScreen ? FALSE : TRUE;
    pp->EnableAutoDepthStencil = TRUE;
    // Flag 0x4000 asks for a 16-bit depth buffer only when not full screen; full screen keeps
    // D24S8.
    bool shallow = !fullScreen && (device->adapter.compatFlags & 0x4000);
    pp->AutoDepthStencilFormat = shallow ? D3DFMT_D16 : D3DFMT_D24S8;
    // Setting 2 also switches on dialog-box mode in full screen (Dx9DeviceReset), which Direct3D
    // allows only with a lockable back buffer.
    if (Dx9GetSettingOr(device, 2, 0))
        pp->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // 0 lets Direct3D pick the rate, and windowed mode must pass 0.
    pp->FullScreen_RefreshRateInHz = fullScreen ? Dx9GetSettingOr(device, 8, 0) : 0;
    uint32_t vsync;
    // An unset setting 15 leaves the default interval. When set, nonzero waits for every vertical
    // retrace and 0 presents immediately.
    if (!Dx9GetSetting(device, 15, &vsync))
        pp->PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    else
        pp->PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// One CreateDevice with the given behaviour flags. The caller's parameters are updated only on
// success, with what Direct3D settled on.
static bool CreateWith(Dx9Device* device, IDirect3D9* d3d, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters) {
    D3DPRESENT_PARAMETERS pp = *parameters;  // Direct3D writes into a failed try's copy
    IDirect3DDevice9* created = nullptr;
    HRESULT result = d3d->CreateDevice(device->adapter.ordinal, D3DDEVTYPE(device->adapter.deviceType),
                                       static_cast<HWND>(device->window), behaviour, &pp, &created);
    if (FAILED(result) || !created)
        return false;
    device->d3dDevice = created;
    *parameters = pp;
    return true;
}

static bool CreateDevice(Dx9Device* device, D3DPRESENT_PARAMETERS* pp) {
    IDirect3D9* d3d = Dx9BindGet();
    if (!d3d)
        return false;
    // Software vertex processing is used when flag 0x40 asks for it or the adapter lacks vertex
    // shader 1.1.
    bool software = (device->adapter.compatFlags & 0x40) || !(device->adapter.capsFlags & kDx9CapsVertexShader11);
    device->softwareVertexProcessing = software ? 1 : 0;
    // Every try runs first with the asked depth format and then again with D16.
    D3DFORMAT depths[2] = {pp->AutoDepthStencilFormat, D3DFMT_D16};
    for (D3DFORMAT depth : depths) {
        pp->AutoDepthStencilFormat = depth;
        if (device->adapter.deviceType == D3DDEVTYPE_HAL) {
            // For a HAL adapter, 0x30 and 0x50 add D3DCREATE_PUREDEVICE (0x10) to software (0x20)
            // or hardware (0x40) vertex processing. The second try drops the pure device.
            if (CreateWith(device, d3d, software ? 0x30 : 0x50, pp) || CreateWith(device, d3d, software ? 0x20 : 0x40, pp))
                return true;
        }
        // The last try for any device type uses software vertex processing and records it on the
        // device.
        if (CreateWith(device, d3d, D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp)) {
            device->softwareVertexProcessing = 1;
            return true;
        }
    }
    return false;
}

// Releases what the device holds in the default pool, then resets with the asked depth format and,
// failing that, with D16. On success the parameters Direct3D settled on are copied back.
static bool ResetDevice(Dx9Device* device, D3DPRESENT_PARAMETERS* pp) {
    IDirect3DDevice9* d3d = device->d3dDevice;
    ReleaseSurfaces(device);
    Dx9ShaderObjectsRelease(device);
    // What lives in the default pool does not survive a reset.
    Dx9BufferRelease(device, nullptr);
    Dx9TexturesRelease(device, false);
    HRESULT cooperation = d3d->TestCooperativeLevel();
    if (cooperation == D3DERR_DEVICELOST)
        return false;  // not yet: the next begin of a scene tries again
    // Reset writes into its parameters, so each try starts from a fresh copy.
    D3DPRESENT_PARAMETERS tried = *pp;
    if (SUCCEEDED(d3d->Reset(&tried))) {
        *pp = tried;
        return true;
    }
    tried = *pp;
    tried.AutoDepthStencilFormat = D3DFMT_D16;
    if (SUCCEEDED(d3d->Reset(&tried))) {
        *pp = tried;
        return true;
    }
    return false;
}

static void Gamma(Dx9Device* device);

// Creates the Direct3D device or resets it for the mode: false, with the
// device lost, when that cannot be done.
static bool Dx9DeviceReset(Dx9Device* device, uint32_t mode) {
    ImeSetFullScreen(mode == kDx9ModeFullScreen ? 1 : 0);
    D3DPRESENT_PARAMETERS pp;
    PresentParameters(device, mode, &pp);
    // An existing Direct3D device means this is a reset, which is also reported to the client
    // further down.
    bool reset = device->d3dDevice != nullptr;
    if (reset ? !ResetDevice(device, &pp) : !CreateDevice(device, &pp)) {
        // lost stays set until a later attempt succeeds; Dx9DeviceBeginScene and the reset packet
        // try again.
        device->lost = 1;
        return false;
    }
    device->lost = 0;
    IDirect3DDevice9* d3d = device->d3dDevice;
    // The depth format obtained may be D16 after a fallback. Stencil exists only with D24S8, and
    // PublishCaps reports it.
    device->depthFormat = pp.AutoDepthStencilFormat;
    device->depthStencil = pp.AutoDepthStencilFormat == D3DFMT_D24S8 ? 1 : 0;
    device->multisampled = pp.MultiSampleType != D3DMULTISAMPLE_NONE ? 1 : 0;
    if (mode == kDx9ModeFullScreen)
        d3d->SetDialogBoxMode(Dx9GetSettingOr(device, 2, 0) ? TRUE : FALSE);
    device->backBufferWidth = pp.BackBufferWidth;
    device->backBufferHeight = pp.BackBufferHeight;
    device->backBufferFormat = pp.BackBufferFormat;
    D3DDISPLAYMODE display = {};
    // In windowed mode the back buffer format was left unknown, so the display mode's format is
    // taken as the back buffer's.
    if (SUCCEEDED(d3d->GetDisplayMode(0, &display)) && pp.BackBufferFormat == D3DFMT_UNKNOWN)
        device->backBufferFormat = display.Format;
    // Only 16-bit targets get dithering.
    bool deep = device->backBufferFormat == D3DFMT_X8R8G8B8 || device->backBufferFormat == D3DFMT_A8R8G8B8 ||
                device->backBufferFormat == D3DFMT_R8G8B8;
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, (device->adapter.capsFlags & kDx9CapsHwTransform) ? TRUE : FALSE);
    d3d->SetRenderState(D3DRS_DITHERENABLE, deep ? FALSE : TRUE);
    d3d->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    D3DMATERIAL9 white = {};
    white.Diffuse = white.Ambient = white.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    d3d->SetMaterial(&white);
    // Cached state does not survive a reset. Shader and draw caches are reset and textures
    // recreated before anything draws again.
    Dx9ShaderResetState(device);
    Dx9ResetDrawStateCache(device);
    Dx9TexturesRecreate(device);
    Gamma(device);
    PublishCaps(device);
    PublishAdapter(device);
    WriteDeviceReport(device);
    if (reset) {
        // Message 0x8001 and the client report go out only after a reset, not after the first
        // creation.
        OsInputPushMessage(device->window, 0x8001, 0, 0);
        device->callbacks->reportReset(device->deviceIndex);
    }
    return true;
}

// Gamma as 16.16 fixed point: entry i = 65535 (i / 255) ^ (1 / gamma).
static void Gamma(Dx9Device* device) {
    uint32_t setting;
    // The ramp is left alone without the full-screen gamma capability or when setting 4 is unset.
    if (!device->d3dDevice || !(device->adapter.capsFlags & kDx9CapsFullScreenGamma) ||
        !Dx9GetSetting(device, 4, &setting))
        return;
    // Setting 4 holds gamma in 16.16, and 0 counts as 1.0. A value of 65536 gives exponent 1, a
    // linear ramp. A value of 131072 (2.0) gives exponent 0.5, so entry 64 is floor(65535 *
    // sqrt(64 / 255)) = 32831.
    double exponent = setting ? 65536.0 / setting : 1.0;
    D3DGAMMARAMP ramp;
    for (uint32_t i = 0; i < 256; ++i) {
        double value = 65535.0 * std::pow(i / 255.0, exponent);
        auto entry = WORD(MathFloorU(float(std::floor(value))));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
    }
    // Some drivers skip a ramp equal to the one they hold, though the
    // screen may show another since a mode change: it is set anyway.
    D3DGAMMARAMP current = {};
    device->d3dDevice->GetGammaRamp(0, &current);
    if (!memcmp(&current, &ramp, sizeof ramp)) {
        // Flipping the lowest bit of the top entries makes the ramp differ by one step from the
        // one held.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    device->d3dDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// The render target's size: the back buffer's for the screen.
static void TargetSize(Dx9Device* device, uint32_t* width, uint32_t* height) {
    if (device->renderTarget != kDx9NoTexture) {
        Dx9TextureGetDimensions(device, device->renderTarget, width, height);
        return;
    }
    *width = device->backBufferWidth;
    *height = device->backBufferHeight;
}

static void ApplyViewport(Dx9Device* device) {
    uint32_t width, height;
    TargetSize(device, &width, &height);
    const float* v = device->viewport;
    // y runs upwards from the bottom edge, Direct3D's downwards.
    uint32_t x = MathRoundU(v[0] * float(width));
    // Viewport 0.25, 0.5, 0.75, 1.0 on an 800 x 600 target gives x 200, y 0, width 600 - 200 = 400
    // and height 300 - 0 = 300: the upper half in Direct3D's coordinates.
    uint32_t y = MathRoundU((1.0f - v[3]) * float(height));
    auto w = int32_t(MathRoundU(v[2] * float(width)) - x);
    auto h = int32_t(MathRoundU((1.0f - v[1]) * float(height)) - y);
    // A viewport with x1 below x0 or y1 below y0 is logged and not set, so the previous one stays.
    if (w < 0 || h < 0) {
        LogPrintfA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", unsigned(device->renderTarget),
                   unsigned(width), unsigned(height), unsigned(device->backBufferWidth),
                   unsigned(device->backBufferHeight));
        ASSERT(false);
        return;
    }
    D3DVIEWPORT9 viewport = {DWORD(x), DWORD(y), DWORD(w), DWORD(h), 0.0f, 1.0f};
    DX9_CHECK(device->d3dDevice->SetViewport(&viewport));
}

uint32_t Dx9DeviceSetClipPlanes(Dx9Device* device, uint32_t viewId, const float* transform) {
    ASSERT(device && device->d3dDevice);
    // With a transform the planes are transformed and the view is remembered; without one they go
    // as stored and clipPlaneView is cleared.
    device->clipPlaneView = transform ? viewId : kDx9NoTexture;
    uint32_t result = kGrResultDone;
    uint32_t count = device->clipPlanes.count;
    // Through the oblique projection the planes are never Direct3D's: our
    // draws run vertex shaders, for which Direct3D reads a user plane in
    // clip space, and a world plane read so cuts away what it should keep
    // (all of it for a plane that leaves the origin on its cut side).
    if (device->adapter.compatFlags & 0x1)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float plane[4];
        const float* p = device->clipPlanes.data[i].v;
        for (uint32_t j = 0; j < 4; ++j)
            plane[j] = transform ? p[0] * transform[j] + p[1] * transform[4 + j] + p[2] * transform[8 + j] +
                                       p[3] * transform[12 + j]
                                 : p[j];
        // A refused plane changes only the result; the remaining planes are still set.
        if (FAILED(device->d3dDevice->SetClipPlane(i, plane)))
            result = kGrResultUnsupported;
    }
    // Enables the first count planes: 3 planes give 0x7 and 0 planes disable all. The 32 case
    // avoids shifting past the word.
    device->d3dDevice->SetRenderState(D3DRS_CLIPPLANEENABLE, count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1);
    return result;
}

void* Dx9DeviceMakeCursor(Dx9Device* device, const uint32_t* pixels) {
    ASSERT(device && pixels);
    // 32-bit colour on 24- and 32-bit desktops, else 16-bit (5-6-5).
    uint32_t format = device->backBufferFormat ? device->backBufferFormat : device->desktopFormat;
    // D3DFMT_R8G8B8, D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8 are consecutive values (20 to 22), the
    // 24- and 32-bit RGB formats.
    bool deep = format >= D3DFMT_R8G8B8 && format <= D3DFMT_X8R8G8B8;
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof header;
    header.bV5Width = 32;
    header.bV5Height = -32;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = WORD(deep ? 32 : 16);
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = deep ? 0xFF0000u : 0xF800u;
    header.bV5GreenMask = deep ? 0xFF00u : 0x7E0u;
    header.bV5BlueMask = deep ? 0xFFu : 0x1Fu;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour)
        return nullptr;
    // Mask rows are words: 4 bytes for 32 pixels. A set bit is transparent.
    uint8_t mask[32 * 4] = {};
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        uint32_t argb = pixels[i];
        bool transparent = (argb >> 24) < 128;
        if (transparent) {
            // Bit 7 of each mask byte is the leftmost pixel: pixel 9 sets 0x40 in byte 1.
            mask[i / 8] |= uint8_t(0x80 >> (i % 8));
            // Transparent pixels become black in the colour bitmap, because an icon with AND-mask
            // bit 1 and colour 0 leaves the screen unchanged.
            argb = 0;
        }
        // 32-bit colour keeps RGB and drops alpha. 16-bit packs the top 5, 6 and 5 bits, so
        // 0x00FF8040 becomes 0xFC08.
        if (deep)
            static_cast<uint32_t*>(bits)[i] = argb & 0xFFFFFF;
        else
            static_cast<uint16_t*>(bits)[i] =
                uint16_t((argb >> 8 & 0xF800) | (argb >> 5 & 0x7E0) | (argb >> 3 & 0x1F));
    }
    HBITMAP maskBitmap = CreateBitmap(32, 32, 1, 1, mask);
    ICONINFO info = {FALSE, DWORD(device->cursorHotX), DWORD(device->cursorHotY), maskBitmap, colour};
    // The system copies both bitmaps into the cursor, so they are deleted whether or not it was
    // made.
    HCURSOR cursor = maskBitmap ? CreateIconIndirect(&info) : nullptr;
    if (maskBitmap)
        DeleteObject(maskBitmap);
    DeleteObject(colour);
    if (!cursor)
        return nullptr;
    // The old cursor is destroyed only once the new one exists. The new one also becomes the
    // window class's cursor.
    if (device->cursor)
        DestroyCursor(static_cast<HCURSOR>(device->cursor));
    device->cursor = cursor;
    Dx9WindowSetClassCursor(device, cursor);
    return cursor;
}

// The texture's level of 32 x 32 texels becomes the cursor; a texture
// without one leaves the system's arrow.
static bool TextureCursor(Dx9Device* device) {
    const GrDdiCallbacks* cb = device->callbacks;
    if (!cb->textureExists(device->cursorTexture))
        return false;  // gone since the packet was queued
    ImgSize size = {};
    uint32_t levels = 0, flags = 0;
    cb->textureGetInfo(device->cursorTexture, &size, &levels, &flags);
    // Looks for the mip level that is exactly 32 x 32: a 128 x 128 texture uses level 2. The limit
    // of 32 keeps the shift within the word.
    for (uint32_t level = 0; level < levels && level < 32; ++level) {
        if (size.width >> level != 32 || size.height >> level != 32)
            continue;
        // Static, so the 4 KB buffer is not on the stack. It is cleared before each copy, and the
        // copy uses a pitch of 128 bytes a row.
        static uint32_t pixels[32 * 32];
        memset(pixels, 0, sizeof pixels);
        cb->textureBlt(device->cursorTexture, pixels, IMG_FORMAT_ARGB_8888, 32 * 4, level);
        return Dx9DeviceMakeCursor(device, pixels) != nullptr;
    }
    LogPrintfA(2, "Dx9DeviceExecute(): cursor texture %u (%u x %u) has no 32 x 32 level",
               unsigned(device->cursorTexture), unsigned(size.width), unsigned(size.height));
    return false;
}

// The system's arrow, or the cursor of the texture.
static void RebuildCursor(Dx9Device* device) {
    // The arrow is used whenever no texture is set, the texture is gone, or it has no 32 x 32
    // level; any cursor made earlier is destroyed then.
    if (device->cursorTexture != kDx9NoTexture && TextureCursor(device))
        return;
    if (device->cursor)
        DestroyCursor(static_cast<HCURSOR>(device->cursor));
    device->cursor = nullptr;
    Dx9WindowSetClassCursor(device, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

uint32_t Dx9DeviceApply(Dx9Device* device, uint32_t mask) {
    ASSERT(!s_applying);
    s_applying = true;
    // Masks deferred while an earlier apply ran are folded in here and cleared.
    mask |= device->deferredMask;
    device->deferredMask = 0;
    Dx9DeviceEndScene(device);
    uint32_t mode = Dx9GetMode(device);
    // Flag 0x40000 turns a windowed request into full screen.
    if (mode == kDx9ModeWindowed && (device->adapter.compatFlags & 0x40000))
        mode = kDx9ModeFullScreen;
    device->mode = mode;
    Dx9WindowCountVisible(device, mode != kDx9ModeHidden);
    if ((mask & 0x880) || mode == kDx9ModeWindowed)
        Dx9WindowReadDesktop(device);
    if (mask & 0x10000) {
        wchar_t title[256];
        OsAnsiToWide(title, device->callbacks->getTitle(device->deviceIndex), 256);
        SetWindowTextW(static_cast<HWND>(device->window), title);
    }
    if (mask & 0x10) {
        // 0 frames a second is no cap, like an unset rate.
        uint32_t rate = Dx9GetSettingOr(device, 3, 0);
        // Frames a second become milliseconds between presents, rounded down: 60 gives 16.
        device->framePeriod = rate ? 1000 / rate : 0;
    }
    uint32_t result = kDx9ApplyDone;
    // Bits 0x2B8D need the device created or reset and the window restyled and placed. While the
    // window is minimised they are skipped for this apply.
    if ((mask & 0x2B8D) && !Dx9WindowIsMinimised(device)) {
        Dx9WindowSetStyle(device, mode);
        Dx9WindowPlace(device, mode, mask);
        if (!Dx9DeviceReset(device, mode)) {
            // s_applying must be cleared on this return too, or every later apply would assert.
            s_applying = false;
            return kDx9ApplyFailed;
        }
        uint32_t current = Dx9GetMode(device);
        // The back buffer size obtained is published as settings 10 and 11 of the current mode.
        Dx9SetSetting(device, current, 10, device->backBufferWidth, false);
        Dx9SetSetting(device, current, 11, device->backBufferHeight, false);
        Dx9WindowMove(device, mode, mode != kDx9ModeHidden);
    } else if (mask & 0x400) {
        Dx9WindowPlace(device, mode, mask);
        Dx9WindowMove(device, mode, mode != kDx9ModeHidden);
    }
    // The steps that talk to Direct3D run only with a device that is not lost.
    if (!device->lost && device->d3dDevice) {
        if (mask & 0x2082)
            Dx9DeviceSetClipPlanes(device, kDx9NoTexture, nullptr);
        if (mask & 0x2080)
            RebuildCursor(device);
        if (mask & 0x20A0)
            Gamma(device);
        if (mask & 0x42080)
            ApplyViewport(device);
        if (mask & 0x8000)
            Dx9TextureSetDetail(device, Dx9GetSettingOr(device, 13, 0));
    }
    s_applying = false;
    return result;
}

// While an apply runs, the mask is only recorded, and the next Dx9DeviceApply folds it in.
void Dx9DeviceApplyOrDefer(Dx9Device* device, uint32_t mask) {
    if (s_applying) {
        device->deferredMask |= mask;
        return;
    }
    Dx9DeviceApply(device, mask);
}

// Packet handlers. A handler that needs the Direct3D device answers 4
// without one.

static uint32_t Clear(Dx9Device* device, const GrPacket* packet) {
    GrPacketClearRecord record;
    memcpy(&record, packet, sizeof record);
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    if (uint32_t result = Dx9DeviceBeginScene(device))
        return result;
    DWORD flags = 0;
    // Colour is cleared when asked. Under flag 0x80000 it is also cleared on every clear of the
    // back buffer, asked or not.
    if ((record.flags & 1) || (device->renderTarget == kDx9NoTexture && (device->adapter.compatFlags & 0x80000)))
        flags |= D3DCLEAR_TARGET;
    if (record.flags & 2) {
        ASSERT(!device->noDepth);
        flags |= D3DCLEAR_ZBUFFER;
    }
    // Stencil exists only with D24S8, so the stencil bit is dropped otherwise, and no call is made
    // when nothing remains.
    if ((record.flags & 4) && device->depthStencil)
        flags |= D3DCLEAR_STENCIL;
    if (flags)
        DX9_CHECK(device->d3dDevice->Clear(0, nullptr, flags, record.colour, 1.0f, 0));
    return kGrResultDone;
}

static uint32_t ClipPlanes(Dx9Device* device, const GrPacket* packet) {
    GrPacketClipPlanesRecord record;
    memcpy(&record, packet, sizeof record);
    // The payload after the record holds count planes.
    ASSERT(packet->size >= sizeof record && (packet->size - sizeof record) / sizeof(Dx9Plane) >= record.count);
    // Planes are stored even outside a frame. They reach Direct3D now only in a frame, and
    // otherwise through a later Dx9DeviceSetClipPlanes, such as an apply with bits 0x2082.
    device->clipPlanes.Resize(record.count);
    if (record.count)
        memcpy(device->clipPlanes.data, reinterpret_cast<const uint8_t*>(packet) + sizeof record,
               record.count * sizeof(Dx9Plane));
    if (!record.inFrame)
        return kGrResultDone;
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    if (!device->lost)
        Dx9DeviceSetClipPlanes(device, kDx9NoTexture, nullptr);
    return kGrResultDone;  // a plane Direct3D refuses is no failure of the packet
}

static uint32_t Cursor(Dx9Device* device, const GrPacket* packet) {
    GrPacketCursorRecord record;
    memcpy(&record, packet, sizeof record);
    // Without the HAL capability the packet is refused and nothing is stored.
    if (!(device->adapter.capsFlags & kDx9CapsHal))
        return kGrResultUnsupported;
    device->cursorTexture = record.textureId;
    device->cursorHotX = record.hotX;
    device->cursorHotY = record.hotY;
    RebuildCursor(device);
    return kGrResultDone;
}

static uint32_t DisableCaps(Dx9Device* device, const GrPacket* packet) {
    GrPacketWordRecord record;
    memcpy(&record, packet, sizeof record);
    ASSERT(record.value & 0xC08000);
    uint32_t mask = record.value;
    // Turning off vertex shader 1.1 also turns off every vertex shader capability; the reduced
    // caps are then republished.
    if (mask & kDx9CapsVertexShader11)
        mask |= kDx9CapsVertexShaders;
    device->adapter.capsFlags &= ~mask;
    PublishCaps(device);
    return kGrResultDone;
}

static uint32_t Description(Dx9Device* device, const GrPacket* packet) {
    GrPacketDescriptionRecord record;
    memcpy(&record, packet, sizeof record);
    if (record.flag)
        *record.flag = (device->adapter.compatFlags & 0x400000) ? 0 : 1;
    IDirect3D9* d3d = Dx9BindGet();
    D3DADAPTER_IDENTIFIER9 id = {};
    if (record.buffer && record.length) {
        // The buffer is emptied first, so a failed query leaves an empty string. The length is
        // clamped to the int range for the conversion.
        record.buffer[0] = 0;
        if (d3d && SUCCEEDED(d3d->GetAdapterIdentifier(device->adapter.ordinal, 0, &id))) {
            id.Description[sizeof id.Description - 1] = 0;
            OsAnsiToWide(record.buffer, id.Description, int32_t(record.length < 0x7FFFFFFF ? record.length : 0x7FFFFFFF));
        }
    }
    return kGrResultDone;
}

static uint32_t Fog(Dx9Device* device, const GrPacket* packet) {
    GrPacketFogRecord record;
    memcpy(&record, packet, sizeof record);
    auto& fog = device->fog;
    // Fog is on only for a nonzero end at or past start. scale and bias make bias - z * scale fall
    // from 1 at start to 0 at end: start 10 and end 50 give scale 0.025 and bias 1.25, so z 30
    // gives 0.5.
    fog.enabled = record.end != 0.0f && record.end >= record.start ? 1 : 0;
    fog.colour = record.colour;
    fog.start = record.start;
    fog.end = record.end;
    float range = record.end - record.start;
    fog.scale = range != 0.0f ? 1.0f / range : 0.0f;
    fog.bias = range != 0.0f ? record.end / range : 0.0f;
    // 0xRRGGBB bytes become floats, with alpha fixed at 1.
    fog.colourF[0] = float(record.colour >> 16 & 0xFF) / 255.0f;
    fog.colourF[1] = float(record.colour >> 8 & 0xFF) / 255.0f;
    fog.colourF[2] = float(record.colour & 0xFF) / 255.0f;
    fog.colourF[3] = 1.0f;
    return kGrResultDone;
}

static uint32_t FogRange(Dx9Device* device, const GrPacket* packet) {
    GrPacketFogRangeRecord record;
    memcpy(&record, packet, sizeof record);
    // Flag 0x8 ignores the packet and leaves the previous range in place.
    if (device->adapter.compatFlags & 0x8)
        return kGrResultDone;
    auto& range = device->fogRange;
    // Only a strictly increasing range enables; a zero length gives zeros instead of a division by
    // zero.
    range.enabled = record.start < record.end ? 1 : 0;
    range.start = record.start;
    float length = record.end - record.start;
    range.halfScale = length != 0.0f ? 1.0f / (2.0f * length) : 0.0f;
    range.scale = length != 0.0f ? 1.0f / length : 0.0f;
    range.bias = length != 0.0f ? record.end / length : 0.0f;
    return kGrResultDone;
}

static uint32_t InputMethod(Dx9Device* device, const GrPacket* packet) {
    GrPacketInputMethodRecord record;
    memcpy(&record, packet, sizeof record);
    // Without a window the packet is accepted and ignored.
    if (!device->window)
        return kGrResultDone;
    // The pointer field carries the candidate index used by operations 3 and 4, cut to 32 bits.
    auto candidate = uint32_t(uintptr_t(record.pointer));
    switch (record.operation) {
    case 0:
        ImeDisable(device->window);
        break;
    case 1:
        ImeEnable(device->window);
        break;
    case 2:
        ImeCloseCandidates(record.argument);
        break;
    case 3:
        ImeSelectCandidate(record.argument, candidate);
        break;
    case 4:
        ImeSelectCandidatePage(record.argument, candidate);
        break;
    case 5:
        ImeCancelComposition();
        break;
    case 6:
        ImeCompleteComposition();
        break;
    default:
        ASSERT(false);  // the front end sends 0 to 6 only
    }
    return kGrResultDone;
}

static uint32_t Reset(Dx9Device* device) {
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    Dx9DeviceEndScene(device);
    // Nothing is done while lost (Dx9DeviceBeginScene recovers the device) or under flag 0x2000.
    if (device->lost || (device->adapter.compatFlags & 0x2000))
        return kGrResultDone;
    if (!Dx9DeviceReset(device, device->mode))
        return kGrResultDeviceLost;
    // Direct3D's Reset restores the default viewport, so the stored viewport is applied again.
    if (device->d3dDevice)
        ApplyViewport(device);
    return kGrResultDone;
}

// Presents no more than one frame ahead of the device: before the next
// present the client sleeps until the last one is drawn. Left to itself,
// Direct3D queues up to three frames and then spins the presenting thread
// until one is done, which on a software renderer takes the processor
// from the threads that draw. A device that gives no event query presents
// as before.
constexpr uint32_t kFrameWaitPolls = 2000;  // about two seconds of 1 ms sleeps, then present anyway

static void WaitForLastFrame(Dx9Device* device) {
    if (!device->frameDone)
        return;
    for (uint32_t polls = 0; polls < kFrameWaitPolls; ++polls) {
        // S_FALSE means the event is not reached yet. Any other answer, errors included, ends the
        // wait.
        if (device->frameDone->GetData(nullptr, 0, D3DGETDATA_FLUSH) != S_FALSE)
            return;
        Sleep(1);
    }
}

static void MarkFrame(Dx9Device* device) {
    // Made on the first successful present and kept until ReleaseSurfaces, so a reset or destroy
    // leads to a new query.
    if (!device->frameDone && FAILED(device->d3dDevice->CreateQuery(D3DQUERYTYPE_EVENT, &device->frameDone)))
        device->frameDone = nullptr;
    if (device->frameDone)
        device->frameDone->Issue(D3DISSUE_END);
}

// Present, then wait out the rest of the frame period from the last
// present; the wait polls the clock so that a short sleep cannot cut it.
// The clock is the real one: a context's own clock (the game time of the
// main context, replayed time) stands still while its turn runs, so a wait
// on it would never end.
static void Present(Dx9Device* device) {
    WaitForLastFrame(device);
    HRESULT result = device->d3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (SUCCEEDED(result))
        MarkFrame(device);
    // A lost device is only flagged here; the next Dx9DeviceBeginScene resets it.
    if (result == D3DERR_DEVICELOST)
        device->lost = 1;
    else if (FAILED(result))
        LogPrintfA(2, "Dx9DeviceExecute(): Present failed, 0x%08x", unsigned(result));
    if (device->framePeriod) {
        // FILETIME counts 100 ns ticks, so a 16 ms period is 160,000 ticks.
        uint64_t period = uint64_t(device->framePeriod) * 10000;
        for (;;) {
            uint64_t now = ExeTimeGetFileTime();
            uint64_t elapsed = now > device->lastPresent ? now - device->lastPresent : 0;
            // A clock that went backwards ends the wait rather than sleeping for a long time.
            if (elapsed >= period || now < device->lastPresent)
                break;
            // Sleeps the rest rounded up to whole milliseconds: 5.3 ms left gives a 6 ms sleep,
            // then the clock is checked again.
            Sleep(DWORD((period - elapsed + 9999) / 10000));
        }
    }
    device->lastPresent = ExeTimeGetFileTime();
}

static uint32_t EndFrame(Dx9Device* device, const GrPacket* packet) {
    GrPacketWordRecord record;
    memcpy(&record, packet, sizeof record);
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    if (!device->window)
        return kGrResultDone;
    Dx9DeviceEndScene(device);
    // Render targets: the display mode's frame and the surfaces held.
    uint32_t pixelBytes = device->backBufferFormat == D3DFMT_R5G6B5 || device->backBufferFormat == D3DFMT_X1R5G5B5 ? 2 : 4;
    uint32_t targetBytes = device->backBufferWidth * device->backBufferHeight * pixelBytes * 3 +
                           device->bigDepthWidth * device->bigDepthHeight * 4;
    uint32_t textureBytes = device->textureBytes;
    device->callbacks->perfAdd(16, textureBytes);
    device->callbacks->perfAdd(17, textureBytes + targetBytes);
    // textureBytes covers one frame and is reset once reported.
    device->textureBytes = 0;
    // The back buffer and depth surfaces fetched by RenderTarget are released every frame and
    // fetched again when next needed.
    ReleaseIfSet(device->backBuffer);
    ReleaseIfSet(device->defaultDepth);
    Dx9PerfHudDraw(device->perfHud);
    // A nonzero word skips the present, but the rest of the frame's end still runs.
    if (!record.value)
        Present(device);
    Dx9BufferEndFrame(device);
    Dx9TextureBudget(device, targetBytes, textureBytes);
    if (++device->frameCounter == 0)
        device->frameCounter = 1;
    OsInputCompact(device->window);
    // resourcesLost, set when a texture target switch fails, is reported once at the frame's end,
    // with message 0x8000 and the client callback.
    if (device->resourcesLost) {
        device->resourcesLost = 0;
        OsInputPushMessage(device->window, 0x8000, 0, 0);
        device->callbacks->resourcesLost(device->deviceIndex);
    }
    return kGrResultDone;
}

// Direct3D's display formats as the image library's.
static bool ImageFormat(uint32_t format, ImgFormat* out) {
    switch (format) {
    case D3DFMT_R8G8B8:
        *out = IMG_FORMAT_RGB_888;
        return true;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        *out = IMG_FORMAT_ARGB_8888;
        return true;
    case D3DFMT_R5G6B5:
        *out = IMG_FORMAT_RGB_565;
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        *out = IMG_FORMAT_ARGB_1555;
        return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        *out = IMG_FORMAT_ARGB_4444;
        return true;
    }
    return false;
}

// Gives IMG_FORMAT_COUNT for a format with no image equivalent.
uint32_t Dx9DeviceImageFormat(uint32_t d3dFormat) {
    ImgFormat format = IMG_FORMAT_COUNT;
    ImageFormat(d3dFormat, &format);
    return format;
}

// Level 0 of the render-target texture, through its system-memory copy.
static uint32_t ReadTexturePixels(Dx9Device* device, const GrPacketReadPixelsRecord& record) {
    uint32_t format, width, height;
    IDirect3DSurface9* surface = nullptr;
    if (uint32_t result =
            Dx9TextureAcquireSurface(device, device->renderTarget, true, true, &format, &width, &height, &surface))
        return result;
    if (!surface)
        return kGrResultUnsupported;
    D3DLOCKED_RECT locked;
    uint32_t result = kGrResultUnknown;
    if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        // record.copy converts from the surface's format, pitch and size into the asked format and
        // size.
        record.copy(record.format, {record.width, record.height}, record.destination, locked.pBits,
                    uint32_t(locked.Pitch), ImgFormat(format), {width, height});
        surface->UnlockRect();
        result = kGrResultDone;
    }
    surface->Release();
    return result;
}

static uint32_t ReadPixels(Dx9Device* device, const GrPacket* packet) {
    GrPacketReadPixelsRecord record;
    memcpy(&record, packet, sizeof record);
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (!d3d)
        return kGrResultNoDevice;
    if (device->lost)
        return kGrResultDeviceLost;
    Dx9DeviceEndScene(device);
    if (device->renderTarget != kDx9NoTexture)
        return ReadTexturePixels(device, record);
    uint32_t width = device->backBufferWidth, height = device->backBufferHeight;
    // A back buffer of zero size reads nothing and succeeds.
    if (!width || !height)
        return kGrResultDone;
    ImgFormat format;
    bool known = ImageFormat(device->backBufferFormat, &format);
    ASSERT(known);
    if (!known)
        return kGrResultUnknown;
    // The system-memory copy is kept between reads and remade only when the size or format change.
    if (device->readBack && (device->readBackWidth != width || device->readBackHeight != height ||
                             device->readBackFormat != device->backBufferFormat))
        ReleaseIfSet(device->readBack);
    if (!device->readBack) {
        HRESULT made = d3d->CreateOffscreenPlainSurface(width, height, D3DFORMAT(device->backBufferFormat),
                                                        D3DPOOL_SYSTEMMEM, &device->readBack, nullptr);
        if (FAILED(made)) {
            device->readBack = nullptr;
            return made == D3DERR_DEVICELOST ? kGrResultDeviceLost : kGrResultUnknown;
        }
        device->readBackWidth = width;
        device->readBackHeight = height;
        device->readBackFormat = device->backBufferFormat;
    }
    IDirect3DSurface9* back = nullptr;
    if (FAILED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return kGrResultUnknown;
    IDirect3DSurface9* source = back;
    IDirect3DSurface9* resolved = nullptr;
    if (device->multisampled) {
        // A multisampled buffer cannot be read: a plain copy first.
        HRESULT made = d3d->CreateRenderTarget(width, height, D3DFORMAT(device->backBufferFormat), D3DMULTISAMPLE_NONE,
                                               0, FALSE, &resolved, nullptr);
        if (FAILED(made)) {
            LogPrintfA(2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                       unsigned(width), unsigned(height), unsigned(device->backBufferFormat), unsigned(made));
            resolved = nullptr;
        } else if (HRESULT copied = d3d->StretchRect(back, nullptr, resolved, nullptr, D3DTEXF_NONE); FAILED(copied)) {
            LogPrintfA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", unsigned(width),
                       unsigned(height), unsigned(device->backBufferFormat), unsigned(copied));
        } else {
            source = resolved;
        }
    }
    HRESULT copied = d3d->GetRenderTargetData(source, device->readBack);
    ReleaseIfSet(resolved);
    back->Release();
    if (copied == D3DERR_DEVICELOST)
        return kGrResultDeviceLost;
    if (copied == D3DERR_NOTAVAILABLE)
        return kGrResultUnsupported;
    if (FAILED(copied))
        return kGrResultUnknown;
    D3DLOCKED_RECT locked;
    if (FAILED(device->readBack->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return kGrResultUnknown;
    record.copy(record.format, {record.width, record.height}, record.destination, locked.pBits,
                uint32_t(locked.Pitch), format, {width, height});
    device->readBack->UnlockRect();
    return kGrResultDone;
}

static uint32_t ApplySettings(Dx9Device* device, const GrPacket* packet) {
    GrPacketWordRecord record;
    memcpy(&record, packet, sizeof record);
    if (!Dx9BindGet()) {
        ASSERT(false);
        return kGrResultNoDirect3D;
    }
    if (!device->window)
        return kGrResultDone;
    return Dx9DeviceApply(device, record.value) ? kGrResultDone : kGrResultSettingsFailed;
}

// Level 0 of a render-target texture, with a depth surface at least its
// size when asked for (always under compatibility flag 0x800000).
static uint32_t TextureTarget(Dx9Device* device, const GrPacketRenderTargetRecord& record) {
    IDirect3DDevice9* d3d = device->d3dDevice;
    uint32_t format, width, height;
    IDirect3DSurface9* surface = nullptr;
    if (uint32_t result =
            Dx9TextureAcquireSurface(device, record.textureId, false, true, &format, &width, &height, &surface))
        return result;
    if (!surface)
        return kGrResultUnsupported;  // not a render target
    // withDepth asks for depth, and compatibility flag 0x800000 forces it.
    bool depth = record.withDepth || (device->adapter.compatFlags & 0x800000);
    IDirect3DSurface9* depthSurface = nullptr;
    if (depth) {
        depthSurface = device->defaultDepth;
        // The screen's depth buffer serves a texture it covers; a larger
        // texture, or any under multisampling, needs a surface of its own.
        if (width > device->backBufferWidth || height > device->backBufferHeight || device->multisampled) {
            if (!device->bigDepth || device->bigDepthWidth < width || device->bigDepthHeight < height) {
                // Grows to the larger of the held and the asked size in each dimension. A 1024 x
                // 256 target and then a 256 x 1024 target leave a 1024 x 1024 surface.
                uint32_t w = std::max(width, device->bigDepthWidth), h = std::max(height, device->bigDepthHeight);
                ReleaseIfSet(device->bigDepth);
                // The recorded size is zeroed before creating, so a failed creation leaves no
                // stale size.
                device->bigDepthWidth = device->bigDepthHeight = 0;
                HRESULT made = d3d->CreateDepthStencilSurface(w, h, D3DFORMAT(device->depthFormat), D3DMULTISAMPLE_NONE,
                                                              0, TRUE, &device->bigDepth, nullptr);
                if (FAILED(made)) {
                    device->bigDepth = nullptr;
                    surface->Release();
                    if (made == D3DERR_OUTOFVIDEOMEMORY || made == E_OUTOFMEMORY)
                        return kGrResultOutOfVideoMemory;
                    DX9_CHECK(made);
                }
                device->bigDepthWidth = w;
                device->bigDepthHeight = h;
            }
            depthSurface = device->bigDepth;
        }
    }
    HRESULT switched = d3d->SetRenderTarget(0, surface);
    surface->Release();
    // A driver internal error marks resources lost, for EndFrame to report, and fails the packet.
    if (switched == D3DERR_DRIVERINTERNALERROR) {
        device->resourcesLost = 1;
        return kGrResultTargetFailed;
    }
    DX9_CHECK(switched);
    DX9_CHECK(d3d->SetDepthStencilSurface(depthSurface));
    device->renderTarget = record.textureId;
    device->noDepth = depth ? 0 : 1;
    if (!depth) {
        // Nothing to test against: every pixel passes and none is written.
        d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    }
    ApplyViewport(device);
    return kGrResultDone;
}

static uint32_t RenderTarget(Dx9Device* device, const GrPacket* packet) {
    GrPacketRenderTargetRecord record;
    memcpy(&record, packet, sizeof record);
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (!d3d)
        return kGrResultNoDevice;
    if (device->lost)
        return kGrResultDeviceLost;
    // The screen's surfaces are fetched once and kept until EndFrame releases them.
    if (!device->backBuffer)
        DX9_CHECK(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &device->backBuffer));
    if (!device->defaultDepth)
        DX9_CHECK(d3d->GetDepthStencilSurface(&device->defaultDepth));
    if (record.textureId != kDx9NoTexture)
        return TextureTarget(device, record);
    DX9_CHECK(d3d->SetRenderTarget(0, device->backBuffer));
    DX9_CHECK(d3d->SetDepthStencilSurface(device->defaultDepth));
    device->renderTarget = kDx9NoTexture;
    // Restores the depth state that a texture target without depth turned off.
    if (device->noDepth) {
        d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
    device->noDepth = 0;
    ApplyViewport(device);
    return kGrResultDone;
}

static uint32_t Viewport(Dx9Device* device, const GrPacket* packet) {
    GrPacketViewportRecord record;
    memcpy(&record, packet, sizeof record);
    device->viewport[0] = record.x0;
    device->viewport[1] = record.y0;
    device->viewport[2] = record.x1;
    device->viewport[3] = record.y1;
    // Always stored. Applied now only within a frame on a device that is not lost; otherwise on
    // the next target switch, reset or apply with bits 0x42080.
    if (!record.inFrame)
        return kGrResultDone;
    if (!device->d3dDevice)
        return kGrResultNoDevice;
    if (!device->lost)
        ApplyViewport(device);
    return kGrResultDone;
}

// The back buffer into level 0 of a texture of its size.
static uint32_t CopyToTexture(Dx9Device* device, const GrPacket* packet) {
    GrPacketIdRecord record;
    memcpy(&record, packet, sizeof record);
    if (device->lost)
        return kGrResultDeviceLost;
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (!d3d)
        return kGrResultNoDevice;
    Dx9DeviceEndScene(device);
    // The back buffer is the only source, so no texture target may be bound.
    ASSERT(device->renderTarget == kDx9NoTexture);
    uint32_t format, width, height;
    IDirect3DSurface9* surface = nullptr;
    if (uint32_t result = Dx9TextureAcquireSurface(device, record.id, false, false, &format, &width, &height, &surface))
        return result;
    if (!surface)
        return kGrResultUnsupported;
    // A texture of any other size than the back buffer is refused.
    if (width != device->backBufferWidth || height != device->backBufferHeight) {
        surface->Release();
        return kGrResultUnsupported;
    }
    IDirect3DSurface9* back = nullptr;
    HRESULT result = d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (SUCCEEDED(result))
        result = d3d->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    surface->Release();
    if (back)
        back->Release();
    // A failed copy is logged and asserted, but the packet still answers done.
    if (FAILED(result)) {
        LogPrintfA(2, "Failed to copy %u to %u.\n", unsigned(device->backBufferFormat), unsigned(desc.Format));
        ASSERT(false);
    }
    return kGrResultDone;
}

uint32_t Dx9DeviceExecute(Dx9Device* device, const GrPacket* packet) {
    ASSERT(device && packet);
    switch (packet->type) {
    case kGrPacketClear:
        return Clear(device, packet);
    case kGrPacketClipPlanes:
        return ClipPlanes(device, packet);
    case kGrPacketDestroyWindow:
        Dx9WindowDestroyOf(device);
        return kGrResultDone;
    case kGrPacketCopyToTexture:
        return CopyToTexture(device, packet);
    case kGrPacketCursor:
        return Cursor(device, packet);
    case kGrPacketDisableCaps:
        return DisableCaps(device, packet);
    case kGrPacketDescription:
        return Description(device, packet);
    // Hands the window handle back through the record's pointer, which is null before a window
    // exists.
    case kGrPacketWindow: {
        GrPacketWindowRecord record;
        memcpy(&record, packet, sizeof record);
        if (!Dx9BindGet())
            return kGrResultNoDirect3D;
        *record.window = device->window;
        return kGrResultDone;
    }
    case kGrPacketFog:
        return Fog(device, packet);
    case kGrPacketFogRange:
        return FogRange(device, packet);
    case kGrPacketInputMethod:
        return InputMethod(device, packet);
    case kGrPacketReset:
        return Reset(device);
    case kGrPacketPerfOverlay: {
        if (!device->d3dDevice)
            return kGrResultNoDevice;
        if (device->lost)
            return kGrResultDeviceLost;
        GrPacketWordRecord record;
        memcpy(&record, packet, sizeof record);
        return Dx9PerfHudShow(device, record.value);
    }
    case kGrPacketEndFrame:
        return EndFrame(device, packet);
    case kGrPacketReadPixels:
        return ReadPixels(device, packet);
    case kGrPacketApplySettings:
        return ApplySettings(device, packet);
    case kGrPacketRenderTarget:
        return RenderTarget(device, packet);
    case kGrPacketViewport:
        return Viewport(device, packet);
    }
    // Unknown types assert and answer kGrResultUnknown.
    ASSERT(false);  // the dispatcher sends the device packets only
    return kGrResultUnknown;
}
