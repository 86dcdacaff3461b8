#pragma once
#include "Array.h"
#include "Ctf.h"
#include "Mem.h"
#include <windows.h>
#include <msctf.h>
#include <textstor.h>

// The text store and the framework's objects: only Ctf*.cpp and the tests
// see them.

// IUnknown for an object with one interface, allocated with MemAlloc and
// built in place: the last Release runs its destructor and frees it.
template <class Derived, class Interface, const IID& kInterfaceId>
class CtfUnknown : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kInterfaceId))
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG refs = InterlockedDecrement(&m_refs);
        if (!refs) {
            Derived* self = static_cast<Derived*>(this);
            self->~Derived();
            MemFree(self);
        }
        return ULONG(refs);
    }

private:
    LONG m_refs = 1;
};

// Where the framework's objects come from; the tests replace single steps
// to stand in for a system that lacks them (null restores the system's).
struct CtfFactory {
    HRESULT (*createInstance)(REFCLSID clsid, REFIID iid, void** object);
    HRESULT (*queryInterface)(IUnknown* object, REFIID iid, void** result);
    HRESULT (*createDocumentMgr)(ITfThreadMgr* manager, ITfDocumentMgr** document);
};
void CtfSetFactory(const CtfFactory* factory);

// Called with each raw record the store posts (code 0x8004 to 0x800A and a
// heap block or null); the input layer by default.
using CtfPostProc = void (*)(uint32_t code, void* block);
void CtfSetPost(CtfPostProc post);

struct CtfAttribute {
    uint32_t requested;  // marked by a request, cleared by the retrieval
    GUID id;
    VARIANT defaultValue;
    VARIANT value;
};

class CoTextStoreACP final : public ITextStoreACP, public ITfContextOwnerCompositionSink {
public:
    explicit CoTextStoreACP(HWND window);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ITextStoreACP
    HRESULT STDMETHODCALLTYPE AdviseSink(REFIID iid, IUnknown* sink, DWORD mask) override;
    HRESULT STDMETHODCALLTYPE UnadviseSink(IUnknown* sink) override;
    HRESULT STDMETHODCALLTYPE RequestLock(DWORD flags, HRESULT* session) override;
    HRESULT STDMETHODCALLTYPE GetStatus(TS_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE QueryInsert(LONG start, LONG end, ULONG count, LONG* resultStart,
                                          LONG* resultEnd) override;
    HRESULT STDMETHODCALLTYPE GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selections,
                                           ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE SetSelection(ULONG count, const TS_SELECTION_ACP* selections) override;
    HRESULT STDMETHODCALLTYPE GetText(LONG start, LONG end, WCHAR* plain, ULONG plainCapacity, ULONG* plainCount,
                                      TS_RUNINFO* runs, ULONG runCapacity, ULONG* runCount, LONG* next) override;
    HRESULT STDMETHODCALLTYPE SetText(DWORD flags, LONG start, LONG end, const WCHAR* text, ULONG count,
                                      TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE GetFormattedText(LONG start, LONG end, IDataObject** data) override;
    HRESULT STDMETHODCALLTYPE GetEmbedded(LONG position, REFGUID service, REFIID iid, IUnknown** object) override;
    HRESULT STDMETHODCALLTYPE QueryInsertEmbedded(const GUID* service, const FORMATETC* format,
                                                  BOOL* insertable) override;
    HRESULT STDMETHODCALLTYPE InsertEmbedded(DWORD flags, LONG start, LONG end, IDataObject* data,
                                             TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG count, LONG* start,
                                                    LONG* end, TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE InsertEmbeddedAtSelection(DWORD flags, IDataObject* data, LONG* start, LONG* end,
                                                        TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE RequestSupportedAttrs(DWORD flags, ULONG count, const TS_ATTRID* ids) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsAtPosition(LONG position, ULONG count, const TS_ATTRID* ids,
                                                     DWORD flags) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsTransitioningAtPosition(LONG position, ULONG count, const TS_ATTRID* ids,
                                                                  DWORD flags) override;
    HRESULT STDMETHODCALLTYPE FindNextAttrTransition(LONG start, LONG halt, ULONG count, const TS_ATTRID* ids,
                                                     DWORD flags, LONG* next, BOOL* found, LONG* offset) override;
    HRESULT STDMETHODCALLTYPE RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE GetEndACP(LONG* end) override;
    HRESULT STDMETHODCALLTYPE GetActiveView(TsViewCookie* view) override;
    HRESULT STDMETHODCALLTYPE GetACPFromPoint(TsViewCookie view, const POINT* point, DWORD flags,
                                              LONG* position) override;
    HRESULT STDMETHODCALLTYPE GetTextExt(TsViewCookie view, LONG start, LONG end, RECT* rect,
                                         BOOL* clipped) override;
    HRESULT STDMETHODCALLTYPE GetScreenExt(TsViewCookie view, RECT* rect) override;
    HRESULT STDMETHODCALLTYPE GetWnd(TsViewCookie view, HWND* window) override;

    // ITfContextOwnerCompositionSink
    HRESULT STDMETHODCALLTYPE OnStartComposition(ITfCompositionView* composition, BOOL* ok) override;
    HRESULT STDMETHODCALLTYPE OnUpdateComposition(ITfCompositionView* composition, ITfRange* range) override;
    HRESULT STDMETHODCALLTYPE OnEndComposition(ITfCompositionView* composition) override;

    // The edit control's side, each under a read-write lock of its own.
    void SetSelectionFromControl(uint32_t caret, uint32_t start, uint32_t end);
    void SetTextFromControl(const wchar_t* text, uint32_t length);
    void SetCompositionRect(const RECT& rect) { m_compositionRect = rect; }
    // One display attribute (0-5, else 6) for the characters of a range
    // inside the composition.
    void SetAttribute(LONG start, LONG length, uint32_t attribute);
    // The composition snapshot block (Ime.h layout) with one clause per run
    // of equal attribute inside the composition. Freed by the receiver.
    void* CompositionSnapshot() const;

    uint32_t Length() const { return m_text.Count() - 1; }
    const wchar_t* Text() const { return m_text.Data(); }
    LONG SelectionStart() const { return m_selStart; }
    LONG SelectionEnd() const { return m_selEnd; }
    bool CompositionActive() const { return m_compositionActive; }
    LONG CompositionStart() const { return m_compositionStart; }
    LONG CompositionLength() const { return m_compositionLength; }

private:
    ~CoTextStoreACP();
    bool CanRead() const { return (m_lock & TS_LF_READ) == TS_LF_READ; }
    bool CanWrite() const { return (m_lock & TS_LF_READWRITE) == TS_LF_READWRITE; }
    void Grant(DWORD flags, HRESULT* session);
    void Replace(LONG start, LONG end, const WCHAR* text, ULONG count);
    void MarkAttributes(ULONG count, const TS_ATTRID* ids, bool defaults);

    LONG m_refs = 1;
    HWND m_window;
    ITextStoreACPSink* m_sink = nullptr;
    DWORD m_sinkMask = 0;
    IUnknown* m_sinkIdentity = nullptr;
    DWORD m_lock = 0;
    bool m_pendingWrite = false;
    bool m_textChanged = false;
    Array<wchar_t> m_text{256};  // terminated; the terminator is counted
    LONG m_selStart = 0;
    LONG m_selEnd = 0;
    TsActiveSelEnd m_activeEnd = TS_AE_END;
    bool m_interim = false;
    bool m_compositionActive = false;
    wchar_t m_held[256] = {};
    uint32_t m_heldLength = 0;
    LONG m_compositionStart = 0;
    LONG m_compositionLength = 0;
    bool m_attributesChanged = false;
    uint8_t m_characterAttributes[256] = {};  // from the composition's start
    CtfAttribute m_attributes[3];
    RECT m_compositionRect = {};
};

// The UI-less interfaces of text services' candidate and reading windows
// (not in the compiler's headers).
struct ITfCandidateListUIElement : ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr** manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) = 0;
};
struct ITfReadingInformationUIElement : ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContext(ITfContext** context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL* vertical) = 0;
};
struct ITfCandidateListUIElementBehavior : ITfCandidateListUIElement {
    virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Finalize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};
extern const IID kIidCandidateListUIElement;
extern const IID kIidReadingInformationUIElement;
constexpr DWORD kCandidateStringsChanged = 0x8;  // TF_CLUIE_STRING

// What the framework's sinks share: the game draws the service's windows
// unless show-IME-UI is set; nothing is posted while shutting down.
struct CtfFlags {
    bool showImeUi;
    bool shuttingDown;
    uint32_t candidateElements;
    bool candidatesPosted;
    uint32_t vertical;
    uint32_t second = 1;
    LANGID language;
    DWORD candidateElement;  // the id of the last candidate list begun
};
extern CtfFlags g_ctfFlags;
void CtfPost(uint32_t code, void* block);

// A data object holding a copy of the text as CF_UNICODETEXT; null when
// global memory runs out.
IDataObject* CtfDataObjectCreate(const wchar_t* text, uint32_t length);

// The Text Services Framework's language kind of a language id (as the
// IME input's: 1 Korean, 2 and 3 Chinese, 4 Japanese, else 0).
uint32_t CtfLanguageKind(LANGID language);

// The UI-element sink: candidate lists and reading strings of the service
// become the IME's candidate pages and reading blocks.
class CtfUiSink final : public CtfUnknown<CtfUiSink, ITfUIElementSink, IID_ITfUIElementSink> {
public:
    explicit CtfUiSink(ITfUIElementMgr* manager);
    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, BOOL* show) override;
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override;
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override;

private:
    friend CtfUnknown;
    ~CtfUiSink();
    ITfUIElementMgr* m_manager;
};

// The open state or language changed: posts the status record (0x8004,
// type 8) while input is enabled.
void CtfStatusChanged();

// Sinks on the global compartments that hold the open state; the owner's
// callback gets the changed compartment.
class CtfCompartment final : public CtfUnknown<CtfCompartment, ITfCompartmentEventSink, IID_ITfCompartmentEventSink> {
public:
    explicit CtfCompartment(void (*changed)(REFGUID compartment));
    HRESULT STDMETHODCALLTYPE OnChange(REFGUID compartment) override;
    // Advises on each compartment of the manager (earlier ones are left).
    void Set(ITfCompartmentMgr* manager, const GUID* const* compartments, uint32_t count);
    void Clear();

private:
    friend CtfUnknown;
    ~CtfCompartment();
    struct Entry {
        GUID id;
        ITfCompartment* compartment;
        DWORD cookie;  // 0xFFFFFFFF: none
    };
    void (*m_changed)(REFGUID compartment);
    Array<Entry> m_entries;
};

// The profile-activation sink: a keyboard profile that becomes active sets
// the language and the second flag.
class CtfProfileSink final : public CtfUnknown<CtfProfileSink, ITfInputProcessorProfileActivationSink,
                                                IID_ITfInputProcessorProfileActivationSink> {
public:
    HRESULT STDMETHODCALLTYPE OnActivated(DWORD type, LANGID language, REFCLSID clsid, REFGUID category,
                                          REFGUID profile, HKL layout, DWORD flags) override;

private:
    friend CtfUnknown;
    ~CtfProfileSink() = default;
};
// Set again after each activation.
void CtfCompartmentsReset();
