/*
 * Keeps the composition held in g_ime.composition up to date from the input-method manager and
 * builds the heap blocks the input layer carries: composition snapshots, candidate pages and
 * reading strings. ImeCompositionUpdate reads the result and composition strings into a stack
 * buffer and splices them into the text with Replace. It then sets start, end and caret, and for
 * Japanese builds the clause list; ImeCompositionSnapshot copies that state into one block
 * afterwards. Candidate pages and reading strings are read on demand into blocks of their own, and
 * a reading may also come from an IME's private data through guarded copies.
 */
#include "ImeLocal.h"
#include "Ctf.h"
#include "EdError.h"
#include "Mem.h"
#include "OsInput.h"
#include <cstring>

// The composition, the candidate pages and the reading string. Everything
// the input method hands over (lengths, offsets, cursor positions, the
// pointers in its private data) is outside input: each is checked against
// what was actually read before it is used.

static constexpr uint32_t kReadBytes = 510;  // the longest string taken from the input method
// Capacity, in characters, of each reading buffer here; ReadPrivate and ImeReadingRead bound their
// counts by it.
static constexpr uint32_t kReadingMax = 256;

// Access to the single composition held in g_ime; callers need it set, which the assertion checks
// rather than creating one.
static ImeComposition& Comp() {
    ASSERT(g_ime.composition);
    return *g_ime.composition;
}

// text keeps its terminator as its last element, so "ab" stored as a, b, 0 gives 2.
static uint32_t TextLength() { return Comp().text.Count() - 1; }

// Replaces [start, end) (clamped to the text) with the characters.
static void Replace(uint32_t start, uint32_t end, const wchar_t* chars, uint32_t count) {
    ImeComposition& c = Comp();
    uint32_t length = TextLength();
    // Both ends are clamped so the removed range stays valid for stale offsets: with length 3,
    // start 5 and end 1 become 3 and 3, nothing is removed and the characters go in just before
    // the terminator.
    start = start < length ? start : length;
    end = end < start ? start : end < length ? end : length;
    c.text.RemoveRange(start, end - start);
    // Inserting at rising positions keeps the characters in order after start.
    for (uint32_t i = 0; i < count; ++i)
        c.text.Insert(start + i, chars[i]);
}

void ImeSetComposition(uint32_t caret, uint32_t start, uint32_t end) {
    // The text services get the selection as given; the local copy is clamped like Replace, with
    // the caret clamped on its own and so free to lie outside [start, end].
    if (g_ime.tsf)
        TsfSetSelection(caret, start, end);
    ImeComposition& c = Comp();
    uint32_t length = TextLength();
    c.start = start < length ? start : length;
    c.end = end < c.start ? c.start : end < length ? end : length;
    c.caret = caret < length ? caret : length;
}

void ImeSetText(const wchar_t* text, uint32_t length) {
    // A null text is allowed only with a zero length.
    ASSERT(text || !length);
    if (g_ime.tsf)
        TsfSetText(text, length);
    ImeComposition& c = Comp();
    // The text is rebuilt with its terminator, then the old offsets are reapplied so they are
    // clamped to the new length; a shorter text pulls start, end and caret back to its end.
    c.text.Clear();
    c.text.AddRange(text, length);
    c.text.Add(0);
    ImeSetComposition(c.caret, c.start, c.end);
}

uint32_t ImeCompactString(wchar_t* out, const wchar_t* source, uint32_t sourceLength) {
    uint32_t n = 0;
    // Stops at the source's terminator, after sourceLength characters, or once kImeStringMax are
    // kept; out needs kImeStringMax + 1 elements for the terminator written at n. For example " a
    // b\n" gives "ab" and returns 2.
    for (uint32_t i = 0; i < sourceLength && source[i] && n < kImeStringMax; ++i) {
        if (source[i] > 0x20)
            out[n++] = source[i];
    }
    out[n] = 0;
    return n;
}

// A string of the composition: at most 255 characters; 0 when none.
static uint32_t ReadString(HIMC context, DWORD index, wchar_t* out) {
    // At most kReadBytes bytes are asked for, so out, sized kReadBytes / 2 + 1 by its caller,
    // keeps a slot for the terminator.
    LONG bytes = ImeImmGetCompositionString(context, index, out, kReadBytes);
    if (bytes <= 0)
        return 0;
    // A zero or negative answer means no string. Bytes become characters with any odd byte
    // dropped: 7 bytes give 3 characters, and an answer above 510 is clamped to 255.
    uint32_t count = (uint32_t(bytes) < kReadBytes ? uint32_t(bytes) : kReadBytes) / 2;
    out[count] = 0;
    return count;
}

void* ImeCompositionSnapshot() {
    ImeComposition& c = Comp();
    // One allocation holds the header, then the text with its terminator, then clauseCount
    // clauses, so the block travels and is freed as one unit; textBytes counts the terminator, so
    // "ab" gives 6.
    uint32_t textBytes = c.text.Count() * 2, clauseBytes = c.clauseCount * sizeof(ImeClause);
    auto* header = static_cast<ImeCompositionHeader*>(
        MemAlloc(sizeof(ImeCompositionHeader) + textBytes + clauseBytes, 0, "Ime", __LINE__));
    *header = {c.start, c.end, c.caret, c.active, c.flag, c.clauseCount, textBytes, clauseBytes};
    auto* at = reinterpret_cast<uint8_t*>(header + 1);
    memcpy(at, c.text.Data(), textBytes);
    memcpy(at + textBytes, c.clauses, clauseBytes);
    return header;
}

static void* ReadingBlock(const wchar_t* chars, uint32_t count, uint32_t cursor, uint32_t horizontal) {
    auto* header = static_cast<ImeReadingHeader*>(
        MemAlloc(sizeof(ImeReadingHeader) + count * 4, 0, "Ime", __LINE__));
    *header = {horizontal, count, cursor < count ? int32_t(cursor) : -1, count * 4};
    auto* words = reinterpret_cast<uint16_t*>(header + 1);
    for (uint32_t i = 0; i < count; ++i) {
        words[2 * i] = uint16_t(chars[i]);
        words[2 * i + 1] = 0;
    }
    return header;
}

void ImeCompositionUpdate(HWND window, LPARAM flags) {
    // Only result and composition changes are handled; other flag bits on their own leave the
    // composition untouched.
    if (!(flags & (GCS_RESULTSTR | GCS_COMPSTR)))
        return;
    ImeComposition& c = Comp();
    // Room for 255 characters plus the terminator that ReadString writes.
    wchar_t text[kReadBytes / 2 + 1];
    if (flags & GCS_RESULTSTR) {
        HIMC context = ImeImmGetContext(window);
        uint32_t count = ReadString(context, GCS_RESULTSTR, text);
        ImeImmReleaseContext(window, context);
        // A result replaces the composition range and the insertion point moves past it: with
        // start 2, end 4 and a 3-character result, 2 characters go, 3 come in, and start and end
        // both become 5, clamped to the length.
        Replace(c.start, c.end, text, count);
        c.start = c.end = c.start + count <= TextLength() ? c.start + count : TextLength();
        c.active = 0;
    }
    // The result step runs first, so a message carrying both inserts the result before the new
    // composition is placed at the moved start.
    if (!(flags & GCS_COMPSTR))
        return;
    HIMC context = ImeImmGetContext(window);
    uint32_t count = ReadString(context, GCS_COMPSTR, text);
    // This branch does not touch the composition: the text goes into a reading block pushed as its
    // own raw message 0x8002, which ImeMessage.cpp names kRawReading and turns into a reading
    // record.
    if (g_ime.language == kImeLangChineseTraditional && !g_ime.id) {
        // This IME shows its reading as the composition.
        LONG cursor = (flags & GCS_CURSORPOS) ? ImeImmGetCompositionString(context, GCS_CURSORPOS, nullptr, 0) : 0;
        // The cursor is asked for only when the flags include GCS_CURSORPOS; otherwise it is 0.
        ImeImmReleaseContext(window, context);
        // A negative cursor becomes 0, and ReadingBlock stores one at or past the end as -1.
        void* block = ReadingBlock(text, count, cursor < 0 ? 0 : uint32_t(cursor), 1);
        OsInputRaw raw = {window, 0x8002, 0, 0, uintptr_t(block)};
        OsInputPushRecord(&raw);
        return;
    }
    // Here the cursor is queried whatever the flags say, and a negative answer puts the caret at
    // start.
    LONG cursor = ImeImmGetCompositionString(context, GCS_CURSORPOS, nullptr, 0);
    Replace(c.start, c.end, text, count);
    c.end = c.start + count;
    // The caret is start plus the cursor clamped to [0, count]: cursor 7 in a 5-character
    // composition gives start + 5.
    c.caret = c.start + (cursor < 0 ? 0 : uint32_t(cursor) < count ? uint32_t(cursor) : count);
    c.active = 1;
    // flag is set to 1 only under Korean, and ImeCompositionCommit clears it again.
    c.flag = g_ime.language == kImeLangKorean ? 1 : 0;
    // Clauses are rebuilt on each update; outside Japanese, or for an empty composition, none
    // remain.
    c.clauseCount = 0;
    if (g_ime.language == kImeLangJapanese && count) {
        uint8_t attributes[kReadBytes / 2] = {};
        LONG attributeBytes = ImeImmGetCompositionString(context, GCS_COMPATTR, attributes, sizeof attributes);
        uint32_t offsets[257];
        LONG offsetBytes = ImeImmGetCompositionString(context, GCS_COMPCLAUSE, offsets, sizeof offsets);
        // pairs counts the 32-bit offsets read, clamped to the 257 the buffer holds; n offsets
        // bound n - 1 clauses.
        uint32_t pairs = offsetBytes > 0 ? uint32_t(offsetBytes) / 4 : 0;
        pairs = pairs > 257 ? 257 : pairs;
        // Offsets must rise within the string; an attribute byte that was
        // not read counts as "other".
        for (uint32_t i = 0; i + 1 < pairs && c.clauseCount < 256; ++i) {
            uint32_t from = offsets[i], to = offsets[i + 1];
            if (from >= to || to > count)
                break;
            // With offsets 0, 2, 5 and count 5, clauses [start, start + 2) and [start + 2, start +
            // 5) are made, each taking the attribute byte of its first character; values above 5
            // are stored as 6.
            uint32_t attribute = attributeBytes > 0 && from < uint32_t(attributeBytes) ? attributes[from] : 6;
            c.clauses[c.clauseCount++] = {c.start + from, c.start + to, attribute <= 5 ? attribute : 6};
        }
    }
    ImeImmReleaseContext(window, context);
}

void ImeCompositionCommit() {
    ImeComposition& c = Comp();
    // The composition collapses to its end, so the composed characters stay in text as committed
    // and the next composition starts after them; clauses and flag are cleared.
    c.start = c.end;
    c.caret = c.end;
    c.active = 0;
    c.flag = 0;
    c.clauseCount = 0;
}

// The candidate string at offset in the list of size bytes, compacted.
static uint32_t Candidate(const CANDIDATELIST* list, uint32_t size, uint32_t index, wchar_t* out) {
    // out is emptied first so a rejected entry reads as an empty string.
    out[0] = 0;
    uint32_t header = uint32_t(offsetof(CANDIDATELIST, dwOffset));
    // dwCount must fit the offset table inside size bytes: a 40-byte list with its 24-byte header
    // admits at most 4 entries.
    if (list->dwCount > (size - header) / 4 || index >= list->dwCount)
        return 0;
    uint32_t offset = list->dwOffset[index];
    // An offset into the header or past the list is skipped; the string is read no further than
    // the list's end, (size - offset) / 2 characters.
    if (offset < header || offset >= size)
        return 0;
    auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const uint8_t*>(list) + offset);
    return ImeCompactString(out, chars, (size - offset) / 2);
}

void* ImeCandidatePageRead(HWND window) {
    HIMC context = ImeImmGetContext(window);
    // The first call, with no buffer, gives the size; lists below the header or above 0x100000
    // bytes are refused before allocating.
    DWORD size = ImeImmGetCandidateList(context, 0, nullptr, 0);
    uint32_t header = uint32_t(offsetof(CANDIDATELIST, dwOffset));
    if (size < header || size > 0x100000) {
        ImeImmReleaseContext(window, context);
        return nullptr;
    }
    auto* list = static_cast<CANDIDATELIST*>(MemAlloc(size, kMemZero, "Ime", __LINE__));
    DWORD got = ImeImmGetCandidateList(context, 0, list, size);
    ImeImmReleaseContext(window, context);
    // The zeroed buffer and the recheck of got cover a list that changed between the two calls;
    // from here size is the length actually filled.
    if (got < header || got > size || list->dwCount > (got - header) / 4) {
        MemFree(list);
        return nullptr;
    }
    size = got;
    uint32_t count = list->dwCount, selection = list->dwSelection;
    uint32_t pageSize = list->dwPageSize < kImeCandidatePageMax ? list->dwPageSize : kImeCandidatePageMax;
    uint32_t pageStart = list->dwPageStart;
    // Japanese pages are realigned to the page holding the selection when the two disagree: page
    // size 5 and selection 13 give page start 10.
    if (g_ime.language == kImeLangJapanese && selection != pageStart && pageSize)
        pageStart = pageSize * (selection / pageSize);
    if (g_ime.language == kImeLangChineseSimplified && (g_ime.id || g_ime.variant == 4)) {
        // Pages of at most 9 characters, walked from the first candidate.
        wchar_t text[kImeStringMax + 1];
        // Candidate lengths 3, 4, 3 close a page before the third (7 + 3 > 9); with selection 1
        // the loop stops there and the page is [0, 2), otherwise a new page starts at 2. A page
        // also closes after kImeCandidatePageMax entries.
        uint32_t start = 0, chars = 0;
        pageStart = 0;
        pageSize = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t n = Candidate(list, size, i, text);
            if (i > start && (chars + n > 9 || i - start == kImeCandidatePageMax)) {
                if (selection < i)
                    break;
                start = i;
                chars = 0;
            }
            chars += n;
            pageStart = start;
            pageSize = i + 1 - start;
        }
    }
    // shown is the selection's index within the page; -1 hides it for Korean, for Chinese without
    // an identified IME, and whenever the selection lies outside the page.
    int32_t shown = int32_t(selection) - int32_t(pageStart);
    bool unidentifiedChinese =
        (g_ime.language == kImeLangChineseTraditional || g_ime.language == kImeLangChineseSimplified) && !g_ime.id;
    if (g_ime.language == kImeLangKorean || unidentifiedChinese || selection < pageStart ||
        selection - pageStart >= pageSize)
        shown = -1;
    // Each candidate is compacted straight into the block after the header and keeps its
    // terminator, so bytes grows by (n + 1) * 2 per string: "ab" and "c" give 10.
    auto* block = static_cast<uint8_t*>(MemAlloc(kImeCandidateBlockBytes, kMemZero, "Ime", __LINE__));
    auto* out = reinterpret_cast<wchar_t*>(block + sizeof(ImeCandidateHeader));
    uint32_t strings = 0, bytes = 0;
    for (uint32_t i = pageStart; i < count && i - pageStart < pageSize; ++i) {
        uint32_t n = Candidate(list, size, i, out);
        out += n + 1;
        bytes += (n + 1) * 2;
        ++strings;
    }
    ImeCandidateHeader h = {g_ime.vertical, count, g_ime.second, shown, pageStart, pageSize, strings, bytes};
    memcpy(block, &h, sizeof h);
    // Only the page is kept; the full list is freed once its strings are copied.
    MemFree(list);
    return block;
}

// Every page of the range committed and readable.
static bool Readable(const void* from, uint32_t bytes) {
    auto at = uintptr_t(from);
    // A null start, or a range that would wrap the address space, is refused outright.
    if (!at || uintptr_t(-1) - at < bytes)
        return false;
    uintptr_t end = at + bytes;
    // The walk goes region by region: each region must be committed and neither guarded, no-access
    // nor execute-only, and the walk jumps to its end until the range is covered.
    while (at < end) {
        MEMORY_BASIC_INFORMATION region;
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) || region.State != MEM_COMMIT)
            return false;
        DWORD protect = region.Protect & 0xFF;
        if ((region.Protect & PAGE_GUARD) || protect == PAGE_NOACCESS || protect == PAGE_EXECUTE)
            return false;
        uintptr_t regionEnd = uintptr_t(region.BaseAddress) + region.RegionSize;
        // A region that does not end past the current address would stall the walk, so it counts
        // as unreadable.
        if (regionEnd <= at)
            return false;
        at = regionEnd;
    }
    return true;
}

bool ImeReadGuarded(void* out, const void* from, uint32_t bytes) {
    // GCC has no structured exception blocks: the pages are checked first,
    // and the copy goes through the kernel, which fails rather than faults
    // should the input method free them meanwhile.
    SIZE_T done = 0;
    // A short copy counts as failure, so callers get all the bytes or false.
    return Readable(from, bytes) && ReadProcessMemory(GetCurrentProcess(), from, out, bytes, &done) && done == bytes;
}

namespace {

// Where an IME keeps its reading string in its private data.
struct ReadingRow {
    // Identifiers sharing this layout; zero entries pad the array and match nothing.
    uint32_t ids[4];
    bool pointer;       // the block is reached through a pointer at offset
    uint32_t offset;    // of the block, or of the pointer to it
    uint32_t then;      // added to the pointer
    // Byte offsets within the block: the 32-bit length, the 32-bit cursor, and the character data.
    uint32_t length, cursor, text;
    // The text is in the IME's multibyte code page and length counts bytes, not characters.
    bool dbcs;
};

const ReadingRow kRows[] = {
    {{0x04010804}, false, 28, 0, 0x9c, 0xa0, 0x38, false},
    {{0x04020804}, false, 0x20, 0, 0x60, 0x64, 0x40, false},
    {{0x04020404, 0x04030404, 0x04040404}, false, 0x18, 0, 0x9c, 0xa0, 0x38, false},
    {{0x05000404}, true, 0x0c, 0x20, 0x50, 0x54, 0x40, true},
    {{0x05010404, 0x05020404, 0x05030804, 0x06000804}, true, 4, 0x18, 0x60, 0x64, 0x40, false},
};

const ReadingRow* RowOf(uint32_t id) {
    for (const auto& row : kRows) {
        for (uint32_t rowId : row.ids) {
            // An id of 0 finds no row, since zero entries are skipped.
            if (rowId && rowId == id)
                return &row;
        }
    }
    return nullptr;
}

// Reads the row's length, cursor and text into out (capacity kReadingMax).
bool ReadPrivate(const ReadingRow& row, const uint8_t* data, uint32_t size, wchar_t* out, uint32_t* count,
                 uint32_t* cursor) {
    uint32_t words[2];
    if (!row.pointer) {
        uint32_t base = row.offset;
        // For the row at offset 28, the block sits 32 bytes further on when the high word of the
        // second version word is 2 or more.
        if (row.offset == 28 && HIWORD(g_ime.versionWords[1]) >= 2)
            base += 32;
        // Every read lies inside the block's size.
        if (base > size || size - base < row.length + 4 || size - base < row.cursor + 4 || size - base < row.text)
            return false;
        memcpy(&words[0], data + base + row.length, 4);
        memcpy(&words[1], data + base + row.cursor, 4);
        uint32_t n = words[0];
        // The length stands only if the characters fit both the caller's buffer and the block: 300
        // characters are refused even when the block holds them.
        if (n > kReadingMax || n > (size - base - row.text) / 2)
            return false;
        memcpy(out, data + base + row.text, n * 2);
        *count = n;
        *cursor = words[1] < n ? words[1] : n;
        return true;
    }
    // A pointer stored by the IME: its memory has no known size. The
    // pointer is checked, the length capped at this buffer, and every
    // read guarded.
    uintptr_t pointer;
    if (row.offset > size || size - row.offset < sizeof pointer)
        return false;
    memcpy(&pointer, data + row.offset, sizeof pointer);
    // A null pointer, or one whose sum with then and text would wrap, is refused before any
    // address is formed.
    if (!pointer || pointer > UINTPTR_MAX - row.then - row.text)
        return false;
    auto* block = reinterpret_cast<const uint8_t*>(pointer + row.then);
    if (!ImeReadGuarded(&words[0], block + row.length, 4) || !ImeReadGuarded(&words[1], block + row.cursor, 4))
        return false;
    // Here the length is capped rather than refused, as the memory's size cannot be checked.
    uint32_t n = words[0] < kReadingMax ? words[0] : kReadingMax;
    if (!row.dbcs) {
        if (n && !ImeReadGuarded(out, block + row.text, n * 2))
            return false;
    } else {
        // One character at a time: a lead byte takes the next byte with it.
        uint8_t bytes[2 * kReadingMax];
        if (n && !ImeReadGuarded(bytes, block + row.text, n))
            return false;
        uint32_t chars = 0;
        for (uint32_t i = 0; i < n; ++chars) {
            // A lead byte in the last position is converted alone; each step writes one character,
            // '?' when conversion fails, so chars never exceeds n.
            int width = g_ime.leadBytes[bytes[i]] && i + 1 < n ? 2 : 1;
            if (!MultiByteToWideChar(g_ime.codePage, 0, reinterpret_cast<const char*>(bytes + i), width, out + chars, 1))
                out[chars] = L'?';
            i += width;
        }
        n = chars;
    }
    *count = n;
    *cursor = words[1] < n ? words[1] : n;
    return true;
}

uint32_t PrivateHorizontal() {
    uint32_t layout = uint32_t(uintptr_t(g_ime.layout));
    // 1 means horizontal: no identified IME and the three listed layouts give 1, other IMEs
    // outside traditional Chinese give 0, and traditional Chinese depends on a per-user registry
    // value.
    if (!g_ime.id || layout == 0xe0040804 || layout == 0xe0090404 || layout == 0xe00e0804)
        return 1;
    if (g_ime.language != kImeLangChineseTraditional)
        return 0;
    // The version from the id's high 16 bits picks the key: id 0x05010404 gives 0x0501 and so the
    // second key.
    uint32_t version = g_ime.id >> 16;  // major and minor
    const wchar_t* key = version < 0x0501 ? L"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                          : L"software\\microsoft\\windows\\currentversion\\CINTLGNT";
    wchar_t value[64] = {};
    // One character is held back from the byte count so the zeroed array stays terminated.
    DWORD bytes = sizeof value - sizeof(wchar_t), type = 0;
    HKEY handle;
    // Each registry failure falls back to 0.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0;
    LONG result = RegQueryValueExW(handle, L"keyboard mapping", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS)
        return 0;
    wchar_t first = value[0];
    // '"' and '#' give 1 for every version, '$' only for 0x0501 and 0x0502.
    return first == L'"' || first == L'#' || (first == L'$' && (version == 0x0501 || version == 0x0502)) ? 1 : 0;
}

}  // namespace

void* ImeReadingRead(HWND window) {
    wchar_t text[kReadingMax];
    uint32_t count = 0, cursor = 0, horizontal = 1;
    HIMC context = ImeImmGetContext(window);
    bool read = false;
    // The IME's own reading export is preferred; only without it is the private data read, and
    // only for ids RowOf knows.
    if (g_ime.getReadingString) {
        UINT maxLength = 0;
        INT error = 0;
        BOOL vertical = FALSE;
        // The first call, with no buffer, gives the length; the second fills text with at most
        // kReadingMax characters.
        UINT n = g_ime.getReadingString(context, 0, nullptr, &error, &vertical, &maxLength);
        if (n) {
            n = n < kReadingMax ? n : kReadingMax;
            n = g_ime.getReadingString(context, n, text, &error, &vertical, &maxLength);
            count = n < kReadingMax ? n : kReadingMax;
            // The value returned through error serves as the cursor: a negative one puts it at the
            // end, and it is clamped to count.
            cursor = error < 0 ? count : uint32_t(error) < count ? uint32_t(error) : count;
            horizontal = vertical ? 0 : 1;
            read = true;
        }
    } else if (const ReadingRow* row = RowOf(g_ime.id)) {
        // The private block is read while the context and the block are both locked, and they are
        // unlocked in reverse order.
        ImeInputContext* input = ImeImmLockImc(context);
        if (input) {
            HIMCC privateData = input->privateData;
            auto* data = static_cast<const uint8_t*>(ImeImmLockImcc(privateData));
            DWORD size = ImeImmGetImccSize(privateData);
            if (data)
                read = ReadPrivate(*row, data, size, text, &count, &cursor);
            if (data)
                ImeImmUnlockImcc(privateData);
            ImeImmUnlockImc(context);
            // The orientation is worked out even when the read failed; no block is built then.
            horizontal = PrivateHorizontal();
        }
    }
    ImeImmReleaseContext(window, context);
    // nullptr when neither path read anything, for example a zero length from the export.
    return read ? ReadingBlock(text, count, cursor, horizontal) : nullptr;
}
