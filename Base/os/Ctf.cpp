/*
 * Keeps every Text Services Framework object in one file-static record (s_ctf) and drives the
 * framework through it. TsfInit makes the managers through a replaceable factory and registers the
 * UI-element and profile-activation sinks. TsfAttach activates the thread manager, builds the text
 * store for a window, creates and pushes its context, and advises the compartment and edit sinks.
 * TsfShutdown unadvises and releases in roughly the reverse order, and it is also the cleanup path
 * of any failed init step. The remaining entry points forward edit-control changes to the store,
 * steer the active candidate list, and route messages and keys through the framework's pump and
 * keystroke manager.
 */
#include "CtfLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "OsInput.h"
#include <new>

// The framework's objects, made in order by TsfInit and TsfAttach and
// released in the reverse order by TsfShutdown.

extern uint32_t g_ctfModeBiasAtom;

// The service draws no windows of its own: the game shows them.
constexpr DWORD kActivateUiElementsOnly = 4;

namespace {

// The system's creation step: an in-process COM object with no aggregation.
HRESULT SystemCreate(REFCLSID clsid, REFIID iid, void** object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}
HRESULT SystemQuery(IUnknown* object, REFIID iid, void** result) { return object->QueryInterface(iid, result); }
HRESULT SystemCreateDocument(ITfThreadMgr* manager, ITfDocumentMgr** document) {
    return manager->CreateDocumentMgr(document);
}
// The default factory; s_factory points here unless CtfSetFactory installs another.
const CtfFactory kSystem = {SystemCreate, SystemQuery, SystemCreateDocument};
const CtfFactory* s_factory = &kSystem;

// Static, so it starts zeroed, and TsfShutdown zeroes it again; a null member therefore means not
// made or already released, which ReleaseOf and the many null checks rely on.
struct CtfState {
    // Set only after CoInitialize succeeded, so shutdown pairs it with exactly one CoUninitialize.
    bool comStarted;
    ITfThreadMgr* threadMgr;
    ITfCategoryMgr* categoryMgr;
    ITfKeystrokeMgr* keystrokeMgr;
    ITfMessagePump* messagePump;
    ITfDisplayAttributeMgr* displayAttributeMgr;
    // Gets the focus while input is disabled, so the service stops editing the store while the
    // game's context stays pushed.
    ITfDocumentMgr* emptyDocument;
    ITfDocumentMgr* document;
    ITfInputProcessorProfiles* profiles;
    TfClientId clientId;
    // Set only when Activate or ActivateEx succeeded; shutdown calls Deactivate only then.
    bool activated;
    CoTextStoreACP* store;
    ITfContext* context;
    TfEditCookie editCookie;
    // PostStatus posts nothing while this is false.
    bool enabled;
    ITfUIElementMgr* uiElementMgr;
    CtfUiSink* uiSink;
    // Each cookie is what the matching AdviseSink returned and is handed back to UnadviseSink at
    // shutdown.
    DWORD uiSinkCookie;
    ITfTextEditSink* editSink;
    DWORD editSinkCookie;
    CtfProfileSink* profileSink;
    DWORD profileSinkCookie;
    // Made by TsfAttach; until then CtfCompartmentsReset does nothing.
    CtfCompartment* compartments;
} s_ctf;

// Nulls the pointer after releasing it, so a second shutdown, or one after a partial init,
// releases nothing twice.
template <class T>
void ReleaseOf(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

// Passing null puts the system factory back.
void CtfSetFactory(const CtfFactory* factory) { s_factory = factory ? factory : &kSystem; }

void CtfStatusChanged();

static const IID kIidCandidateBehavior = {0x85FAD185, 0x58CE, 0x497A, {0x94, 0x60, 0x35, 0x53, 0x66, 0xB6, 0x4B, 0x9A}};
static const IID kIidCompositionServices = {0x86462810, 0x593B, 0x4916, {0x97, 0x64, 0x19, 0xC0, 0x8E, 0x9C, 0xE1, 0x10}};
static const GUID kKoreanOpenCompartment = {0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
static const GUID kKeyboardOpenClose = {0x58273AAD, 0x01BB, 0x4164, {0x95, 0xC6, 0x75, 0x5B, 0xA0, 0xB5, 0x16, 0x2D}};

namespace {

// After every edit: the display attributes of the edited ranges, then the
// composition snapshot.
class CtfEditSink final : public CtfUnknown<CtfEditSink, ITfTextEditSink, IID_ITfTextEditSink> {
public:
    HRESULT STDMETHODCALLTYPE OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) override;
};

// The display attribute (bAttr) a property value names, or 6.
uint32_t AttributeOf(const VARIANT& value) {
    // The VT_I4 value is a GUID atom: the category manager turns it into the display-attribute
    // GUID, the display-attribute manager gives that GUID's info, and its bAttr is returned only
    // when it lies in 0..5. Any failed step, or TF_ATTR_OTHER (-1), yields 6.
    if (value.vt != VT_I4 || !s_ctf.categoryMgr || !s_ctf.displayAttributeMgr)
        return 6;
    GUID guid;
    if (FAILED(s_ctf.categoryMgr->GetGUID(TfGuidAtom(value.lVal), &guid)))
        return 6;
    ITfDisplayAttributeInfo* info = nullptr;
    CLSID owner;
    if (FAILED(s_ctf.displayAttributeMgr->GetDisplayAttributeInfo(guid, &info, &owner)) || !info)
        return 6;
    TF_DISPLAYATTRIBUTE attribute = {};
    HRESULT result = info->GetAttributeInfo(&attribute);
    // Released before the result is checked, so the info object is dropped on both outcomes.
    info->Release();
    return SUCCEEDED(result) && attribute.bAttr >= 0 && attribute.bAttr <= 5 ? uint32_t(attribute.bAttr) : 6;
}

// Asks the edit record for the ranges whose text or attribute property changed. Each range's
// attribute value is read under the sink's cookie, the range is turned into ACP offsets, and the
// attribute is stored over those characters. The snapshot is posted afterwards even when no range
// was found.
HRESULT CtfEditSink::OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) {
    if (!s_ctf.store || !context || !record)
        return S_OK;
    ITfProperty* property = nullptr;
    const GUID* properties[1] = {&GUID_PROP_ATTRIBUTE};
    IEnumTfRanges* ranges = nullptr;
    if (SUCCEEDED(context->GetProperty(GUID_PROP_ATTRIBUTE, &property)) && property &&
        SUCCEEDED(record->GetTextAndPropertyUpdates(TF_GTP_INCL_TEXT, properties, 1, &ranges)) && ranges) {
        ITfRange* range = nullptr;
        // Next returns S_FALSE when the ranges run out, which ends the loop.
        while (ranges->Next(1, &range, nullptr) == S_OK && range) {
            VARIANT value;
            VariantInit(&value);
            ITfRangeACP* acp = nullptr;
            LONG start = 0, length = 0;
            // A range whose value, ACP interface or extent fails is skipped, but it is still
            // released below.
            if (SUCCEEDED(property->GetValue(cookie, range, &value)) &&
                SUCCEEDED(range->QueryInterface(IID_ITfRangeACP, reinterpret_cast<void**>(&acp))) && acp &&
                SUCCEEDED(acp->GetExtent(&start, &length)))
                s_ctf.store->SetAttribute(start, length, AttributeOf(value));
            if (acp)
                acp->Release();
            // VariantInit above leaves the value VT_EMPTY, so clearing it is harmless even when
            // GetValue failed.
            VariantClear(&value);
            range->Release();
            range = nullptr;
        }
    }
    if (ranges)
        ranges->Release();
    if (property)
        property->Release();
    // Posted after the attributes were set, so the snapshot carries this edit's clauses; the block
    // goes to CtfPost.
    CtfPost(0x8005, s_ctf.store->CompositionSnapshot());
    return S_OK;
}

// The open state the service keeps in its compartments: Korean in its own.
uint32_t CompartmentOpen(LANGID language) {
    // Reads the global compartment that holds the open state. Korean keeps its own compartment,
    // where only 1 counts as open; the others count any nonzero value. For example, a value of 2
    // gives 0 under Korean and 1 under Japanese. A missing manager or compartment leaves the value
    // VT_EMPTY and gives 0.
    ITfCompartmentMgr* manager = nullptr;
    if (!s_ctf.threadMgr || FAILED(s_ctf.threadMgr->GetGlobalCompartment(&manager)) || !manager)
        return 0;
    ITfCompartment* compartment = nullptr;
    VARIANT value;
    VariantInit(&value);
    bool korean = PRIMARYLANGID(language) == LANG_KOREAN;
    if (SUCCEEDED(manager->GetCompartment(korean ? kKoreanOpenCompartment : kKeyboardOpenClose, &compartment)) &&
        compartment) {
        compartment->GetValue(&value);
        compartment->Release();
    }
    manager->Release();
    uint32_t open = value.vt == VT_I4 && (korean ? value.lVal == 1 : value.lVal != 0) ? 1 : 0;
    VariantClear(&value);
    return open;
}

// Builds a zeroed heap record of kind kOsInputImeMode from the open state and the language kind,
// then hands it to CtfPost as code 0x8004.
void PostStatus() {
    if (!s_ctf.enabled)
        return;
    // Set by TsfInit from the current language and later by the profile-activation sink.
    LANGID language = g_ctfFlags.language;
    auto* record = static_cast<OsInputRecord*>(MemAlloc(sizeof(OsInputRecord), kMemZero, "Ctf", __LINE__));
    *record = {kOsInputImeMode, 1, 0, CompartmentOpen(language), CtfLanguageKind(language), 0};
    CtfPost(0x8004, record);
}

}  // namespace

// The entry point the compartment and profile sinks call.
void CtfStatusChanged() { PostStatus(); }

// Clear comes first because Set only adds entries; both open-state compartments are then advised
// again through the current global compartment manager. TsfAttach calls this once, and the profile
// sink calls it after each activation.
void CtfCompartmentsReset() {
    if (!s_ctf.compartments || !s_ctf.threadMgr)
        return;
    s_ctf.compartments->Clear();
    ITfCompartmentMgr* manager = nullptr;
    if (FAILED(s_ctf.threadMgr->GetGlobalCompartment(&manager)) || !manager)
        return;
    static const GUID* const kCompartments[] = {&kKeyboardOpenClose, &kKoreanOpenCompartment};
    s_ctf.compartments->Set(manager, kCompartments, 2);
    manager->Release();
}

// shuttingDown is set first, so sinks that fire during the teardown post nothing. Each sink is
// unadvised before it is released, the context is popped before it and the store are released, and
// the thread manager is deactivated before its release. COM is uninitialized last. Because every
// step checks its pointer, any partial state can be torn down, and the zeroed record lets TsfInit
// run again.
void TsfShutdown() {
    g_ctfFlags.shuttingDown = true;
    ITfSource* source = nullptr;
    if (s_ctf.editSink && s_ctf.context &&
        SUCCEEDED(s_ctf.context->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source) {
        source->UnadviseSink(s_ctf.editSinkCookie);
        source->Release();
    }
    ReleaseOf(s_ctf.editSink);
    // Reset so the next condition starts from a null source.
    source = nullptr;
    if (s_ctf.uiSink && s_ctf.threadMgr &&
        SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source) {
        source->UnadviseSink(s_ctf.uiSinkCookie);
        source->Release();
    }
    ReleaseOf(s_ctf.uiSink);
    ReleaseOf(s_ctf.uiElementMgr);
    if (s_ctf.compartments)
        s_ctf.compartments->Clear();
    ReleaseOf(s_ctf.compartments);
    source = nullptr;
    if (s_ctf.profileSink && s_ctf.threadMgr &&
        SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source) {
        source->UnadviseSink(s_ctf.profileSinkCookie);
        source->Release();
    }
    ReleaseOf(s_ctf.profileSink);
    // Popped only when a context exists.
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
    // A fresh CtfFlags restores second to 1 and clears the language and candidate fields.
    g_ctfFlags = CtfFlags();
}

// One step of the start: a failure ends it, everything made so far is
// released and the input-method manager serves instead.
static uint32_t Fail(const char* what, HRESULT result) {
    LogPrintfA(2, "TsfInit(): %s failed (%08lx)", what, static_cast<unsigned long>(result));
    TsfShutdown();
    return 0;
}

// Must not run twice without a shutdown in between. The thread manager comes first because the
// keystroke manager, pump, documents and sources are all taken from it. A failed required step
// returns 0 through Fail, which has already torn everything down.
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
    // The atom is stored only on success; otherwise g_ctfModeBiasAtom keeps its earlier value.
    if (SUCCEEDED(s_ctf.categoryMgr->RegisterGUID(GUID_NULL, &atom)))
        g_ctfModeBiasAtom = atom;
    // Without a keystroke manager keys simply go to the game.
    result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfKeystrokeMgr,
                                       reinterpret_cast<void**>(&s_ctf.keystrokeMgr));
    // Not fatal: the pointer is nulled because a failed query may leave the output set, and
    // TsfKeyDown and TsfKeyUp then return false.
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
    // This document holds the game's context; without it TsfInit still succeeds, but TsfAttach
    // returns 0.
    result = s_factory->createDocumentMgr(s_ctf.threadMgr, &s_ctf.document);
    if (FAILED(result)) {
        s_ctf.document = nullptr;
        LogPrintfA(3, "TsfInit(): no document manager (%08lx)", static_cast<unsigned long>(result));
    }
    // If the UI-element manager is missing, result is failed and init stops at the check below. If
    // the source query succeeds with a null source, no sink is made and init continues.
    result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfUIElementMgr,
                                       reinterpret_cast<void**>(&s_ctf.uiElementMgr));
    ITfSource* source = nullptr;
    if (SUCCEEDED(result))
        result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfSource, reinterpret_cast<void**>(&source));
    if (SUCCEEDED(result) && source) {
        // Placement into MemAlloc memory, because CtfUnknown's last Release runs the destructor
        // and calls MemFree; the object starts with the one reference s_ctf holds.
        s_ctf.uiSink = new (MemAlloc(sizeof(CtfUiSink), 0, "Ctf", __LINE__)) CtfUiSink(s_ctf.uiElementMgr);
        result = source->AdviseSink(IID_ITfUIElementSink, static_cast<ITfUIElementSink*>(s_ctf.uiSink),
                                    &s_ctf.uiSinkCookie);
        source->Release();
    }
    if (FAILED(result))
        return Fail("UI-element sink", result);
    result = s_factory->createInstance(CLSID_TF_InputProcessorProfiles, IID_ITfInputProcessorProfiles,
                                       reinterpret_cast<void**>(&s_ctf.profiles));
    if (FAILED(result) || !s_ctf.profiles)
        return Fail("input-processor profiles", result);
    LANGID language = 0;
    if (SUCCEEDED(s_ctf.profiles->GetCurrentLanguage(&language)))
        g_ctfFlags.language = language;
    source = nullptr;
    // A second source is queried because the first was released after the UI-element advise.
    result = s_factory->queryInterface(s_ctf.threadMgr, IID_ITfSource, reinterpret_cast<void**>(&source));
    if (SUCCEEDED(result) && source) {
        s_ctf.profileSink = new (MemAlloc(sizeof(CtfProfileSink), 0, "Ctf", __LINE__)) CtfProfileSink;
        result = source->AdviseSink(IID_ITfInputProcessorProfileActivationSink,
                                    static_cast<ITfInputProcessorProfileActivationSink*>(s_ctf.profileSink),
                                    &s_ctf.profileSinkCookie);
        source->Release();
    }
    if (FAILED(result))
        return Fail("profile-activation sink", result);
    return 1;
}

// Needs a successful TsfInit and no store yet. ActivateEx with the UI-elements-only flag is
// preferred; Activate is the fallback when ITfThreadMgrEx is missing. Only the edit sink is
// optional: if advising it fails, 1 is still returned.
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
    // The store mirrors the window's edit text, and the context below is created on it.
    s_ctf.store = new (block) CoTextStoreACP(static_cast<HWND>(window));
    if (!s_ctf.document)
        return 0;
    result = s_ctf.document->CreateContext(s_ctf.clientId, 0, static_cast<ITextStoreACP*>(s_ctf.store),
                                           &s_ctf.context, &s_ctf.editCookie);
    if (FAILED(result) || !s_ctf.context) {
        s_ctf.context = nullptr;
        return 0;
    }
    // Pushing makes this context the one the service edits whenever this document has the focus.
    if (FAILED(s_ctf.document->Push(s_ctf.context)))
        return 0;
    // A lambda without captures converts to the plain function pointer CtfCompartment takes, so
    // every open-state change posts a status record.
    s_ctf.compartments = new (MemAlloc(sizeof(CtfCompartment), 0, "Ctf", __LINE__))
        CtfCompartment([](REFGUID) { CtfStatusChanged(); });
    CtfCompartmentsReset();
    ITfSource* source = nullptr;
    if (SUCCEEDED(s_ctf.context->QueryInterface(IID_ITfSource, reinterpret_cast<void**>(&source))) && source) {
        s_ctf.editSink = new (MemAlloc(sizeof(CtfEditSink), 0, "Ctf", __LINE__)) CtfEditSink;
        // Released at once on failure, so shutdown never unadvises a cookie that was never issued.
        if (FAILED(source->AdviseSink(IID_ITfTextEditSink, s_ctf.editSink, &s_ctf.editSinkCookie)))
            ReleaseOf(s_ctf.editSink);
        source->Release();
    }
    return 1;
}

// The focus goes to the game's document so keys reach the service. enabled is set before
// PostStatus, which returns early while it is false.
void TsfEnable() {
    if (s_ctf.threadMgr && s_ctf.document)
        s_ctf.threadMgr->SetFocus(s_ctf.document);
    s_ctf.enabled = true;
    PostStatus();
}

// No status is posted here; PostStatus stays silent until the next TsfEnable.
void TsfDisable() {
    if (s_ctf.threadMgr && s_ctf.emptyDocument)
        s_ctf.threadMgr->SetFocus(s_ctf.emptyDocument);
    s_ctf.enabled = false;
}

// Before TsfAttach there is no store, and the call does nothing.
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

// Looks up the last candidate list begun by its element id and selects index through the behavior
// interface. If the element lacks that interface, nothing happens.
void TsfSelectCandidate(uint32_t index) {
    ITfCandidateListUIElementBehavior* behavior = nullptr;
    ITfUIElement* element = nullptr;
    if (!s_ctf.uiElementMgr || FAILED(s_ctf.uiElementMgr->GetUIElement(g_ctfFlags.candidateElement, &element)) ||
        !element)
        return;
    if (SUCCEEDED(element->QueryInterface(kIidCandidateBehavior, reinterpret_cast<void**>(&behavior))) && behavior) {
        behavior->SetSelection(index);
        behavior->Release();
    }
    element->Release();
}

// Abort closes the list without committing any candidate.
void TsfCloseCandidates() {
    ITfCandidateListUIElementBehavior* behavior = nullptr;
    ITfUIElement* element = nullptr;
    if (!s_ctf.uiElementMgr || FAILED(s_ctf.uiElementMgr->GetUIElement(g_ctfFlags.candidateElement, &element)) ||
        !element)
        return;
    if (SUCCEEDED(element->QueryInterface(kIidCandidateBehavior, reinterpret_cast<void**>(&behavior))) && behavior) {
        behavior->Abort();
        behavior->Release();
    }
    element->Release();
}

// A null composition makes TerminateComposition end every composition of the context.
void TsfEndComposition() {
    ITfContextOwnerCompositionServices* services = nullptr;
    if (!s_ctf.context ||
        FAILED(s_ctf.context->QueryInterface(kIidCompositionServices, reinterpret_cast<void**>(&services))) ||
        !services)
        return;
    services->TerminateComposition(nullptr);
    services->Release();
}

// An unchanged value returns early; otherwise any running composition is ended before the flag
// switches.
void TsfSetShowImeUi(uint32_t show) {
    if (g_ctfFlags.showImeUi == (show != 0))
        return;
    TsfEndComposition();
    g_ctfFlags.showImeUi = show != 0;
}

// Returns 1 only when a message was taken; a missing pump or a failed call gives 0.
uint32_t TsfPeekMessage(void* msg) {
    ASSERT(msg);
    BOOL result = FALSE;
    // Removed as it is taken: the caller's loop would see it again.
    if (!s_ctf.messagePump ||
        FAILED(s_ctf.messagePump->PeekMessageA(static_cast<MSG*>(msg), nullptr, 0, 0, PM_REMOVE, &result)))
        return 0;
    return result ? 1 : 0;
}

// Gives GetMessage's own results (0 for WM_QUIT, nonzero otherwise) and -1 when the pump is
// missing or the call fails, the same value GetMessage uses for an error.
uint32_t TsfGetMessage(void* msg) {
    ASSERT(msg);
    BOOL result = FALSE;
    if (!s_ctf.messagePump ||
        FAILED(s_ctf.messagePump->GetMessageA(static_cast<MSG*>(msg), nullptr, 0, 0, &result)))
        return uint32_t(-1);
    return uint32_t(result);
}

// TestKeyDown asks first; the key is sent to KeyDown only if the service says it would eat it, and
// true is returned only if KeyDown then eats it. Without a keystroke manager the key stays with
// the game.
bool TsfKeyDown(const void* msg) {
    auto* m = static_cast<const MSG*>(msg);
    BOOL eaten = FALSE;
    if (!s_ctf.keystrokeMgr || FAILED(s_ctf.keystrokeMgr->TestKeyDown(m->wParam, m->lParam, &eaten)) || !eaten)
        return false;
    return SUCCEEDED(s_ctf.keystrokeMgr->KeyDown(m->wParam, m->lParam, &eaten)) && eaten;
}

// Same two-step test and delivery as TsfKeyDown, for key releases.
bool TsfKeyUp(const void* msg) {
    auto* m = static_cast<const MSG*>(msg);
    BOOL eaten = FALSE;
    if (!s_ctf.keystrokeMgr || FAILED(s_ctf.keystrokeMgr->TestKeyUp(m->wParam, m->lParam, &eaten)) || !eaten)
        return false;
    return SUCCEEDED(s_ctf.keystrokeMgr->KeyUp(m->wParam, m->lParam, &eaten)) && eaten;
}
