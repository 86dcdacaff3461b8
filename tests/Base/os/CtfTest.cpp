/*
 * Drives CoTextStoreACP through the calls a text service makes, with stack-built fakes standing in
 * for the framework's sink, ranges, composition views and UI elements, then tests the UI element
 * sink, the profile and compartment sinks, language kinds and TsfInit against the system's
 * framework. Records the code posts are caught by swapping the post callback with CtfSetPost; each
 * capture copies what it needs and frees the block with MemFree, so the callback owns every block
 * it is given. Fakes count references without deleting, so tests can check that the code under
 * test releases all it takes.
 */
#include "CtfLocal.h"
#include "Ime.h"
#include "Mem.h"
#include "OsInput.h"
#include <gtest/gtest.h>
#include <olectl.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The text store driven through the interfaces a text service uses, with
// doubles of the framework's side (its sink, ranges and composition views:
// Wine has no text service to call them).

namespace {

// Ordered record of sink callbacks and test notes; tests compare it as a whole sequence.
std::vector<std::string> s_log;

// The framework's sink: each grant runs the test's script.
struct FakeSink : ITextStoreACPSink {
    // Starts at 1 for the fake living on the stack; Release only counts down and never deletes.
    LONG refs = 1;
    ITextStoreACP* store = nullptr;
    // Script run inside OnLockGranted, so everything it logs lands between that grant's "grant"
    // and "end" entries.
    void (*onGrant)(FakeSink* sink, DWORD flags) = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITextStoreACPSink)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE OnTextChange(DWORD, const TS_TEXTCHANGE*) override {
        s_log.push_back("text");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSelectionChange() override {
        s_log.push_back("selection");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLayoutChange(TsLayoutCode code, TsViewCookie view) override {
        // Logs the layout code and view cookie so a test can check both after a lock.
        s_log.push_back("layout " + std::to_string(code) + " " + std::to_string(view));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAttrsChange(LONG, LONG, ULONG, const TS_ATTRID*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLockGranted(DWORD flags) override {
        // Flags are logged in decimal: TS_LF_READ | TS_LF_SYNC is 2 | 1 = 3, TS_LF_READWRITE is 6.
        s_log.push_back("grant " + std::to_string(flags));
        if (onGrant)
            onGrant(this, flags);
        s_log.push_back("end " + std::to_string(flags));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStartEditTransaction() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEndEditTransaction() override { return S_OK; }
};

// Eight lowercase hex digits, so TS_E_SYNCHRONOUS reads "80040208" in the log.
std::string Hr(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(hr));
    return text;
}

// Every post in order, with the record copied out for code 0x8004 and left zero for other codes.
std::vector<std::pair<uint32_t, OsInputRecord>> s_posts;
void CapturePost(uint32_t code, void* block) {
    OsInputRecord record = {};
    if (code == 0x8004 && block)
        record = *static_cast<OsInputRecord*>(block);
    s_posts.push_back({code, record});
    // The callback owns each block it is given and frees it once copied.
    MemFree(block);
}

// Each test gets a fresh store with the capture callback installed; TearDown's Release is the only
// release of the store.
struct Ctf : testing::Test {
    CoTextStoreACP* store = nullptr;
    FakeSink sink;
    void SetUp() override {
        s_log.clear();
        s_posts.clear();
        CtfSetPost(CapturePost);
        // Placement new into MemAlloc memory, matching how the store is expected to be freed on
        // its last Release.
        store = new (MemAlloc(sizeof(CoTextStoreACP), 0, __FILE__, __LINE__)) CoTextStoreACP(nullptr);
        // Lets the sink's lock scripts reach the store under test.
        sink.store = store;
    }
    void TearDown() override {
        store->Release();
        CtfSetPost(nullptr);
    }
    // ASSERT in a void helper returns only from this helper, not from the calling test.
    void Advise(DWORD mask = TS_AS_ALL_SINKS) { ASSERT_EQ(S_OK, store->AdviseSink(IID_ITextStoreACPSink, &sink, mask)); }
    // Runs body under a lock of the given kind.
    void Locked(DWORD flags, void (*body)(FakeSink*, DWORD)) {
        // The script is set only for this request and cleared after, so later grants run none.
        sink.onGrant = body;
        HRESULT session = E_FAIL;
        EXPECT_EQ(S_OK, store->RequestLock(flags, &session));
        // S_OK as the session result means the lock was granted and the script ran inside
        // RequestLock.
        EXPECT_EQ(S_OK, session);
        sink.onGrant = nullptr;
    }
};

TEST_F(Ctf, LockRequestsWhileLocked) {
    HRESULT session = S_OK;
    // With no sink advised there is nobody to grant a lock to, so the request is refused with
    // E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, store->RequestLock(TS_LF_READ, &session));
    Advise();
    Locked(TS_LF_READ | TS_LF_SYNC, [](FakeSink* sink, DWORD) {
        HRESULT inner = S_OK;
        // A synchronous request while a lock is held fails with TS_E_SYNCHRONOUS, whether it asks
        // to read or write.
        sink->store->RequestLock(TS_LF_READ | TS_LF_SYNC, &inner);
        s_log.push_back("sync " + Hr(inner));
        sink->store->RequestLock(TS_LF_READWRITE | TS_LF_SYNC, &inner);
        s_log.push_back("sync write " + Hr(inner));
        // A second asynchronous read has nothing to wait for.
        EXPECT_EQ(E_FAIL, sink->store->RequestLock(TS_LF_READ, &inner));
        // An asynchronous write request is queued and answered with TS_S_ASYNC; its grant (6)
        // follows the end of the read lock (3).
        sink->store->RequestLock(TS_LF_READWRITE, &inner);
        s_log.push_back("async write " + Hr(inner));
        sink->onGrant = nullptr;  // the queued grant runs no script
    });
    // The queued write lock is granted only after the outer lock's "end 3", in the same
    // RequestLock call.
    std::vector<std::string> expected = {"grant 3",        "sync 80040208", "sync write 80040208",
                                         "async write 00040300", "end 3", "grant 6", "end 6"};
    EXPECT_EQ(expected, s_log);
    // Pins the codes behind the hex strings above.
    EXPECT_EQ(0x80040208L, TS_E_SYNCHRONOUS);
    EXPECT_EQ(0x40300L, TS_S_ASYNC);
}

TEST_F(Ctf, ReadsAndWritesNeedALock) {
    Advise();
    WCHAR text[8];
    ULONG count = 9, runs = 9;
    TS_RUNINFO run;
    LONG next = 0, end = 0;
    // Without a lock the call fails and still zeroes the count, which started at 9.
    EXPECT_EQ(TS_E_NOLOCK, store->GetText(0, -1, text, 8, &count, &run, 1, &runs, &next));
    EXPECT_EQ(0u, count);
    TS_SELECTION_ACP selection = {};
    ULONG fetched = 9;
    EXPECT_EQ(TS_E_NOLOCK, store->GetSelection(0, 1, &selection, &fetched));
    EXPECT_EQ(TS_E_NOLOCK, store->GetEndACP(&end));
    EXPECT_EQ(TS_E_NOLOCK, store->SetSelection(1, &selection));
    EXPECT_EQ(TS_E_NOLOCK, store->InsertTextAtSelection(0, L"a", 1, &next, &end, nullptr));
    EXPECT_EQ(0x80040201L, TS_E_NOLOCK);
    // A read lock does not allow writing.
    Locked(TS_LF_READ, [](FakeSink* sink, DWORD) {
        LONG a, b;
        // A read lock lets text be read but makes InsertTextAtSelection fail with TS_E_NOLOCK.
        EXPECT_EQ(TS_E_NOLOCK, sink->store->InsertTextAtSelection(0, L"a", 1, &a, &b, nullptr));
    });
}

TEST_F(Ctf, TextSelectionAndInsertion) {
    Advise();
    Locked(TS_LF_READWRITE, [](FakeSink* sink, DWORD) {
        ITextStoreACP* s = sink->store;
        LONG start = -1, end = -1;
        TS_TEXTCHANGE change = {};
        // Null text with a nonzero length, or NOQUERY and QUERYONLY together, is rejected.
        EXPECT_EQ(E_INVALIDARG, s->InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 3, &start, &end, &change));
        EXPECT_EQ(E_INVALIDARG,
                  s->InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY, L"a", 1, &start, &end, &change));
        // Empty store, empty selection at 0: the insert spans 0–5 and the change reports start 0,
        // old end 0, new end 5.
        EXPECT_EQ(S_OK, s->InsertTextAtSelection(0, L"hello", 5, &start, &end, &change));
        EXPECT_EQ(0, start);
        EXPECT_EQ(5, end);
        EXPECT_EQ(0, change.acpStart);
        EXPECT_EQ(0, change.acpOldEnd);
        EXPECT_EQ(5, change.acpNewEnd);
        // Replacing a selection reports the old end.
        TS_SELECTION_ACP selection = {1, 4, {TS_AE_START, FALSE}};
        EXPECT_EQ(S_OK, s->SetSelection(1, &selection));
        // Selection 1–4 of "hello" is "ell"; replacing it with "EY" gives "hEYo", with start 1,
        // old end 4 and new end 1 + 2 = 3.
        EXPECT_EQ(S_OK, s->InsertTextAtSelection(0, L"EY", 2, &start, &end, &change));
        EXPECT_EQ(1, change.acpStart);
        EXPECT_EQ(4, change.acpOldEnd);
        EXPECT_EQ(3, change.acpNewEnd);
        // QUERYONLY with no text reports the selection, now 1–3, so the inserted text is left
        // selected.
        EXPECT_EQ(S_OK, s->InsertTextAtSelection(TS_IAS_QUERYONLY, nullptr, 0, &start, &end, nullptr));
        EXPECT_EQ(1, start);
        EXPECT_EQ(3, end);
        WCHAR text[16] = {};
        ULONG count = 0, runs = 0;
        TS_RUNINFO run = {};
        LONG next = 0;
        // An end of -1 means to the end of the text; the whole 4 characters come back as one run,
        // and next is 4.
        EXPECT_EQ(S_OK, s->GetText(0, -1, text, 16, &count, &run, 1, &runs, &next));
        EXPECT_EQ(std::wstring(L"hEYo"), std::wstring(text, count));
        EXPECT_EQ(1u, runs);
        EXPECT_EQ(4u, run.uCount);
        EXPECT_EQ(4, next);
        // Outside the text.
        EXPECT_EQ(TS_E_INVALIDPOS, s->GetText(5, -1, text, 16, &count, &run, 1, &runs, &next));
        // Start 5 lies past the end 4, start -1 is negative, end 9 is past the text and start 3
        // after end 2: each is TS_E_INVALIDPOS.
        EXPECT_EQ(TS_E_INVALIDPOS, s->GetText(-1, 2, text, 16, &count, &run, 1, &runs, &next));
        EXPECT_EQ(TS_E_INVALIDPOS, s->GetText(1, 9, text, 16, &count, &run, 1, &runs, &next));
        EXPECT_EQ(TS_E_INVALIDPOS, s->GetText(3, 2, text, 16, &count, &run, 1, &runs, &next));
        // A short buffer takes what fits.
        EXPECT_EQ(S_OK, s->GetText(1, 4, text, 2, &count, &run, 1, &runs, &next));
        // Range 1–4 into a 2-character buffer copies 2, and next = 1 + 2 = 3 marks where to
        // continue.
        EXPECT_EQ(2u, count);
        EXPECT_EQ(3, next);
        LONG endAcp = 0;
        EXPECT_EQ(S_OK, s->GetEndACP(&endAcp));
        EXPECT_EQ(4, endAcp);
        TS_SELECTION_ACP got = {};
        ULONG fetched = 0;
        EXPECT_EQ(S_OK, s->GetSelection(TS_DEFAULT_SELECTION, 1, &got, &fetched));
        EXPECT_EQ(1u, fetched);
        EXPECT_EQ(1, got.acpStart);
        EXPECT_EQ(3, got.acpEnd);
        // The store keeps one selection, so only TS_DEFAULT_SELECTION is accepted as the index.
        EXPECT_EQ(E_INVALIDARG, s->GetSelection(1, 1, &got, &fetched));
        LONG a = 0, b = 0;
        // A range inside the text 0–4 is accepted; 2–5 ends past it.
        EXPECT_EQ(S_OK, s->QueryInsert(0, 4, 1, &a, &b));
        EXPECT_EQ(E_INVALIDARG, s->QueryInsert(2, 5, 1, &a, &b));
    });
    // The text changed under the lock: the layout change follows its end.
    ASSERT_GE(s_log.size(), 3u);
    // The last two entries are the write lock's end and then the layout change, so the change is
    // reported after the lock is released.
    EXPECT_EQ("end 6", s_log[s_log.size() - 2]);
    EXPECT_EQ("layout " + std::to_string(TS_LC_CHANGE) + " 0", s_log.back());
    // Outside a composition each selection is posted as record 11.
    ASSERT_EQ(1u, s_posts.size());
    // The insertions did not post; the only post is the explicit SetSelection of 1–4.
    EXPECT_EQ(0x8004u, s_posts[0].first);
    EXPECT_EQ(uint32_t(kOsInputImeState), s_posts[0].second.type);
    // TS_AE_START made the start the active end, reported as x = 1.
    EXPECT_EQ(1, s_posts[0].second.x);  // the active end is the start
    EXPECT_EQ(1u, s_posts[0].second.a);
    EXPECT_EQ(4u, s_posts[0].second.b);
}

TEST_F(Ctf, StatusViewsAndAdvising) {
    TS_STATUS status = {};
    // No lock held means no dynamic flags.
    EXPECT_EQ(S_OK, store->GetStatus(&status));
    EXPECT_EQ(0u, status.dwDynamicFlags);
    EXPECT_EQ(2u, status.dwStaticFlags);
    TsViewCookie view = 9;
    EXPECT_EQ(S_OK, store->GetActiveView(&view));
    EXPECT_EQ(0u, view);
    RECT rect;
    BOOL clipped;
    // The store has no layout to give extents from.
    EXPECT_EQ(TS_E_NOLAYOUT, store->GetTextExt(0, 0, 0, &rect, &clipped));
    EXPECT_EQ(TS_E_NOLAYOUT, store->GetScreenExt(0, &rect));
    BOOL insertable = TRUE;
    EXPECT_EQ(S_OK, store->QueryInsertEmbedded(nullptr, nullptr, &insertable));
    // Embedded objects are never insertable here.
    EXPECT_FALSE(insertable);
    EXPECT_EQ(E_NOTIMPL, store->GetACPFromPoint(0, nullptr, 0, nullptr));
    Advise();
    FakeSink other;
    // The store takes one sink: a second is refused, and unadvising a sink it never took fails.
    EXPECT_EQ(CONNECT_E_ADVISELIMIT, store->AdviseSink(IID_ITextStoreACPSink, &other, TS_AS_ALL_SINKS));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, store->UnadviseSink(&other));
    EXPECT_EQ(S_OK, store->UnadviseSink(&sink));
    // Back to 1: the store released the reference it took on the sink when advised.
    EXPECT_EQ(1, sink.refs);
}

TEST_F(Ctf, SupportedAttributesAreRetrievedOnce) {
    static const GUID kVertical = {0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
    // Requests one attribute; its value is kept until retrieved.
    EXPECT_EQ(S_OK, store->RequestSupportedAttrs(0, 1, &kVertical));
    TS_ATTRVAL values[3] = {};
    ULONG fetched = 0;
    // The first retrieval gives one VT_BOOL value of false for the requested GUID.
    EXPECT_EQ(S_OK, store->RetrieveRequestedAttrs(3, values, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_TRUE(IsEqualGUID(kVertical, values[0].idAttr));
    EXPECT_EQ(VT_BOOL, values[0].varValue.vt);
    EXPECT_EQ(VARIANT_FALSE, values[0].varValue.boolVal);
    // The request is used up by the first retrieval, so nothing comes back the second time.
    EXPECT_EQ(S_OK, store->RetrieveRequestedAttrs(3, values, &fetched));
    EXPECT_EQ(0u, fetched);
}

// A range as the framework hands it: only its extent is asked for.
struct FakeRange : ITfRangeACP {
    // Extent handed back by GetExtent; every other method fails, so the store may only ask for the
    // extent.
    LONG refs = 1, start, length;
    FakeRange(LONG s, LONG n) : start(s), length(n) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITfRange) || IsEqualIID(iid, IID_ITfRangeACP)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE GetExtent(LONG* anchor, LONG* count) override {
        *anchor = start;
        *count = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetExtent(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetText(TfEditCookie, DWORD, WCHAR*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetText(TfEditCookie, DWORD, const WCHAR*, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormattedText(TfEditCookie, IDataObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEmbedded(TfEditCookie, REFGUID, REFIID, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertEmbedded(TfEditCookie, DWORD, IDataObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStart(TfEditCookie, LONG, LONG*, const TF_HALTCOND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEnd(TfEditCookie, LONG, LONG*, const TF_HALTCOND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartToRange(TfEditCookie, ITfRange*, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndToRange(TfEditCookie, ITfRange*, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartRegion(TfEditCookie, TfShiftDir, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndRegion(TfEditCookie, TfShiftDir, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEmpty(TfEditCookie, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Collapse(TfEditCookie, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqualStart(TfEditCookie, ITfRange*, TfAnchor, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqualEnd(TfEditCookie, ITfRange*, TfAnchor, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareStart(TfEditCookie, ITfRange*, TfAnchor, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareEnd(TfEditCookie, ITfRange*, TfAnchor, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustForInsert(TfEditCookie, ULONG, WINBOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGravity(TfGravity*, TfGravity*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGravity(TfEditCookie, TfGravity, TfGravity) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ITfRange**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext**) override { return E_NOTIMPL; }
};

struct FakeView : ITfCompositionView {
    LONG refs = 1;
    // Not owned; GetRange adds a reference that the store must give back, which the refs checks at
    // the end verify.
    FakeRange* range;
    explicit FakeView(FakeRange* r) : range(r) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ITfCompositionView))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE GetOwnerClsid(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRange(ITfRange** result) override {
        range->AddRef();
        *result = range;
        return S_OK;
    }
};

TEST_F(Ctf, CompositionFollowsTheServicesRanges) {
    // Sets the text from the control's side, outside any lock.
    store->SetTextFromControl(L"abcdef", 6);
    BOOL ok = FALSE;
    FakeRange old(0, 0);
    FakeView view(&old);
    // The view's range is empty here; the composition starts anyway.
    EXPECT_EQ(S_OK, store->OnStartComposition(&view, &ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(store->CompositionActive());
    FakeRange now(2, 3);
    // The update reads the range's extent: start 2, length 3.
    EXPECT_EQ(S_OK, store->OnUpdateComposition(&view, &now));
    EXPECT_EQ(2, store->CompositionStart());
    EXPECT_EQ(3, store->CompositionLength());
    // A range past the text is cut to it.
    FakeRange past(4, 50);
    // Range 4 + 50 on a 6-character text is cut to 4–6, length 2.
    store->OnUpdateComposition(&view, &past);
    EXPECT_EQ(4, store->CompositionStart());
    EXPECT_EQ(2, store->CompositionLength());
    FakeRange final(1, 2);
    FakeView finalView(&final);
    // Ending uses the final view's range 1–2: the composition collapses to its end, 1 + 2 = 3,
    // with length 0.
    EXPECT_EQ(S_OK, store->OnEndComposition(&finalView));
    EXPECT_FALSE(store->CompositionActive());
    EXPECT_EQ(3, store->CompositionStart());
    EXPECT_EQ(0, store->CompositionLength());
    // All back to 1: every range the store got through GetRange or as an argument was released.
    EXPECT_EQ(1, old.refs);
    EXPECT_EQ(1, now.refs);
    EXPECT_EQ(1, final.refs);
}

// The framework's objects come from the system (Wine has them); single
// steps fail here as they would on a system that lacks them.
int s_failCreate;  // 1 thread manager, 2 category manager, 3 display attributes, 4 profiles
// Make the QueryInterface calls for the keystroke manager or the message pump fail.
bool s_failKeystroke, s_failPump;
// s_documents counts CreateDocumentMgr calls in one TsfInit; s_failDocument is the call number to
// fail, 0 for none.
int s_documents, s_failDocument;

// The kOrder index plus 1 matches the s_failCreate numbering; a failure returns
// REGDB_E_CLASSNOTREG, the code for a class not present.
HRESULT TestCreate(REFCLSID clsid, REFIID iid, void** object) {
    static const CLSID* const kOrder[] = {&CLSID_TF_ThreadMgr, &CLSID_TF_CategoryMgr, &CLSID_TF_DisplayAttributeMgr,
                                          &CLSID_TF_InputProcessorProfiles};
    for (int i = 0; i < 4; ++i) {
        if (s_failCreate == i + 1 && IsEqualCLSID(clsid, *kOrder[i])) {
            *object = nullptr;
            return REGDB_E_CLASSNOTREG;
        }
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}
HRESULT TestQuery(IUnknown* object, REFIID iid, void** result) {
    if ((s_failKeystroke && IsEqualIID(iid, IID_ITfKeystrokeMgr)) || (s_failPump && IsEqualIID(iid, IID_ITfMessagePump))) {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    return object->QueryInterface(iid, result);
}
HRESULT TestDocument(ITfThreadMgr* manager, ITfDocumentMgr** document) {
    // The first call is counted as 1, so s_failDocument 2 fails the second document manager.
    if (++s_documents == s_failDocument) {
        *document = nullptr;
        return E_OUTOFMEMORY;
    }
    return manager->CreateDocumentMgr(document);
}
// Handed to CtfSetFactory so TsfInit creates and queries its objects through these functions.
const CtfFactory kTestFactory = {TestCreate, TestQuery, TestDocument};

TEST(CtfInit, SetUpFailuresFallBackExceptTheTracedOnes) {
    CtfSetFactory(&kTestFactory);
    // Wine's framework must at least start, or there is nothing to fail.
    s_failCreate = 0;
    // A run with no failures first: if the system cannot start the framework at all, the test is
    // skipped.
    s_failKeystroke = s_failPump = false;
    s_failDocument = 0;
    s_documents = 0;
    if (!TsfInit()) {
        CtfSetFactory(nullptr);
        GTEST_SKIP() << "no Text Services Framework objects in this system";
    }
    TsfShutdown();
    static const struct {
        const char* name;
        int create;
        bool keystroke, pump;
        int document;
        // Expected TsfInit result: 0 for the failures set-up falls back on, 1 for the two cases
        // where initialisation still succeeds.
        uint32_t result;
    } kCases[] = {
        {"thread manager", 1, false, false, 0, 0},
        {"category manager", 2, false, false, 0, 0},
        {"display attributes", 3, false, false, 0, 0},
        {"profiles", 4, false, false, 0, 0},
        {"message pump", 0, false, true, 0, 0},
        {"empty document manager", 0, false, false, 1, 0},
        {"keystroke manager (traced)", 0, true, false, 0, 1},
        {"second document manager (traced)", 0, false, false, 2, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_failCreate = c.create;
        s_failKeystroke = c.keystroke;
        s_failPump = c.pump;
        s_failDocument = c.document;
        // Reset per case so the document count starts again from 1 in each TsfInit.
        s_documents = 0;
        EXPECT_EQ(c.result, TsfInit());
        // Shut down after every case, failed or not, so the next starts from nothing.
        TsfShutdown();
    }
    // Restores the default factory for later tests.
    CtfSetFactory(nullptr);
}

}  // namespace

namespace {

// The service's candidate list as its UI element shows it.
struct FakeCandidates : ITfCandidateListUIElement {
    LONG refs = 1;
    std::vector<std::wstring> strings;
    // One page starting at index 0 until the sink rewrites the pages through SetPageIndex.
    std::vector<UINT> pages = {0};
    UINT selection = 0, page = 0;
    // With the strings-changed flag the sink posts code 0x8006; with flags 0 it posts 0x8007.
    DWORD flags = kCandidateStringsChanged;
    GUID guid = {};
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ITfUIElement) &&
            !IsEqualIID(iid, kIidCandidateListUIElement))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* out) override {
        *out = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL* shown) override {
        *shown = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* out) override {
        *out = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = UINT(strings.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) override {
        *index = selection;
        return S_OK;
    }
    // An index past the list fails; the caller frees the returned BSTR.
    HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) override {
        if (index >= strings.size())
            return E_INVALIDARG;
        *text = SysAllocStringLen(strings[index].data(), UINT(strings[index].size()));
        return S_OK;
    }
    // A null index asks only for the page count; an array smaller than the pages fails with
    // E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* count) override {
        *count = UINT(pages.size());
        if (index) {
            if (size < pages.size())
                return E_INVALIDARG;
            std::copy(pages.begin(), pages.end(), index);
        }
        return S_OK;
    }
    // The sink rewrites the pages here, which the tests then inspect.
    HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT count) override {
        pages.assign(index, index + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* out) override {
        *out = page;
        return S_OK;
    }
};

struct FakeReadingElement : ITfReadingInformationUIElement {
    LONG refs = 1;
    std::wstring text;
    UINT error = 0;
    BOOL vertical = FALSE;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ITfUIElement) &&
            !IsEqualIID(iid, kIidReadingInformationUIElement))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Show(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(WINBOOL* shown) override {
        *shown = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) override {
        *flags = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(BSTR* out) override {
        *out = SysAllocStringLen(text.data(), UINT(text.size()));
        return S_OK;
    }
    // A fixed limit of 8 reported to the sink.
    HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT* length) override {
        *length = 8;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT* index) override {
        *index = error;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL* out) override {
        *out = vertical;
        return S_OK;
    }
};

// Element ids 1 and 2 are candidate lists, 3 a reading.
struct FakeElementMgr : ITfUIElementMgr {
    // Reference count checked in TearDown after the sink is released; the elements' own counts are
    // not checked.
    LONG refs = 1;
    FakeCandidates candidates, other;
    FakeReadingElement reading;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
    HRESULT STDMETHODCALLTYPE BeginUIElement(ITfUIElement*, WINBOOL*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override { return E_NOTIMPL; }
    // Ids outside 1–3 give null and E_INVALIDARG; found elements are returned with a reference
    // added.
    HRESULT STDMETHODCALLTYPE GetUIElement(DWORD id, ITfUIElement** element) override {
        *element = id == 1 ? static_cast<ITfUIElement*>(&candidates)
                 : id == 2 ? static_cast<ITfUIElement*>(&other)
                 : id == 3 ? static_cast<ITfUIElement*>(&reading)
                           : nullptr;
        if (!*element)
            return E_INVALIDARG;
        (*element)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumUIElements(IEnumTfUIElements**) override { return E_NOTIMPL; }
};

struct Posted {
    uint32_t code;
    std::vector<uint8_t> block;
};
std::vector<Posted> s_blocks;
// Copies the header and trailing bytes of candidate (0x8006, 0x8007) and reading (0x8009) blocks,
// whose lengths are in their headers; other codes keep only the code.
void CaptureBlock(uint32_t code, void* block) {
    Posted p = {code, {}};
    if (code == 0x8006 || code == 0x8007) {
        auto* bytes = static_cast<uint8_t*>(block);
        ImeCandidateHeader header;
        memcpy(&header, bytes, sizeof header);
        p.block.assign(bytes, bytes + sizeof header + header.stringBytes);
    } else if (code == 0x8009) {
        auto* bytes = static_cast<uint8_t*>(block);
        ImeReadingHeader header;
        memcpy(&header, bytes, sizeof header);
        p.block.assign(bytes, bytes + sizeof header + header.bytes);
    }
    s_blocks.push_back(p);
    MemFree(block);
}

struct CtfUi : testing::Test {
    FakeElementMgr manager;
    CtfUiSink* sink = nullptr;
    void SetUp() override {
        s_blocks.clear();
        // The shared flags are reset in SetUp and TearDown so language, layout and showImeUi do
        // not carry over between tests.
        g_ctfFlags = CtfFlags();
        CtfSetPost(CaptureBlock);
        // The sink holds the fake manager; TearDown checks that releasing the sink gives back
        // every reference to it.
        sink = new (MemAlloc(sizeof(CtfUiSink), 0, __FILE__, __LINE__)) CtfUiSink(&manager);
    }
    void TearDown() override {
        sink->Release();
        EXPECT_EQ(1, manager.refs);
        CtfSetPost(nullptr);
        g_ctfFlags = CtfFlags();
    }
    static ImeCandidateHeader Header(const Posted& p) {
        ImeCandidateHeader h = {};
        memcpy(&h, p.block.data(), sizeof h);
        return h;
    }
    // The strings follow the header as NUL-terminated wide strings, header.strings of them, each
    // read up to its NUL and then stepped past it.
    static std::vector<std::wstring> Strings(const Posted& p) {
        std::vector<std::wstring> out;
        auto* at = reinterpret_cast<const wchar_t*>(p.block.data() + sizeof(ImeCandidateHeader));
        for (uint32_t i = 0; i < Header(p).strings; ++i) {
            out.emplace_back(at);
            at += out.back().size() + 1;
        }
        return out;
    }
};

TEST_F(CtfUi, CandidatePagesArePaginatedAndPosted) {
    // Japanese makes the list vertical, so the header's vertical is 1.
    g_ctfFlags.language = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    for (int i = 0; i < 23; ++i)
        manager.candidates.strings.push_back(L" c" + std::to_wstring(i));
    // A first page of 12 entries makes the sink rewrite pages to 10 each: {0, 10, 20} for 23
    // strings.
    manager.candidates.pages = {0, 12};  // a page of 12: pages of 10
    manager.candidates.selection = 14;
    manager.candidates.page = 1;
    BOOL show = TRUE;
    // show comes back FALSE: the sink takes over drawing the list from the service.
    EXPECT_EQ(S_OK, sink->BeginUIElement(1, &show));
    EXPECT_FALSE(show);
    EXPECT_EQ(S_OK, sink->UpdateUIElement(1));
    EXPECT_EQ(std::vector<UINT>({0, 10, 20}), manager.candidates.pages);
    ASSERT_EQ(1u, s_blocks.size());
    EXPECT_EQ(0x8006u, s_blocks[0].code);
    ImeCandidateHeader h = Header(s_blocks[0]);
    EXPECT_EQ(1u, h.vertical);
    EXPECT_EQ(23u, h.total);
    // Selection 14 on the page starting at 10 is posted relative to the page: 14 − 10 = 4.
    EXPECT_EQ(4, h.selection);
    EXPECT_EQ(10u, h.pageStart);
    EXPECT_EQ(10u, h.pageSize);
    auto strings = Strings(s_blocks[0]);
    ASSERT_EQ(10u, strings.size());
    // The leading space of " c10" is stripped.
    EXPECT_EQ(L"c10", strings[0]);  // the space is stripped
    // The last page is short; the page size stays at least 9.
    manager.candidates.flags = 0;
    // Page 2 starts at 20 and holds 23 − 20 = 3 strings; flags 0 give code 0x8007.
    manager.candidates.page = 2;
    sink->UpdateUIElement(1);
    ASSERT_EQ(2u, s_blocks.size());
    EXPECT_EQ(0x8007u, s_blocks[1].code);
    h = Header(s_blocks[1]);
    EXPECT_EQ(3u, h.strings);
    // Posted as 9 although only 3 strings are on the page.
    EXPECT_EQ(9u, h.pageSize);
    // Selection 14 is not on this page, so -1.
    EXPECT_EQ(-1, h.selection);
}

TEST_F(CtfUi, ClosingTheLastCandidateElementPostsOneClose) {
    // Korean keeps the list horizontal, checked below as vertical 0.
    g_ctfFlags.language = MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT);
    manager.candidates.strings = {L"a"};
    manager.other.strings = {L"b"};
    BOOL show;
    sink->BeginUIElement(1, &show);
    sink->BeginUIElement(2, &show);
    EXPECT_EQ(0u, g_ctfFlags.vertical);
    // One of two open candidate elements closing posts nothing.
    sink->EndUIElement(1);
    EXPECT_TRUE(s_blocks.empty());
    // Closing the last open one posts one close, 0x8008.
    sink->EndUIElement(2);
    ASSERT_EQ(1u, s_blocks.size());
    EXPECT_EQ(0x8008u, s_blocks[0].code);
    // Closing an element that is no longer open posts nothing more.
    sink->EndUIElement(2);
    EXPECT_EQ(1u, s_blocks.size());
}

TEST_F(CtfUi, ReadingsArePostedAndClosed) {
    manager.reading.text = L"\u3105\u3106";
    manager.reading.error = 1;
    manager.reading.vertical = TRUE;
    BOOL show = TRUE;
    sink->BeginUIElement(3, &show);
    // show is set FALSE for a reading too: the sink draws it.
    EXPECT_FALSE(show);
    sink->UpdateUIElement(3);
    sink->EndUIElement(3);
    ASSERT_EQ(2u, s_blocks.size());
    EXPECT_EQ(0x8009u, s_blocks[0].code);
    ImeReadingHeader h = {};
    memcpy(&h, s_blocks[0].block.data(), sizeof h);
    // The element prefers vertical order, so horizontal is 0.
    EXPECT_EQ(0u, h.horizontal);
    EXPECT_EQ(2u, h.count);
    // The reading's error index 1 is posted as the selection.
    EXPECT_EQ(1, h.selection);
    EXPECT_EQ(8u, h.bytes);
    // Ending the reading posts 0x800A to close it.
    EXPECT_EQ(0x800Au, s_blocks[1].code);
}

TEST_F(CtfUi, WithTheServicesOwnWindowsNothingIsPosted) {
    // With showImeUi the service keeps its own windows: show comes back TRUE and nothing is posted
    // for candidates or readings.
    g_ctfFlags.showImeUi = true;
    manager.candidates.strings = {L"a"};
    manager.reading.text = L"x";
    BOOL show = FALSE;
    sink->BeginUIElement(1, &show);
    EXPECT_TRUE(show);
    sink->UpdateUIElement(1);
    sink->EndUIElement(1);
    sink->BeginUIElement(3, &show);
    EXPECT_TRUE(show);
    sink->UpdateUIElement(3);
    sink->EndUIElement(3);
    EXPECT_TRUE(s_blocks.empty());
}

TEST_F(CtfUi, SimplifiedChineseCandidatesRunDownUnlessTheServiceSaysAcross) {
    // Simplified Chinese lists run down: vertical becomes 1 on the first element.
    g_ctfFlags.language = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    BOOL show;
    sink->BeginUIElement(1, &show);
    EXPECT_EQ(1u, g_ctfFlags.vertical);
    // The second element carries a GUID the sink takes as the service asking for a horizontal
    // list, so vertical goes back to 0.
    manager.other.guid = {0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};
    sink->BeginUIElement(2, &show);
    EXPECT_EQ(0u, g_ctfFlags.vertical);
}

}  // namespace

namespace {

// Same set-up as Ctf, under its own name.
struct CtfComposition : Ctf {};

// Runs of one display attribute inside the composition become its clauses.
TEST_F(CtfComposition, SnapshotClausesAreAttributeRuns) {
    // Composition covers 2–7 of "xyabcde".
    store->SetTextFromControl(L"xyabcde", 7);
    BOOL ok;
    FakeRange none(0, 0);
    FakeView view(&none);
    store->OnStartComposition(&view, &ok);
    FakeRange range(2, 5);
    store->OnUpdateComposition(&view, &range);
    // Attributes set later override earlier ones where they overlap: 2–5 gives 1, 5–7 gives 2
    // until 6–7 is overwritten.
    store->SetAttribute(2, 3, TF_ATTR_TARGET_CONVERTED);
    store->SetAttribute(5, 2, TF_ATTR_CONVERTED);
    store->SetAttribute(0, 2, TF_ATTR_INPUT_ERROR);  // outside: ignored
    // 6 + 9 is cut to the composition end 7, and the unknown value 40 is posted as attribute 6.
    store->SetAttribute(6, 9, 40);                    // past the composition end: cut; unknown: 6
    auto* block = static_cast<uint8_t*>(store->CompositionSnapshot());
    ImeCompositionHeader h;
    memcpy(&h, block, sizeof h);
    EXPECT_EQ(1u, h.active);
    // The whole text, including "xy" outside the composition, plus a NUL in UTF-16: (7 + 1) × 2 =
    // 16.
    EXPECT_EQ(16u, h.textBytes);
    ASSERT_EQ(3u, h.clauseCount);
    // Three clauses of 12 bytes each.
    EXPECT_EQ(36u, h.clauseBytes);
    ImeClause clauses[3];
    // Clauses follow the header and text.
    memcpy(clauses, block + sizeof h + h.textBytes, sizeof clauses);
    EXPECT_EQ(2u, clauses[0].start);
    EXPECT_EQ(5u, clauses[0].end);
    EXPECT_EQ(1u, clauses[0].attribute);
    EXPECT_EQ(5u, clauses[1].start);
    EXPECT_EQ(6u, clauses[1].end);
    EXPECT_EQ(2u, clauses[1].attribute);
    EXPECT_EQ(6u, clauses[2].start);
    EXPECT_EQ(7u, clauses[2].end);
    EXPECT_EQ(6u, clauses[2].attribute);
    EXPECT_EQ(0, memcmp(block + sizeof h, L"xyabcde", 16));
    // The caller owns the snapshot block and frees it with MemFree.
    MemFree(block);
}

TEST(CtfLanguage, KindsOfLanguageIds) {
    static const struct {
        LANGID id;
        uint32_t kind;
    } kCases[] = {
        {0x0412, 1}, {0x0404, 2}, {0x0804, 3}, {0x0C04, 0}, {0x0411, 4}, {0x0409, 0}, {0x0000, 0},
    };
    // 0x0412 Korean → 1, 0x0404 Taiwan → 2, 0x0804 PRC → 3, 0x0411 Japanese → 4; Hong Kong, US
    // English and 0 all give 0.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.kind, CtfLanguageKind(c.id));
    }
}

std::vector<OsInputRecord> s_status;
// Keeps only the status records of code 0x8004 and frees every block.
void CaptureStatus(uint32_t code, void* block) {
    if (code == 0x8004 && block)
        s_status.push_back(*static_cast<OsInputRecord*>(block));
    MemFree(block);
}

// Wine's framework: the store attaches to a window and enabling reports
// the status for the current language.
TEST(CtfAttach, AttachesEnablesAndShutsDown) {
    CtfSetPost(CaptureStatus);
    s_status.clear();
    // Skipped where the system has no framework objects, restoring the post callback first.
    if (!TsfInit()) {
        CtfSetPost(nullptr);
        GTEST_SKIP() << "no Text Services Framework objects in this system";
    }
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, TsfAttach(window));
    // Enabling posts exactly one mode record, with x 1.
    TsfEnable();
    ASSERT_EQ(1u, s_status.size());
    EXPECT_EQ(uint32_t(kOsInputImeMode), s_status[0].type);
    EXPECT_EQ(1, s_status[0].x);
    // These calls have no checks; on Wine's framework they only have to run without failing before
    // the shutdown.
    TsfSetText(L"abc", 3);
    TsfSetSelection(1, 1, 1);
    ImeSetCompositionTsf(1, 2, 3, 4);
    TsfDisable();
    TsfShutdown();
    DestroyWindow(window);
    CtfSetPost(nullptr);
}

}  // namespace

namespace {

const GUID kKeyboardTip = {0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
const GUID kNoSecond = {0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};

// Profiles that become active set the language of the status records.
TEST(CtfProfiles, ActiveKeyboardProfilesSetTheLanguage) {
    // Skipped where the system has no framework objects.
    CtfSetPost(CaptureStatus);
    s_status.clear();
    if (!TsfInit()) {
        CtfSetPost(nullptr);
        GTEST_SKIP() << "no Text Services Framework objects in this system";
    }
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    TsfAttach(window);
    TsfEnable();
    // Drops the records from attach and enable so only the profile sink's posts are counted.
    s_status.clear();
    auto* sink = new (MemAlloc(sizeof(CtfProfileSink), 0, __FILE__, __LINE__)) CtfProfileSink;
    GUID profile = {};
    // Inactive, or not a keyboard profile: nothing.
    sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, CLSID_NULL, kKeyboardTip, profile, nullptr, 0);
    // The flags 0 call before it is inactive and this one has a GUID_NULL category; neither posts
    // anything.
    sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, CLSID_NULL, GUID_NULL, profile, nullptr,
                      TF_IPSINK_FLAG_ACTIVE);
    EXPECT_TRUE(s_status.empty());
    // An active input processor under the kKeyboardTip category posts one status record.
    sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, CLSID_NULL, kKeyboardTip, kNoSecond, nullptr,
                      TF_IPSINK_FLAG_ACTIVE);
    ASSERT_EQ(1u, s_status.size());
    // b carries the language kind: 0x0412 gives 1, 0x0411 below gives 4.
    EXPECT_EQ(1u, s_status[0].b);  // Korean
    // With kNoSecond as the profile, second is 0; the next profile sets it to 1.
    EXPECT_EQ(0u, g_ctfFlags.second);
    sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0411, CLSID_NULL, kKeyboardTip, profile, nullptr,
                      TF_IPSINK_FLAG_ACTIVE);
    ASSERT_EQ(2u, s_status.size());
    EXPECT_EQ(4u, s_status[1].b);
    EXPECT_EQ(1u, g_ctfFlags.second);
    // A keyboard layout rather than a text service: language 0.
    sink->OnActivated(TF_PROFILETYPE_KEYBOARDLAYOUT, 0x0411, CLSID_NULL, kKeyboardTip, profile, nullptr,
                      TF_IPSINK_FLAG_ACTIVE);
    // A keyboard layout profile posts language kind 0.
    ASSERT_EQ(3u, s_status.size());
    EXPECT_EQ(0u, s_status[2].b);
    // Disabled: nothing is posted.
    TsfDisable();
    // Once disabled, activations post nothing.
    sink->OnActivated(TF_PROFILETYPE_INPUTPROCESSOR, 0x0412, CLSID_NULL, kKeyboardTip, profile, nullptr,
                      TF_IPSINK_FLAG_ACTIVE);
    EXPECT_EQ(3u, s_status.size());
    sink->Release();
    TsfShutdown();
    DestroyWindow(window);
    CtfSetPost(nullptr);
}

std::vector<GUID> s_changed;
TEST(CtfCompartments, ChangesReachTheOwner) {
    s_changed.clear();
    // The captureless lambda records each compartment GUID it is told has changed.
    auto* sink = new (MemAlloc(sizeof(CtfCompartment), 0, __FILE__, __LINE__))
        CtfCompartment([](REFGUID id) { s_changed.push_back(id); });
    EXPECT_EQ(S_OK, sink->OnChange(kKeyboardTip));
    ASSERT_EQ(1u, s_changed.size());
    EXPECT_TRUE(IsEqualGUID(kKeyboardTip, s_changed[0]));
    ITfCompartmentEventSink* asSink = nullptr;
    // QueryInterface adds a reference to the initial one, so two Releases count 1 then 0.
    EXPECT_EQ(S_OK, sink->QueryInterface(IID_ITfCompartmentEventSink, reinterpret_cast<void**>(&asSink)));
    EXPECT_EQ(1u, sink->Release());
    EXPECT_EQ(0u, sink->Release());
}

}  // namespace

namespace {

TEST_F(Ctf, FormattedTextIsUnicodeTextInGlobalMemory) {
    Advise();
    store->SetTextFromControl(L"hello", 5);
    IDataObject* data = nullptr;
    // Reading formatted text needs a lock.
    EXPECT_EQ(TS_E_NOLOCK, store->GetFormattedText(0, 2, &data));
    // Static so the captureless lock script can hand the data object out of the lambda.
    static IDataObject* s_data;
    s_data = nullptr;
    Locked(TS_LF_READ, [](FakeSink* sink, DWORD) {
        // End 9 is past the 5-character text; 1–4 of "hello" is "ell".
        EXPECT_EQ(TS_E_INVALIDPOS, sink->store->GetFormattedText(2, 9, &s_data));
        EXPECT_EQ(S_OK, sink->store->GetFormattedText(1, 4, &s_data));
    });
    ASSERT_NE(nullptr, s_data);
    // Only Unicode text in global memory is offered; CF_TEXT is rejected below with
    // DV_E_FORMATETC.
    FORMATETC format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(S_OK, s_data->QueryGetData(&format));
    STGMEDIUM medium = {};
    ASSERT_EQ(S_OK, s_data->GetData(&format, &medium));
    EXPECT_EQ(DWORD(TYMED_HGLOBAL), medium.tymed);
    auto* text = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(std::wstring(L"ell"), std::wstring(text));
    GlobalUnlock(medium.hGlobal);
    // Frees the global memory GetData handed over.
    ReleaseStgMedium(&medium);
    FORMATETC other = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(DV_E_FORMATETC, s_data->GetData(&other, &medium));
    EXPECT_EQ(DV_E_FORMATETC, s_data->QueryGetData(&other));
    // 0 means the test held the only reference to the data object.
    EXPECT_EQ(0u, s_data->Release());
}

}  // namespace
