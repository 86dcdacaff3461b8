#include "CtfLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include <new>

// The framework's objects, made in order by TsfInit and TsfAttach and
// released in the reverse order by TsfShutdown.

extern uint32_t g_ctfModeBiasAtom;

// The service draws no windows of its own: the game shows them.
constexpr DWORD kActivateUiElementsOnly = 4;

namespace {

HRESULT SystemCreate(REFCLSID clsid, REFIID iid, void** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}
HRESULT SystemQuery(IUnknown* object, REFIID iid, void** result) { return object->QueryInterface(iid, result); }
HRESULT SystemCreateDocument(ITfThreadMgr* manager, ITfDocumentMgr** document) {
    return manager->CreateDocumentMgr(document);
}
const CtfFactory kSystem = {SystemCreate, SystemQuery, SystemCreateDocument};
const CtfFactory* s_factory = &kSystem;

struct CtfState {
    bool comStarted;
    ITfThreadMgr* threadMgr;
    ITfCategoryMgr* categoryMgr;
    ITfKeystrokeMgr* keystrokeMgr;
    ITfMessagePump* messagePump;
    ITfDisplayAttributeMgr* displayAttributeMgr;
    ITfDocumentMgr* emptyDocument;
    ITfDocumentMgr* document;
    ITfInputProcessorProfiles* profiles;
    TfClientId clientId;
    bool activated;
    CoTextStoreACP* store;
    ITfContext* context;
    TfEditCookie editCookie;
    bool enabled;
} s_ctf;

template <class T>
void ReleaseOf(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

void CtfSetFactory(const CtfFactory* factory) { s_factory = factory ? factory : &kSystem; }

void TsfShutdown() {
    if (s_ctf.document && s_ctf.context)
        s_ctf.document->Pop(TF_POPF_ALL);
    ReleaseOf(s_ctf.context);
    ReleaseOf(s_ctf.store);
    ReleaseOf(s_ctf.profiles);
    ReleaseOf(s_ctf.document);
    ReleaseOf(s_ctf.emptyDocument);
    ReleaseOf(s_ctf.displayAttributeMgr);
    ReleaseOf(s_ctf.messagePump);
    ReleaseOf(s_ctf.keystrokeMgr);
    ReleaseOf(s_ctf.categoryMgr);
    if (s_ctf.threadMgr && s_ctf.activated)
        s_ctf.threadMgr->Deactivate();
    ReleaseOf(s_ctf.threadMgr);
    if (s_ctf.comStarted)
        CoUninitialize();
    s_ctf = {};
}

// One step of the start: a failure ends it, everything made so far is
// released and the input-method manager serves instead.
static uint32_t Fail(const char* what, HRESULT result) {
    LogPrintfA(2, "TsfInit(): %s failed (%08lx)", what, static_cast<unsigned long>(result));
    TsfShutdown();
    return 0;
}

uint32_t TsfInit() {
    ASSERT(!s_ctf.threadMgr);
    HRESULT result = CoInitialize(nullptr);
    if (FAILED(result))
        return Fail("CoInitialize", result);
    s_ctf.comStarted = true;
    result = s_factory->createInstance(CLSID_TF_ThreadMgr, IID_ITfThreadMgr, reinterpret_cast<void**>(&s_ctf.threadMgr));
    if (FAILED(result) || !s_ctf.threadMgr)
        return Fail("thread manager", result);
    result = s_factory->createInstance(CLSID_TF_CategoryMgr, IID_ITfCategoryMgr,
                                       reinterpret_cast<void**>(&s_ctf.categoryMgr));
    if (FAILED(result) || !s_ctf.categoryMgr)
        return Fail("category manager", result);
    TfGuidAtom atom = 0;
    if (SUCCEEDED(s_ctf.categoryMgr->RegisterGUID(GUID_NULL, &atom)))
        g_ctfModeBiasAtom = atom;
    // Without a keystroke manager keys simply go to the game.
    result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfKeystrokeMgr,
                                       reinterpret_cast<void**>(&s_ctf.keystrokeMgr));
    if (FAILED(result)) {
        s_ctf.keystrokeMgr = nullptr;
        LogPrintfA(3, "TsfInit(): no keystroke manager (%08lx)", static_cast<unsigned long>(result));
    }
    result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfMessagePump,
                                       reinterpret_cast<void**>(&s_ctf.messagePump));
    if (FAILED(result) || !s_ctf.messagePump)
        return Fail("message pump", result);
    result = s_factory->createInstance(CLSID_TF_DisplayAttributeMgr, IID_ITfDisplayAttributeMgr,
                                       reinterpret_cast<void**>(&s_ctf.displayAttributeMgr));
    if (FAILED(result) || !s_ctf.displayAttributeMgr)
        return Fail("display-attribute manager", result);
    result = s_factory->createDocumentMgr(s_ctf.threadMgr, &s_ctf.emptyDocument);
    if (FAILED(result) || !s_ctf.emptyDocument)
        return Fail("empty document manager", result);
    result = s_factory->createDocumentMgr(s_ctf.threadMgr, &s_ctf.document);
    if (FAILED(result)) {
        s_ctf.document = nullptr;
        LogPrintfA(3, "TsfInit(): no document manager (%08lx)", static_cast<unsigned long>(result));
    }
    result = s_factory->createInstance(CLSID_TF_InputProcessorProfiles, IID_ITfInputProcessorProfiles,
                                       reinterpret_cast<void**>(&s_ctf.profiles));
    if (FAILED(result) || !s_ctf.profiles)
        return Fail("input-processor profiles", result);
    return 1;
}

uint32_t TsfAttach(void* window) {
    ASSERT(s_ctf.threadMgr && !s_ctf.store);
    ITfThreadMgrEx* threadMgrEx = nullptr;
    HRESULT result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfThreadMgrEx,
                                               reinterpret_cast<void**>(&threadMgrEx));
    if (SUCCEEDED(result) && threadMgrEx) {
        result = threadMgrEx->ActivateEx(&s_ctf.clientId, kActivateUiElementsOnly);
        threadMgrEx->Release();
    } else {
        result = s_ctf.threadMgr->Activate(&s_ctf.clientId);
    }
    if (FAILED(result))
        return 0;
    s_ctf.activated = true;
    void* block = MemAlloc(sizeof(CoTextStoreACP), 0, "Ctf", __LINE__);
    s_ctf.store = new (block) CoTextStoreACP(static_cast<HWND>(window));
    if (!s_ctf.document)
        return 0;
    result = s_ctf.document->CreateContext(s_ctf.clientId, 0, static_cast<ITextStoreACP*>(s_ctf.store),
                                           &s_ctf.context, &s_ctf.editCookie);
    if (FAILED(result) || !s_ctf.context) {
        s_ctf.context = nullptr;
        return 0;
    }
    if (FAILED(s_ctf.document->Push(s_ctf.context)))
        return 0;
    return 1;
}

void TsfEnable() {
    if (s_ctf.threadMgr && s_ctf.document)
        s_ctf.threadMgr->SetFocus(s_ctf.document);
    s_ctf.enabled = true;
}

void TsfDisable() {
    if (s_ctf.threadMgr && s_ctf.emptyDocument)
        s_ctf.threadMgr->SetFocus(s_ctf.emptyDocument);
    s_ctf.enabled = false;
}

void TsfSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    if (s_ctf.store)
        s_ctf.store->SetSelectionFromControl(caret, start, end);
}

void TsfSetText(const wchar_t* text, uint32_t length) {
    if (s_ctf.store)
        s_ctf.store->SetTextFromControl(text, length);
}

void ImeSetCompositionTsf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (s_ctf.store)
        s_ctf.store->SetCompositionRect({left, top, right, bottom});
}
