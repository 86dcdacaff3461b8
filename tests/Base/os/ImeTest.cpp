/*
 * Drives the input-method module through the window messages an input method sends, with a table
 * of fake manager entry points installed by ImeSetImm. Every fake answers from the single shared
 * FakeIme, which SetUp resets and each test fills before calling Send. Send pushes the message
 * through OsInputPushMessage, and the module's output comes back as OsInputRecords. The helpers
 * parse each record's heap block and release it with MemFree. Layout picks the keyboard layout,
 * IME id and variant that select the module's behaviour, so most tests call it first.
 */
#include "ImeLocal.h"
#include "InputWindow.h"
#include "Mem.h"
#include "OsInput.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

// Wine has the input-method manager but no input method: a double of the
// manager's entry points plays the input method, and the module is driven
// through the window messages an input method sends.

namespace {

// Holds the state every fake entry point answers from: the strings and arrays returned by the
// composition and candidate queries, the open and conversion status, and the context handed out by
// the lock call along with its private block. notices logs each notify call.
struct FakeIme {
    std::wstring result, composition;
    LONG cursor = 0;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    std::vector<uint8_t> candidates;  // a whole CANDIDATELIST
    UINT virtualKey = 0;
    BOOL open = TRUE;
    DWORD conversion = IME_CMODE_NATIVE;
    std::vector<std::string> notices;
    ImeInputContext context = {};
    std::vector<uint8_t> privateData;
    // This value is kept apart from privateData.size() so a test can report a block smaller than
    // the bytes behind it.
    DWORD privateSize = 0;  // what the manager reports
} s_fake;

// The fakes only hand these handle values back and never dereference them. FakeLockImc and
// FakeLockImcc ignore the handle and return the shared state.
HIMC const kContext = reinterpret_cast<HIMC>(0x1234);
HIMCC const kPrivate = reinterpret_cast<HIMCC>(0x5678);

// Follows the manager's size-query convention. With no buffer or no capacity it returns the full
// byte count. Otherwise it copies at most capacity bytes and returns how many it copied, so a
// short buffer gets a cut copy.
LONG CopyOut(const void* data, DWORD bytes, LPVOID buffer, DWORD capacity) {
    if (!buffer || !capacity)
        return LONG(bytes);
    DWORD n = bytes < capacity ? bytes : capacity;
    memcpy(buffer, data, n);
    return LONG(n);
}

HIMC WINAPI FakeGetContext(HWND) { return kContext; }
ImeInputContext* WINAPI FakeLockImc(HIMC) { return &s_fake.context; }
BOOL WINAPI FakeUnlock(HIMC) { return TRUE; }
BOOL WINAPI FakeRelease(HWND, HIMC) { return TRUE; }
HIMC WINAPI FakeAssociate(HWND, HIMC) { return nullptr; }
HIMC WINAPI FakeCreate() { return kContext; }
LPVOID WINAPI FakeLockImcc(HIMCC) { return s_fake.privateData.data(); }
BOOL WINAPI FakeUnlockImcc(HIMCC) { return TRUE; }
DWORD WINAPI FakeImccSize(HIMCC) { return s_fake.privateSize; }
BOOL WINAPI FakeConversion(HIMC, LPDWORD conversion, LPDWORD sentence) {
    *conversion = s_fake.conversion;
    *sentence = 0;
    return TRUE;
}
BOOL WINAPI FakeOpen(HIMC) { return s_fake.open; }
// Strings are reported in bytes (two per character) and clauses at four bytes per offset. The
// cursor position is the return value itself.
LONG WINAPI FakeCompositionString(HIMC, DWORD index, LPVOID buffer, DWORD capacity) {
    switch (index) {
    case GCS_RESULTSTR:
        return CopyOut(s_fake.result.data(), DWORD(s_fake.result.size() * 2), buffer, capacity);
    case GCS_COMPSTR:
        return CopyOut(s_fake.composition.data(), DWORD(s_fake.composition.size() * 2), buffer, capacity);
    case GCS_CURSORPOS:
        return s_fake.cursor;
    case GCS_COMPATTR:
        return CopyOut(s_fake.attributes.data(), DWORD(s_fake.attributes.size()), buffer, capacity);
    case GCS_COMPCLAUSE:
        return CopyOut(s_fake.clauses.data(), DWORD(s_fake.clauses.size() * 4), buffer, capacity);
    default:
        return 0;
    }
}
DWORD WINAPI FakeCandidateList(HIMC, DWORD, LPCANDIDATELIST list, DWORD capacity) {
    return DWORD(CopyOut(s_fake.candidates.data(), DWORD(s_fake.candidates.size()), list, capacity));
}
UINT WINAPI FakeFileName(HKL, LPSTR, UINT) { return 0; }
UINT WINAPI FakeVirtualKey(HWND) { return s_fake.virtualKey; }
// Each call is kept as "action,index,value" in call order, so a test can compare the exact
// sequence.
BOOL WINAPI FakeNotify(HIMC, DWORD action, DWORD index, DWORD value) {
    s_fake.notices.push_back(std::to_string(action) + "," + std::to_string(index) + "," + std::to_string(value));
    return TRUE;
}
BOOL WINAPI FakeDisable(DWORD) { return TRUE; }
void WINAPI FakeRestoreToolbar(LPVOID, DWORD) {}
DWORD WINAPI FakeHideToolbar() { return 0; }

// The initializer is positional, so its order must follow ImeImm's fields. FakeUnlock serves two
// slots, the third and the seventh.
const ImeImm kFakeImm = {
    FakeGetContext, FakeLockImc,       FakeUnlock,     FakeRelease,    FakeAssociate,   FakeCreate,
    FakeUnlock,     FakeLockImcc,      FakeUnlockImcc, FakeImccSize,   FakeConversion,  FakeOpen,
    FakeCompositionString, FakeCandidateList, FakeFileName, FakeVirtualKey, FakeNotify, FakeDisable,
    FakeRestoreToolbar, FakeHideToolbar,
};

// A candidate list laid out as the manager hands it over: the header, the
// offsets, then the strings.
std::vector<uint8_t> CandidateList(const std::vector<std::wstring>& strings, DWORD selection, DWORD pageStart,
                                   DWORD pageSize) {
    // The strings start right after the offset array. For {"a","b"}, the first string sits at
    // header and the second 4 bytes later, because each string is 2 characters with its terminator
    // at 2 bytes each.
    DWORD header = DWORD(offsetof(CANDIDATELIST, dwOffset) + 4 * strings.size());
    DWORD size = header;
    for (const auto& s : strings)
        size += DWORD((s.size() + 1) * 2);
    std::vector<uint8_t> bytes(size);
    auto* list = reinterpret_cast<CANDIDATELIST*>(bytes.data());
    *list = {size, IME_CAND_READ, DWORD(strings.size()), selection, pageStart, pageSize, {}};
    DWORD at = header;
    for (size_t i = 0; i < strings.size(); ++i) {
        list->dwOffset[i] = at;
        memcpy(bytes.data() + at, strings[i].c_str(), (strings[i].size() + 1) * 2);
        at += DWORD((strings[i].size() + 1) * 2);
    }
    return bytes;
}

struct Composition {
    ImeCompositionHeader header;
    std::wstring text;
    std::vector<ImeClause> clauses;
};

struct Candidates {
    ImeCandidateHeader header;
    std::vector<std::wstring> strings;
};

struct Ime : testing::Test {
    HWND window = nullptr;
    // s_fake is reset first because the fakes read it globally. The fake table is installed before
    // the module is reset and the window created, so any manager call those make reaches the
    // fakes.
    void SetUp() override {
        s_fake = FakeIme();
        s_fake.context.privateData = kPrivate;
        ImeSetImm(&kFakeImm);
        ImeResetForTest();
        window = InputWindowCreate();
    }
    void TearDown() override {
        // Queued records are dropped before the window goes and the module shuts down, so nothing
        // carries into the next test.
        OsInputReset();
        DestroyWindow(window);
        ImeShutdown(nullptr);
    }
    void Layout(uint32_t layout, uint32_t id = 0, uint32_t variant = 0) {
        ImeSetLayoutForTest(reinterpret_cast<HKL>(uintptr_t(layout)), id, variant, nullptr);
    }
    // The message as the window procedure gets it; the record it becomes.
    intptr_t Send(UINT message, WPARAM wparam, LPARAM lparam) {
        return OsInputPushMessage(window, message, wparam, lparam);
    }
    bool Next(OsInputRecord* record) { return OsInputNextRecord(record) != 0; }
    // A composition block holds an ImeCompositionHeader, then textBytes of UTF-16 text, then
    // clauseCount ImeClause entries. The block is freed here, so each record goes through one
    // helper only once.
    Composition NextComposition() {
        Composition c = {};
        OsInputRecord record;
        EXPECT_TRUE(Next(&record));
        EXPECT_EQ(uint32_t(kOsInputImeComposition), record.type);
        // On a wrong type or a missing block, the EXPECT above has already reported it. The empty
        // result lets the later checks fail without touching memory.
        if (record.type != kOsInputImeComposition || !record.block)
            return c;
        memcpy(&c.header, record.block, sizeof c.header);
        auto* at = static_cast<const uint8_t*>(record.block) + sizeof c.header;
        c.text.assign(reinterpret_cast<const wchar_t*>(at), c.header.textBytes / 2);
        auto* clauses = reinterpret_cast<const ImeClause*>(at + c.header.textBytes);
        c.clauses.assign(clauses, clauses + c.header.clauseCount);
        MemFree(record.block);
        return c;
    }
    // A candidate block holds the header, then header.strings terminated strings back to back.
    // Each step moves past a string and its terminator.
    Candidates NextCandidates(uint32_t type) {
        Candidates c = {};
        OsInputRecord record;
        EXPECT_TRUE(Next(&record));
        EXPECT_EQ(type, record.type);
        if (record.type != type || !record.block)
            return c;
        memcpy(&c.header, record.block, sizeof c.header);
        auto* at = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record.block) + sizeof c.header);
        for (uint32_t i = 0; i < c.header.strings; ++i) {
            c.strings.emplace_back(at);
            at += c.strings.back().size() + 1;
        }
        MemFree(record.block);
        return c;
    }
};

// Japanese: "ab" committed before the composition, which has two clauses.
TEST_F(Ime, JapaneseClausesAreAbsoluteAndTheResultMovesTheStart) {
    // With "ab" committed and the selection at 2, the five-character composition occupies 2..7.
    // Cursor 3 becomes caret 5. Clause offsets 0,3,5 become 2..5 and 5..7. The converted
    // attributes of the first clause give attribute 1, and the input attributes of the second give
    // 0.
    Layout(0x04110411);
    ImeSetText(L"ab", 2);
    ImeSetComposition(2, 2, 2);
    s_fake.composition = L"\u304B\u3093\u3058\u5909\u63DB";  // five characters
    s_fake.cursor = 3;
    s_fake.attributes = {ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_INPUT,
                         ATTR_INPUT};
    s_fake.clauses = {0, 3, 5};
    LPARAM all = GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR | GCS_COMPCLAUSE;
    EXPECT_EQ(1, Send(WM_IME_COMPOSITION, 0, all));
    Composition c = NextComposition();
    EXPECT_EQ(2u, c.header.start);
    EXPECT_EQ(7u, c.header.end);
    EXPECT_EQ(5u, c.header.caret);
    EXPECT_EQ(1u, c.header.active);
    EXPECT_EQ(0u, c.header.flag);
    EXPECT_EQ(std::wstring(L"ab\u304B\u3093\u3058\u5909\u63DB", 8), c.text);  // with the terminator
    ASSERT_EQ(2u, c.clauses.size());
    EXPECT_EQ(2u, c.clauses[0].start);
    EXPECT_EQ(5u, c.clauses[0].end);
    EXPECT_EQ(1u, c.clauses[0].attribute);
    EXPECT_EQ(5u, c.clauses[1].start);
    EXPECT_EQ(7u, c.clauses[1].end);
    EXPECT_EQ(0u, c.clauses[1].attribute);

    // The result replaces the composition; start and end move behind it.
    s_fake.result = L"\u6F22\u5B57";
    EXPECT_EQ(1, Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR));
    c = NextComposition();
    // The two-character result is placed after "ab", so start and end both become 4. The text is
    // "ab", the result and the terminator: 5 characters.
    EXPECT_EQ(4u, c.header.start);
    EXPECT_EQ(4u, c.header.end);
    EXPECT_EQ(0u, c.header.active);
    EXPECT_EQ(std::wstring(L"ab\u6F22\u5B57", 5), c.text);
    // The next composition starts there.
    s_fake.composition = L"\u3042";
    s_fake.cursor = 1;
    s_fake.attributes = {ATTR_INPUT};
    s_fake.clauses = {0, 1};
    Send(WM_IME_COMPOSITION, 0, all);
    c = NextComposition();
    // The one-character composition runs 4..5, and its cursor of 1 gives caret 4 + 1 = 5.
    EXPECT_EQ(4u, c.header.start);
    EXPECT_EQ(5u, c.header.end);
    EXPECT_EQ(5u, c.header.caret);
    ASSERT_EQ(1u, c.clauses.size());
    EXPECT_EQ(4u, c.clauses[0].start);
    // Ending commits it.
    EXPECT_EQ(1, Send(WM_IME_ENDCOMPOSITION, 0, 0));
    c = NextComposition();
    EXPECT_EQ(5u, c.header.start);
    EXPECT_EQ(5u, c.header.end);
    EXPECT_EQ(0u, c.header.clauseCount);
}

// The input method's offsets and cursor are outside input.
TEST_F(Ime, CompositionOffsetsAndCursorAreChecked) {
    Layout(0x04110411);
    s_fake.composition = L"abc";
    // A cursor of 40 in a 3-character string is clamped to caret 3.
    s_fake.cursor = 40;
    s_fake.attributes = {9};
    // The first clause, 0..2, is kept. The pair 2..9 runs past the 3 characters, so the walk stops
    // with one clause.
    s_fake.clauses = {0, 2, 9, 3};
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR | GCS_COMPCLAUSE);
    Composition c = NextComposition();
    EXPECT_EQ(3u, c.header.caret);
    ASSERT_EQ(1u, c.clauses.size());  // 2..9 runs past the string: the walk stops
    EXPECT_EQ(6u, c.clauses[0].attribute);
    // Strings longer than 255 characters are cut.
    s_fake.composition = std::wstring(300, L'x');
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    c = NextComposition();
    // The 300 characters are cut to 255, so the end is 255.
    EXPECT_EQ(255u, c.header.end);
}

TEST_F(Ime, KoreanPagesShowNoSelectionAndAreCappedAtTen) {
    Layout(0x04120412);
    std::vector<std::wstring> strings;
    for (int i = 0; i < 15; ++i)
        strings.push_back(std::wstring(1, wchar_t(0xAC00 + i)));
    strings[10] = L" \u1100\t\u1161 ";         // characters at or below U+0020 go
    strings[11] = std::wstring(300, L'\uAC01');  // cut to 255
    // The list has 15 entries, selection 11, and a page from 10 of size 12. The ten-entry cap
    // would allow 10..19, but only 5 entries remain from 10. For Korean, the selection is reported
    // as -1.
    s_fake.candidates = CandidateList(strings, 11, 10, 12);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1));
    Candidates c = NextCandidates(kOsInputImeCandidatesChanged);
    EXPECT_EQ(0u, c.header.vertical);
    EXPECT_EQ(15u, c.header.total);
    EXPECT_EQ(-1, c.header.selection);
    EXPECT_EQ(10u, c.header.pageStart);
    EXPECT_EQ(10u, c.header.pageSize);
    ASSERT_EQ(5u, c.header.strings);
    EXPECT_EQ(L"\u1100\u1161", c.strings[0]);
    EXPECT_EQ(std::wstring(255, L'\uAC01'), c.strings[1]);
    EXPECT_EQ(L"\uAC0E", c.strings[4]);
    // stringBytes counts characters plus terminators, times two: 3 for the trimmed jamo pair, 256
    // for the cut string and 2 for each of the three single characters gives 265 characters, or
    // 530 bytes.
    EXPECT_EQ((3u + 256u + 2u + 2u + 2u) * 2u, c.header.stringBytes);
    // A change gives record 4; closing gives 6.
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1));
    NextCandidates(kOsInputImeCandidates);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1));
    OsInputRecord record;
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputImeCandidatesClosed), record.type);
}

TEST_F(Ime, JapanesePageHoldsTheSelection) {
    Layout(0x04110411);
    std::vector<std::wstring> strings;
    for (int i = 0; i < 20; ++i)
        strings.push_back(std::wstring(1, wchar_t(L'a' + i)));
    // Selection 13 lies outside the page 0..8 of size 9, so the page is moved to start at 9.
    // Inside it the selection is index 4, and the first string is the tenth letter, j.
    s_fake.candidates = CandidateList(strings, 13, 0, 9);
    Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    Candidates c = NextCandidates(kOsInputImeCandidatesChanged);
    EXPECT_EQ(1u, c.header.vertical);
    EXPECT_EQ(9u, c.header.pageStart);
    EXPECT_EQ(4, c.header.selection);
    ASSERT_EQ(9u, c.strings.size());
    EXPECT_EQ(L"j", c.strings[0]);
}

TEST_F(Ime, CandidateOffsetsOutsideTheListAreEmpty) {
    Layout(0x04110411);
    s_fake.candidates = CandidateList({L"a", L"b"}, 0, 0, 2);
    // This offset lies far past the list's size, and the module yields an empty string for that
    // entry instead.
    reinterpret_cast<CANDIDATELIST*>(s_fake.candidates.data())->dwOffset[1] = 0x7FFFFFF0;
    Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    Candidates c = NextCandidates(kOsInputImeCandidatesChanged);
    ASSERT_EQ(2u, c.strings.size());
    EXPECT_EQ(L"a", c.strings[0]);
    EXPECT_EQ(L"", c.strings[1]);
    // A count the list cannot hold gives no page.
    reinterpret_cast<CANDIDATELIST*>(s_fake.candidates.data())->dwCount = 100000;
    EXPECT_EQ(0, Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1));
    OsInputRecord record;
    EXPECT_FALSE(Next(&record));
}

TEST(ImeKeys, TheInputMethodsCommandKeysAreEaten) {
    static const struct {
        bool ctrl, shift;
        uint32_t vk;
        bool eaten;
    } kCases[] = {
        {1, 0, 0x08, 1}, {1, 0, 0x38, 1}, {1, 0, 0x59, 1}, {1, 0, 0x20, 1}, {1, 0, 0x2E, 1},
        {0, 0, 0x5D, 1}, {0, 0, VK_F2, 1}, {0, 0, VK_F3, 1}, {0, 0, VK_F4, 1}, {0, 0, VK_F5, 1},
        {0, 1, VK_F6, 1}, {1, 0, VK_F7, 1}, {0, 1, VK_F7, 1}, {0, 1, VK_F8, 1}, {1, 0, VK_F9, 1},
        {1, 0, VK_F10, 1}, {1, 1, VK_F10, 1}, {1, 0, VK_F11, 1}, {1, 0, VK_F12, 1},
        {0, 0, 0x08, 0}, {1, 1, 0x08, 0}, {0, 0, VK_F6, 0}, {1, 0, VK_F2, 0}, {0, 0, VK_F1, 0},
        {0, 0, VK_F10, 0}, {0, 1, VK_F10, 0}, {0, 0, 'A', 0},
    };
    // Each row gives ctrl, shift, key and whether the key is swallowed. Neighbouring rows pin the
    // exact modifiers each key needs. For example, Ctrl+Backspace is eaten but plain Backspace and
    // Ctrl+Shift+Backspace are not. F10 is eaten with Ctrl or Ctrl+Shift but not alone or with
    // Shift only.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.ctrl) + "," + std::to_string(c.shift) + "," + std::to_string(c.vk));
        EXPECT_EQ(c.eaten, ImeIsEatenKey(c.ctrl, c.shift, c.vk));
    }
}

// A processed key behind F5 is neither translated nor dispatched; one
// behind F1 goes on as usual (and, being the input method's, gives no key
// record).
int s_keyDowns;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Counts only the key-down messages the pump actually dispatched to the window procedure.
    if (message == WM_KEYDOWN)
        ++s_keyDowns;
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(Ime, ProcessedCommandKeysAreNotDispatched) {
    // Swapping in CountingProc makes dispatch visible to the test.
    SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(CountingProc));
    s_keyDowns = 0;
    // VK_PROCESSKEY marks a key the input method took. The fake's virtualKey tells the module
    // which real key lay behind it.
    s_fake.virtualKey = VK_F5;
    PostMessageA(window, WM_KEYDOWN, VK_PROCESSKEY, 1);
    uint32_t quit = 0;
    // One message is pumped each time. Behind F5 the window never sees the key-down, while behind
    // F1 it does, and no quit is reported.
    EXPECT_EQ(1u, OsInputPumpMessage(&quit));
    EXPECT_EQ(0, s_keyDowns);
    s_fake.virtualKey = VK_F1;
    PostMessageA(window, WM_KEYDOWN, VK_PROCESSKEY, 1);
    EXPECT_EQ(1u, OsInputPumpMessage(&quit));
    EXPECT_EQ(1, s_keyDowns);
    EXPECT_EQ(0u, quit);
}

TEST_F(Ime, MissingEntryPointsAnswerZero) {
    // With a zeroed table, each wrapper below returns 0 or null rather than calling through an
    // empty slot.
    ImeImm none = {};
    ImeSetImm(&none);
    EXPECT_EQ(nullptr, ImeImmGetContext(window));
    EXPECT_EQ(0, ImeImmReleaseContext(window, kContext));
    wchar_t buffer[8];
    EXPECT_EQ(0, ImeImmGetCompositionString(kContext, GCS_COMPSTR, buffer, sizeof buffer));
    EXPECT_EQ(0u, ImeImmGetCandidateList(kContext, 0, nullptr, 0));
    DWORD conversion = 7, sentence = 7;
    EXPECT_EQ(0, ImeImmGetConversionStatus(kContext, &conversion, &sentence));
    EXPECT_EQ(0, ImeImmGetOpenStatus(kContext));
    EXPECT_EQ(0u, ImeImmGetVirtualKey(window));
    EXPECT_EQ(0, ImeImmNotify(kContext, NI_CLOSECANDIDATE, 0, 0));
    EXPECT_EQ(nullptr, ImeImmLockImc(kContext));
    EXPECT_EQ(0, ImeImmUnlockImc(kContext));
    EXPECT_EQ(nullptr, ImeImmLockImcc(kPrivate));
    EXPECT_EQ(0, ImeImmUnlockImcc(kPrivate));
    EXPECT_EQ(0u, ImeImmGetImccSize(kPrivate));
    char name[8];
    EXPECT_EQ(0u, ImeImmGetImeFileName(nullptr, name, sizeof name));
    // Plain input goes on: no candidate page, an empty composition.
    Layout(0x04120412);
    // The candidate query answers 0, so opening returns 0 and queues nothing. A composition
    // message still yields a record, with end 0.
    EXPECT_EQ(0, Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1));
    OsInputRecord record;
    EXPECT_FALSE(Next(&record));
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    Composition c = NextComposition();
    EXPECT_EQ(0u, c.header.end);
}

TEST_F(Ime, NotificationsReachTheOwnContext) {
    // The calls below are checked against the notices the fake logs. Each notice is action, index
    // and value in call order, so the expected list fixes both which notify each call makes and
    // the order of the calls.
    ImeAttachWindow(window);
    ImeSelectCandidatePage(0, 12);
    ImeCloseCandidates(0);
    ImeCancelComposition();
    ImeCompleteComposition();
    EXPECT_EQ(std::vector<std::string>({"18,0,12", "22,0,12", "17,0,0", "21,4,0", "21,1,0"}), s_fake.notices);
}

// The reading string of an IME without its own export, read from the
// private data: a block of 0x18 + 0xa4 bytes holds length, cursor and text.
void PutWord(std::vector<uint8_t>* data, size_t at, uint32_t value) { memcpy(data->data() + at, &value, 4); }

struct Reading {
    bool present;
    ImeReadingHeader header;
    std::wstring text;
};

// Unlike the fixture helpers, this returns present = false when no record is queued, so tests can
// assert that none was made. Characters are read from every second 16-bit word, which is the
// stride that header.bytes counts.
Reading NextReading() {
    Reading r = {};
    OsInputRecord record;
    if (!OsInputNextRecord(&record))
        return r;
    EXPECT_EQ(uint32_t(kOsInputImeReading), record.type);
    if (!record.block)
        return r;
    r.present = true;
    memcpy(&r.header, record.block, sizeof r.header);
    auto* words = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(record.block) + sizeof r.header);
    for (uint32_t i = 0; i < r.header.count; ++i)
        r.text += wchar_t(words[2 * i]);
    MemFree(record.block);
    return r;
}

TEST_F(Ime, PrivateReadingIsBoundedByTheBlockSize) {
    Layout(0xE0080404, 0x04020404);
    s_fake.privateData.assign(0x18 + 0xa4, 0);
    s_fake.privateSize = DWORD(s_fake.privateData.size());
    // The length word (3) sits at 0x18 + 0x9c and the next word at 0x18 + 0xa0, with the text at
    // 0x18 + 0x38.
    PutWord(&s_fake.privateData, 0x18 + 0x9c, 3);
    PutWord(&s_fake.privateData, 0x18 + 0xa0, 9);  // past the text: clamped
    memcpy(s_fake.privateData.data() + 0x18 + 0x38, L"\u3105\u3106\u3107", 6);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_PRIVATE, 1));
    Reading r = NextReading();
    ASSERT_TRUE(r.present);
    EXPECT_EQ(L"\u3105\u3106\u3107", r.text);
    EXPECT_EQ(-1, r.header.selection);
    // 12 bytes is 3 characters at 4 bytes each, which matches the two-word stride NextReading
    // walks.
    EXPECT_EQ(12u, r.header.bytes);
    // A length whose text would run past the block: no record.
    PutWord(&s_fake.privateData, 0x18 + 0x9c, 0x50);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_PRIVATE, 1));
    EXPECT_FALSE(NextReading().present);
    // A block smaller than the fields.
    PutWord(&s_fake.privateData, 0x18 + 0x9c, 1);
    // The block now ends exactly where the length word begins, so the length field itself is
    // outside it.
    s_fake.privateSize = 0x18 + 0x9c;
    Send(WM_IME_NOTIFY, IMN_PRIVATE, 1);
    EXPECT_FALSE(NextReading().present);
    // With a candidate list open nothing is read.
    s_fake.privateSize = DWORD(s_fake.privateData.size());
    s_fake.candidates = CandidateList({L"a"}, 0, 0, 1);
    Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    OsInputRecord record;
    // The candidate record is consumed and its block freed. With the list open, the private notice
    // then returns 0 and queues nothing.
    ASSERT_TRUE(Next(&record));
    MemFree(record.block);
    EXPECT_EQ(0, Send(WM_IME_NOTIFY, IMN_PRIVATE, 1));
    EXPECT_FALSE(NextReading().present);
}

// Rows that follow a pointer stored in the private data: the pointer is
// checked, the length capped and the reads guarded.
TEST_F(Ime, PrivateReadingThroughAPointerIsGuarded) {
    Layout(0xE0080404, 0x05010404);
    std::vector<uint8_t> target(0x18 + 0x40 + 600, 0);
    PutWord(&target, 0x18 + 0x60, 2);
    PutWord(&target, 0x18 + 0x64, 1);
    memcpy(target.data() + 0x18 + 0x40, L"\u3105\u3106", 4);
    // The private block holds 4 bytes and then a pointer to target. In target, the text is at 0x18
    // + 0x40 and the length (2) and the selection (1) are at 0x18 + 0x60 and 0x18 + 0x64.
    s_fake.privateData.assign(4 + sizeof(void*), 0);
    s_fake.privateSize = DWORD(s_fake.privateData.size());
    void* pointer = target.data();
    memcpy(s_fake.privateData.data() + 4, &pointer, sizeof pointer);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_PRIVATE, 16));
    Reading r = NextReading();
    ASSERT_TRUE(r.present);
    EXPECT_EQ(L"\u3105\u3106", r.text);
    EXPECT_EQ(1, r.header.selection);
    // A huge length is capped at the reading buffer (the memory behind the
    // pointer is readable here, its contents whatever they are).
    PutWord(&target, 0x18 + 0x60, 0x7FFFFFFF);
    Send(WM_IME_NOTIFY, IMN_PRIVATE, 16);
    r = NextReading();
    ASSERT_TRUE(r.present);
    // The reading is capped at 256 characters, however large the stored length is.
    EXPECT_EQ(256u, r.header.count);
    // A pointer to memory that cannot be read, and a null pointer: no
    // record.
    void* reserved = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(nullptr, reserved);
    memcpy(s_fake.privateData.data() + 4, &reserved, sizeof reserved);
    Send(WM_IME_NOTIFY, IMN_PRIVATE, 16);
    EXPECT_FALSE(NextReading().present);
    VirtualFree(reserved, 0, MEM_RELEASE);
    pointer = nullptr;
    memcpy(s_fake.privateData.data() + 4, &pointer, sizeof pointer);
    Send(WM_IME_NOTIFY, IMN_PRIVATE, 16);
    EXPECT_FALSE(NextReading().present);
    // The pointer itself must lie inside the block.
    s_fake.privateSize = 6;
    Send(WM_IME_NOTIFY, IMN_PRIVATE, 16);
    EXPECT_FALSE(NextReading().present);
}

TEST_F(Ime, StatusRecords) {
    Layout(0x04120412);
    s_fake.conversion = 0;
    // Under the Korean layout with conversion 0, the mode record reports closed even though the
    // fake's open status is TRUE.
    Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    OsInputRecord record;
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputImeMode), record.type);
    EXPECT_EQ(0u, record.a);  // Korean without the native bit counts as closed
    EXPECT_EQ(1u, record.b);
    s_fake.conversion = IME_CMODE_NATIVE;
    Layout(0xE0220804, 0x04020804, 16);
    Send(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(1u | 4u << 16, record.a);
    EXPECT_EQ(3u, record.b);
}

// Records cut unread give their blocks back (the heap's leak report would
// name them otherwise).
TEST_F(Ime, BlocksOfDroppedRecordsAreFreed) {
    Layout(0x04110411);
    s_fake.composition = L"a";
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_GT(OsInputBufferedBytes(), 0u);
    // Repeated compaction drops the unread composition record. The buffered byte count reaching 0
    // shows its block went with it.
    OsInputCompact(window);
    OsInputCompact(window);
    OsInputCompact(window);
    EXPECT_EQ(0u, OsInputBufferedBytes());
}

}  // namespace

namespace {

// Simplified Chinese with a known IME: pages of at most 9 characters,
// walked from the first candidate.
TEST_F(Ime, SimplifiedChinesePagesByCharacters) {
    Layout(0xE0220804, 0x04020804);
    // Pages hold at most 9 characters, counted from the first candidate. The first page takes ab,
    // cde and fghi (2 + 3 + 4 = 9). The next takes j, klmno and pq (8), since adding rs would make
    // 10. Selection 4 falls in the page 3..5, at index 1.
    s_fake.candidates = CandidateList({L"ab", L"cde", L"fghi", L"j", L"klmno", L"pq", L"rs"}, 4, 0, 9);
    Send(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    Candidates c = NextCandidates(kOsInputImeCandidatesChanged);
    EXPECT_EQ(0u, c.header.vertical);  // a known IME lays them across
    EXPECT_EQ(3u, c.header.pageStart);
    EXPECT_EQ(3u, c.header.pageSize);
    EXPECT_EQ(1, c.header.selection);
    EXPECT_EQ(std::vector<std::wstring>({L"j", L"klmno", L"pq"}), c.strings);
    // Its variant 16 keeps the close from the default handler only then.
    Layout(0xE0220804, 0x04020804, 16);
    // Under both variants, a close record is queued; only the return value differs.
    EXPECT_EQ(0, Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1));
    OsInputRecord record;
    ASSERT_TRUE(Next(&record));
    Layout(0xE0220804, 0x04020804, 0);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1));
    ASSERT_TRUE(Next(&record));
}

// A traditional Chinese IME that is not known shows its reading as the
// composition.
TEST_F(Ime, UnknownTraditionalChineseCompositionIsAReading) {
    // With id 0 the IME counts as unknown. The composition goes out as a reading record with the
    // cursor as its selection, followed by a composition record with end 0.
    Layout(0xE0080404, 0);
    s_fake.composition = L"\u3105\u3106";
    s_fake.cursor = 1;
    EXPECT_EQ(1, Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS));
    Reading r = NextReading();
    ASSERT_TRUE(r.present);
    EXPECT_EQ(L"\u3105\u3106", r.text);
    EXPECT_EQ(1, r.header.selection);
    Composition c = NextComposition();
    EXPECT_EQ(0u, c.header.end);  // the composition itself is untouched
}

// Stands in for an IME's own reading export. It always reports 2 characters, copies them only when
// the buffer can hold 2, and sets error to 1, vertical to TRUE and the maximum to 8.
UINT WINAPI FakeGetReadingString(HIMC, UINT capacity, LPWSTR text, PINT error, BOOL* vertical, PUINT maximum) {
    *maximum = 8;
    *error = 1;
    *vertical = TRUE;
    if (capacity >= 2 && text)
        memcpy(text, L"\u3105\u3106", 4);
    return 2;
}

TEST_F(Ime, TheImesOwnReadingExportIsUsed) {
    ImeSetLayoutForTest(reinterpret_cast<HKL>(uintptr_t(0xE0080404)), 0x05000404, 0, FakeGetReadingString);
    EXPECT_EQ(1, Send(WM_IME_NOTIFY, IMN_PRIVATE, 16));
    Reading r = NextReading();
    ASSERT_TRUE(r.present);
    EXPECT_EQ(L"\u3105\u3106", r.text);
    // The export's vertical TRUE comes out as horizontal 0.
    EXPECT_EQ(0u, r.header.horizontal);
    EXPECT_EQ(1, r.header.selection);
    // The private notice with 3 is not handled and returns 0. The NextReading call that follows
    // drains anything left in the queue.
    EXPECT_EQ(0, Send(WM_IME_NOTIFY, IMN_PRIVATE, 3));
    NextReading();
}

// The simplified Chinese IME of variant 16 also reports typed characters
// as the IME's own, while it is open outside conversion mode 0x500.
TEST_F(Ime, Variant16CharactersAreAlsoTheImes) {
    // The expectations assume Shift is up, as GetKeyState reports it, so the test skips when it is
    // held.
    if (GetKeyState(VK_SHIFT) & 0x8000)
        GTEST_SKIP() << "Shift is held";
    Layout(0xE0220804, 0x04020804, 16);
    s_fake.conversion = IME_CMODE_NATIVE;
    // In native mode 'a' gives two records, an IME character record and then an ordinary character
    // record, and the send returns 0.
    EXPECT_EQ(0, Send(WM_CHAR, 'a', 1));
    OsInputRecord record;
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputImeChar), record.type);
    EXPECT_EQ(uint32_t('a'), record.a);
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputChar), record.type);
    // In conversion mode 0x500 the same kind of character gives only the ordinary record.
    s_fake.conversion = 0x500;
    Send(WM_CHAR, 'b', 1);
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputChar), record.type);
    Send(WM_CHAR, '!', 1);
    s_fake.conversion = IME_CMODE_NATIVE;
    Send(WM_CHAR, '!', 1);
    // Together the two '!' sends queue exactly two records, the last an ordinary character record,
    // and nothing follows.
    ASSERT_TRUE(Next(&record));
    ASSERT_TRUE(Next(&record));
    EXPECT_EQ(uint32_t(kOsInputChar), record.type);
    EXPECT_FALSE(Next(&record));
}

}  // namespace
