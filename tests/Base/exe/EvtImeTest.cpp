/*
 * Checks that input method records pushed into the OS input buffer come out of the pump as
 * external events whose payloads are the pushed bytes. The fixture installs an empty ImeImm,
 * resets the input method and creates an input window. Each test builds heap blocks with Block,
 * queues them through Push, pumps the context's posted queue and compares the drained copies.
 * TearDown undoes SetUp in reverse order, resetting OS input before the window is destroyed.
 */
#include "EvtTestSupport.h"
#include "ImeLocal.h"
#include "InputWindow.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <cstring>
#include <array>
#include <string>

namespace {

// The input method's records carry heap blocks; their header and data
// become the events' payloads. The text services' raw records stand in for
// an input method here (they carry ready-made blocks).
struct EvtIme : EvtBareContext {
    HWND window = nullptr;
    void SetUp() override {
        EvtBareContext::SetUp();
        ImeImm none = {};
        ImeSetImm(&none);
        ImeResetForTest();
        window = InputWindowCreate();
    }
    void TearDown() override {
        OsInputReset();
        DestroyWindow(window);
        ImeShutdown(nullptr);
        EvtBareContext::TearDown();
    }
    void Push(uint32_t code, void* block) {
        // The block's address travels as the record's last field, converted to an integer, and the
        // two middle words stay zero.
        OsInputRaw raw = {window, code, 0, 0, uintptr_t(block)};
        OsInputPushRecord(&raw);
    }
};

// Lays the header and the data back to back in one MemAlloc block with no terminator added, so
// embedded zeros in data are kept; a 16-byte header with 4 data bytes gives a 20-byte block whose
// data starts at offset 16.
void* Block(const void* header, uint32_t headerSize, const std::string& data) {
    auto* block = static_cast<uint8_t*>(MemAlloc(headerSize + uint32_t(data.size()), 0, __FILE__, __LINE__));
    memcpy(block, header, headerSize);
    memcpy(block + headerSize, data.data(), data.size());
    return block;
}

// Events come out one per record in push order, not sorted by record code.
TEST_F(EvtIme, BlockRecordsBecomeEventsWithTheirData) {
    std::string strings("a\0\0\0b\0\0\0", 8);  // "a" and "b", UTF-16, each terminated
    // The last field is the byte length of strings, 8 here.
    ImeCandidateHeader candidates = {1, 2, 1, 0, 0, 2, 2, uint32_t(strings.size())};
    Push(0x8006, Block(&candidates, sizeof candidates, strings));
    Push(0x8007, Block(&candidates, sizeof candidates, strings));
    std::string reading("x\0\0\0", 4);
    ImeReadingHeader readingHeader = {1, 1, 0, 4};
    Push(0x8009, Block(&readingHeader, sizeof readingHeader, reading));
    std::string text("h\0i\0\0\0", 6);
    std::string clause(12, '\1');
    // The last two fields, 6 and 12, are the lengths of text and clause, which the block carries
    // in that order.
    ImeCompositionHeader composition = {0, 2, 2, 1, 0, 1, 6, 12};
    Push(0x8005, Block(&composition, sizeof composition, text + clause));
    // Records with no block give events with an empty payload.
    Push(0x8008, nullptr);
    Push(0x800A, nullptr);

    EvtOsPump(&context->posted);
    auto events = EvtDrain(&context->posted);
    ASSERT_EQ(6u, events.size());
    auto expect = [](const EvtRecordCopy& e, uint32_t kind, const std::string& bytes) {
        EXPECT_EQ(kind, e.kind);
        EXPECT_TRUE(e.external);
        EXPECT_EQ(bytes, std::string(e.payload.begin(), e.payload.end()));
    };
    std::string candidateBytes(reinterpret_cast<const char*>(&candidates), sizeof candidates);
    expect(events[0], kEvtImeCandidatesChanged, candidateBytes + strings);
    expect(events[1], kEvtImeCandidates, candidateBytes + strings);
    expect(events[2], kEvtImeReading,
           std::string(reinterpret_cast<const char*>(&readingHeader), sizeof readingHeader) + reading);
    // The composition leads with the record's x: a 36-byte header.
    expect(events[3], kEvtImeComposition,
           std::string(4, '\0') + std::string(reinterpret_cast<const char*>(&composition), sizeof composition) +
               text + clause);
    expect(events[4], kEvtImeCandidatesClosed, "");
    expect(events[5], kEvtImeReadingClosed, "");
}

// A whole record carried by the text services is used as it is.
TEST_F(EvtIme, CarriedRecordsAreUsedUnchanged) {
    // The event's first three payload words are the record's 3, 1 and 4, so the zero between 3 and
    // 1 is not among them.
    auto* record = static_cast<OsInputRecord*>(MemAlloc(sizeof(OsInputRecord), kMemZero, __FILE__, __LINE__));
    *record = {kOsInputImeState, 3, 0, 1, 4, 0};
    Push(0x8004, record);
    EvtOsPump(&context->posted);
    auto events = EvtDrain(&context->posted);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(uint32_t(kEvtImeState), events[0].kind);
    auto words = events[0].As<std::array<uint32_t, 3>>();
    EXPECT_EQ(3u, words[0]);
    EXPECT_EQ(1u, words[1]);
    EXPECT_EQ(4u, words[2]);
}

}  // namespace
