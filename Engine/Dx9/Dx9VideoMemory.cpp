#include "Dx9Adapter.h"
#include "Dx9Local.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"
#include <windows.h>
#include <initguid.h>
#include <ddraw.h>
#include <dxdiag.h>

// The 32-bit byte count ends at 4,095 MB, which leaves room for rounding
// to whole megabytes and for sums.
static constexpr uint64_t kMemoryLimit = uint64_t(4095) << 20;

static uint32_t Bounded(uint64_t bytes) { return uint32_t(bytes < kMemoryLimit ? bytes : kMemoryLimit); }

uint32_t Dx9DisplayMemoryBytes(const wchar_t* text) {
    ASSERT(text);
    // The text is the system's ("512.0 MB"): its leading whole megabytes.
    uint32_t megabytes = StrToUintW(text, nullptr, 10);
    return Bounded(uint64_t(megabytes) << 20);
}

namespace {

struct CDxDiagQuery {
    uint32_t (*parse)(const wchar_t* text);
    IDxDiagProvider* provider;
    IDxDiagContainer* root;
    IDxDiagContainer* devices;
    IDxDiagContainer* device;
    VARIANT value;
    uint32_t bytes;
};

void DxDiagSteps(void* context) {
    auto* q = static_cast<CDxDiagQuery*>(context);
    if (FAILED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                reinterpret_cast<void**>(&q->provider))) ||
        !q->provider)
        return;
    DXDIAG_INIT_PARAMS params = {};
    params.dwSize = sizeof params;
    params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    params.bAllowWHQLChecks = FALSE;
    if (FAILED(q->provider->Initialize(&params)) || FAILED(q->provider->GetRootContainer(&q->root)) || !q->root ||
        FAILED(q->root->GetChildContainer(L"DxDiag_DisplayDevices", &q->devices)) || !q->devices ||
        FAILED(q->devices->GetChildContainer(L"0", &q->device)) || !q->device ||
        FAILED(q->device->GetProp(L"szDisplayMemoryEnglish", &q->value)))
        return;
    if (q->value.vt == VT_BSTR && q->value.bstrVal)
        q->bytes = q->parse(q->value.bstrVal);
}

}  // namespace

uint32_t Dx9QueryVideoMemoryDxDiag(uint32_t (*parse)(const wchar_t* text)) {
    ASSERT(parse);
    HRESULT com = CoInitialize(nullptr);
    CDxDiagQuery q = {};
    q.parse = parse;
    VariantInit(&q.value);
    if (!Dx9RunGuarded(DxDiagSteps, &q)) {
        LogPrintfA(2, "Exception while retrieving local video memory from dxdiag.");
        q.bytes = 0;
    }
    VariantClear(&q.value);
    if (q.device)
        q.device->Release();
    if (q.devices)
        q.devices->Release();
    if (q.root)
        q.root->Release();
    if (q.provider)
        q.provider->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return q.bytes;
}

uint32_t Dx9QueryVideoMemoryDirectDraw() {
    using CreateProc = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
    HMODULE module = LoadLibraryA("ddraw.dll");
    if (!module)
        return 0;
    uint32_t bytes = 0;
    auto create = reinterpret_cast<CreateProc>(reinterpret_cast<void*>(GetProcAddress(module, "DirectDrawCreate")));
    IDirectDraw* draw = nullptr;
    if (create && SUCCEEDED(create(nullptr, &draw, nullptr)) && draw) {
        IDirectDraw7* draw7 = nullptr;
        if (SUCCEEDED(draw->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&draw7))) && draw7) {
            DDSCAPS2 caps = {};
            caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
            DWORD total = 0, available = 0;
            if (SUCCEEDED(draw7->GetAvailableVidMem(&caps, &total, &available)))
                bytes = Bounded(total);
            draw7->Release();
        }
        draw->Release();
    }
    FreeLibrary(module);
    return bytes;
}

uint32_t Dx9QueryVideoMemoryFrom(uint32_t (*parse)(const wchar_t* text)) {
    uint32_t bytes = Dx9QueryVideoMemoryDxDiag(parse);
    return bytes ? bytes : Dx9QueryVideoMemoryDirectDraw();
}

uint32_t Dx9QueryVideoMemory() { return Dx9QueryVideoMemoryFrom(Dx9DisplayMemoryBytes); }

// Begun and taken on the thread that binds Direct3D; the answer is written
// by the query's thread before it ends, and read after waiting for its end.
static HANDLE s_query;
static bool s_queryBegun;
static uint32_t s_queryBytes;

static DWORD WINAPI QueryThread(void*) {
    s_queryBytes = Dx9QueryVideoMemory();
    return 0;
}

void Dx9VideoMemoryBegin() {
    if (s_queryBegun)
        return;
    s_queryBegun = true;
    // Without a thread the query is made when the answer is wanted.
    s_query = CreateThread(nullptr, 0, QueryThread, nullptr, 0, nullptr);
}

uint32_t Dx9VideoMemoryTake() {
    if (!s_query)
        return Dx9QueryVideoMemory();
    // Messages sent to this thread's windows while it waits are answered,
    // should the provider send any; posted ones stay queued.
    while (MsgWaitForMultipleObjects(1, &s_query, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CloseHandle(s_query);
    s_query = nullptr;
    return s_queryBytes;
}
