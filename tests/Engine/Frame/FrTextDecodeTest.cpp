/*
 * Checks decoding of encoded strings into frame text slots: FrDecodeText asks the text system for
 * a string and, once it is ready, sends the frame the text-decoded code with the slot and text,
 * which the fixture's hook on P records in decoded. The fixture serves one string file whose
 * readiness it controls, so requests stay pending until Arrive marks it ready and ticks the text
 * cache. Tests cover replacing a pending request for the same slot, delivery from the cache,
 * cancellation when a frame is destroyed, and a null string ending the process.
 */
#include "FrCodes.h"
#include "FrTestProcs.h"
#include "FrText.h"
#include "File.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <map>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

constexpr uint32_t kStrings = 256;
constexpr uint32_t kFileId = 7000;  // the string file of ids 0 to 255

using namespace TestTextFile;

// One delivery as the hook saw it.
struct Decoded {
    HFrame frame;
    uint32_t slot;
    std::wstring text;
};

// The framework on an event context with its own text context: a property
// set made with every slot.
class FrDecode : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    std::vector<Decoded> decoded;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        // Only P's text-decoded calls are kept; each must carry lparam 0 and point wparam at the
        // slot and text.
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t l) {
            if (m->code != kFrCodeTextDecoded.code)
                return;
            EXPECT_EQ(0u, l);
            auto* d = reinterpret_cast<const FrDecodedText*>(w);
            decoded.push_back({m->frame, d->slot, d->text});
        };
        ServeOneFile(kFileId, kStrings);
        StringFileWriter w;
        // Ids 40 and 41 hold the only non-empty strings, so each delivery shows which id it came
        // from.
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 40)
                w.Packed(L"first");
            else if (id == 41)
                w.Packed(L"second");
            else
                w.Empty();
        }
        // The file starts not ready, so every request made before Arrive stays pending.
        s_file = {w.Bytes(), false};
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        s_calls.clear();
    }
    void TearDown() override {
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        // Cancelled requests finish when their strings arrive.
        Arrive();
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static void Arrive() {
        s_file.ready = true;
        TextCacheTick(32);
    }
    // Counts the requests held by the text context's decoder, to set beside the framework's own
    // FrDecodePendingCount.
    static uint32_t PendingAtTheTextSystem() { return TextContextGet()->decoder.requests.Count(); }
};

TEST_F(FrDecode, ASecondRequestForTheSameSlotReplacesThePendingOne) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame g = FrCreate(0, 0, 2, P, 0, nullptr);
    FrDecodeText(f, TextEncodeString(40), 3);
    // Same frame and slot replace the pending id 40 request, so only three requests remain at both
    // levels.
    FrDecodeText(f, TextEncodeString(41), 3);
    FrDecodeText(f, TextEncodeString(40), 4);
    FrDecodeText(g, TextEncodeString(40), 3);
    EXPECT_EQ(3u, FrDecodePendingCount());
    EXPECT_EQ(3u, PendingAtTheTextSystem());
    EXPECT_TRUE(decoded.empty());
    Arrive();
    ASSERT_EQ(3u, decoded.size());
    std::map<std::pair<HFrame, uint32_t>, std::wstring> got;
    for (const Decoded& d : decoded)
        got[{d.frame, d.slot}] = d.text;
    EXPECT_EQ(L"second", (got[{f, 3}]));
    EXPECT_EQ(L"first", (got[{f, 4}]));
    EXPECT_EQ(L"first", (got[{g, 3}]));
    EXPECT_EQ(0u, FrDecodePendingCount());
}

TEST_F(FrDecode, CachedTextArrivesWithCode54) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    // Ready before the request, yet the text still comes only with the cache tick.
    s_file.ready = true;
    FrDecodeText(f, TextEncodeString(41), 9);
    TextCacheTick(32);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(f, decoded[0].frame);
    EXPECT_EQ(9u, decoded[0].slot);
    EXPECT_EQ(L"second", decoded[0].text);
    EXPECT_EQ(1u, CallsWith(kFrCodeTextDecoded.code).size());
    // Now all in the cache: within the call.
    decoded.clear();
    // The whole file is cached by now, so this decode is delivered inside the call and leaves
    // nothing pending.
    FrDecodeText(f, TextEncodeString(40), 2);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(L"first", decoded[0].text);
    EXPECT_EQ(0u, FrDecodePendingCount());
}

TEST_F(FrDecode, ADestroyedFrameHearsNothingAndItsRequestsAreCancelled) {
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    HFrame child = FrCreate(f, 0, 1, P, 0, nullptr);
    HFrame other = FrCreate(0, 0, 2, P, 0, nullptr);
    FrDecodeText(f, TextEncodeString(40), 1);
    FrDecodeText(child, TextEncodeString(41), 1);
    FrDecodeText(other, TextEncodeString(41), 1);
    // Destroying f cancels its own request and its child's, both in the framework and at the text
    // system.
    FrDestroy(f);
    EXPECT_EQ(1u, FrDecodePendingCount());
    EXPECT_EQ(1u, PendingAtTheTextSystem());
    Arrive();
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(other, decoded[0].frame);
    EXPECT_EQ(1u, CallsWith(kFrCodeTextDecoded.code).size());
}

TEST(FrDecodeDeathTest, NullString) {
    // Runs without the fixture, so the context and framework are set up inside the child process.
    EXPECT_EXIT(
        {
            PropContext* props = PropContextCreate(kPropInteractive);
            ExeThreadSetSlots(props);
            FrInitialize(nullptr);
            FrDecodeText(FrCreate(0, 0, 1, P, 0, nullptr), nullptr, 0);
        },
        testing::ExitedWithCode(1), "FrTextDecode.cpp");
}

}  // namespace
