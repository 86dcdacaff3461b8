#pragma once
#include <windows.h>
#include <d3d9.h>
#include "Dx9DeviceForward.h"
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Wine offers one adapter with one answer to every question. The proxy
// stands between the back end and Wine's IDirect3D9: it forwards every call
// and answers what a test chooses instead, so that the back end meets the
// adapters, capabilities and multisample support of other machines.

struct Dx9ProxyAnswers {
    // Identifier: when set, the adapter reports these ids, driver version
    // (high word first) and description.
    bool identifier = false;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint64_t driverVersion = 0;
    const char* description = "";
    HRESULT identifierResult = D3D_OK;  // a failure is returned in place of the identifier
    HRESULT modesResult = D3D_OK;       // the same for EnumAdapterModes
    D3DFORMAT modeFormat = D3DFMT_UNKNOWN;  // when set, the format every mode reports
    // CreateVertexDeclaration of the devices made through the proxy: a
    // failure is returned in place of a declaration.
    HRESULT declarationResult = D3D_OK;
    // Edits the caps the adapter reports.
    std::function<void(D3DCAPS9&)> caps;
    // CheckDeviceMultiSampleType, by multisample type: the result and the
    // quality levels reported in place of the adapter's.
    struct {
        bool set;
        HRESULT result;
        DWORD levels;
    } multisample[17] = {};

    void SetMultisample(D3DMULTISAMPLE_TYPE type, bool supported, DWORD levels = 1) {
        multisample[type] = {true, supported ? D3D_OK : D3DERR_NOTAVAILABLE, levels};
    }
    // Every type refused: the adapter offers no multisampling.
    void RefuseMultisample() {
        for (auto& m : multisample)
            m = {true, D3DERR_NOTAVAILABLE, 0};
    }

    // CreateDevice: every try with its behaviour flags, parameters and
    // result. The next failCreates tries answer createFailure without
    // reaching Wine.
    struct CreateTry {
        DWORD behaviour;
        D3DPRESENT_PARAMETERS parameters;
        HRESULT result;
    };
    std::vector<CreateTry> creates;
    uint32_t failCreates = 0;
    HRESULT createFailure = D3DERR_NOTAVAILABLE;

    // Devices made through the proxy: the next failPresents presents and
    // failResets resets answer the chosen result in place of Wine's (a
    // present is still made, a reset is not tried).
    uint32_t failPresents = 0;
    HRESULT presentFailure = D3DERR_DEVICELOST;
    uint32_t failResets = 0;
    HRESULT resetFailure = D3DERR_DEVICELOST;
    // What the devices were asked.
    uint32_t presents = 0;
    uint32_t cooperationTests = 0;
    std::vector<D3DPRESENT_PARAMETERS> resets;  // the parameters of every reset
    std::vector<HRESULT> resetResults;
    // SetClipPlane refuses planes from this index on.
    DWORD refuseClipPlanesFrom = 0xFFFFFFFFu;
    // GetGammaRamp answers this ramp when set; SetGammaRamp is recorded.
    bool answerGamma = false;
    D3DGAMMARAMP currentGamma = {};
    std::vector<D3DGAMMARAMP> gammaRamps;
    // Vertex and index buffers: every creation try, and the next
    // failBuffers tries answer bufferFailure without reaching Wine. The
    // buffers made come behind a proxy that records the flags of each lock.
    struct BufferTry {
        bool index;
        UINT length;
        DWORD usage;
        DWORD format;  // the FVF, or the index format
        D3DPOOL pool;
        HRESULT result;
    };
    std::vector<BufferTry> bufferTries;
    uint32_t failBuffers = 0;
    HRESULT bufferFailure = D3DERR_OUTOFVIDEOMEMORY;
    struct BufferLock {
        const void* buffer;  // the proxy's address
        UINT offset, size;
        DWORD flags;
    };
    std::vector<BufferLock> bufferLocks;
    uint32_t evictions = 0;
    // CreateTexture: the next failTextures calls answer textureFailure
    // without reaching Wine; every call's usage and pool are kept.
    struct TextureTry {
        DWORD usage;
        D3DPOOL pool;
    };
    std::vector<TextureTry> textureTries;
    uint32_t failTextures = 0;
    HRESULT textureFailure = D3DERR_OUTOFVIDEOMEMORY;
    // CreateDepthStencilSurface: the next failDepths calls answer
    // D3DERR_OUTOFVIDEOMEMORY without reaching Wine.
    uint32_t failDepths = 0;
    // The order of presents and of the queries' issues and polls, one
    // letter each: 'P', 'I', 'G'. With answerQueries the polls do not
    // reach Wine: the first queryBusy answer S_FALSE (the device still
    // drawing), the others queryAnswer.
    std::string frameCalls;
    bool answerQueries = false;
    uint32_t queryBusy = 0;
    HRESULT queryAnswer = S_OK;
};

class Dx9Proxy final : public IDirect3D9 {
public:
    // The answers every proxy gives; a test sets them before it binds and
    // may change them while the proxy lives.
    static Dx9ProxyAnswers& Answers() {
        static Dx9ProxyAnswers answers;
        return answers;
    }

    // In place of Direct3DCreate9 (Dx9BindTestHook::create): Wine's object
    // from the library the binding loaded, behind a proxy.
    static IDirect3D9* Create(uint32_t sdkVersion) {
        using CreateProc = IDirect3D9*(WINAPI*)(UINT);
        HMODULE module = GetModuleHandleA("d3d9.dll");
        auto create = module ? reinterpret_cast<CreateProc>(
                                   reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate9")))
                             : nullptr;
        IDirect3D9* inner = create ? create(sdkVersion) : nullptr;
        return inner ? new Dx9Proxy(inner) : nullptr;
    }

    // Proxies alive in the process: a released binding leaves none.
    static LONG& Live() {
        static LONG live;
        return live;
    }

    explicit Dx9Proxy(IDirect3D9* inner) : m_inner(inner) { InterlockedIncrement(&Live()); }

    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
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
        if (left == 0) {
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(RegisterSoftwareDevice)(void* initialize) override { return m_inner->RegisterSoftwareDevice(initialize); }
    STDMETHOD_(UINT, GetAdapterCount)() override { return m_inner->GetAdapterCount(); }
    STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override {
        const Dx9ProxyAnswers& a = Answers();
        if (FAILED(a.identifierResult))
            return a.identifierResult;
        HRESULT result = m_inner->GetAdapterIdentifier(adapter, flags, identifier);
        if (SUCCEEDED(result) && a.identifier) {
            identifier->VendorId = a.vendorId;
            identifier->DeviceId = a.deviceId;
            identifier->DriverVersion.HighPart = LONG(a.driverVersion >> 32);
            identifier->DriverVersion.LowPart = DWORD(a.driverVersion);
            strncpy(identifier->Description, a.description, sizeof identifier->Description - 1);
            identifier->Description[sizeof identifier->Description - 1] = 0;
        }
        return result;
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) override {
        return m_inner->GetAdapterModeCount(adapter, format);
    }
    STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (FAILED(Answers().modesResult))
            return Answers().modesResult;
        HRESULT result = m_inner->EnumAdapterModes(adapter, format, mode, out);
        if (SUCCEEDED(result) && Answers().modeFormat != D3DFMT_UNKNOWN)
            out->Format = Answers().modeFormat;
        return result;
    }
    STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* mode) override {
        return m_inner->GetAdapterDisplayMode(adapter, mode);
    }
    STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                               WINBOOL windowed) override {
        return m_inner->CheckDeviceType(adapter, type, display, backBuffer, windowed);
    }
    STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                 D3DRESOURCETYPE resource, D3DFORMAT format) override {
        return m_inner->CheckDeviceFormat(adapter, type, adapterFormat, usage, resource, format);
    }
    STDMETHOD(CheckDeviceMultiSampleType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, WINBOOL windowed,
                                          D3DMULTISAMPLE_TYPE multisample, DWORD* levels) override {
        const auto& m = Answers().multisample[multisample <= 16 ? multisample : 0];
        if (multisample > 16 || !m.set)
            return m_inner->CheckDeviceMultiSampleType(adapter, type, format, windowed, multisample, levels);
        if (levels)
            *levels = SUCCEEDED(m.result) ? m.levels : 0;
        return m.result;
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                      D3DFORMAT depth) override {
        return m_inner->CheckDepthStencilMatch(adapter, type, adapterFormat, target, depth);
    }
    STDMETHOD(CheckDeviceFormatConversion)(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                           D3DFORMAT target) override {
        return m_inner->CheckDeviceFormatConversion(adapter, type, source, target);
    }
    STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        HRESULT result = m_inner->GetDeviceCaps(adapter, type, caps);
        if (SUCCEEDED(result) && Answers().caps)
            Answers().caps(*caps);
        return result;
    }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) override { return m_inner->GetAdapterMonitor(adapter); }
    // The device comes behind a proxy of its own (Dx9DeviceProxy).
    STDMETHOD(CreateDevice)(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                            D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    ~Dx9Proxy() { InterlockedDecrement(&Live()); }
    IDirect3D9* m_inner;
    LONG m_references = 1;
};

// A vertex or index buffer made through the device proxy: forwards every
// call and records its locks.
template <typename I, typename Desc>
class Dx9BufferProxy final : public I {
public:
    explicit Dx9BufferProxy(I* inner) : m_inner(inner) {}
    I* Inner() const { return m_inner; }

    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(I))) {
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
        if (left == 0) {
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) override { return m_inner->GetDevice(device); }
    STDMETHOD(SetPrivateData)(REFGUID guid, const void* data, DWORD size, DWORD flags) override {
        return m_inner->SetPrivateData(guid, data, size, flags);
    }
    STDMETHOD(GetPrivateData)(REFGUID guid, void* data, DWORD* size) override {
        return m_inner->GetPrivateData(guid, data, size);
    }
    STDMETHOD(FreePrivateData)(REFGUID guid) override { return m_inner->FreePrivateData(guid); }
    STDMETHOD_(DWORD, SetPriority)(DWORD priority) override { return m_inner->SetPriority(priority); }
    STDMETHOD_(DWORD, GetPriority)() override { return m_inner->GetPriority(); }
    STDMETHOD_(void, PreLoad)() override { m_inner->PreLoad(); }
    STDMETHOD_(D3DRESOURCETYPE, GetType)() override { return m_inner->GetType(); }
    STDMETHOD(Lock)(UINT offset, UINT size, void** data, DWORD flags) override;
    STDMETHOD(Unlock)() override { return m_inner->Unlock(); }
    STDMETHOD(GetDesc)(Desc* desc) override { return m_inner->GetDesc(desc); }

private:
    ~Dx9BufferProxy() = default;
    I* m_inner;
    LONG m_references = 1;
};
using Dx9VertexBufferProxy = Dx9BufferProxy<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using Dx9IndexBufferProxy = Dx9BufferProxy<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// A query made through a device proxy: records its issues and polls.
class Dx9QueryProxy final : public IDirect3DQuery9 {
public:
    explicit Dx9QueryProxy(IDirect3DQuery9* inner) : m_inner(inner) {}
    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IDirect3DQuery9))) {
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
        if (left == 0) {
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) override { return m_inner->GetDevice(device); }
    STDMETHOD_(D3DQUERYTYPE, GetType)() override { return m_inner->GetType(); }
    STDMETHOD_(DWORD, GetDataSize)() override { return m_inner->GetDataSize(); }
    STDMETHOD(Issue)(DWORD flags) override {
        Dx9Proxy::Answers().frameCalls += 'I';
        return m_inner->Issue(flags);
    }
    STDMETHOD(GetData)(void* data, DWORD size, DWORD flags) override;

private:
    ~Dx9QueryProxy() = default;
    IDirect3DQuery9* m_inner;
    LONG m_references = 1;
};

// A device made through the proxy: forwards every call and answers what
// the test chooses instead.
class Dx9DeviceProxy final : public Dx9DeviceForward {
public:
    explicit Dx9DeviceProxy(IDirect3DDevice9* inner) : Dx9DeviceForward(inner) {}

    STDMETHOD_(HRESULT, QueryInterface)(REFIID riid, void** object) override {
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
        if (left == 0) {
            m_inner->Release();
            delete this;
        }
        return ULONG(left);
    }
    STDMETHOD(TestCooperativeLevel)() override {
        ++Dx9Proxy::Answers().cooperationTests;
        return m_inner->TestCooperativeLevel();
    }
    STDMETHOD(Present)(const RECT* source, const RECT* target, HWND window, const RGNDATA* dirty) override {
        Dx9ProxyAnswers& a = Dx9Proxy::Answers();
        ++a.presents;
        a.frameCalls += 'P';
        HRESULT result = m_inner->Present(source, target, window, dirty);
        if (a.failPresents) {
            --a.failPresents;
            return a.presentFailure;
        }
        return result;
    }
    STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* parameters) override {
        Dx9ProxyAnswers& a = Dx9Proxy::Answers();
        a.resets.push_back(*parameters);
        HRESULT result;
        if (a.failResets) {
            --a.failResets;
            result = a.resetFailure;
        } else {
            result = m_inner->Reset(parameters);
        }
        a.resetResults.push_back(result);
        return result;
    }
    STDMETHOD(SetClipPlane)(DWORD index, const float* plane) override {
        if (index >= Dx9Proxy::Answers().refuseClipPlanesFrom)
            return D3DERR_INVALIDCALL;
        return m_inner->SetClipPlane(index, plane);
    }
    STDMETHOD_(void, SetGammaRamp)(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override {
        Dx9Proxy::Answers().gammaRamps.push_back(*ramp);
        m_inner->SetGammaRamp(swapChain, flags, ramp);
    }
    STDMETHOD_(void, GetGammaRamp)(UINT swapChain, D3DGAMMARAMP* ramp) override {
        if (Dx9Proxy::Answers().answerGamma) {
            *ramp = Dx9Proxy::Answers().currentGamma;
            return;
        }
        m_inner->GetGammaRamp(swapChain, ramp);
    }
    STDMETHOD(CreateVertexDeclaration)(const D3DVERTEXELEMENT9* elements,
                                       IDirect3DVertexDeclaration9** declaration) override {
        if (FAILED(Dx9Proxy::Answers().declarationResult))
            return Dx9Proxy::Answers().declarationResult;
        return m_inner->CreateVertexDeclaration(elements, declaration);
    }

    STDMETHOD(EvictManagedResources)() override {
        ++Dx9Proxy::Answers().evictions;
        return m_inner->EvictManagedResources();
    }
    STDMETHOD(CreateVertexBuffer)(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                  HANDLE* shared) override {
        HRESULT result = BufferTry(false, length, usage, fvf, pool);
        if (SUCCEEDED(result)) {
            result = m_inner->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
            if (SUCCEEDED(result))
                *buffer = new Dx9VertexBufferProxy(*buffer);
        }
        Dx9Proxy::Answers().bufferTries.back().result = result;
        return result;
    }
    STDMETHOD(CreateIndexBuffer)(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DIndexBuffer9** buffer, HANDLE* shared) override {
        HRESULT result = BufferTry(true, length, usage, format, pool);
        if (SUCCEEDED(result)) {
            result = m_inner->CreateIndexBuffer(length, usage, format, pool, buffer, shared);
            if (SUCCEEDED(result))
                *buffer = new Dx9IndexBufferProxy(*buffer);
        }
        Dx9Proxy::Answers().bufferTries.back().result = result;
        return result;
    }
    STDMETHOD(CreateTexture)(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DTexture9** texture, HANDLE* shared) override {
        Dx9ProxyAnswers& a = Dx9Proxy::Answers();
        a.textureTries.push_back({usage, pool});
        if (a.failTextures) {
            --a.failTextures;
            return a.textureFailure;
        }
        return m_inner->CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    }
    STDMETHOD(CreateDepthStencilSurface)(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                         DWORD quality, WINBOOL discard, IDirect3DSurface9** surface,
                                         HANDLE* shared) override {
        if (Dx9Proxy::Answers().failDepths) {
            --Dx9Proxy::Answers().failDepths;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return m_inner->CreateDepthStencilSurface(width, height, format, multisample, quality, discard, surface,
                                                  shared);
    }
    STDMETHOD(CreateQuery)(D3DQUERYTYPE type, IDirect3DQuery9** query) override {
        HRESULT result = m_inner->CreateQuery(type, query);
        if (SUCCEEDED(result) && query && *query)
            *query = new Dx9QueryProxy(*query);
        return result;
    }
    STDMETHOD(SetStreamSource)(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        auto* proxy = static_cast<Dx9VertexBufferProxy*>(buffer);
        return m_inner->SetStreamSource(stream, proxy ? proxy->Inner() : nullptr, offset, stride);
    }
    STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* buffer) override {
        auto* proxy = static_cast<Dx9IndexBufferProxy*>(buffer);
        return m_inner->SetIndices(proxy ? proxy->Inner() : nullptr);
    }

private:
    static HRESULT BufferTry(bool index, UINT length, DWORD usage, DWORD format, D3DPOOL pool) {
        Dx9ProxyAnswers& a = Dx9Proxy::Answers();
        a.bufferTries.push_back({index, length, usage, format, pool, D3D_OK});
        if (a.failBuffers) {
            --a.failBuffers;
            return a.bufferFailure;
        }
        return D3D_OK;
    }
    ~Dx9DeviceProxy() = default;
    LONG m_references = 1;
};

inline HRESULT STDMETHODCALLTYPE Dx9Proxy::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    Dx9ProxyAnswers& a = Answers();
    HRESULT result;
    D3DPRESENT_PARAMETERS asked = parameters ? *parameters : D3DPRESENT_PARAMETERS{};
    if (a.failCreates) {
        --a.failCreates;
        result = a.createFailure;
    } else {
        result = m_inner->CreateDevice(adapter, type, focus, behaviour, parameters, device);
    }
    a.creates.push_back({behaviour, asked, result});
    if (SUCCEEDED(result) && device && *device)
        *device = new Dx9DeviceProxy(*device);
    return result;
}

template <typename I, typename Desc>
HRESULT STDMETHODCALLTYPE Dx9BufferProxy<I, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    Dx9Proxy::Answers().bufferLocks.push_back({this, offset, size, flags});
    return m_inner->Lock(offset, size, data, flags);
}

inline HRESULT STDMETHODCALLTYPE Dx9QueryProxy::GetData(void* data, DWORD size, DWORD flags) {
    Dx9ProxyAnswers& a = Dx9Proxy::Answers();
    a.frameCalls += 'G';
    if (!a.answerQueries)
        return m_inner->GetData(data, size, flags);
    if (a.queryBusy) {
        --a.queryBusy;
        return S_FALSE;
    }
    return a.queryAnswer;
}
