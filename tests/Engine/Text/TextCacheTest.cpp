/*
 * Tests the text cache, which serves string records per language row by reading whole string files
 * from an archive and handing each record back through a resume callback on a later TextCacheTick.
 * The fixture opens a temporary archive and makes it the default. It then creates a property
 * context, installs a file interface that wraps the real file calls with counters in s_files,
 * installs Resume, and registers 99 file names for row 0 and 4 for row 2. Tests drive the cache
 * only through requests and ticks with elapsed milliseconds. They check the counters, the download
 * hook and the delivered records to cover polling, readiness, eviction, resume order, reentrancy
 * and bad data.
 */
#include "TextTestSupport.h"
#include "ExeFileLocal.h"
#include "File.h"
#include "FileCloseWait.h"
#include "Handle.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include <functional>
#include <map>

namespace {

// Strings per file: a string id divided by kStrings picks the file within its row and the
// remainder picks the record, so id 3 * 1024 + 2 is record 2 of the row's file 3.
constexpr uint32_t kStrings = 1024;
constexpr uint32_t kRow0Files = 1000;  // archive id of row 0's first string file
// Row 2 has only four names registered in SetUp, so its file ids run 2000 to 2003; row 1 has none.
constexpr uint32_t kRow2Files = 2000;

// The file interface, counted, with a file that can be held back as not
// ready for a number of polls.
struct FileCounts {
    int opens;
    int openFailures;
    int readyChecks;
    int reads;
    int closes;
    // How many coming CountedIsReady calls answer false before the real readiness is asked; each
    // held-back call uses one up.
    int notReadyFor;
};
// Global, so SetUp zeroes it before every test.
FileCounts s_files;

// Counts every open, and separately each open that returns null, so a poll of a file missing from
// the archive shows in both counters.
HFile CountedOpen(const wchar_t* name, uint32_t flags, uint32_t* error) {
    ++s_files.opens;
    HFile file = FileOpen(name, flags, error);
    if (!file)
        ++s_files.openFailures;
    return file;
}
bool CountedIsReady(HFile file) {
    ++s_files.readyChecks;
    if (s_files.notReadyFor > 0) {
        --s_files.notReadyFor;
        return false;
    }
    return FileIsReady(file);
}
const void* CountedReadAll(HFile file, uint32_t* size) {
    ++s_files.reads;
    return FileReadAll(file, size);
}
void CountedClose(HHandle handle) {
    ++s_files.closes;
    HandleClose(handle);
}
// The order follows TextFileOps' fields; freeing read data goes straight to FileFreeData and is
// not counted.
const TextFileOps kCountedFiles = {CountedOpen, CountedIsReady, CountedReadAll, FileFreeData, CountedClose};

// File ids passed to the download hook, in call order, so tests can check that each missing file
// is asked for once.
std::vector<uint32_t> s_downloads;
void Download(uint32_t fileId) {
    s_downloads.push_back(fileId);
}

// Requests are the decoder's records; the cache only hands them back.
char s_requestTags[16];
// Yields distinct pointers to bytes of s_requestTags that only serve to tell requests apart; i
// must stay below 16.
TextDecodeRequest* Req(int i) {
    return reinterpret_cast<TextDecodeRequest*>(&s_requestTags[i]);
}

struct Delivery {
    TextDecodeRequest* request;
    uint32_t stringId;
    std::string record;
};
std::vector<Delivery> s_delivered;
std::function<void(TextDecodeRequest*, uint32_t)> s_onResume;

// The record's first two bytes give its length little-endian, header included, so the whole record
// is copied, e.g. 6 bytes for an empty text. The hook then runs after the delivery is logged.
void Resume(TextDecodeRequest* request, uint32_t stringId, const uint8_t* record) {
    ASSERT_TRUE(record);
    uint32_t length = record[0] | record[1] << 8;
    s_delivered.push_back({request, stringId, std::string(reinterpret_cast<const char*>(record), length)});
    if (s_onResume)
        s_onResume(request, stringId);
}

// Scans every entry for the string and language and reports whether that entry holds a record, so
// an entry still waiting for its file counts as not cached.
bool Cached(uint32_t stringId, uint32_t row = 0) {
    Hash<Text::CEntry>& entries = TextContextGet()->cache.entries;
    for (Text::CEntry* e = entries.First(); e; e = entries.Next(e)) {
        if (e->stringId == stringId && e->language == row)
            return e->record != nullptr;
    }
    return false;
}

uint32_t EntryCount() {
    return TextContextGet()->cache.entries.Count();
}

class TextCacheTest : public TempFolderTest {
protected:
    TextCacheTest() : TempFolderTest(L"TextCacheTest") {}

    HArchive archive = nullptr;
    PropContext* props = nullptr;

    // The counters and hooks are globals and are reset first. The archive must be the default
    // before the property context is made current.
    void SetUp() override {
        TempFolderTest::SetUp();
        s_files = {};
        s_downloads.clear();
        s_delivered.clear();
        s_onResume = nullptr;
        // The default archive is set before any property set is current.
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TextCacheSetFileOps(&kCountedFiles);
        TextCacheSetResume(Resume);
        TextCacheConfigure(Download, kStrings);
        // File names for row 0 cover file ids 1000 to 1098, enough for the bad-record cases that
        // use files 10 to 15.
        SetFiles(0, kRow0Files, 99);
        SetFiles(2, kRow2Files, 4);
    }
    // Slots are cleared before the context goes, and props may already be null when a test
    // destroyed it. The archive must be closed and its disk file released before the base class
    // removes the folder.
    void TearDown() override {
        ExeThreadSetSlots(nullptr);
        if (props)
            PropContextDestroy(props);
        TextCacheSetResume(nullptr);
        TextCacheSetFileOps(nullptr);
        s_onResume = nullptr;
        if (archive)
            CloseArchive(archive);
        WaitClosed(Path(L"Vt.dat"));
        TempFolderTest::TearDown();
    }
    // The disk file's close completes on a worker; the next test opens the
    // same path.
    static void WaitClosed(const std::wstring& path) {
        // Opening with share mode 0 fails with a sharing violation while another handle is open.
        // So the loop retries about every millisecond for up to 10,000 tries, and any other error
        // ends the wait quietly.
        for (int ms = 0; ms < 10000; ++ms) {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                return;
            }
            if (GetLastError() != ERROR_SHARING_VIOLATION)
                return;
            Sleep(1);
        }
        ADD_FAILURE() << "the archive stays open";
    }

    // The pointers are taken in a second loop, once storage has stopped growing, so that no
    // reallocation can move the strings they point into.
    static void SetFiles(uint32_t row, uint32_t firstFileId, uint32_t count) {
        std::vector<std::wstring> storage;
        std::vector<const wchar_t*> names;
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t name[4];
            FileIdToName(firstFileId + i, name);
            storage.push_back(name);
        }
        for (const std::wstring& name : storage)
            names.push_back(name.c_str());
        TextCacheSetFiles(row, count, names.data());
    }
    // Writes the writer's bytes into the archive under the name of fileId, so the cache's next
    // open of that id finds them.
    static void Put(uint32_t fileId, const StringFileWriter& writer) {
        wchar_t name[4];
        FileIdToName(fileId, name);
        HFile file = FileOpen(name, kFileWrite, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, writer.Bytes().data(), uint32_t(writer.Bytes().size()));
        HandleClose(file);
    }
    // Closes the archive once its commits are done, so that the folder can go.
    static void CloseArchive(HArchive handle) {
        CloseFileAndWait(handle);
    }
    // The archive loads on its own thread: ticks until the condition holds,
    // for a bounded time.
    static bool TickUntil(const std::function<bool()>& done, uint32_t elapsedMs = 0) {
        for (int i = 0; i < 30000 && !done(); ++i) {
            TextCacheTick(elapsedMs);
            if (!done())
                Sleep(1);
        }
        return done();
    }
    static bool DeliveredCount(size_t n) { return s_delivered.size() >= n; }
};

// File 0 of a row: strings 3 and 5 hold text, string 4 is empty, every other
// string is empty too.
StringFileWriter SmallFile() {
    StringFileWriter w;
    // Records 0 to 2 are empty, 3 is "three", 4 is empty, 5 is "five", and 1024 - 6 empties
    // follow, 1024 records in all.
    w.Empty(3).Text(L"three").Empty().Text(L"five").Empty(kStrings - 6);
    return w;
}
constexpr size_t kOffset3 = 18, kOffset4 = 34, kOffset5 = 40;

}  // namespace

TEST_F(TextCacheTest, TwoRequestsReadTheFileOnce) {
    StringFileWriter file = SmallFile();
    Put(kRow0Files, file);
    // All three strings live in file 1000, so one open, one read and one download request serve
    // them.
    TextCacheRequest(0, 3, Req(1));
    TextCacheRequest(0, 5, Req(2));
    TextCacheRequest(0, 4, Req(3));
    // Nothing is delivered inside TextCacheRequest while the file is still unread.
    EXPECT_TRUE(s_delivered.empty());
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(3); }));
    EXPECT_EQ(1, s_files.reads);
    // The download hook is asked once for the file, although it is already in the archive.
    EXPECT_EQ(std::vector<uint32_t>({kRow0Files}), s_downloads);
    std::map<uint32_t, Delivery> byId;
    for (const Delivery& d : s_delivered)
        byId[d.stringId] = d;
    ASSERT_EQ(3u, byId.size());
    EXPECT_EQ(Req(1), byId[3].request);
    EXPECT_EQ(file.RecordAt(kOffset3), byId[3].record);
    EXPECT_EQ(Req(2), byId[5].request);
    EXPECT_EQ(file.RecordAt(kOffset5), byId[5].record);
    // The empty text was asked for: delivered, header only.
    EXPECT_EQ(Req(3), byId[4].request);
    EXPECT_EQ(file.RecordAt(kOffset4), byId[4].record);
    // Six bytes is the header alone.
    EXPECT_EQ(6u, byId[4].record.size());

    // A string already held waits for the next tick, and a tick of 0 ms does.
    s_delivered.clear();
    TextCacheRequest(0, 3, Req(4));
    EXPECT_TRUE(s_delivered.empty());
    TextCacheTick(0);
    ASSERT_EQ(1u, s_delivered.size());
    EXPECT_EQ(Req(4), s_delivered[0].request);
    EXPECT_EQ(file.RecordAt(kOffset3), s_delivered[0].record);
    // Serving from the held entry opened, read and closed nothing further.
    EXPECT_EQ(1, s_files.reads);
    EXPECT_EQ(1, s_files.opens);
    EXPECT_EQ(1, s_files.closes);
}

TEST_F(TextCacheTest, ReadsThroughTheFileInterface) {
    // With the counted interface removed, the file is still read, and none of the counters move.
    TextCacheSetFileOps(nullptr);
    StringFileWriter file;
    file.Empty(2).Text(L"deux").Empty(kStrings - 3);
    Put(kRow2Files + 3, file);
    // Id 3074 is record 2 of row 2's file 3, archive id 2003, which holds "deux".
    TextCacheRequest(2, 3 * kStrings + 2, Req(1));
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }));
    EXPECT_EQ(0, s_files.opens);
    EXPECT_EQ(3 * kStrings + 2, s_delivered[0].stringId);
    EXPECT_EQ(file.RecordAt(12), s_delivered[0].record);
    EXPECT_EQ(std::vector<uint32_t>({kRow2Files + 3}), s_downloads);
}

TEST_F(TextCacheTest, PollThrottleAndOneDownloadRequest) {
    // 1024 + 9 is record 9 of file 1, archive id 1001.
    TextCacheRequest(0, kStrings + 9, Req(1));  // file 1, not in the archive yet
    // Each poll tries to open the missing file once. The counter starts at 0
    // and stays there through ticks of 0 ms; then a poll comes when a 32 ms
    // boundary is crossed, and past 256 ms a 128 ms boundary.
    static const struct {
        uint32_t tick;
        bool polls;
    } kTicks[] = {
        {0, true},     // counter 0
        {0, true},     // still 0
        {5, true},     // 0 -> 5
        {26, false},   // 5 -> 31
        {1, true},     // 31 -> 32
        {31, false},   // 32 -> 63
        {1, true},     // 63 -> 64
        {192, true},   // 64 -> 256
        {1, false},    // 256 -> 257
        {126, false},  // 257 -> 383: slower from here
        {1, true},     // 383 -> 384
        {127, false},  // 384 -> 511
        {1, true},     // 511 -> 512
        {300, true},   // 512 -> 812
    };
    int opens = 0;
    for (const auto& t : kTicks) {
        SCOPED_TRACE(t.tick);
        // Each tick first adds its milliseconds to the counter and then decides whether to poll.
        TextCacheTick(t.tick);
        opens += t.polls ? 1 : 0;
        EXPECT_EQ(opens, s_files.opens);
    }
    // Every poll's open failed, since the file was never written.
    EXPECT_EQ(opens, s_files.openFailures);
    EXPECT_EQ(std::vector<uint32_t>({kRow0Files + 1}), s_downloads);
    EXPECT_TRUE(s_delivered.empty());

    StringFileWriter file;
    file.Empty(9).Text(L"nine").Empty(kStrings - 10);
    Put(kRow0Files + 1, file);
    // Ticks of 128 ms cross a 128 ms boundary each time, so every tick polls.
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }, 128));
    EXPECT_EQ(kStrings + 9, s_delivered[0].stringId);
    EXPECT_EQ(file.RecordAt(54), s_delivered[0].record);
    // Many failed polls still produced one download request.
    EXPECT_EQ(std::vector<uint32_t>({kRow0Files + 1}), s_downloads);
}

TEST_F(TextCacheTest, RequestsWaitUntilTheFileIsReady) {
    Put(kRow0Files, SmallFile());
    // The first five readiness checks say not ready while the file is complete.
    s_files.notReadyFor = 5;
    TextCacheRequest(0, 5, Req(1));
    for (int i = 0; i < 5; ++i)
        TextCacheTick(0);
    EXPECT_TRUE(s_delivered.empty());
    // One readiness check per 0 ms tick, on the handle opened by the first.
    EXPECT_EQ(5, s_files.readyChecks);
    EXPECT_EQ(1, s_files.opens);  // the handle is kept between polls
    EXPECT_EQ(0, s_files.reads);
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }));
    EXPECT_EQ(1, s_files.reads);
    EXPECT_EQ(Req(1), s_delivered[0].request);
}

TEST_F(TextCacheTest, DestroyingTheContextClosesFilesBeingRead) {
    Put(kRow0Files, SmallFile());
    // Effectively never ready, so the handle stays open.
    s_files.notReadyFor = 1000000;
    TextCacheRequest(0, 5, Req(1));
    TextCacheTick(0);
    EXPECT_EQ(1, s_files.opens);
    // props is nulled so that TearDown does not destroy the context twice.
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    props = nullptr;
    // Destroying the context closed the handle that was still waiting.
    EXPECT_EQ(1, s_files.closes);
}

TEST_F(TextCacheTest, IdleEntriesGoAfterAMinute) {
    Put(kRow0Files, SmallFile());
    TextCacheRequest(0, 3, Req(1));
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }));
    EXPECT_TRUE(Cached(3));
    EXPECT_TRUE(Cached(5));  // the whole file's texts are kept
    EXPECT_FALSE(Cached(4)); // an empty text nobody asked for is not
    EXPECT_EQ(2u, EntryCount());
    // An idle age of exactly 60,000 ms keeps the entries; one more millisecond removes both.
    TextCacheTick(60000);
    EXPECT_EQ(2u, EntryCount());
    TextCacheTick(1);
    EXPECT_EQ(0u, EntryCount());

    // Read again; then a request keeps its entry however old the clock says
    // it is, and is served from it.
    TextCacheRequest(0, 3, Req(2));
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(2); }));
    // The evicted file was opened and read a second time.
    EXPECT_EQ(2, s_files.reads);
    TextCacheTick(30000);
    TextCacheRequest(0, 3, Req(3));
    // Entry 3 has Req(3) waiting, so this tick delivers it and keeps it past a minute, while idle
    // entry 5 goes.
    TextCacheTick(60001);
    ASSERT_EQ(3u, s_delivered.size());
    EXPECT_EQ(Req(3), s_delivered[2].request);
    EXPECT_EQ(SmallFile().RecordAt(kOffset3), s_delivered[2].record);
    EXPECT_TRUE(Cached(3));
    EXPECT_FALSE(Cached(5));
    TextCacheTick(0);  // used 60,001 ms ago, nobody waiting
    EXPECT_EQ(0u, EntryCount());
}

TEST_F(TextCacheTest, AtMost128EntriesGoPerTick) {
    StringFileWriter file;
    for (int i = 0; i < 200; ++i)
        file.Text(L"s");
    file.Empty(kStrings - 200);
    Put(kRow0Files, file);
    TextCacheRequest(0, 0, Req(1));
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }));
    EXPECT_EQ(200u, EntryCount());
    // 200 entries, at most 128 removed per tick, leaves 200 - 128 = 72.
    TextCacheTick(60001);
    EXPECT_EQ(72u, EntryCount());
    TextCacheTick(0);
    EXPECT_EQ(0u, EntryCount());
}

TEST_F(TextCacheTest, WaitersAreResumedLastToFirst) {
    Put(kRow0Files, SmallFile());
    TextCacheRequest(0, 5, Req(1));
    TextCacheRequest(0, 5, Req(2));
    TextCacheRequest(0, 5, Req(3));
    // Three waiters on one string are delivered in reverse order of request.
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(3); }));
    ASSERT_EQ(3u, s_delivered.size());
    EXPECT_EQ(Req(3), s_delivered[0].request);
    EXPECT_EQ(Req(2), s_delivered[1].request);
    EXPECT_EQ(Req(1), s_delivered[2].request);
}

TEST_F(TextCacheTest, ResumedRequestsMayRequestAndTick) {
    Put(kRow0Files, SmallFile());
    TextCacheRequest(0, 3, Req(0));
    TextCacheRequest(0, 3, Req(1));
    size_t seenInside = 0;
    // Req(1), as the last waiter, is delivered first and runs the nested requests and tick from
    // inside its resume.
    s_onResume = [&](TextDecodeRequest* request, uint32_t stringId) {
        if (request != Req(1))
            return;
        // Of the entry being delivered, and of another; then a decode that
        // is started here ticks at once.
        TextCacheRequest(0, 3, Req(2));
        TextCacheRequest(0, 5, Req(3));
        TextCacheTick(0);
        seenInside = s_delivered.size();
    };
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(4); }));
    // Extra ticks show that no waiter is delivered a second time.
    for (int i = 0; i < 3; ++i)
        TextCacheTick(0);
    ASSERT_EQ(4u, s_delivered.size());  // each exactly once
    // All four deliveries had happened by the time the nested tick returned.
    EXPECT_EQ(4u, seenInside);
    EXPECT_EQ(Req(1), s_delivered[0].request);
    EXPECT_EQ(Req(2), s_delivered[1].request);
    EXPECT_EQ(Req(0), s_delivered[2].request);
    EXPECT_EQ(Req(3), s_delivered[3].request);
    EXPECT_EQ(5u, s_delivered[3].stringId);
    EXPECT_EQ(SmallFile().RecordAt(kOffset5), s_delivered[3].record);
}

TEST_F(TextCacheTest, TheEntryBeingDeliveredIsNotEvictedUnderneath) {
    Put(kRow0Files, SmallFile());
    TextCacheRequest(0, 3, Req(0));
    ASSERT_TRUE(TickUntil([] { return DeliveredCount(1); }));
    // String 3 is held now, so Req(1) waits for the next tick.
    TextCacheRequest(0, 3, Req(1));
    bool keptInside = false;
    s_onResume = [&](TextDecodeRequest* request, uint32_t) {
        if (request != Req(1))
            return;
        // The entry is old by the clock and has no waiter left.
        TextCacheTick(0);
        keptInside = Cached(3);
    };
    // A tick of 70,000 ms makes both entries old and delivers Req(1). The nested tick inside it
    // must keep entry 3 and may remove entry 5.
    TextCacheTick(70000);
    ASSERT_EQ(2u, s_delivered.size());
    EXPECT_TRUE(keptInside);
    EXPECT_FALSE(Cached(5));
    // Once its delivery has returned, entry 3 is idle and old, so it goes.
    TextCacheTick(0);
    EXPECT_FALSE(Cached(3));
}

TEST_F(TextCacheTest, BadRecordsEndTheReadAndDeliverNothing) {
    static const struct {
        const char* name;
        uint32_t row;
        uint32_t file;  // index in the row
        int badRecord;  // index of the first bad string in the file
        bool firstGood;
    } kCases[] = {
        {"width 17", 0, 10, 2, true},
        {"width 0", 0, 11, 2, true},
        {"length below the header", 0, 12, 2, true},
        {"length past the end", 0, 13, 2, true},
        {"ten records only", 0, 14, 10, true},
        {"header cut off", 0, 15, 10, true},
        {"width 17 first, another row", 2, 1, 0, false},
    };
    // Collects the log lines written during the loop, so each case can compare its own.
    LogCapture log;
    int reads = 0;
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const auto& c = kCases[k];
        SCOPED_TRACE(c.name);
        StringFileWriter file;
        switch (k) {
        case 0:
            // Each case builds a file whose record at badRecord is wrong in the way the case name
            // says.
            file.Text(L"a").Text(L"b").Record(0, 17, "xx").Empty(kStrings - 3);
            break;
        case 1:
            file.Text(L"a").Text(L"b").Record(32, 0, "xx").Empty(kStrings - 3);
            break;
        case 2:
            file.Text(L"a").Text(L"b").Record(0, 16, "", 3).Empty(kStrings - 3);
            break;
        case 3:
            file.Text(L"a").Text(L"b").Record(0, 16, "abcd", 0xFFFF).Empty(kStrings - 3);
            break;
        case 4:
            file.Text(L"a").Empty(9);
            break;
        case 5:
            file.Text(L"a").Empty(9).Raw(std::string("\x06\x00\x00", 3));
            break;
        case 6:
            file.Record(0, 17, "xx").Empty(kStrings - 1);
            break;
        }
        // e.g. row 0, file 10 gives archive id 1010 and first string 10 * 1024 = 10240.
        uint32_t fileId = (c.row ? kRow2Files : kRow0Files) + c.file;
        uint32_t firstId = c.file * kStrings;
        Put(fileId, file);
        log.Clear();
        TextCacheRequest(c.row, firstId, Req(1));
        ++reads;
        // Nothing is delivered, so the wait is for the read itself.
        ASSERT_TRUE(TickUntil([&] { return s_files.reads == reads; }));
        // Ticks of 100 ms would poll again if the file were to be reread.
        for (int i = 0; i < 3; ++i)
            TextCacheTick(100);
        EXPECT_EQ(reads, s_files.reads);  // not read again
        EXPECT_TRUE(s_delivered.empty());
        wchar_t expected[100];
        // The logged id is the bad record's string id, e.g. 10240 + 2 = 10242 for the first case;
        // for row 2, file 1 it is 1024, with nothing before it to keep.
        swprintf(expected, 100, L"Invalid text string file data at language %u string %u", c.row,
                 firstId + c.badRecord);
        EXPECT_EQ(std::vector<std::wstring>({expected}), log.Lines());
        // What came before the bad record is kept.
        EXPECT_EQ(c.firstGood, Cached(firstId, c.row));
    }
}
