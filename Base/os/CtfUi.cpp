/*
 * Lets the game draw the text service's candidate lists and reading strings itself. BeginUIElement
 * hides candidate and reading elements when the IME UI is not to be shown, counting open candidate
 * elements and picking the layout direction. UpdateUIElement reads the element's current page or
 * string into a MemAlloc block and posts it through CtfPost. EndUIElement posts a closing code
 * when the last candidate element ends or when a reading element ends. The state these share lives
 * in g_ctfFlags.
 */
#include "CtfLocal.h"
#include "EdError.h"
#include "Ime.h"
#include "ImeLocal.h"
#include "Mem.h"
#include <cstring>

// Candidate lists and reading strings of the text service, shown by the
// game: each element's window is hidden and its content posted to the
// input layer as the IME's records.

const IID kIidCandidateListUIElement = {0xEA1EA138, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
const IID kIidReadingInformationUIElement = {0xEA1EA139, 0x19DF, 0x11D7, {0xA6, 0xD2, 0x00, 0x06, 0x5B, 0x84, 0x43, 0x5C}};
// A simplified Chinese service whose candidates run across.
static const GUID kHorizontalChineseElement = {0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};

CtfFlags g_ctfFlags;

void CtfPost(uint32_t code, void* block);

// Holds a reference to the manager for the sink's lifetime.
CtfUiSink::CtfUiSink(ITfUIElementMgr* manager) : m_manager(manager) {
    if (m_manager)
        m_manager->AddRef();
}

CtfUiSink::~CtfUiSink() {
    if (m_manager)
        m_manager->Release();
}

// The element's interface of the given kind, or null.
template <class T>
static T* ElementAs(ITfUIElementMgr* manager, DWORD id, REFIID iid) {
    // Returns a new reference that the caller releases, or null when the element is missing or of
    // another kind; the plain element reference is released here.
    ITfUIElement* element = nullptr;
    if (!manager || FAILED(manager->GetUIElement(id, &element)) || !element)
        return nullptr;
    T* typed = nullptr;
    if (FAILED(element->QueryInterface(iid, reinterpret_cast<void**>(&typed))))
        typed = nullptr;
    element->Release();
    return typed;
}

// Content is posted only while the service's own UI is not shown and shutdown has not begun.
static bool Posting() { return !g_ctfFlags.showImeUi && !g_ctfFlags.shuttingDown; }

// Returns 1 for a vertical candidate layout. Chinese and Japanese run down, except simplified
// Chinese whose element GUID is kHorizontalChineseElement; other languages run across.
static uint32_t VerticalFor(ITfUIElement* element) {
    LANGID language = g_ctfFlags.language;
    uint32_t primary = PRIMARYLANGID(language);
    if (primary == LANG_CHINESE && SUBLANGID(language) == SUBLANG_CHINESE_SIMPLIFIED) {
        GUID guid = {};
        return SUCCEEDED(element->GetGUID(&guid)) && IsEqualGUID(guid, kHorizontalChineseElement) ? 0 : 1;
    }
    return primary == LANG_CHINESE || primary == LANG_JAPANESE ? 1 : 0;
}

// While showImeUi is set, every element is shown. Otherwise candidate and reading elements are
// hidden and other kinds stay shown; the candidate count here pairs with the decrement in
// EndUIElement.
HRESULT CtfUiSink::BeginUIElement(DWORD id, BOOL* show) {
    if (!show)
        return E_INVALIDARG;
    *show = TRUE;
    if (g_ctfFlags.showImeUi)
        return S_OK;
    if (auto* candidates = ElementAs<ITfCandidateListUIElement>(m_manager, id, kIidCandidateListUIElement)) {
        *show = FALSE;
        ++g_ctfFlags.candidateElements;
        g_ctfFlags.candidateElement = id;
        g_ctfFlags.vertical = VerticalFor(candidates);
        candidates->Release();
    } else if (auto* reading = ElementAs<ITfReadingInformationUIElement>(m_manager, id,
                                                                         kIidReadingInformationUIElement)) {
        *show = FALSE;
        reading->Release();
    }
    return S_OK;
}

// Fixed pages from 0: 10 candidates when a page of the service holds 10 or
// more, else 9.
static void Paginate(ITfCandidateListUIElement* list, UINT count) {
    // Gives up when the service reports more pages than candidates plus one.
    UINT pages = 0;
    if (FAILED(list->GetPageIndex(nullptr, 0, &pages)) || pages > count + 1)
        return;
    // For example, 23 candidates with a service page of 10 give pages starting at 0, 10 and 20;
    // with only 9-candidate pages they start at 0, 9 and 18. An empty list gets one page.
    UINT size = 9;
    if (pages) {
        UINT* starts = static_cast<UINT*>(MemAlloc(pages * sizeof(UINT), 0, "Ctf", __LINE__));
        if (SUCCEEDED(list->GetPageIndex(starts, pages, &pages))) {
            for (UINT i = 0; i < pages; ++i) {
                UINT end = i + 1 < pages ? starts[i + 1] : count;
                if (end >= starts[i] && end - starts[i] >= 10)
                    size = 10;
            }
        }
        MemFree(starts);
    }
    UINT n = count ? (count + size - 1) / size : 1;
    UINT* starts = static_cast<UINT*>(MemAlloc(n * sizeof(UINT), 0, "Ctf", __LINE__));
    for (UINT i = 0; i < n; ++i)
        starts[i] = i * size;
    list->SetPageIndex(starts, n);
    MemFree(starts);
}

// Posts only the current page: its compacted strings, each followed by a zero, after an
// ImeCandidateHeader in a fixed-size block. Pages are rebuilt first when the strings changed. The
// first post after an element opens uses one code and later posts another, until EndUIElement
// clears candidatesPosted.
static void PostCandidates(ITfCandidateListUIElement* list) {
    DWORD flags = 0;
    UINT count = 0;
    list->GetUpdatedFlags(&flags);
    if (FAILED(list->GetCount(&count)))
        return;
    if (flags & kCandidateStringsChanged)
        Paginate(list, count);
    UINT selection = 0;
    // Uses -1 when the service reports no selection.
    int32_t selected = SUCCEEDED(list->GetSelection(&selection)) ? int32_t(selection) : -1;
    UINT page = 0, pages = 0;
    if (FAILED(list->GetCurrentPage(&page)) || FAILED(list->GetPageIndex(nullptr, 0, &pages)) || !pages ||
        page >= pages || pages > count + 1)
        return;
    UINT* starts = static_cast<UINT*>(MemAlloc(pages * sizeof(UINT), 0, "Ctf", __LINE__));
    HRESULT got = list->GetPageIndex(starts, pages, &pages);
    UINT start = starts[page], end = page + 1 < pages ? starts[page + 1] : count;
    MemFree(starts);
    if (FAILED(got) || start > count || end < start)
        return;
    end = end > count ? count : end;
    // At most kImeCandidatePageMax strings are posted from one page.
    UINT shown = end - start < kImeCandidatePageMax ? end - start : kImeCandidatePageMax;
    auto* block = static_cast<uint8_t*>(MemAlloc(kImeCandidateBlockBytes, kMemZero, "Ctf", __LINE__));
    auto* out = reinterpret_cast<wchar_t*>(block + sizeof(ImeCandidateHeader));
    uint32_t bytes = 0;
    for (UINT i = 0; i < shown; ++i) {
        BSTR text = nullptr;
        uint32_t n = 0;
        if (SUCCEEDED(list->GetString(start + i, &text)) && text)
            n = ImeCompactString(out, text, SysStringLen(text));
        else
            out[0] = 0;
        SysFreeString(text);
        out += n + 1;
        bytes += (n + 1) * 2;
    }
    // Gives the selection relative to the page start, or -1 when it is off this page; for example,
    // start 10 and selection 13 give 3.
    int32_t within = selected >= int32_t(start) && selected < int32_t(start + shown) ? selected - int32_t(start) : -1;
    // The slot count is never below 9, even on a short last page.
    ImeCandidateHeader header = {g_ctfFlags.vertical, count, g_ctfFlags.second, within, start,
                                 shown < 9 ? 9 : shown, shown, bytes};
    memcpy(block, &header, sizeof header);
    CtfPost(g_ctfFlags.candidatesPosted ? 0x8007 : 0x8006, block);
    g_ctfFlags.candidatesPosted = true;
}

// Posts the reading string as 32-bit units, each character widened with a zero high word, capped
// at 256 characters. The error index is -1 when missing or outside the string, and the first
// header field is 0 when vertical order is preferred.
static void PostReading(ITfReadingInformationUIElement* reading) {
    BSTR text = nullptr;
    if (FAILED(reading->GetString(&text)))
        return;
    UINT error = 0;
    BOOL vertical = FALSE;
    if (FAILED(reading->GetErrorIndex(&error)))
        error = UINT(-1);
    reading->IsVerticalOrderPreferred(&vertical);
    uint32_t count = text ? SysStringLen(text) : 0;
    count = count < 256 ? count : 256;
    auto* header = static_cast<ImeReadingHeader*>(MemAlloc(sizeof(ImeReadingHeader) + count * 4, 0, "Ctf", __LINE__));
    *header = {vertical ? 0u : 1u, count, error < count ? int32_t(error) : -1, count * 4};
    auto* words = reinterpret_cast<uint16_t*>(header + 1);
    for (uint32_t i = 0; i < count; ++i) {
        words[2 * i] = uint16_t(text[i]);
        words[2 * i + 1] = 0;
    }
    SysFreeString(text);
    CtfPost(0x8009, header);
}

// Nothing is posted while the service's own UI shows or during shutdown.
HRESULT CtfUiSink::UpdateUIElement(DWORD id) {
    if (!Posting())
        return S_OK;
    if (auto* candidates = ElementAs<ITfCandidateListUIElement>(m_manager, id, kIidCandidateListUIElement)) {
        PostCandidates(candidates);
        candidates->Release();
    } else if (auto* reading = ElementAs<ITfReadingInformationUIElement>(m_manager, id,
                                                                         kIidReadingInformationUIElement)) {
        PostReading(reading);
        reading->Release();
    }
    return S_OK;
}

// Ends are handled even when posting is off, so the candidate count and candidatesPosted stay in
// step. The count is decremented only when above zero, because BeginUIElement does not count
// elements while the service's UI is shown.
HRESULT CtfUiSink::EndUIElement(DWORD id) {
    if (auto* candidates = ElementAs<ITfCandidateListUIElement>(m_manager, id, kIidCandidateListUIElement)) {
        candidates->Release();
        if (g_ctfFlags.candidateElements && --g_ctfFlags.candidateElements == 0) {
            g_ctfFlags.candidatesPosted = false;
            if (Posting())
                CtfPost(0x8008, nullptr);
        }
    } else if (auto* reading = ElementAs<ITfReadingInformationUIElement>(m_manager, id,
                                                                         kIidReadingInformationUIElement)) {
        reading->Release();
        if (Posting())
            CtfPost(0x800A, nullptr);
    }
    return S_OK;
}
