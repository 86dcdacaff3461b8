/*
 * Tests the event recorder, which appends typed records, saves them after the recording header,
 * parses them back, and drops a recording that grows past its limit. Each saved record is one type
 * byte, with bit 0x80 set for external, followed either by a fixed payload or, for kinds such as
 * 35, by a 2-byte little-endian length and the bytes. The EvtRec tests work in a temp folder; the
 * limit test uses the context of EvtBareContext, and LogWatch counts the log lines a call writes.
 */
#include "EvtTestSupport.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "Log.h"
#include "LogWatch.h"
#include "OsThread.h"
#include "OsTime.h"
#include "Path.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

// A child answers 0, or the line of the first check that failed.
#define CHECK(cond)           \
    do {                      \
        if (!(cond))          \
            return __LINE__;  \
    } while (0)

namespace {

// Reads a whole file in 64 KiB chunks until ReadFile fails or reads 0 bytes; an unopenable file
// gives "<missing>", so a comparison with it fails in plain view.
std::string FileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char chunk[65536];
    DWORD read;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

struct EvtRec : TempFolderTest {
    EvtRec() : TempFolderTest(L"EvtRec") {}
};

// The records of the log format written out by hand from its layout.
TEST_F(EvtRec, SavesTheHeaderAndTypedRecords) {
    EvtRecorder recorder;
    recorder.limit = kEvtRecLimit;
    uint32_t dt = 16;
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtTimeStep, 4, &dt, true));
    EvtKeyInfo key = {0x41, 0, 2};
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtKeyDown, 12, &key, false));
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtPosted, 3, "abc", true));
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtShutdown, 0, nullptr, false));
    // Time step 1 + 4, key down 1 + 12, posted 1 + 2-byte length + 3, and shutdown 1 alone.
    EXPECT_EQ(5u + 13u + 6u + 1u, recorder.total);
    std::wstring path = Path(L"run.rec");
    ASSERT_EQ(1u, EvtRecSave(&recorder, path.c_str()));
    std::string expected = kRecordingHeader + ByteString({0x81, 16, 0, 0, 0}) +
                           ByteString({25, 0x41, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}) + ByteString({0x80 | 35, 3, 0}) + "abc" +
                           ByteString({6});
    EXPECT_EQ(expected, FileBytes(path));
    // Saved again, the file is replaced whole.
    EvtRecFree(&recorder);
    ASSERT_EQ(1u, EvtRecSave(&recorder, path.c_str()));
    EXPECT_EQ(kRecordingHeader, FileBytes(path));
}

// Records larger than a block get a block of their own.
TEST_F(EvtRec, LargeRecordsSpanNoBlocks) {
    EvtRecorder recorder;
    recorder.limit = kEvtRecLimit;
    std::string big(20000, 'x'), small(100, 'y');
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtPosted, uint32_t(small.size()), small.data(), false));
    EXPECT_EQ(1u, EvtRecAppend(&recorder, kEvtPosted, uint32_t(big.size()), big.data(), false));
    std::wstring path = Path(L"big.rec");
    ASSERT_EQ(1u, EvtRecSave(&recorder, path.c_str()));
    // The 20000-byte length is 0x4E20, stored low byte first as 0x20, 0x4E; the big record is
    // saved in one piece between the small one and the end.
    std::string expected = kRecordingHeader + ByteString({35, 100, 0}) + small + ByteString({35, 0x20, 0x4E}) + big;
    std::string saved = FileBytes(path);
    EXPECT_EQ(expected.size(), saved.size());
    EXPECT_TRUE(expected == saved);
    EvtRecFree(&recorder);
}

TEST_F(EvtRec, SaveFailureIsLoggedWithItsWidePath) {
    EvtRecorder recorder;
    LogWatch watch;
    // A folder that does not exist, named with characters no ANSI code page
    // of the test machine holds.
    std::wstring path = Path(L"\u0416\u4E2D\\none\\run.rec");
    // The recorder here is empty; the save fails only because the folder is missing, and the log
    // line keeps the wide characters of the path.
    EXPECT_EQ(0u, EvtRecSave(&recorder, path.c_str()));
    EXPECT_EQ(1, watch.Count(L"EvtRecSave(): cannot create"));
    EXPECT_EQ(1, watch.Count(L"\u0416\u4E2D"));
    // A wide name that exists only as such is written.
    std::wstring wide = Path(L"\u0416\u4E2D.rec");
    EXPECT_EQ(1u, EvtRecSave(&recorder, wide.c_str()));
    EXPECT_EQ(kRecordingHeader, FileBytes(wide));
}

// Each case gives the bytes, the expected result and, on success, the kind, size and external bit.
// 0x99 is 0x80 | 25, and 0xFF is kind 127 with the external bit.
TEST_F(EvtRec, ParsesTypeBytesLengthsAndRefusals) {
    static const struct {
        const char* name;
        std::string bytes;
        EvtRecParseResult result;
        uint32_t kind, size;
        bool external;
    } kCases[] = {
        {"kind 25 external", ByteString({0x99, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kEvtRecParsed, 25, 12, true},
        {"kind 6 no payload", ByteString({6}), kEvtRecParsed, 6, 0, false},
        {"variable kind 4", ByteString({4, 2, 0, 7, 8}), kEvtRecParsed, 4, 2, false},
        {"variable length 0", ByteString({0x80 | 35, 0, 0}), kEvtRecParsed, 35, 0, true},
        {"empty", "", kEvtRecIncomplete, 0, 0, false},
        {"fixed payload cut", ByteString({1, 0, 0, 0}), kEvtRecIncomplete, 0, 0, false},
        {"length word cut", ByteString({35, 1}), kEvtRecIncomplete, 0, 0, false},
        {"variable payload cut", ByteString({35, 0xFF, 0xFF, 1, 2}), kEvtRecIncomplete, 0, 0, false},
        {"kind 42", ByteString({0x2A, 0, 0, 0, 0}), kEvtRecInvalid, 0, 0, false},
        {"kind 127 external", ByteString({0xFF}), kEvtRecInvalid, 0, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch watch;
        auto* start = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const uint8_t* cursor = start;
        const void* payload = nullptr;
        uint32_t kind = 99, size = 99;
        bool external = false;
        EXPECT_EQ(c.result, EvtRecParse(&cursor, start + c.bytes.size(), &payload, &kind, &size, &external));
        // Only refused records log "Event log file invalid"; an incomplete record is not an error
        // in the log.
        EXPECT_EQ(c.result == kEvtRecInvalid ? 1 : 0, watch.Count(L"Event log file invalid"));
        if (c.result == kEvtRecParsed) {
            EXPECT_EQ(c.kind, kind);
            EXPECT_EQ(c.size, size);
            EXPECT_EQ(c.external, external);
            // After a parse the cursor is at the end of the bytes, and the payload is the last
            // size bytes of the record.
            EXPECT_EQ(start + c.bytes.size(), cursor);
            EXPECT_EQ(start + c.bytes.size() - c.size, payload);
        } else {
            // A failed parse leaves the cursor where it was, so more bytes can be added and the
            // parse tried again.
            EXPECT_EQ(start, cursor);
        }
    }
}

TEST(EvtRecHeader, MagicAndBuildId) {
    uint32_t found = 1;
    EXPECT_EQ(kEvtRecHeaderOk, EvtRecParseHeader(kRecordingHeader.data(), 8, &found));
    // found is set to the file's build id even when that build is not accepted, as the next check
    // shows with 36883.
    EXPECT_EQ(36882u, found);
    std::string other = "rtve" + ByteString({0x13, 0x90, 0, 0});
    EXPECT_EQ(kEvtRecHeaderWrongBuild, EvtRecParseHeader(other.data(), 8, &found));
    EXPECT_EQ(36883u, found);
    EXPECT_EQ(kEvtRecHeaderInvalid, EvtRecParseHeader(kRecordingHeader.data(), 7, &found));
    std::string magic = "evtr" + ByteString({0x12, 0x90, 0, 0});
    // The magic must be "rtve"; a correct build id after any other magic is still invalid, and so
    // is a header cut to 7 bytes.
    EXPECT_EQ(kEvtRecHeaderInvalid, EvtRecParseHeader(magic.data(), 8, &found));
}

// Every event sent while recording goes to the log; one that would pass
// 5 MiB drops the whole recording and stops it for good.
TEST_F(EvtBareContext, RecordingPastTheLimitIsDropped) {
    wcscpy(context->recordingPath, L"unused.rec");
    context->recorder.limit = kEvtRecLimit;
    std::string big(65000, 'z');
    // A posted record costs a type byte, a 2-byte length and the payload.
    uint32_t record = 3 + 65000;
    uint32_t fit = kEvtRecLimit / record;  // 80 records fit, the 81st does not
    for (uint32_t i = 0; i < fit; ++i)
        EvtSend(context, kEvtPosted, uint32_t(big.size()), big.data(), false, true);
    EXPECT_EQ(fit * record, context->recorder.total);
    EXPECT_EQ(L'u', context->recordingPath[0]);
    EvtSend(context, kEvtPosted, uint32_t(big.size()), big.data(), false, true);
    // The 81st record clears the path, the total and the block list together.
    EXPECT_EQ(0, context->recordingPath[0]);
    EXPECT_EQ(0u, context->recorder.total);
    EXPECT_EQ(nullptr, ListFirst(&context->recorder.blocks));
    // With the path cleared, later sends are not recorded at all.
    EvtSend(context, kEvtPosted, 1, "a", false, true);
    EXPECT_EQ(0u, context->recorder.total);
}

TEST(EvtRecDeathTest, AppendMisuse) {
    EvtRecorder recorder;
    recorder.limit = kEvtRecLimit;
    uint32_t word = 0;
    // A time step needs exactly 4 payload bytes, and kEvtTypeCount is past the last valid kind.
    EXPECT_EXIT(EvtRecAppend(&recorder, kEvtTimeStep, 3, &word, false), testing::ExitedWithCode(1), "EvtRec\\.cpp");
    EXPECT_EXIT(EvtRecAppend(&recorder, kEvtTypeCount, 0, nullptr, false), testing::ExitedWithCode(1),
                "EvtRec\\.cpp");
}

}  // namespace
