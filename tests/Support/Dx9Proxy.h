#pragma once
#include <windows.h>
#include <d3d9.h>
#include "Dx9DeviceForward.h"
#include <cstdint>
#include <cstring>
#include <functional>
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

private:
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
