/*
 * Implements a text store that a text service drives through locks, along with the path its
 * results take to the input layer. The service asks for a lock with RequestLock; Grant keeps the
 * granted flags in m_lock while the sink's callback runs. Afterwards it runs a read-write request
 * that was queued during a read lock, then reports one layout change if the text changed. The edit
 * control pushes its text and selection in through SetTextFromControl and SetSelectionFromControl,
 * which notify the sink only when no lock is held. Composition callbacks track the composing range
 * and per-character attributes, and CompositionSnapshot packs these into one block for the input
 * layer.
 */
#include "CtfLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Ime.h"
#include "OsInput.h"
#include <olectl.h>
#include <cstring>

// The text store mirrors the focused edit box for the text service. The
// service reads and writes it only under a lock it requests; the store
// grants one lock at a time and queues one read-write request behind a
// read lock.

static const GUID kModeBias = {0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
static const GUID kTextOrientation = {0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
static const GUID kVerticalWriting = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};

// Default route for posted blocks: wraps the code and the block's address in a raw record and
// pushes it to the input layer.
static void DefaultPost(uint32_t code, void* block) {
    OsInputRaw raw = {nullptr, code, 0, 0, uintptr_t(block)};
    OsInputPushRecord(&raw);
}
static CtfPostProc s_post = DefaultPost;
// A null procedure restores the default, so s_post is never null when CtfPost calls it.
void CtfSetPost(CtfPostProc post) { s_post = post ? post : DefaultPost; }
void CtfPost(uint32_t code, void* block) {
    // During shutdown the block is freed here rather than posted; in both branches the caller
    // gives up the block.
    if (g_ctfFlags.shuttingDown) {
        MemFree(block);
        return;
    }
    s_post(code, block);
}

// The category manager's atom for "no mode bias"; set when the framework
// starts.
uint32_t g_ctfModeBiasAtom;

// The text starts as a single zero, the terminator kept after the text. The mode-bias default is
// read from g_ctfModeBiasAtom at construction, so that atom must be set before any store is built.
CoTextStoreACP::CoTextStoreACP(HWND window) : m_window(window) {
    m_text.Add(0);
    // The index order (mode bias, orientation, vertical writing) is what the branch below relies
    // on: index 2 gets a VT_BOOL default of false, the others VT_I4, with 0 for orientation; value
    // starts equal to the default.
    const GUID* ids[3] = {&kModeBias, &kTextOrientation, &kVerticalWriting};
    for (int i = 0; i < 3; ++i) {
        CtfAttribute& a = m_attributes[i];
        a.requested = 0;
        a.id = *ids[i];
        VariantInit(&a.defaultValue);
        if (i == 2) {
            a.defaultValue.vt = VT_BOOL;
            a.defaultValue.boolVal = VARIANT_FALSE;
        } else {
            a.defaultValue.vt = VT_I4;
            a.defaultValue.lVal = i == 0 ? LONG(g_ctfModeBiasAtom) : 0;
        }
        a.value = a.defaultValue;
    }
}

// Drops the sink reference taken in AdviseSink and frees the text buffer.
CoTextStoreACP::~CoTextStoreACP() {
    if (m_sink)
        m_sink->Release();
    m_text.Free();
}

// IUnknown and ITextStoreACP both map to the ITextStoreACP base, so every IUnknown query returns
// the same pointer, which is the identity COM compares.
HRESULT CoTextStoreACP::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITextStoreACP))
        *object = static_cast<ITextStoreACP*>(this);
    else if (IsEqualIID(iid, IID_ITfContextOwnerCompositionSink))
        *object = static_cast<ITfContextOwnerCompositionSink*>(this);
    else
        return E_NOINTERFACE;
    // A successful query adds a reference that the caller must release.
    AddRef();
    return S_OK;
}

ULONG CoTextStoreACP::AddRef() { return ULONG(InterlockedIncrement(&m_refs)); }

// When the count reaches zero, the object is destroyed in place and its memory is handed to
// MemFree instead of delete; the returned count must not be followed by any use of the object.
ULONG CoTextStoreACP::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) {
        this->~CoTextStoreACP();
        MemFree(this);
    }
    return ULONG(refs);
}

// Only one sink is kept, and sinks are compared by their IUnknown identity. Advising the same sink
// again only updates the mask, while a different sink is refused with CONNECT_E_ADVISELIMIT.
HRESULT CoTextStoreACP::AdviseSink(REFIID iid, IUnknown* sink, DWORD mask) {
    if (!sink || !IsEqualIID(iid, IID_ITextStoreACPSink))
        return E_INVALIDARG;
    IUnknown* identity = nullptr;
    if (FAILED(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return E_INVALIDARG;
    identity->Release();  // kept only to compare
    if (m_sink) {
        if (identity != m_sinkIdentity)
            return CONNECT_E_ADVISELIMIT;
        m_sinkMask = mask;
        return S_OK;
    }
    // The store holds its own reference through this query; m_sinkIdentity is kept without a
    // reference and serves only for comparison.
    if (FAILED(sink->QueryInterface(IID_ITextStoreACPSink, reinterpret_cast<void**>(&m_sink))))
        return E_UNEXPECTED;
    m_sinkIdentity = identity;
    m_sinkMask = mask;
    return S_OK;
}

// Succeeds only for the sink now advised, matched by IUnknown identity; it releases that sink and
// clears the mask, so later notifications stop.
HRESULT CoTextStoreACP::UnadviseSink(IUnknown* sink) {
    IUnknown* identity = nullptr;
    if (!sink || !m_sink || FAILED(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return CONNECT_E_NOCONNECTION;
    identity->Release();
    if (identity != m_sinkIdentity)
        return CONNECT_E_NOCONNECTION;
    m_sink->Release();
    m_sink = nullptr;
    m_sinkIdentity = nullptr;
    m_sinkMask = 0;
    return S_OK;
}

// m_lock holds the granted flags only while OnLockGranted runs and is zero again afterwards, so
// RequestLock grants at once only when no callback is running.
void CoTextStoreACP::Grant(DWORD flags, HRESULT* session) {
    m_lock = flags;
    HRESULT result = m_sink->OnLockGranted(flags);
    if (session)
        *session = result;
    m_lock = 0;
    // The read-write request that waited for a read lock comes right after
    // it.
    if (m_pendingWrite) {
        m_pendingWrite = false;
        m_lock = TS_LF_READWRITE;
        // The queued write's result is dropped; the session value keeps the first grant's result.
        m_sink->OnLockGranted(TS_LF_READWRITE);
        m_lock = 0;
    }
    // InsertTextAtSelection sets m_textChanged during either grant. One layout change is then
    // reported after the locks are released, and only if the sink asked for layout changes.
    if (m_textChanged) {
        m_textChanged = false;
        if (m_sinkMask & TS_AS_LAYOUT_CHANGE)
            m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
    }
}

// With no lock held, the lock is granted at once, even for an async request. A nested sync request
// gets TS_E_SYNCHRONOUS. A nested read-write request while the held lock cannot write is queued
// (only one at a time) and answered TS_S_ASYNC. Anything else, such as a nested read, fails with
// E_FAIL.
HRESULT CoTextStoreACP::RequestLock(DWORD flags, HRESULT* session) {
    if (!session)
        return E_INVALIDARG;
    if (!m_sink)
        return E_UNEXPECTED;
    if (!m_lock) {
        AddRef();  // the sink may release the store from inside the grant
        Grant(flags, session);
        Release();
        return S_OK;
    }
    if (flags & TS_LF_SYNC) {
        *session = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    if ((flags & TS_LF_READWRITE) == TS_LF_READWRITE && !CanWrite()) {
        m_pendingWrite = true;
        *session = TS_S_ASYNC;
        return S_OK;
    }
    *session = E_FAIL;
    return E_FAIL;
}

// Reports no dynamic flags, and TS_SS_REGIONS as the only static flag.
HRESULT CoTextStoreACP::GetStatus(TS_STATUS* status) {
    if (!status)
        return E_INVALIDARG;
    status->dwDynamicFlags = 0;
    status->dwStaticFlags = TS_SS_REGIONS;
    return S_OK;
}

// Any in-range insertion is accepted as is, and the result equals the request. For example, with
// text length 5, (2,4) returns (2,4) and (3,6) fails.
HRESULT CoTextStoreACP::QueryInsert(LONG start, LONG end, ULONG, LONG* resultStart, LONG* resultEnd) {
    if (!resultStart || !resultEnd || start < 0 || start > end || end > LONG(Length()))
        return E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return S_OK;
}

// Only one selection exists, so index must be 0 or TS_DEFAULT_SELECTION and at most one entry is
// filled; a count of 0 succeeds with fetched 0. An interim selection reports no active end.
HRESULT CoTextStoreACP::GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selections, ULONG* fetched) {
    if (!selections || !fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!CanRead())
        return TS_E_NOLOCK;
    if (index != 0 && index != ULONG(TS_DEFAULT_SELECTION))
        return E_INVALIDARG;
    if (!count)
        return S_OK;
    TS_SELECTION_ACP& s = selections[0];
    s.acpStart = m_selStart;
    s.acpEnd = m_selEnd;
    s.style.fInterimChar = m_interim;
    s.style.ase = m_interim ? TS_AE_NONE : m_activeEnd == TS_AE_START ? TS_AE_START : TS_AE_END;
    *fetched = 1;
    return S_OK;
}

// Exactly one selection is accepted. Positions are clamped into the text: start to 0..length, then
// end to start..length. For example, length 5 with (7,2) gives start 5 and end 5.
HRESULT CoTextStoreACP::SetSelection(ULONG count, const TS_SELECTION_ACP* selections) {
    if (!selections || count != 1)
        return E_INVALIDARG;
    if (!CanWrite())
        return TS_E_NOLOCK;
    LONG length = LONG(Length());
    LONG start = selections[0].acpStart, end = selections[0].acpEnd;
    start = start < 0 ? 0 : start > length ? length : start;
    end = end < start ? start : end > length ? length : end;
    m_selStart = start;
    m_selEnd = end;
    m_interim = selections[0].style.fInterimChar != 0;
    m_activeEnd = selections[0].style.ase;
    // Outside a composition, the new selection is posted to the input layer as an IME state record
    // carrying the caret at the active end plus the range; during a composition nothing is posted.
    if (!m_compositionActive) {
        auto* record = static_cast<OsInputRecord*>(MemAlloc(sizeof(OsInputRecord), kMemZero, "Ctf", __LINE__));
        *record = {kOsInputImeState, m_activeEnd == TS_AE_START ? start : end, 0, uint32_t(start), uint32_t(end), 0};
        CtfPost(0x8004, record);
    }
    return S_OK;
}

// Copies at most plainCapacity characters from start and describes them as one plain run; an end
// of -1 means the end of the text. next tells the caller where to continue: with length 10, start
// 2 and capacity 4, four characters come back and next is 6.
HRESULT CoTextStoreACP::GetText(LONG start, LONG end, WCHAR* plain, ULONG plainCapacity, ULONG* plainCount,
                                TS_RUNINFO* runs, ULONG runCapacity, ULONG* runCount, LONG* next) {
    if (!plainCount || !runCount || !next || (plainCapacity && !plain) || (runCapacity && !runs))
        return E_INVALIDARG;
    *plainCount = *runCount = 0;
    if (!CanRead())
        return TS_E_NOLOCK;
    LONG length = LONG(Length());
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    if (end == -1)
        end = length;
    if (end < start || end > length)
        return TS_E_INVALIDPOS;
    ULONG n = ULONG(end - start);
    if (plainCapacity < n)
        n = plainCapacity;
    if (n)
        memcpy(plain, m_text.Data() + start, n * sizeof(WCHAR));
    *plainCount = n;
    if (runCapacity) {
        runs[0].uCount = n;
        runs[0].type = TS_RT_PLAIN;
        *runCount = 1;
    }
    *next = start + LONG(n);
    return S_OK;
}

// Replaces [start,end) by removing the range and inserting count characters one by one at
// consecutive positions; it checks no bounds itself.
void CoTextStoreACP::Replace(LONG start, LONG end, const WCHAR* text, ULONG count) {
    m_text.RemoveRange(uint32_t(start), uint32_t(end - start));
    for (ULONG i = 0; i < count; ++i)
        m_text.Insert(uint32_t(start) + i, text[i]);
}

// Turns SetText into a replacement of the selection. The range becomes the selection and
// InsertTextAtSelection does the edit, so afterwards the selection covers the inserted text and
// change describes the edit.
HRESULT CoTextStoreACP::SetText(DWORD, LONG start, LONG end, const WCHAR* text, ULONG count, TS_TEXTCHANGE* change) {
    if (!CanWrite())
        return TS_E_NOLOCK;
    if (start < 0 || start > end || end > LONG(Length()))
        return TS_E_INVALIDPOS;
    m_selStart = start;
    m_selEnd = end;
    m_activeEnd = TS_AE_END;
    LONG newStart, newEnd;
    return InsertTextAtSelection(0, text, count, &newStart, &newEnd, change);
}

// Uses the same bounds rules as GetText, but wraps the whole range in a data object with no
// capacity limit; a null object from CtfDataObjectCreate is reported as out of memory.
HRESULT CoTextStoreACP::GetFormattedText(LONG start, LONG end, IDataObject** data) {
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!CanRead())
        return TS_E_NOLOCK;
    LONG length = LONG(Length());
    if (end == -1)
        end = length;
    if (start < 0 || start > length || end < start || end > length)
        return TS_E_INVALIDPOS;
    *data = CtfDataObjectCreate(m_text.Data() + start, uint32_t(end - start));
    return *data ? S_OK : E_OUTOFMEMORY;
}

// Embedded objects are unsupported: the query reports them as not insertable and the other
// embedded calls return E_NOTIMPL.
HRESULT CoTextStoreACP::GetEmbedded(LONG, REFGUID, REFIID, IUnknown** object) {
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

HRESULT CoTextStoreACP::QueryInsertEmbedded(const GUID*, const FORMATETC*, BOOL* insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = FALSE;
    return S_OK;
}

HRESULT CoTextStoreACP::InsertEmbedded(DWORD, LONG, LONG, IDataObject*, TS_TEXTCHANGE*) { return E_NOTIMPL; }

// NOQUERY together with QUERYONLY is invalid, and QUERYONLY only reports the selection. Otherwise
// the selection is replaced by text, the new text becomes the selection, and m_textChanged makes
// Grant report a layout change. For example, selection (2,5) with 4 characters gives change
// {2,5,6} and selection (2,6).
HRESULT CoTextStoreACP::InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG count, LONG* start, LONG* end,
                                              TS_TEXTCHANGE* change) {
    if (((flags & TS_IAS_NOQUERY) && !text && count) || (flags & (TS_IAS_NOQUERY | TS_IAS_QUERYONLY)) ==
                                                            (TS_IAS_NOQUERY | TS_IAS_QUERYONLY))
        return E_INVALIDARG;
    if (!CanWrite())
        return TS_E_NOLOCK;
    if (flags & TS_IAS_QUERYONLY) {
        if (!start || !end)
            return E_INVALIDARG;
        *start = m_selStart;
        *end = m_selEnd;
        return S_OK;
    }
    if (!text && count)
        return E_INVALIDARG;
    // An insertion of more than 0xFFFFF characters is refused before anything is changed.
    if (count > 0xFFFFF)
        return E_INVALIDARG;
    LONG from = m_selStart, oldEnd = m_selEnd;
    Replace(from, oldEnd, text, count);
    m_selStart = from;
    m_selEnd = from + LONG(count);
    m_textChanged = true;
    if (start)
        *start = m_selStart;
    if (end)
        *end = m_selEnd;
    if (change)
        *change = {from, oldEnd, m_selEnd};
    return S_OK;
}

HRESULT CoTextStoreACP::InsertEmbeddedAtSelection(DWORD, IDataObject*, LONG*, LONG*, TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

// Marks each listed id the store knows and ignores unknown ids. A mark of 1 asks for the default
// value and 2 for the current one; a later request overwrites an earlier mark.
void CoTextStoreACP::MarkAttributes(ULONG count, const TS_ATTRID* ids, bool defaults) {
    for (ULONG i = 0; i < count; ++i) {
        for (CtfAttribute& a : m_attributes) {
            if (IsEqualGUID(ids[i], a.id))
                a.requested = defaults ? 1 : 2;
        }
    }
}

// Only marks the listed attributes for their default values; RetrieveRequestedAttrs hands the
// values over later.
HRESULT CoTextStoreACP::RequestSupportedAttrs(DWORD, ULONG count, const TS_ATTRID* ids) {
    if (count && !ids)
        return E_INVALIDARG;
    MarkAttributes(count, ids, true);
    return S_OK;
}

// The position is ignored because each attribute has one value for the whole store; the current
// values are marked.
HRESULT CoTextStoreACP::RequestAttrsAtPosition(LONG, ULONG count, const TS_ATTRID* ids, DWORD) {
    if (count && !ids)
        return E_INVALIDARG;
    MarkAttributes(count, ids, false);
    return S_OK;
}

// Attribute transitions are not supported.
HRESULT CoTextStoreACP::RequestAttrsTransitioningAtPosition(LONG, ULONG, const TS_ATTRID*, DWORD) {
    return E_NOTIMPL;
}

HRESULT CoTextStoreACP::FindNextAttrTransition(LONG, LONG, ULONG, const TS_ATTRID*, DWORD, LONG*, BOOL*, LONG*) {
    return E_NOTIMPL;
}

// Walks the three attributes in order, fills at most count entries and clears the mark of each one
// filled. Marked attributes beyond count keep their marks for a later call.
HRESULT CoTextStoreACP::RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values, ULONG* fetched) {
    if (!fetched || (count && !values))
        return E_INVALIDARG;
    ULONG n = 0;
    for (CtfAttribute& a : m_attributes) {
        if (!a.requested || n >= count)
            continue;
        values[n].idAttr = a.id;
        values[n].dwOverlapId = 0;
        values[n].varValue = a.requested == 1 ? a.defaultValue : a.value;
        a.requested = 0;
        ++n;
    }
    *fetched = n;
    return S_OK;
}

HRESULT CoTextStoreACP::GetEndACP(LONG* end) {
    if (!end)
        return E_INVALIDARG;
    if (!CanRead())
        return TS_E_NOLOCK;
    // The end of the document, which the service compares positions with.
    *end = LONG(Length());
    return S_OK;
}

// There is a single view, cookie 0, which the other view methods check for.
HRESULT CoTextStoreACP::GetActiveView(TsViewCookie* view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

HRESULT CoTextStoreACP::GetACPFromPoint(TsViewCookie, const POINT*, DWORD, LONG*) { return E_NOTIMPL; }

// Ignores the range and reports m_compositionRect, held in client coordinates, mapped to screen
// coordinates. clipped is set when that rectangle reaches outside the client area.
HRESULT CoTextStoreACP::GetTextExt(TsViewCookie view, LONG, LONG, RECT* rect, BOOL* clipped) {
    if (!rect || !clipped || view != 0)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    RECT client;
    GetClientRect(m_window, &client);
    const RECT& r = m_compositionRect;
    *clipped = r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(m_window, nullptr, corners, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return S_OK;
}

// Returns the window's client area in screen coordinates.
HRESULT CoTextStoreACP::GetScreenExt(TsViewCookie view, RECT* rect) {
    if (!rect || view != 0)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    RECT client;
    GetClientRect(m_window, &client);
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    MapWindowPoints(m_window, nullptr, corners, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return S_OK;
}

HRESULT CoTextStoreACP::GetWnd(TsViewCookie view, HWND* window) {
    if (!window || view != 0)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

// The extent of a range as the store's positions; false when the service
// gave a range without one.
static bool Extent(ITfRange* range, LONG* start, LONG* length) {
    if (!range)
        return false;
    ITfRangeACP* acp = nullptr;
    if (FAILED(range->QueryInterface(IID_ITfRangeACP, reinterpret_cast<void**>(&acp))) || !acp)
        return false;
    HRESULT result = acp->GetExtent(start, length);
    acp->Release();
    // A negative start or length counts as no extent.
    return SUCCEEDED(result) && *start >= 0 && *length >= 0;
}

// Gets the extent of a composition view's range; returns false when there is no view or range.
static bool ViewExtent(ITfCompositionView* view, LONG* start, LONG* length) {
    ITfRange* range = nullptr;
    if (!view || FAILED(view->GetRange(&range)))
        return false;
    bool got = Extent(range, start, length);
    if (range)
        range->Release();
    return got;
}

// Only a start while no composition is active resets the attribute flag and interim state; a
// repeated start leaves them as they are. The composition is always accepted.
HRESULT CoTextStoreACP::OnStartComposition(ITfCompositionView*, BOOL* ok) {
    if (!ok)
        return E_INVALIDARG;
    if (!m_compositionActive) {
        m_compositionActive = true;
        m_attributesChanged = false;
        m_interim = false;
    }
    *ok = TRUE;
    return S_OK;
}

// Records the new composition range, clamped into the text, and keeps a copy of its first
// characters in m_held. If the composition shrank and moved forward past a selection that ends
// before its new start, the selection end moves up to the new start.
HRESULT CoTextStoreACP::OnUpdateComposition(ITfCompositionView* composition, ITfRange* range) {
    LONG oldStart = 0, oldLength = 0, newStart = 0, newLength = 0;
    bool haveOld = ViewExtent(composition, &oldStart, &oldLength);
    // A range without an extent is ignored but still reported as handled.
    if (!Extent(range, &newStart, &newLength))
        return S_OK;
    LONG length = LONG(Length());
    if (newStart > length)
        newStart = length;
    if (newLength > length - newStart)
        newLength = length - newStart;
    if (haveOld && oldStart < newStart && oldLength > newLength && m_selEnd < newStart)
        m_selEnd = newStart;
    // For example, a 300-character range compares and keeps 255 characters while m_heldLength
    // records 300, so two ranges of equal length that differ only after character 255 count as
    // unchanged.
    uint32_t held = uint32_t(newLength) < 255 ? uint32_t(newLength) : 255;
    if (uint32_t(newLength) == m_heldLength && !memcmp(m_text.Data() + newStart, m_held, held * sizeof(wchar_t)))
        return S_OK;
    memcpy(m_held, m_text.Data() + newStart, held * sizeof(wchar_t));
    m_held[held] = 0;
    m_heldLength = uint32_t(newLength);
    m_compositionStart = newStart;
    m_compositionLength = newLength;
    return S_OK;
}

// The end position comes from the view if it has an extent, otherwise from the last recorded
// composition, clamped to the text. The composition is then recorded as empty at that end, and all
// per-composition state is reset.
HRESULT CoTextStoreACP::OnEndComposition(ITfCompositionView* composition) {
    LONG start = m_compositionStart, length = m_compositionLength;
    ViewExtent(composition, &start, &length);
    LONG end = start + length;
    LONG textLength = LONG(Length());
    end = end > textLength ? textLength : end;
    m_activeEnd = TS_AE_END;
    m_compositionActive = false;
    memset(m_characterAttributes, 0, sizeof m_characterAttributes);
    m_held[0] = 0;
    m_heldLength = 0;
    m_attributesChanged = false;
    m_interim = false;
    m_compositionStart = end;
    m_compositionLength = 0;
    return S_OK;
}

// Attributes above 5 collapse to 6. Only offsets inside the recorded composition and the attribute
// array are written: with a composition at 10 of length 3, SetAttribute(9,3,2) marks offsets 0 and
// 1.
void CoTextStoreACP::SetAttribute(LONG start, LONG length, uint32_t attribute) {
    uint8_t value = uint8_t(attribute <= 5 ? attribute : 6);
    for (LONG i = 0; i < length; ++i) {
        LONG at = start + i - m_compositionStart;
        if (at >= 0 && at < LONG(sizeof m_characterAttributes) && at < m_compositionLength) {
            m_characterAttributes[at] = value;
            m_attributesChanged = true;
        }
    }
}

// Builds one MemAlloc block that the caller owns: a header with selection, active position and
// composition flags, then the whole text buffer, then clauses. Consecutive characters with equal
// attributes merge into one [start,end) clause, up to 256 clauses. For example, attributes 1,1,2
// from position 4 give {4,6,1} and {6,7,2}.
void* CoTextStoreACP::CompositionSnapshot() const {
    ImeClause clauses[256];
    uint32_t count = 0;
    LONG length = m_compositionLength < LONG(sizeof m_characterAttributes) ? m_compositionLength
                                                                          : LONG(sizeof m_characterAttributes);
    for (LONG i = 0; m_compositionActive && i < length; ++i) {
        uint32_t at = uint32_t(m_compositionStart + i);
        if (count && clauses[count - 1].end == at && clauses[count - 1].attribute == m_characterAttributes[i])
            ++clauses[count - 1].end;
        else if (count < 256)
            clauses[count++] = {at, at + 1, m_characterAttributes[i]};
    }
    // Counts every buffer element, including the terminator, at two bytes each.
    uint32_t textBytes = m_text.Count() * 2, clauseBytes = count * sizeof(ImeClause);
    auto* header = static_cast<ImeCompositionHeader*>(
        MemAlloc(sizeof(ImeCompositionHeader) + textBytes + clauseBytes, 0, "Ctf", __LINE__));
    LONG active = m_activeEnd == TS_AE_START ? m_selStart : m_selEnd;
    *header = {uint32_t(m_selStart), uint32_t(m_selEnd), uint32_t(active), m_compositionActive ? 1u : 0u,
               m_interim ? 1u : 0u, count, textBytes, clauseBytes};
    auto* at = reinterpret_cast<uint8_t*>(header + 1);
    memcpy(at, m_text.Data(), textBytes);
    memcpy(at + textBytes, clauses, clauseBytes);
    return header;
}

// Maps a language to a kind code: traditional Chinese 2, simplified Chinese 3, Japanese 4, Korean
// 1, and 0 for everything else, including other Chinese variants.
uint32_t CtfLanguageKind(LANGID language) {
    switch (PRIMARYLANGID(language)) {
    case LANG_CHINESE:
        return SUBLANGID(language) == SUBLANG_CHINESE_TRADITIONAL  ? 2
               : SUBLANGID(language) == SUBLANG_CHINESE_SIMPLIFIED ? 3
                                                                   : 0;
    case LANG_JAPANESE:
        return 4;
    case LANG_KOREAN:
        return 1;
    default:
        return 0;
    }
}

// The edit control's changes come outside any lock the service holds.
void CoTextStoreACP::SetSelectionFromControl(uint32_t caret, uint32_t start, uint32_t end) {
    // Orders the two ends, clamps them to the text and makes the start active only when the caret
    // sits there on a non-empty selection. For example, caret 7, start 7, end 3 gives selection
    // (3,7) with the end active. The sink hears of the change only when no lock is held.
    LONG length = LONG(Length());
    LONG s = LONG(start < end ? start : end), e = LONG(start < end ? end : start);
    m_selStart = s > length ? length : s;
    m_selEnd = e > length ? length : e;
    m_activeEnd = LONG(caret) == m_selStart && m_selStart != m_selEnd ? TS_AE_START : TS_AE_END;
    if (m_sink && (m_sinkMask & TS_AS_SEL_CHANGE) && !m_lock)
        m_sink->OnSelectionChange();
}

// Replaces the whole text, re-adds the terminator and clamps the selection to the new length. The
// sink is told that [0, oldLength) became [0, length); for example, 8 old characters and 5 new
// ones report {0,8,5}.
void CoTextStoreACP::SetTextFromControl(const wchar_t* text, uint32_t length) {
    ASSERT(text || !length);
    LONG oldLength = LONG(Length());
    m_text.Clear();
    m_text.AddRange(text, length);
    m_text.Add(0);
    if (m_selStart > LONG(length))
        m_selStart = LONG(length);
    if (m_selEnd > LONG(length))
        m_selEnd = LONG(length);
    if (m_sink && (m_sinkMask & TS_AS_TEXT_CHANGE) && !m_lock) {
        TS_TEXTCHANGE change = {0, oldLength, LONG(length)};
        m_sink->OnTextChange(0, &change);
    }
}
