#include "Bench.h"
#include "BenchBackBuffer.h"
#include "Dx9BufferLocal.h"
#include "Dx9Dev.h"
#include "Dx9DeviceForward.h"
#include "Dx9Draw.h"
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"
#include "GrDdi.h"
#include "GrMatShader.h"
#include "GrPacket.h"
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

// A frame of 2,000 items over 20 materials and 4 vertex formats through the
// draw-batch executor on Wine's Direct3D 9, beside its yardstick: the same
// items issued straight to the device in the order the executor draws them,
// each with its own vertex format, stream and every state set for it. Then
// a frame whose items share one shader and texture set, one whose items all
// have the same vertex format, and a straight frame that draws every item
// as if it had the first format (it never changes format, so it does less
// than the executor's job; it pairs with the executor's one-format frame).
// Each prints the time per item and the Direct3D calls per item. The frames
// are timed in alternating rounds, so that a machine shared with other work
// slows all of them alike.

namespace {

constexpr uint32_t kItems = 2000;
constexpr uint32_t kMaterials = 20;
constexpr uint32_t kFormats[4] = {0x1, 0x5, 0x9, 0x101};  // position; + normal; + colour; + texture set 0
// Geometry ids from here on all have the first format.
constexpr uint32_t kOneFormatIds = 100000;

// Counts the calls the executor makes (and the anchor makes) on the device.
class CountingDevice final : public Dx9DeviceForward {
public:
    uint64_t calls = 0;
    explicit CountingDevice(IDirect3DDevice9* inner) : Dx9DeviceForward(inner) {}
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
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE s, DWORD v) override {
        ++calls;
        return m_inner->SetRenderState(s, v);
    }
    STDMETHOD(SetSamplerState)(DWORD i, D3DSAMPLERSTATETYPE s, DWORD v) override {
        ++calls;
        return m_inner->SetSamplerState(i, s, v);
    }
    STDMETHOD(SetTextureStageState)(DWORD i, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        ++calls;
        return m_inner->SetTextureStageState(i, s, v);
    }
    STDMETHOD(SetTexture)(DWORD i, IDirect3DBaseTexture9* t) override {
        ++calls;
        return m_inner->SetTexture(i, t);
    }
    STDMETHOD(SetVertexShaderConstantF)(UINT r, const float* v, UINT n) override {
        ++calls;
        return m_inner->SetVertexShaderConstantF(r, v, n);
    }
    STDMETHOD(SetPixelShaderConstantF)(UINT r, const float* v, UINT n) override {
        ++calls;
        return m_inner->SetPixelShaderConstantF(r, v, n);
    }
    STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* s) override {
        ++calls;
        return m_inner->SetVertexShader(s);
    }
    STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* s) override {
        ++calls;
        return m_inner->SetPixelShader(s);
    }
    STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* d) override {
        ++calls;
        return m_inner->SetVertexDeclaration(d);
    }
    STDMETHOD(SetFVF)(DWORD f) override {
        ++calls;
        return m_inner->SetFVF(f);
    }
    STDMETHOD(SetStreamSource)(UINT i, IDirect3DVertexBuffer9* b, UINT o, UINT s) override {
        ++calls;
        return m_inner->SetStreamSource(i, b, o, s);
    }
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* b) override {
        ++calls;
        return m_inner->SetIndices(b);
    }
    STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE t, UINT f, UINT n) override {
        ++calls;
        return m_inner->DrawPrimitive(t, f, n);
    }
    STDMETHOD(DrawIndexedPrimitive)(D3DPRIMITIVETYPE t, INT b, UINT m, UINT v, UINT s, UINT n) override {
        ++calls;
        return m_inner->DrawIndexedPrimitive(t, b, m, v, s, n);
    }

private:
    LONG m_references = 1;
};

// Small triangles: the figures are the calls', not the rasteriser's.
const float kTriangle[3][3] = {{-0.01f, -0.01f, 0.5f}, {0.01f, -0.01f, 0.5f}, {0, 0.01f, 0.5f}};
const uint16_t kIndices[3] = {0, 1, 2};
uint32_t g_materialFlags[kMaterials + 1];

void MakeCallbacks(GrDdiCallbacks* cb) {
    cb->getSetting = [](uint32_t, uint32_t setting, uint32_t* value) -> uint32_t {
        if (setting != 10 && setting != 11)
            return 0;
        *value = 256;
        return 1;
    };
    cb->getMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 1;  // hidden
        return 1;
    };
    cb->getParentWindow = [](uint32_t) -> void* { return nullptr; };
    cb->getTitle = [](uint32_t) { return "Veltrane"; };
    cb->setSetting = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {};
    cb->setMode = [](uint32_t, uint32_t, uint32_t) {};
    cb->reportReset = [](uint32_t) {};
    cb->resourcesLost = [](uint32_t) {};
    cb->perfAdd = [](uint32_t, uint32_t) -> uint32_t { return 0; };
    cb->markResident = [](uint32_t, uint32_t, uint32_t) {};
    cb->getGeosetIndices = [](uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* active) {
        *count = 3;
        *indices = kIndices;
        *active = 3;
    };
    cb->getGeosetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* format) {
        *count = 3;
        *vertices = kTriangle;
        *format = id >= kOneFormatIds ? kFormats[0] : kFormats[id % 4];
    };
    // Positions from the triangle; every other component zero.
    cb->convertVertices = [](void* out, uint32_t to, const void* in, uint32_t, uint32_t count, const GrXform*) {
        uint32_t stride = Dx9BufferStride(to);
        for (uint32_t i = 0; i < count; ++i) {
            memset(static_cast<uint8_t*>(out) + i * stride, 0, stride);
            memcpy(static_cast<uint8_t*>(out) + i * stride, kTriangle[i % 3], 12);
        }
    };
    // One stage of the diffuse colour; the materials differ in culling and
    // colour writes.
    cb->shaderGetPass = [](uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                           uint32_t* shaderFlags, uint32_t* last) -> uint32_t {
        *shaderFlags = g_materialFlags[shaderId % (kMaterials + 1)];
        *last = 1;
        records[0] = {0x1, 13, 0, 0, -1, 0, -1, -1, -1};
        records[1] = {0, 0, kGrMatPassEnd, 0, -1, kGrMatNoSet, kGrMatNoSet, -1, -1};
        counts[pass] = 2;
        return 1;
    };
    cb->materialGetTextureIds = [](uint32_t, uint32_t* count, const uint32_t** ids) {
        *count = 0;
        *ids = nullptr;
    };
    cb->getViewMatrices = [](uint32_t, float view[4][4], float projection[4][4], float eye[3]) {
        memset(view, 0, 64);
        memset(projection, 0, 64);
        for (int i = 0; i < 4; ++i)
            view[i][i] = projection[i][i] = 1;
        eye[0] = eye[1] = eye[2] = 0;
    };
    cb->getPartDeviceMatrices = [](uint32_t, uint32_t, uint32_t* count, const float (**matrices)[4][4]) {
        static const float kIdentity[1][4][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        *count = 1;
        *matrices = kIdentity;
    };
    cb->getConstants = [](uint32_t, uint32_t* count) -> const GrDeviceConstant* {
        *count = 0;
        return nullptr;
    };
}

// A batch as the front end lays it out; geometry ids from firstId + 1.
std::vector<uint8_t> MakeBatch(uint32_t materials, uint32_t firstId = 0) {
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    Dx9DrawBatchRecord header = {16, kGrPacketDrawBatch, 0xFF202020, 0};
    put(&header, sizeof header);
    uint32_t perMaterial = kItems / materials;
    for (uint32_t m = 1; m <= materials; ++m) {
        Dx9ShaderRecord shader = {sizeof shader, kDx9SubShader, m, (m & 1) ? 0x20000u : 0};
        Dx9TextureSetRecord set = {sizeof set, kDx9SubTextureSet, m, 1.0f};
        put(&shader, sizeof shader);
        put(&set, sizeof set);
        for (uint32_t i = 0; i < perMaterial; ++i) {
            Dx9DrawRecord d = {};
            d.size = sizeof d;
            d.type = kDx9SubGeoset;
            d.geometryId = firstId + (m - 1) * perMaterial + i + 1;
            d.viewId = 1;
            d.colour = 0xFF000000u | (i * 0x010203u);
            d.group = m;
            put(&d, sizeof d);
        }
    }
    uint32_t size = uint32_t(bytes.size());
    memcpy(bytes.data() + 12, &size, 4);
    return bytes;
}

struct Figures {
    double seconds;
    uint64_t frames;
    uint64_t calls;
    uint32_t sum;  // of the frame's picture
    bool drawn;    // false: no picture, no sum
};

void Print(const char* label, const Figures& f) {
    double items = double(f.frames) * kItems;
    BenchMeasured();
    printf("  %-60s %8.2f us/item %7.1f calls/item", label, f.seconds * 1e6 / items, double(f.calls) / items);
    if (f.drawn)
        printf("  frame %08x", f.sum);
    printf("\n");
    fflush(stdout);
}

// A frame to time: the executor's frames start from its own state caches
// made true again, since the straight frames set states behind them.
struct Timed {
    std::function<void()> frame;
    bool executor;
    Figures figures;
    double best;  // seconds per frame
};

void EndFrame(Dx9Device* device) {
    GrPacketWordRecord end = {{sizeof end, kGrPacketEndFrame}, 0};
    Dx9DeviceExecute(device, &end.header);
}

void Restore(Dx9Device* device, const Timed& t) {
    if (!t.executor)
        return;
    Dx9ShaderResetState(device);
    Dx9ResetDrawStateCache(device);
}

// Each frame's time per frame is the best of thirty rounds of 80 ms, the
// rounds of all frames taken in turn: on a shared machine the other
// processes only ever slow a round down, and short rounds often find a
// quiet moment for every frame. Before them, two frames of
// each to warm the caches, the first drawn on a cleared target and summed.
void MeasureTogether(Dx9Device* device, CountingDevice* counter, std::vector<Timed*> frames) {
    for (Timed* t : frames) {
        t->figures = {0, 0, 0, 0, true};
        t->best = 0;
        Restore(device, *t);
        counter->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        t->frame();
        t->figures.sum = BenchBackBufferSum(counter);
        EndFrame(device);
        t->frame();
        EndFrame(device);
    }
    for (int round = 0; round < 30; ++round) {
        for (Timed* t : frames) {
            Restore(device, *t);
            t->frame();  // the states the restore left, sent again untimed
            EndFrame(device);
            const uint64_t calls = counter->calls;  // Present and EndScene are not counted
            uint64_t count = 0;
            double start = BenchNow(), seconds = 0;
            do {
                t->frame();
                EndFrame(device);
                ++count;
                seconds = BenchNow() - start;
            } while (seconds < 0.08);
            t->figures.frames += count;
            t->figures.calls += counter->calls - calls;
            if (!round || seconds / double(count) < t->best)
                t->best = seconds / double(count);
        }
    }
    for (Timed* t : frames)
        t->figures.seconds = t->best * double(t->figures.frames);
}

}  // namespace

BENCH(Dx9DrawBatchExecute) {
    static GrDdiCallbacks callbacks = {};
    MakeCallbacks(&callbacks);
    for (uint32_t m = 0; m <= kMaterials; ++m)
        g_materialFlags[m] = m % 3 == 0 ? 0x4u : m % 3 == 1 ? 0x8u : 0x40u;
    Dx9Device* device = Dx9DeviceNew(7, &callbacks);
    GrPacketWordRecord apply = {{sizeof apply, kGrPacketApplySettings}, ~0x80000u};
    if (Dx9DeviceCreate(device, 0) != kGrResultDone || Dx9DeviceExecute(device, &apply.header) != kGrResultDone ||
        !device->d3dDevice) {
        printf("  no Direct3D device\n");
        Dx9DeviceDestroy(device);
        Dx9DeviceFree(device);
        return;
    }
    auto* counter = new CountingDevice(device->d3dDevice);
    device->d3dDevice = counter;

    std::vector<uint8_t> materials = MakeBatch(kMaterials), shared = MakeBatch(1),
                         oneFormat = MakeBatch(kMaterials, kOneFormatIds);
    auto execute = [&](const std::vector<uint8_t>& batch) {
        return [&device, &batch] {
            Dx9DrawBatchExecute(device, reinterpret_cast<const GrPacket*>(batch.data()));
            Dx9DeviceEndScene(device);
        };
    };
    // Of which the item list and the buffers' preparation.
    Figures build = {0, 0, 0, 0, false};
    double start = BenchNow();
    do {
        Dx9BuildDrawItems(device, reinterpret_cast<const GrPacket*>(materials.data()));
        ++build.frames;
        build.seconds = BenchNow() - start;
    } while (build.seconds < 1.0);

    // Every item as if it had the first format: the same triangles from one
    // buffer, fixed function, and every state the executor manages sent for
    // every item, but no change of vertex format ever.
    IDirect3DDevice9* d3d = counter;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    d3d->CreateVertexBuffer(kItems * 3 * 12, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb, nullptr);
    d3d->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* p = nullptr;
    if (vb && SUCCEEDED(vb->Lock(0, 0, &p, 0))) {
        for (uint32_t i = 0; i < kItems; ++i)
            memcpy(static_cast<uint8_t*>(p) + i * 36, kTriangle, 36);
        vb->Unlock();
    }
    if (ib && SUCCEEDED(ib->Lock(0, 0, &p, 0))) {
        memcpy(p, kIndices, 6);
        ib->Unlock();
    }
    static const float kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto anchor = [&] {
        if (FAILED(d3d->BeginScene()))
            return;
        // Fixed-function lighting off once a frame, so that the items take
        // their own colours as the executor's shaders give them, and both
        // draw the same picture.
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (uint32_t i = 0; i < kItems; ++i) {
            uint32_t m = i / (kItems / kMaterials);
            d3d->SetVertexShader(nullptr);
            d3d->SetPixelShader(nullptr);
            d3d->SetFVF(D3DFVF_XYZ);
            d3d->SetStreamSource(0, vb, 0, 12);
            d3d->SetIndices(ib);
            d3d->SetTexture(0, nullptr);
            d3d->SetRenderState(D3DRS_CULLMODE, m % 3 == 0 ? D3DCULL_CCW : D3DCULL_NONE);
            d3d->SetRenderState(D3DRS_COLORWRITEENABLE, m % 3 == 2 ? 8 : 15);
            d3d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | (i * 0x010203u));
            d3d->SetRenderState(D3DRS_FOGENABLE, 0);
            d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            d3d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            d3d->SetRenderState(D3DRS_ZENABLE, 1);
            d3d->SetRenderState(D3DRS_DEPTHBIAS, 0);
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            d3d->SetVertexShaderConstantF(0, kMatrix, 4);
            d3d->SetVertexShaderConstantF(4, kMatrix, 4);
            d3d->SetVertexShaderConstantF(8, kMatrix, 4);
            d3d->SetVertexShaderConstantF(12, kMatrix, 1);
            d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(3 * i), 0, 3, 0, 1);
        }
        d3d->SetStreamSource(0, nullptr, 0, 0);
        d3d->SetIndices(nullptr);
        d3d->EndScene();
    };

    // The yardstick: every item in its own vertex format, drawn in the
    // executor's order (by material, and inside each by format in the order
    // the formats first come), with its format, stream, shaders, texture and
    // render states set for it: the executor's job done by straight calls.
    static const DWORD kFvfs[4] = {D3DFVF_XYZ, D3DFVF_XYZ | D3DFVF_NORMAL, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                   D3DFVF_XYZ | D3DFVF_TEX1};
    static const UINT kStrides[4] = {12, 24, 16, 20};
    IDirect3DVertexBuffer9* formatBuffers[4] = {};
    for (uint32_t f = 0; f < 4; ++f) {
        d3d->CreateVertexBuffer(kItems * 3 * kStrides[f], D3DUSAGE_WRITEONLY, kFvfs[f], D3DPOOL_MANAGED,
                                &formatBuffers[f], nullptr);
        if (formatBuffers[f] && SUCCEEDED(formatBuffers[f]->Lock(0, 0, &p, 0))) {
            memset(p, 0, kItems * 3 * kStrides[f]);
            for (uint32_t v = 0; v < kItems * 3; ++v)
                memcpy(static_cast<uint8_t*>(p) + v * kStrides[f], kTriangle[v % 3], 12);
            formatBuffers[f]->Unlock();
        }
    }
    std::vector<uint32_t> order;  // item indices, geometry id - 1
    const uint32_t perMaterial = kItems / kMaterials;
    for (uint32_t m = 0; m < kMaterials; ++m) {
        uint32_t formats[4], count = 0;
        for (uint32_t i = 0; i < perMaterial; ++i) {
            uint32_t f = (m * perMaterial + i + 1) % 4, k = 0;
            while (k < count && formats[k] != f)
                ++k;
            if (k == count)
                formats[count++] = f;
        }
        for (uint32_t k = 0; k < count; ++k)
            for (uint32_t i = 0; i < perMaterial; ++i)
                if ((m * perMaterial + i + 1) % 4 == formats[k])
                    order.push_back(m * perMaterial + i);
    }
    auto ownFormats = [&] {
        if (FAILED(d3d->BeginScene()))
            return;
        d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
        for (uint32_t i : order) {
            uint32_t m = i / perMaterial, f = (i + 1) % 4;
            d3d->SetVertexShader(nullptr);
            d3d->SetPixelShader(nullptr);
            d3d->SetFVF(kFvfs[f]);
            d3d->SetStreamSource(0, formatBuffers[f], 0, kStrides[f]);
            d3d->SetIndices(ib);
            d3d->SetTexture(0, nullptr);
            d3d->SetRenderState(D3DRS_CULLMODE, m % 3 == 0 ? D3DCULL_CCW : D3DCULL_NONE);
            d3d->SetRenderState(D3DRS_COLORWRITEENABLE, m % 3 == 2 ? 8 : 15);
            d3d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | (i * 0x010203u));
            d3d->SetRenderState(D3DRS_FOGENABLE, 0);
            d3d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            d3d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            d3d->SetRenderState(D3DRS_ZENABLE, 1);
            d3d->SetRenderState(D3DRS_DEPTHBIAS, 0);
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            d3d->SetVertexShaderConstantF(0, kMatrix, 4);
            d3d->SetVertexShaderConstantF(4, kMatrix, 4);
            d3d->SetVertexShaderConstantF(8, kMatrix, 4);
            d3d->SetVertexShaderConstantF(12, kMatrix, 1);
            d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(3 * i), 0, 3, 0, 1);
        }
        d3d->SetStreamSource(0, nullptr, 0, 0);
        d3d->SetIndices(nullptr);
        d3d->EndScene();
    };

    Timed executor = {execute(materials), true, {}, 0}, sharing = {execute(shared), true, {}, 0},
          single = {execute(oneFormat), true, {}, 0}, straight = {anchor, false, {}, 0},
          own = {ownFormats, false, {}, 0};
    MeasureTogether(device, counter, {&executor, &sharing, &single, &straight, &own});
    Print("executor, 2000 items, 20 materials, 4 formats", executor.figures);
    Print("executor, 2000 items, one shader and texture set", sharing.figures);
    Print("of which the item list (Dx9BuildDrawItems)", build);
    // The item list and the executor's state changes alike, the vertex
    // buffers, shaders and declarations of one format only.
    Print("executor, 2000 items, 20 materials, one format", single.figures);
    Print("yardstick: straight, each item its own format, every state", own.figures);
    printf("  %-60s %8.2f\n", "ratio, yardstick / executor (same items, formats, order)", own.best / executor.best);
    Print("straight, every item in the first format, every state", straight.figures);
    printf("  %-60s %8.2f\n", "ratio, that / executor (it never changes format)", straight.best / executor.best);
    printf("  %-60s %8.2f\n", "ratio, that / executor in one format (like for like)", straight.best / single.best);
    for (IDirect3DVertexBuffer9* b : formatBuffers)
        if (b)
            b->Release();
    if (vb)
        vb->Release();
    if (ib)
        ib->Release();
    Dx9DeviceDestroy(device);
    Dx9DeviceFree(device);
}
