#include "TextTestSupport.h"
#include "File.h"
#include "Mem.h"
#include "Str.h"
#include "StringFileWriter.h"
#include <malloc.h>
#include <map>

namespace {

constexpr uint32_t kStrings = 1024;
constexpr uint32_t kFirstFileId = 5000;  // row 0's file i is archive id 5000 + i

// String files held in memory; a file can be held back as not ready.
struct MemoryFile {
    std::string bytes;
    bool ready = true;
};
std::map<uint32_t, MemoryFile> s_files;
int s_reads;
std::vector<uint32_t> s_downloads;

HFile MemOpen(const wchar_t* name, uint32_t, uint32_t*) {
    auto it = s_files.find(FileNameToId(name));
    return it == s_files.end() ? nullptr : reinterpret_cast<HFile>(&it->second);
}
bool MemIsReady(HFile file) {
    return reinterpret_cast<MemoryFile*>(file)->ready;
}
const void* MemReadAll(HFile file, uint32_t* size) {
    ++s_reads;
    auto* f = reinterpret_cast<MemoryFile*>(file);
    *size = uint32_t(f->bytes.size());
    return f->bytes.data();
}
void MemFreeData(HFile, const void*) {}
void MemClose(HHandle) {}
const TextFileOps kMemoryFiles = {MemOpen, MemIsReady, MemReadAll, MemFreeData, MemClose};

TextDecodeRequest* FirstActive() {
    return ListFirstAs<TextDecodeRequest>(&TextContextGet()->decoder.active);
}

// Asked for by the cache within the tick that follows the requests.
std::vector<uint32_t> s_pendingAtDownload;
void Download(uint32_t fileId) {
    s_downloads.push_back(fileId);
    s_pendingAtDownload.push_back(FirstActive() ? FirstActive()->pending : 0);
}

// A string file of row 0 holding the given texts, packed; every other
// string of its range is empty.
std::string FileOf(uint32_t file, const std::map<uint32_t, std::wstring>& texts, uint64_t security = 0) {
    StringFileWriter w;
    for (uint32_t id = file * kStrings; id < (file + 1) * kStrings; ++id) {
        auto it = texts.find(id);
        if (it == texts.end())
            w.Empty();
        else
            w.Packed(it->second, security);
    }
    return w.Bytes();
}

struct Delivered {
    int calls = 0;
    std::wstring text;
    Words resolved;  // the string the fix-ups were given
};

Words ActiveResolved() {
    TextDecodeRequest* request = ListFirstAs<TextDecodeRequest>(&TextContextGet()->decoder.active);
    const Array<uint16_t>& source = request->words[request->current ^ 1];
    return Words(source.data, source.data + source.count);
}

void Receive(void* userData, const wchar_t* text) {
    auto* d = static_cast<Delivered*>(userData);
    ++d->calls;
    d->text = text;
    d->resolved = ActiveResolved();
}

// The resolved form of one literal text.
Words Literal(const std::wstring& text) {
    Words w = {CONCAT_LITERAL};
    for (wchar_t c : text)
        w.push_back(uint16_t(c));
    w.push_back(TERM_INTERMEDIATE);
    w.push_back(0);
    return w;
}

// Numbers of up to 64 bits as encoded strings write them.
void PutNumber(Words& w, uint64_t v) {
    std::vector<uint16_t> digits;
    do {
        digits.push_back(uint16_t(v % WORD_VALUE_RANGE + WORD_VALUE_BASE));
        v /= WORD_VALUE_RANGE;
    } while (v);
    for (size_t i = digits.size(); i-- > 0;)
        w.push_back(uint16_t(digits[i] | (i ? WORD_BIT_MORE : 0)));
}

class TextDecodeTest : public TextPropsTest {
protected:
    void SetUp() override {
        TextPropsTest::SetUp();
        s_files.clear();
        s_reads = 0;
        s_downloads.clear();
        s_pendingAtDownload.clear();
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        std::vector<std::wstring> storage;
        std::vector<const wchar_t*> names;
        for (uint32_t i = 0; i < 4; ++i) {
            wchar_t name[4];
            FileIdToName(kFirstFileId + i, name);
            storage.push_back(name);
        }
        for (const std::wstring& name : storage)
            names.push_back(name.c_str());
        TextCacheSetFiles(0, 4, names.data());
    }
    void TearDown() override {
        TextPropsTest::TearDown();
        TextCacheSetFileOps(nullptr);
        TextCacheSetResume(nullptr);
    }
    static void Put(uint32_t file, const std::map<uint32_t, std::wstring>& texts, bool ready = true) {
        s_files[kFirstFileId + file] = {FileOf(file, texts), ready};
    }
    static TextDecodeRequest* FirstFree() {
        return ListFirstAs<TextDecodeRequest>(&TextContextGet()->decoder.freeRequests);
    }
    // Decodes a string whose files are all present.
    static Delivered Decode(const uint16_t* string) {
        Delivered d;
        TextDecodeString(string, Receive, &d);
        for (int i = 0; i < 10 && !d.calls; ++i)
            TextCacheTick(0);
        return d;
    }
};

TEST_F(TextDecodeTest, NestedStringsResolveInPasses) {
    // 2050 holds two segment arguments that are strings of another file.
    Put(0, {{7, L"red"}, {9, L"blue"}}, false);
    Put(2, {{2050, L"%str1% and %str2%"}});
    uint16_t inner1[] = {WORD_VALUE_BASE + 7, 0};
    uint16_t inner2[] = {WORD_VALUE_BASE + 9, 0};
    const uint16_t* outer = TextEncodeStringArgs(2050, 10, inner1, 11, inner2, 0);
    Delivered d;
    TextDecodeRequest* request = TextDecodeString(outer, Receive, &d);
    // Both inner strings asked for together, the outer one not yet.
    EXPECT_EQ(std::vector<uint32_t>({3}), s_pendingAtDownload);
    EXPECT_EQ(2u, request->pending);
    EXPECT_EQ(std::vector<uint32_t>({kFirstFileId}), s_downloads);
    EXPECT_EQ(0, d.calls);
    s_files[kFirstFileId].ready = true;
    TextCacheTick(32);
    // The outer string, now a leaf, is asked for; its file is polled from
    // the next tick on.
    EXPECT_EQ(1u, request->pending);
    EXPECT_EQ(0, d.calls);
    TextCacheTick(0);
    EXPECT_EQ(std::vector<uint32_t>({kFirstFileId, kFirstFileId + 2}), s_downloads);
    ASSERT_EQ(2u, s_pendingAtDownload.size());
    EXPECT_EQ(1u, s_pendingAtDownload[1]);
    EXPECT_EQ(2, s_reads);
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(L"red and blue", d.text);
    EXPECT_EQ(request, FirstFree());
}

TEST_F(TextDecodeTest, OneIdTwiceIsRequestedTwiceAndFilledWithItsOwnArguments) {
    Put(0, {{5, L"n=%num1% "}}, false);
    const uint16_t* first = TextEncodeStringArgs(5, 1, 1u, 0);
    const uint16_t* string = TextEncodeAppendArgs(first, 5, 1, 2000u, 0);
    // Every resume is watched: the first fills both references.
    static std::vector<Words> s_afterResume;
    s_afterResume.clear();
    TextCacheSetResume([](TextDecodeRequest* request, uint32_t id, const uint8_t* record) {
        TextDecodeResume(request, id, record);
        if (request->pending)
            s_afterResume.push_back(WordsOf(request->words[request->current].data));
    });
    Delivered d;
    TextDecodeString(string, Receive, &d);
    EXPECT_EQ(std::vector<uint32_t>({3}), s_pendingAtDownload);
    s_files[kFirstFileId].ready = true;
    TextCacheTick(32);
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(1, s_reads);
    EXPECT_EQ(L"n=1 n=2,000 ", d.text);
    ASSERT_EQ(1u, s_afterResume.size());
    Words both = {CONCAT_LITERAL};
    for (wchar_t c : std::wstring(L"n=1[sing] "))
        both.push_back(c);
    both.push_back(TERM_INTERMEDIATE);
    both.push_back(CONCAT_LITERAL);
    for (wchar_t c : std::wstring(L"n=2[sep]000[plur] "))
        both.push_back(c);
    both.push_back(TERM_INTERMEDIATE);
    both.push_back(0);
    EXPECT_EQ(both, s_afterResume[0]);
    EXPECT_EQ(both, d.resolved);
}

TEST_F(TextDecodeTest, TemplatesFillTheirPlaceholders) {
    static const struct {
        const wchar_t* name;
        const wchar_t* text;
        uint32_t value;
        const wchar_t* resolved;
        const wchar_t* shown;
    } kCases[] = {
        {L"plural", L"You have %num1% item[s].", 3, L"You have 3[plur] item[s].", L"You have 3 items."},
        {L"singular", L"You have %num1% item[s].", 1, L"You have 1[sing] item[s].", L"You have 1 item."},
        {L"capitals", L"a%NUM1%b", 5, L"a5[plur]b", L"a5b"},
        {L"unknown", L"x%foo1%y", 5, L"xy", L"xy"},
        {L"percent", L"100%%", 5, L"100%", L"100%"},
        {L"tail", L"tail%num", 5, L"tail", L"tail"},
        {L"zero", L"%num1%", 0, L"0[plur]", L"0"},
        {L"one", L"%num1%", 1, L"1[sing]", L"1"},
        {L"thousand", L"%num1%", 1000, L"1[sep]000[plur]", L"1,000"},
        {L"million", L"%num1%", 1234567, L"1[sep]234[sep]567[plur]", L"1,234,567"},
        {L"no argument 2", L"<%num2%>", 5, L"<>", L"<>"},
    };
    std::map<uint32_t, std::wstring> texts;
    for (uint32_t i = 0; i < std::size(kCases); ++i)
        texts[100 + i] = kCases[i].text;
    Put(0, texts);
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.name);
        Delivered d = Decode(TextEncodeStringArgs(100 + i, 1, c.value, 0));
        ASSERT_EQ(1, d.calls);
        EXPECT_EQ(Literal(c.resolved), d.resolved);
        EXPECT_EQ(c.shown, d.text);
        TextReleaseBuffers();
    }
}

TEST_F(TextDecodeTest, TextPlaceholdersTakeTheFirstLiteralOrSegment) {
    Put(0, {{20, L"%str1%|%str2%|%str3%|%num1%"}, {21, L"inner %num1%"}});
    const uint16_t* inner = TextEncodeStringArgs(21, 1, 4u, 0);
    // Deferred references (13-15) are never taken: %num1% stays empty.
    Delivered d = Decode(TextEncodeStringArgs(20, 10, inner, 7, L"a[b]", 13, 9u, 9, L"three", 0));
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(Literal(L"inner 4[plur]||three|"), d.resolved);
    TextReleaseBuffers();
    // Literal text keeps its escapes for the fix-ups, which show it as typed.
    d = Decode(TextEncodeStringArgs(20, 8, L"x", 7, L"a[b]", 0));
    EXPECT_EQ(Literal(L"a\\[b\\]|x||"), d.resolved);
    EXPECT_EQ(L"a[b]|x||", d.text);
}

TEST_F(TextDecodeTest, FullyCachedTextsCallBackInsideAndAllocateNothing) {
    Put(0, {{30, L"Hello %str1%"}, {31, L"world"}});
    uint16_t inner[] = {WORD_VALUE_BASE + 31, 0};
    const uint16_t* string = TextEncodeStringArgs(30, 10, inner, 0);
    Delivered first = Decode(string);
    ASSERT_EQ(1, first.calls);
    Delivered warm;
    TextDecodeString(string, Receive, &warm);
    EXPECT_EQ(1, warm.calls);
    // The steady state, counted: nothing reaches the heap.
    static int s_allocations;
    s_allocations = 0;
    static const MemHeap kCounting = {
        [](size_t size) { ++s_allocations; return malloc(size); },
        [](void* block, size_t size) { ++s_allocations; return realloc(block, size); },
        [](void* block, size_t size) { ++s_allocations; return _expand(block, size); },
        [](const void* block) { return _msize(const_cast<void*>(block)); },
        [](void* block) { free(block); },
        nullptr,
    };
    // The receiver copies into a fixed buffer: its own heap use is not counted.
    static wchar_t s_text[32];
    static int s_calls;
    s_calls = 0;
    TextDecodeProc receive = [](void*, const wchar_t* text) {
        ++s_calls;
        StrCopyW(s_text, text, 32);
    };
    MemSetHeap(&kCounting);
    TextDecodeString(string, receive, nullptr);
    MemSetHeap(nullptr);
    EXPECT_EQ(1, s_calls);
    EXPECT_STREQ(L"Hello world", s_text);
    EXPECT_EQ(0, s_allocations);
}

TEST_F(TextDecodeTest, CancelledRequestsFinishSilently) {
    Put(0, {{40, L"late"}}, false);
    Delivered d, other;
    TextDecodeRequest* request = TextDecodeString(TextEncodeString(40), Receive, &d);
    TextDecodeRequest* kept = TextDecodeString(TextEncodeString(40), Receive, &other);
    TextCancelDecode(Receive, &d);
    EXPECT_EQ(request, FirstActive());
    s_files[kFirstFileId].ready = true;
    TextCacheTick(32);
    EXPECT_EQ(0, d.calls);
    EXPECT_EQ(1, other.calls);
    EXPECT_TRUE(ListEmpty(&TextContextGet()->decoder.active));
    // Both went back to the free list.
    int free = 0;
    for (auto* r = FirstFree(); r; r = ListNextAs(&TextContextGet()->decoder.freeRequests, r))
        free += r == request || r == kept;
    EXPECT_EQ(2, free);
}

// The finished requests kept for reuse go on their own; one still waiting
// for its file stays, and finishes when the file comes; a later decode
// makes a request afresh.
TEST_F(TextDecodeTest, IdleRequestsGoAloneAndWaitingOnesStay) {
    Put(0, {{40, L"late"}}, false);
    Put(1, {{1030, L"now"}});
    Delivered done = Decode(TextEncodeString(1030));
    ASSERT_EQ(1, done.calls);
    ASSERT_NE(nullptr, FirstFree());
    Delivered waiting;
    TextDecodeRequest* request = TextDecodeString(TextEncodeString(40), Receive, &waiting);
    ASSERT_EQ(request, FirstActive());
    TextDecodeFreeIdle(TextContextGet());
    EXPECT_TRUE(ListEmpty(&TextContextGet()->decoder.freeRequests));
    EXPECT_EQ(request, FirstActive());
    s_files[kFirstFileId].ready = true;
    TextCacheTick(32);
    EXPECT_EQ(1, waiting.calls);
    EXPECT_EQ(L"late", waiting.text);
    EXPECT_EQ(request, FirstFree());
    TextDecodeFreeIdle(TextContextGet());
    Delivered again = Decode(TextEncodeString(1030));
    EXPECT_EQ(1, again.calls);
    EXPECT_EQ(L"now", again.text);
}

// A cancelled request whose string file never arrives (one missing from
// the archive) goes with its context, which ends without complaint.
TEST_F(TextDecodeTest, CancelledRequestWaitingForAMissingFileEndsWithItsContext) {
    Put(0, {{40, L"never"}}, false);
    Delivered d;
    TextDecodeRequest* request = TextDecodeString(TextEncodeString(40), Receive, &d);
    TextCancelDecode(Receive, &d);
    EXPECT_EQ(request, FirstActive());
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    EXPECT_EQ(0, d.calls);
    EXPECT_TRUE(ListEmpty(&TextContextGet()->decoder.active));
}

TEST_F(TextDecodeTest, ControlCharactersEmptyTheText) {
    Put(0, {{50, L"ab\rcdefghijk"}, {51, L"line\nfeed"}, {52, L"tab\tx"}});
    LogCapture log;
    Delivered d = Decode(TextEncodeString(50));
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(L"", d.text);
    EXPECT_EQ(std::vector<std::wstring>({L"Invalid string:", L"0061 0062 000d 0063 0064 0065 0066 0067 ",
                                         L"0068 0069 006a 006b "}),
              log.Lines());
    log.Clear();
    d = Decode(TextEncodeString(51));
    EXPECT_EQ(L"line\nfeed", d.text);
    EXPECT_TRUE(log.Lines().empty());
    d = Decode(TextEncodeString(52));
    EXPECT_EQ(L"", d.text);
}

TEST_F(TextDecodeTest, CharactersBelowTenFromAFileAreRefusedNotFatal) {
    // Such a character cannot stand in a literal segment; the text is
    // refused like any other control character.
    Put(0, {{53, L"a\x01" L"b"}, {54, L"%str1%"}});
    LogCapture log;
    Delivered d = Decode(TextEncodeString(53));
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(L"", d.text);
    EXPECT_EQ(std::vector<std::wstring>({L"Invalid string:", L"0061 001a 0062 "}), log.Lines());
    d = Decode(TextEncodeStringArgs(54, 10, TextEncodeString(53), 0));
    EXPECT_EQ(L"", d.text);
}

// A string id past the language's string files (four of 1024 strings
// here) has no record to wait for: the text shows empty at once, with a
// line, wherever the id stands in it, and the request is free again.
// TextIsValid still refuses such strings where they come from outside.
TEST_F(TextDecodeTest, AnIdPastTheStringFilesShowsEmpty) {
    Put(0, {{60, L"Option %str1%"}, {61, L"kept"}});
    static const struct {
        const char* what;
        uint32_t outer, inner;  // inner 0: no argument
        const wchar_t* line;
    } kCases[] = {
        {"the first past the files", 4096, 0,
         L"TextDecodeString(): text 4096 names a string past the 4096 of language 0; shown empty"},
        {"far past them", 200000, 0,
         L"TextDecodeString(): text 200000 names a string past the 4096 of language 0; shown empty"},
        {"in a segment argument", 60, 200000,
         L"TextDecodeString(): text 60 names a string past the 4096 of language 0; shown empty"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint16_t* string =
            c.inner ? TextEncodeStringArgs(c.outer, 10, TextEncodeString(c.inner), 0) : TextEncodeString(c.outer);
        EXPECT_FALSE(TextIsValid(string));
        LogCapture log;
        Delivered d;
        TextDecodeRequest* request = TextDecodeString(string, Receive, &d);
        ASSERT_EQ(1, d.calls);
        EXPECT_EQ(L"", d.text);
        EXPECT_EQ(std::vector<std::wstring>{c.line}, log.Lines());
        EXPECT_EQ(request, FirstFree());
        EXPECT_TRUE(s_downloads.empty());
    }
    // The strings within the files decode as before.
    Delivered d = Decode(TextEncodeStringArgs(60, 10, TextEncodeString(61), 0));
    EXPECT_EQ(L"Option kept", d.text);
}

TEST_F(TextDecodeTest, CallbacksMayStartAndCancelDecodes) {
    Put(0, {{70, L"outer"}, {71, L"inner"}});
    static Delivered s_inner, s_cancelled;
    s_inner = s_cancelled = {};
    Delivered warm = Decode(TextEncodeString(71));
    ASSERT_EQ(1, warm.calls);
    Put(1, {{kStrings + 1, L"never"}}, false);
    TextDecodeString(TextEncodeString(kStrings + 1), Receive, &s_cancelled);
    static int s_calls;
    s_calls = 0;
    TextDecodeString(
        TextEncodeString(70),
        [](void*, const wchar_t* text) {
            ++s_calls;
            // Cached: delivered inside this call.
            TextDecodeString(TextEncodeString(71), Receive, &s_inner);
            TextCancelDecode(Receive, &s_cancelled);
        },
        nullptr);
    for (int i = 0; i < 5 && !s_calls; ++i)
        TextCacheTick(0);
    EXPECT_EQ(1, s_calls);
    EXPECT_EQ(1, s_inner.calls);
    EXPECT_EQ(L"inner", s_inner.text);
    s_files[kFirstFileId + 1].ready = true;
    TextCacheTick(32);
    EXPECT_EQ(0, s_cancelled.calls);
    EXPECT_TRUE(ListEmpty(&TextContextGet()->decoder.active));
}

using TextDecodeDeathTest = TextDecodeTest;

TEST_F(TextDecodeDeathTest, MisuseAsserts) {
    LogAddSink(LogStandardErrorSink);
    const uint16_t* string = TextEncodeString(3);
    EXPECT_EXIT(TextDecodeString(string, nullptr, nullptr), testing::ExitedWithCode(1), "TextDecode");
    const Words literalOnly = {CONCAT_LITERAL, L'a', TERM_INTERMEDIATE, 0};
    EXPECT_EXIT(TextDecodeString(literalOnly.data(), Receive, nullptr), testing::ExitedWithCode(1), "TextDecode");
    // A request still waiting when its context goes.
    EXPECT_EXIT(
        {
            Put(0, {{3, L"x"}}, false);
            TextDecodeString(string, Receive, nullptr);
            ExeThreadSetSlots(nullptr);
            PropContextDestroy(props);
        },
        testing::ExitedWithCode(1), "TextDecode");
    LogRemoveSink(LogStandardErrorSink);
}

// Stored records built by hand, code by code.
std::string PackCodes(const std::vector<uint32_t>& codes, uint32_t width) {
    std::string body;
    uint32_t bits = 0, pending = 0;
    for (uint32_t code : codes) {
        for (uint32_t b = 0; b < width; ++b) {
            pending |= ((code >> b) & 1) << bits;
            if (++bits == 8) {
                body += char(pending);
                bits = pending = 0;
            }
        }
    }
    if (bits)
        body += char(pending);
    return body;
}

std::wstring Unpacked(uint16_t base, uint8_t width, const std::string& body) {
    StringFileWriter w;
    w.Record(base, width, body);
    const std::string& record = w.Bytes();
    Array<uint8_t> raw;
    raw.AddRange(reinterpret_cast<const uint8_t*>(record.data()) + 6, uint32_t(body.size()));
    Array<uint16_t> out;
    TextUnpackRecord(reinterpret_cast<const uint8_t*>(record.data()), raw, &out);
    return std::wstring(reinterpret_cast<const wchar_t*>(out.data));
}

TEST(TextUnpack, CodesThroughTheTableAndTheBase) {
    // The table is the one the string-file writer packs with.
    for (uint32_t i = 0; i < 31; ++i)
        EXPECT_EQ(uint16_t(StringFileWriter::kPackTable[i]), kTextPackTable[i]);
    // Codes 1-31 through the table, higher ones from the base, modulo 65,536.
    EXPECT_EQ(L"Q \xFFF0_", Unpacked(0xFFF0, 8, PackCodes({129, 1, 32, 31, 0}, 8)));
    EXPECT_EQ(L"%\x3041\x3093", Unpacked(0x3040, 7, PackCodes({2, 33, 115}, 7)));
    // A code 0 ends the text early.
    EXPECT_EQ(L"ab", Unpacked(0x61, 6, PackCodes({32, 33, 0, 34}, 6)));
    // Width 1 reaches the table's first entry only.
    EXPECT_EQ(L"   ", Unpacked(0, 1, PackCodes({1, 1, 1}, 1)));
    // Base 0, width 16: an even body is UTF-16, an odd one 16-bit codes.
    EXPECT_EQ(L"AB", Unpacked(0, 16, std::string("A\0B\0", 4)));
    EXPECT_EQ(L"A[", Unpacked(0, 16, PackCodes({0x61, 3, 0}, 16).substr(0, 5)));
    EXPECT_EQ(L"", Unpacked(0, 16, ""));
}

TEST_F(TextDecodeTest, PackedAndEncipheredRecords) {
    const uint64_t kSecurity = 0x0123456789ABCDEFull;
    // String 60 is enciphered; 61 is plain and packed.
    StringFileWriter w;
    w.Empty(60).Packed(L"\u00DF%str1%\u00E4", kSecurity).Packed(L"x\u0100y").Empty(kStrings - 62);
    s_files[kFirstFileId] = {w.Bytes(), true};
    // Id 60 with its security value, and a segment of id 61.
    Words string = {WORD_VALUE_BASE + 60};
    PutNumber(string, kSecurity);
    string.push_back(WORD_VALUE_BASE + 10);
    string.push_back(WORD_VALUE_BASE + 61);
    string.push_back(TERM_INTERMEDIATE);
    string.push_back(0);
    ASSERT_TRUE(TextIsValid(string.data()));
    Delivered d = Decode(string.data());
    ASSERT_EQ(1, d.calls);
    EXPECT_EQ(L"\u00DFx\u0100y\u00E4", d.text);

    // The last occurrence of the id gives the value: an earlier wrong one
    // does not matter, a later one does.
    Words twice = {WORD_VALUE_BASE + 60};
    PutNumber(twice, 0x1234567);
    twice.push_back(TEXT_SEPARATOR);
    twice.insert(twice.end(), string.begin(), string.end());
    d = Decode(twice.data());
    // The first reference has no argument: its %str1% stays empty.
    EXPECT_EQ(L"\u00DF\u00E4\u00DFx\u0100y\u00E4", d.text);
    Words wrongLast(string.begin(), string.end() - 1);
    wrongLast.push_back(TEXT_SEPARATOR);
    wrongLast.push_back(WORD_VALUE_BASE + 60);
    PutNumber(wrongLast, 0x1234567);
    wrongLast.push_back(0);
    d = Decode(wrongLast.data());
    EXPECT_NE(L"\u00DFx\u0100y\u00E4\u00DF\u00E4", d.text);
}

}  // namespace
