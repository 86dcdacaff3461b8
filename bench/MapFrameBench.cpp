#include "Bench.h"
#include "BenchBackBuffer.h"
#include "Crc.h"
#include "Dx9Bind.h"
#include "Dx9DeviceForward.h"
#include "Env.h"
#include "EnvSky.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "ExeTime.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrTransform.h"
#include "Map.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "Prop.h"
#include "TestPng.h"
#include "TrnLocal.h"
#include <windows.h>
#include <d3d9.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

// The map's frame as the game view draws it, on a device of its own at
// 1024 x 768 on Wine's Direct3D 9: a generated map of 64 x 64 tiles of
// rolling hills whose valleys hold a sea, seen from above the hills towards
// the horizon; every frame runs the update, the reflection pass, the main
// pass and the device's render. Beside it the yardstick: the Direct3D calls
// of one such frame recorded and replayed straight to the device, without
// the map or the draw executor. Each figure comes with a checksum of the
// frame it drew.

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr float kTile = 3072;
constexpr float kMapSide = 64 * kTile;
constexpr float kTimeStep = 1.0f / 30.0f;

// Rolling hills up to 1500 units high (z grows downward); the water stands
// 300 above the plane, so the lower valleys are lakes.
float HillHeight(float x, float y) {
    return -750.0f * (1 + std::sin(x * 0.05f / 96) * std::cos(y * 0.037f / 96));
}

// One recorded Direct3D call, replayed with the device given.
using Call = std::function<void(IDirect3DDevice9*)>;

// Stands in front of the back end's device: forwards every call, and while
// recording also keeps the state, draw and target calls of the frame (with
// a reference on every object they name) to be replayed. Buffer contents
// are not recorded: a replay draws from the buffers as they stand.
class FrameRecorder final : public Dx9DeviceForward {
public:
    bool recording = false;
    std::vector<Call> calls;
    uint32_t draws = 0, targets = 0;  // of the recorded calls
    size_t presentAt = 0;  // the index of the frame's Present in calls

    explicit FrameRecorder(IDirect3DDevice9* inner) : Dx9DeviceForward(inner) {}
    IDirect3DDevice9* Inner() const { return m_inner; }
    void Clear() {
        calls.clear();
        draws = targets = 0;
        for (IUnknown* o : m_held)
            o->Release();
        m_held.clear();
    }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DDevice9))) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(InterlockedIncrement(&m_references)); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = InterlockedDecrement(&m_references);
        if (!left) {
            Clear();
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }

    STDMETHOD(Present)(const RECT* s, const RECT* d, HWND w, const RGNDATA* r) override {
        if (recording) {
            presentAt = calls.size();
            calls.push_back([](IDirect3DDevice9* x) { x->Present(nullptr, nullptr, nullptr, nullptr); });
        }
        return m_inner->Present(s, d, w, r);
    }
    STDMETHOD(BeginScene)() override {
        Keep([](IDirect3DDevice9* x) { x->BeginScene(); });
        return m_inner->BeginScene();
    }
    STDMETHOD(EndScene)() override {
        Keep([](IDirect3DDevice9* x) { x->EndScene(); });
        return m_inner->EndScene();
    }
    STDMETHOD(Clear)(DWORD n, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override {
        if (recording) {
            std::vector<D3DRECT> r(rects ? rects : nullptr, rects ? rects + n : nullptr);
            Keep([r, n, flags, colour, z, stencil](IDirect3DDevice9* x) {
                x->Clear(n, r.empty() ? nullptr : r.data(), flags, colour, z, stencil);
            });
        }
        return m_inner->Clear(n, rects, flags, colour, z, stencil);
    }
    STDMETHOD(SetRenderTarget)(DWORD i, IDirect3DSurface9* s) override {
        targets += recording ? 1 : 0;
        Keep([i, s](IDirect3DDevice9* x) { x->SetRenderTarget(i, s); }, s);
        return m_inner->SetRenderTarget(i, s);
    }
    STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* s) override {
        Keep([s](IDirect3DDevice9* x) { x->SetDepthStencilSurface(s); }, s);
        return m_inner->SetDepthStencilSurface(s);
    }
    STDMETHOD(StretchRect)(IDirect3DSurface9* s, const RECT* sr, IDirect3DSurface9* d, const RECT* dr,
                           D3DTEXTUREFILTERTYPE f) override {
        if (recording) {
            RECT a = sr ? *sr : RECT{}, b = dr ? *dr : RECT{};
            bool hasA = sr != nullptr, hasB = dr != nullptr;
            Keep([=](IDirect3DDevice9* x) { x->StretchRect(s, hasA ? &a : nullptr, d, hasB ? &b : nullptr, f); }, s,
                 d);
        }
        return m_inner->StretchRect(s, sr, d, dr, f);
    }
    STDMETHOD(SetViewport)(const D3DVIEWPORT9* v) override {
        if (recording) {
            D3DVIEWPORT9 c = *v;
            Keep([c](IDirect3DDevice9* x) { x->SetViewport(&c); });
        }
        return m_inner->SetViewport(v);
    }
    STDMETHOD(SetScissorRect)(const RECT* r) override {
        if (recording) {
            RECT c = *r;
            Keep([c](IDirect3DDevice9* x) { x->SetScissorRect(&c); });
        }
        return m_inner->SetScissorRect(r);
    }
    STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) override {
        if (recording) {
            D3DMATRIX c = *m;
            Keep([t, c](IDirect3DDevice9* x) { x->SetTransform(t, &c); });
        }
        return m_inner->SetTransform(t, m);
    }
    STDMETHOD(SetClipPlane)(DWORD i, const float* p) override {
        if (recording) {
            float c[4] = {p[0], p[1], p[2], p[3]};
            Keep([i, c](IDirect3DDevice9* x) { x->SetClipPlane(i, c); });
        }
        return m_inner->SetClipPlane(i, p);
    }
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE s, DWORD v) override {
        Keep([s, v](IDirect3DDevice9* x) { x->SetRenderState(s, v); });
        return m_inner->SetRenderState(s, v);
    }
    STDMETHOD(SetSamplerState)(DWORD i, D3DSAMPLERSTATETYPE s, DWORD v) override {
        Keep([i, s, v](IDirect3DDevice9* x) { x->SetSamplerState(i, s, v); });
        return m_inner->SetSamplerState(i, s, v);
    }
    STDMETHOD(SetTextureStageState)(DWORD i, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        Keep([i, s, v](IDirect3DDevice9* x) { x->SetTextureStageState(i, s, v); });
        return m_inner->SetTextureStageState(i, s, v);
    }
    STDMETHOD(SetTexture)(DWORD i, IDirect3DBaseTexture9* t) override {
        Keep([i, t](IDirect3DDevice9* x) { x->SetTexture(i, t); }, t);
        return m_inner->SetTexture(i, t);
    }
    STDMETHOD(SetVertexShaderConstantF)(UINT r, const float* v, UINT n) override {
        if (recording) {
            std::vector<float> c(v, v + 4 * n);
            Keep([r, c, n](IDirect3DDevice9* x) { x->SetVertexShaderConstantF(r, c.data(), n); });
        }
        return m_inner->SetVertexShaderConstantF(r, v, n);
    }
    STDMETHOD(SetPixelShaderConstantF)(UINT r, const float* v, UINT n) override {
        if (recording) {
            std::vector<float> c(v, v + 4 * n);
            Keep([r, c, n](IDirect3DDevice9* x) { x->SetPixelShaderConstantF(r, c.data(), n); });
        }
        return m_inner->SetPixelShaderConstantF(r, v, n);
    }
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* s) override {
        Keep([s](IDirect3DDevice9* x) { x->SetVertexShader(s); }, s);
        return m_inner->SetVertexShader(s);
    }
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* s) override {
        Keep([s](IDirect3DDevice9* x) { x->SetPixelShader(s); }, s);
        return m_inner->SetPixelShader(s);
    }
    STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* d) override {
        Keep([d](IDirect3DDevice9* x) { x->SetVertexDeclaration(d); }, d);
        return m_inner->SetVertexDeclaration(d);
    }
    STDMETHOD(SetFVF)(DWORD f) override {
        Keep([f](IDirect3DDevice9* x) { x->SetFVF(f); });
        return m_inner->SetFVF(f);
    }
    STDMETHOD(SetStreamSource)(UINT i, IDirect3DVertexBuffer9* b, UINT o, UINT s) override {
        Keep([i, b, o, s](IDirect3DDevice9* x) { x->SetStreamSource(i, b, o, s); }, b);
        return m_inner->SetStreamSource(i, b, o, s);
    }
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* b) override {
        Keep([b](IDirect3DDevice9* x) { x->SetIndices(b); }, b);
        return m_inner->SetIndices(b);
    }
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE t, UINT f, UINT n) override {
        draws += recording ? 1 : 0;
        Keep([t, f, n](IDirect3DDevice9* x) { x->DrawPrimitive(t, f, n); });
        return m_inner->DrawPrimitive(t, f, n);
    }
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE t, INT b, UINT m, UINT v, UINT s, UINT n) override {
        draws += recording ? 1 : 0;
        Keep([=](IDirect3DDevice9* x) { x->DrawIndexedPrimitive(t, b, m, v, s, n); });
        return m_inner->DrawIndexedPrimitive(t, b, m, v, s, n);
    }
    STDMETHOD(DrawPrimitiveUP)(D3DPRIMITIVETYPE t, UINT n, const void* data, UINT stride) override {
        if (recording) {
            ++draws;
            uint32_t vertices = t == D3DPT_TRIANGLELIST   ? 3 * n
                                : t == D3DPT_TRIANGLESTRIP || t == D3DPT_TRIANGLEFAN ? n + 2
                                : t == D3DPT_LINELIST ? 2 * n
                                : t == D3DPT_LINESTRIP ? n + 1
                                                       : n;
            const uint8_t* p = static_cast<const uint8_t*>(data);
            std::vector<uint8_t> c(p, p + size_t(vertices) * stride);
            Keep([t, n, c, stride](IDirect3DDevice9* x) { x->DrawPrimitiveUP(t, n, c.data(), stride); });
        }
        return m_inner->DrawPrimitiveUP(t, n, data, stride);
    }
    STDMETHOD(DrawIndexedPrimitiveUP)(D3DPRIMITIVETYPE t, UINT minIndex, UINT vertexCount, UINT n, const void* indices,
                                      D3DFORMAT format, const void* data, UINT stride) override {
        if (recording) {
            ++draws;
            uint32_t indexCount = t == D3DPT_TRIANGLELIST ? 3 * n : t == D3DPT_LINELIST ? 2 * n : n + 2;
            const uint8_t* i = static_cast<const uint8_t*>(indices);
            const uint8_t* v = static_cast<const uint8_t*>(data);
            std::vector<uint8_t> ic(i, i + size_t(indexCount) * (format == D3DFMT_INDEX32 ? 4 : 2));
            std::vector<uint8_t> vc(v, v + size_t(minIndex + vertexCount) * stride);
            Keep([=](IDirect3DDevice9* x) {
                x->DrawIndexedPrimitiveUP(t, minIndex, vertexCount, n, ic.data(), format, vc.data(), stride);
            });
        }
        return m_inner->DrawIndexedPrimitiveUP(t, minIndex, vertexCount, n, indices, format, data, stride);
    }

private:
    void Keep(Call call, IUnknown* a = nullptr, IUnknown* b = nullptr) {
        if (!recording)
            return;
        for (IUnknown* o : {a, b})
            if (o) {
                o->AddRef();
                m_held.push_back(o);
            }
        calls.push_back(std::move(call));
    }
    LONG m_references = 1;
    std::vector<IUnknown*> m_held;
};

FrameRecorder* g_recorder;

// Wine's Direct3D object behind a forwarder whose devices come behind a
// FrameRecorder.
class RecordingDirect3D final : public IDirect3D9 {
public:
    explicit RecordingDirect3D(IDirect3D9* inner) : m_inner(inner) {}
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3D9))) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(InterlockedIncrement(&m_references)); }
    STDMETHOD_(ULONG, Release)() override {
        LONG left = InterlockedDecrement(&m_references);
        if (!left) {
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(RegisterSoftwareDevice)(void* f) override { return m_inner->RegisterSoftwareDevice(f); }
    STDMETHOD_(UINT, GetAdapterCount)() override { return m_inner->GetAdapterCount(); }
    STDMETHOD(GetAdapterIdentifier)(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* i) override {
        return m_inner->GetAdapterIdentifier(a, f, i);
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT a, D3DFORMAT f) override { return m_inner->GetAdapterModeCount(a, f); }
    STDMETHOD(EnumAdapterModes)(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* o) override {
        return m_inner->EnumAdapterModes(a, f, m, o);
    }
    STDMETHOD(GetAdapterDisplayMode)(UINT a, D3DDISPLAYMODE* m) override { return m_inner->GetAdapterDisplayMode(a, m); }
    STDMETHOD(CheckDeviceType)(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, WINBOOL w) override {
        return m_inner->CheckDeviceType(a, t, d, b, w);
    }
    STDMETHOD(CheckDeviceFormat)(UINT a, D3DDEVTYPE t, D3DFORMAT af, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override {
        return m_inner->CheckDeviceFormat(a, t, af, u, r, f);
    }
    STDMETHOD(CheckDeviceMultiSampleType)(UINT a, D3DDEVTYPE t, D3DFORMAT f, WINBOOL w, D3DMULTISAMPLE_TYPE m,
                                          DWORD* q) override {
        return m_inner->CheckDeviceMultiSampleType(a, t, f, w, m, q);
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT a, D3DDEVTYPE t, D3DFORMAT af, D3DFORMAT rf, D3DFORMAT df) override {
        return m_inner->CheckDepthStencilMatch(a, t, af, rf, df);
    }
    STDMETHOD(CheckDeviceFormatConversion)(UINT a, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override {
        return m_inner->CheckDeviceFormatConversion(a, t, s, d);
    }
    STDMETHOD(GetDeviceCaps)(UINT a, D3DDEVTYPE t, D3DCAPS9* c) override { return m_inner->GetDeviceCaps(a, t, c); }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT a) override { return m_inner->GetAdapterMonitor(a); }
    STDMETHOD(CreateDevice)(UINT a, D3DDEVTYPE t, HWND focus, DWORD behaviour, D3DPRESENT_PARAMETERS* parameters,
                            IDirect3DDevice9** device) override {
        IDirect3DDevice9* inner = nullptr;
        HRESULT result = m_inner->CreateDevice(a, t, focus, behaviour, parameters, &inner);
        if (FAILED(result) || !inner) {
            *device = nullptr;
            return FAILED(result) ? result : E_FAIL;
        }
        g_recorder = new FrameRecorder(inner);
        *device = g_recorder;
        return result;
    }

    static IDirect3D9* Create(uint32_t sdkVersion) {
        using CreateProc = IDirect3D9*(WINAPI*)(UINT);
        HMODULE module = GetModuleHandleA("d3d9.dll");
        auto create = module ? reinterpret_cast<CreateProc>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate9")))
                             : nullptr;
        IDirect3D9* inner = create ? create(sdkVersion) : nullptr;
        return inner ? new RecordingDirect3D(inner) : nullptr;
    }

private:
    IDirect3D9* m_inner;
    LONG m_references = 1;
};

const Dx9BindTestHook kRecordingHook = {nullptr, nullptr, RecordingDirect3D::Create};

// Deep blue at the zenith (v = 0) to pale at the horizon (v = 1): the sky's
// first layer.
HGrTexture SkyGradient() {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 64}, 1, nullptr);
    for (uint32_t y = 0; y < 64; ++y) {
        const uint32_t t = y * 255 / 63;
        const uint32_t colour =
            0xFF000000u | (40 + t * 150 / 255) << 16 | (70 + t * 150 / 255) << 8 | (200 + t * 50 / 255);
        for (uint32_t x = 0; x < 4; ++x)
            memcpy(image[0] + 4 * (y * 4 + x), &colour, 4);
    }
    return GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {4, 64}, 1, 0x1 | 0x10);
}

// The map, its device and the camera of the frame benchmarks.
struct Scene {
    PropContext* props = nullptr;
    HGrDevice device = nullptr;
    MapRecord* map = nullptr;
    uint32_t reflection = 0;
};

// False, with a line saying why, when there is no device or no map.
bool OpenScene(Scene* s) {
    s->props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(s->props);
    Dx9BindSetTestHook(&kRecordingHook);
    s->device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
    if (!s->device) {
        printf("  no Direct3D device\n");
        return false;
    }
    GrDeviceSetMode(s->device, 2);
    GrDeviceSetSetting(s->device, 2, 10, kWidth);
    GrDeviceSetSetting(s->device, 2, 11, kHeight);
    GrDeviceSetDefault(s->device);
    GrDeviceApplySettings(s->device);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapSize size = {kMapSide, kMapSide};
    s->map = MapCreateDefault(kMapContextClient, &size, &progress);
    if (!s->map || !s->map->terrain || !s->map->environment) {
        printf("  the default map has no terrain or environment\n");
        return false;
    }
    // The hills into the terrain's height grid, its apron (the last column
    // and row again) included.
    TrnTerrain* terrain = s->map->terrain;
    TrnTileGrid<float>* heights = &terrain->map.heights;
    for (uint32_t j = 0; j <= heights->height; ++j)
        for (uint32_t i = 0; i <= heights->width; ++i) {
            uint32_t si = i < heights->width ? i : heights->width - 1;
            uint32_t sj = j < heights->height ? j : heights->height - 1;
            TrnTileGridAt(heights, i, j) =
                HillHeight(terrain->rect[0] + float(si) * 96, terrain->rect[1] + float(sj) * 96);
        }
    TrnMapComputeRanges(terrain, 0, 0, terrain->tilesX, terrain->tilesY);
    // The visibility's sweep reads the same heights, as in the client.
    TrnRegisterVisibilityHeights();
    auto* environment = static_cast<EnvContext*>(s->map->environment);
    EnvRecord& record = environment->defaultRegion.record;
    record.water.altitude = 300;
    record.water.flags |= 0x4 | 0x2;  // the terrain, props and zones in the mirror
    // The haze from 20,000 units on, past the sky's dome, which shows its
    // own gradient.
    record.fog.start = 20000;
    record.fog.end = 45000;
    if (environment->sky) {
        EnvNameRelease(record.sky.textures[0]);
        record.sky.textures[0] = EnvNameIntern(L"bench\\skygradient");
        environment->sky->textures.Add({EnvNameIntern(L"bench\\skygradient"), SkyGradient()});
    }
    MapSetCurrent(s->map);
    s->reflection = MapGetPreference(kMapPrefReflection);
    MapSetPreference(kMapPrefReflection, 2);
    GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.05f, 48000.0f, float(kWidth) / float(kHeight));
    return true;
}

void CloseScene(Scene* s) {
    if (s->map) {
        MapSetPreference(kMapPrefReflection, s->reflection);
        MapSetCurrent(nullptr);
    }
    if (s->device) {
        GrDeviceSetDefault(nullptr);
        HandleClose(s->device);
    }
    g_recorder = nullptr;
    Dx9BindSetTestHook(nullptr);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(s->props);
}

const float kUp[3] = {0, 0, -1};

// The camera of frame k: above the hills, moving 40 units a frame along the
// map's x axis and looking ahead towards the horizon.
void Camera(uint64_t k, float eye[3], float target[3]) {
    float x = std::fmod(float(k) * 40.0f, kMapSide / 2) - kMapSide / 4;
    eye[0] = x, eye[1] = -12000, eye[2] = -2600;
    target[0] = x + 3000, target[1] = 0, target[2] = -900;
}

// Saved opaque (the back buffer has no alpha) to be looked at.
void SavePicture(std::vector<uint32_t>* pixels, const char* name) {
    for (uint32_t& p : *pixels)
        p |= 0xFF000000u;
    if (!pixels->empty())
        TestWritePng(name, kWidth, kHeight, *pixels);
}

// One frame as the game view draws it; with sum, the checksum of the
// picture is taken before the frame ends, and the picture saved as the
// PNG file named.
void DrawFrame(Scene* s, uint64_t k, uint32_t* sum, const char* png = nullptr) {
    float eye[3], target[3], direction[3];
    Camera(k, eye, target);
    MapUpdateFrame(eye, target, kTimeStep, kUp, direction);
    GrTransformIdentity(kGrTransformView);
    GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
    MapRenderReflection(0, nullptr, kTimeStep);
    Array<HGrModel> list{64};
    uint32_t fog = 0, colour = 0;
    MapRender(&list, nullptr, kTimeStep, &fog, &colour);
    const uint32_t clear = 0xFF000000u;
    GrDeviceClear(s->device, 3, &clear);
    GrDeviceRender(s->device, list.Count(), list.Data(), 0);
    GrDeviceFlush(s->device);
    if (sum) {
        std::vector<uint32_t> pixels;
        *sum = BenchBackBufferSum(g_recorder->Inner(), &pixels);
        SavePicture(&pixels, png);
    }
    GrDeviceEndFrame(s->device);
}

// Frames per second of the best of four rounds of half a second: on a
// shared machine the other processes only ever slow a round down.
template <typename Frame>
double FramesPerSecond(Frame&& frame) {
    double best = 0;
    for (int round = 0; round < 4; ++round) {
        double start = BenchNow(), seconds = 0;
        uint64_t n = 0;
        do {
            frame();
            ++n;
            seconds = BenchNow() - start;
        } while (seconds < 0.5);
        if (double(n) / seconds > best)
            best = double(n) / seconds;
    }
    return best;
}

}  // namespace

BENCH(MapFrame) {
    Scene scene;
    if (!OpenScene(&scene) || !g_recorder) {
        CloseScene(&scene);
        return;
    }
    // The terrain builds its chunks a few a frame: the still camera's frames
    // until its queue is empty, so that every measured frame draws the same
    // land.
    uint64_t k = 0;
    for (uint32_t n = 0; n < 400 && (n < 4 || scene.map->terrain->update.queue.total); ++n)
        DrawFrame(&scene, k, nullptr);
    // One frame recorded, with its picture's checksum, and its calls
    // replayed once for theirs: the replay draws what the frame drew.
    g_recorder->Clear();
    g_recorder->recording = true;
    uint32_t frameSum = 0;
    DrawFrame(&scene, k, &frameSum, "MapFrame.png");
    g_recorder->recording = false;
    IDirect3DDevice9* d3d = g_recorder->Inner();
    const std::vector<Call>& calls = g_recorder->calls;
    const size_t presentAt = g_recorder->presentAt < calls.size() ? g_recorder->presentAt : calls.size();
    uint32_t replaySum = 0;
    {
        for (size_t i = 0; i < presentAt; ++i)
            calls[i](d3d);
        std::vector<uint32_t> pixels;
        replaySum = BenchBackBufferSum(d3d, &pixels);
        SavePicture(&pixels, "MapFrameReplay.png");
        for (size_t i = presentAt; i < calls.size(); ++i)
            calls[i](d3d);
    }

    double still = FramesPerSecond([&] { DrawFrame(&scene, k, nullptr); });
    printf("  %-52s %8.1f frames/s  frame %08x\n", "whole frame 1024 x 768, still camera", still, frameSum);
    fflush(stdout);
    double replay = FramesPerSecond(
        [&] {
            for (const Call& c : calls)
                c(d3d);
        });
    printf("  %-52s %8.1f frames/s  frame %08x  %u calls, %u draws, %u target changes\n",
           "straight Direct3D replay of the frame's calls", replay, replaySum, uint32_t(calls.size()), g_recorder->draws,
           g_recorder->targets);
    printf("  %-52s %8.2f\n", "ratio, whole frame / replay", still / replay);
    fflush(stdout);
    g_recorder->Clear();

    // Moving: a new stretch of land now and then, built as the client
    // builds it, a few chunks a frame.
    double moving = FramesPerSecond([&] { DrawFrame(&scene, ++k, nullptr); });
    printf("  %-52s %8.1f frames/s\n", "whole frame 1024 x 768, moving 40 units a frame", moving);
    fflush(stdout);
    CloseScene(&scene);
}

// The update alone (the environment, the terrain's and the visibility's
// work for the new camera) on the same map and device.
BENCH(MapUpdateFrame) {
    Scene scene;
    if (!OpenScene(&scene)) {
        CloseScene(&scene);
        return;
    }
    const float eye[3] = {0, -400, -1800}, target[3] = {0, 0, -900};
    float direction[3];
    // The terrain's chunks for this camera first, a few a frame: the still
    // camera's figure is the update with nothing left to build.
    for (uint32_t n = 0; n < 400 && (n < 4 || scene.map->terrain->update.queue.total); ++n)
        MapUpdateFrame(eye, target, 0.02f, kUp, direction);
    BenchRun("MapUpdateFrame, still camera (64 x 64 tiles)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            MapUpdateFrame(eye, target, 0.02f, kUp, direction);
    });
    // 200 units a frame: a new block every frame, a new window every 16.
    uint64_t frame = 0;
    BenchRun("MapUpdateFrame, moving camera (64 x 64 tiles)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i, ++frame) {
            float x = std::fmod(float(frame) * 200.0f, kMapSide) - kMapSide / 2;
            const float moving[3] = {x, -400, -1800}, ahead[3] = {x + 400, 0, -900};
            MapUpdateFrame(moving, ahead, 0.02f, kUp, direction);
        }
    });
    CloseScene(&scene);
}
