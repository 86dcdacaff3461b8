#include "FrCodes.h"
#include "FrPayload.h"
#include "FrTestProcs.h"

namespace {

using namespace FrTest;
using FrPayload = FrFixture;

struct Choice {
    uint32_t map;
    uint32_t option;
};
enum class BagIndex : uint32_t {};

constexpr FrCode<const Choice*> kChoose{71};
constexpr FrCode<int32_t, float> kSigned{72};
constexpr FrCode<BagIndex, uint32_t*> kAsk{73};
constexpr FrNotice<uint32_t, EncodedText> kPicked{14};
constexpr FrEvent<uint16_t, const Choice*> kChanged{0x10000040};
constexpr FrDragKind<Choice> kDragChoice{5};
constexpr FrDragKind<uint32_t> kDragNumber{6};
constexpr FrDragWord<uint32_t> kDragId{7};
constexpr FrDragWord<FrNone> kDragBare{8};

// What a sender may give: the declared type or what converts to it without
// a cast, never a raw message word cut to a narrower type, nor a plain
// string where encoded text is declared.
template <class C, class... A>
concept Sendable = requires(HFrame frame, C code, A... words) { FrSend(frame, code, words...); };
static_assert(Sendable<FrCode<uint32_t>, uint32_t>);
static_assert(Sendable<FrCode<const Choice*>, Choice*>);
static_assert(!Sendable<FrCode<const Choice*>, int>);
static_assert(!Sendable<FrCode<const Choice*>, const uint32_t*>);
static_assert(!Sendable<FrCode<EncodedText>, const wchar_t*>);
static_assert(Sendable<FrCode<EncodedText>, const uint16_t*>);
static_assert(Sendable<FrCode<uintptr_t>, uintptr_t>);
static_assert(sizeof(uintptr_t) == sizeof(uint32_t) || !Sendable<FrCode<uint32_t>, uintptr_t>,
              "a 64-bit word is not cut to 32 bits on the way");
// An event handed to one frame takes what its broadcast takes.
template <class E, class... A>
concept EventSendable = requires(HFrame frame, E event, A... words) { FrSendEvent(frame, event, words...); };
static_assert(EventSendable<FrEvent<const Choice*>, Choice*>);
static_assert(!EventSendable<FrEvent<const Choice*>, const uint32_t*>);
static_assert(!EventSendable<FrEvent<uint32_t>, const Choice*>);

// The receiving side reads each word through the same declaration that the
// sender used, whatever the width of a word.
TEST_F(FrPayload, EachWordArrivesAsItsDeclaredType) {
    HFrame frame = FrCreate(0, 0, 0, P, 0, nullptr);
    Choice seen = {};
    int32_t number = 0;
    float fraction = 0;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t l) {
        switch (m->code) {
        case kChoose.code: seen = *FrWParam(kChoose, w); break;
        case kSigned.code:
            number = FrWParam(kSigned, w);
            fraction = FrLParam(kSigned, l);
            break;
        case kAsk.code:
            *FrLParam(kAsk, l) = uint32_t(FrWParam(kAsk, w)) * 10;
            break;
        }
    };
    const Choice choice = {877, 3};
    FrSend(frame, kChoose, &choice);
    EXPECT_EQ(877u, seen.map);
    EXPECT_EQ(3u, seen.option);
    FrSend(frame, kSigned, -5, 0.25f);
    EXPECT_EQ(-5, number);
    EXPECT_EQ(0.25f, fraction);
    uint32_t answer = 0;
    FrSend(frame, kAsk, BagIndex{4}, &answer);
    EXPECT_EQ(40u, answer);
    // The same question through the word the sender owns.
    EXPECT_EQ(70u, FrAsk(frame, kAsk, BagIndex{7}));
    s_behaviour[0].hook = nullptr;
    FrDestroy(frame);
}

TEST_F(FrPayload, NotificationAndEventCarryTheirTypes) {
    HFrame parent = FrCreate(0, 0, 4, Q, 0, nullptr);
    HFrame child = FrCreate(parent, 0, 2, P, 0, nullptr);
    uint32_t card = 0;
    const uint16_t* text = nullptr;
    s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code != kFrCodeChildNotify.code)
            return;
        const auto* record = reinterpret_cast<const FrNotifyRecord*>(w);
        if (record->code != kPicked.code)
            return;
        card = FrWParam(kPicked, record);
        text = FrLParam(kPicked, record).words;
    };
    static const uint16_t kWords[] = {0x108, 0x101, 0};
    FrNotify(child, kPicked, 2u, EncodedText{kWords});
    EXPECT_EQ(2u, card);
    EXPECT_EQ(kWords, text);
    s_behaviour[3].hook = nullptr;

    static uint16_t s_small;
    static Choice s_choice;
    FrReceiver receiver = [](uint32_t code, uintptr_t w, uintptr_t l) {
        s_small = FrWParam(kChanged, w);
        s_choice = *FrLParam(kChanged, l);
    };
    FrRegisterBroadcast(receiver, kChanged.code);
    const Choice choice = {12, 1};
    FrBroadcast(kChanged, uint16_t(0xFFFF), &choice);
    FrUnregisterBroadcast(receiver, kChanged.code);
    EXPECT_EQ(0xFFFFu, s_small);
    EXPECT_EQ(12u, s_choice.map);
    FrDestroy(parent);
}

// An event handed to one frame reaches that frame alone, as a message of
// the event's code whose words read through the event's declaration.
TEST_F(FrPayload, AnEventSentToOneFrameReachesOnlyIt) {
    HFrame target = FrCreate(0, 0, 0, P, 0, nullptr);
    HFrame registered = FrCreate(0, 0, 0, Q, 0, nullptr);
    uint16_t small = 0;
    Choice seen = {};
    uint32_t heardElsewhere = 0;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code != kChanged.code)
            return;
        small = FrWParam(kChanged, w);
        seen = *FrLParam(kChanged, l);
    };
    s_behaviour[3].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kChanged.code)
            ++heardElsewhere;
    };
    FrRegisterBroadcast(registered, kChanged);
    const Choice choice = {877, 2};
    FrSendEvent(target, kChanged, uint16_t(0xFFFF), &choice);
    EXPECT_EQ(0xFFFFu, small);
    EXPECT_EQ(877u, seen.map);
    EXPECT_EQ(2u, seen.option);
    EXPECT_EQ(0u, heardElsewhere) << "a frame registered for the event hears nothing";
    FrUnregisterBroadcast(registered, kChanged);
    s_behaviour[0].hook = nullptr;
    s_behaviour[3].hook = nullptr;
    FrDestroy(registered);
    FrDestroy(target);
}

// A drop target reads only the kinds of drag it declares; the data is the
// drag's own copy.
TEST_F(FrPayload, DragDataIsReadOnlyForItsKind) {
    Choice data = {5, 6};
    FrDragMsg drag = {};
    drag.type = kDragChoice.type;
    drag.data = &data;
    ASSERT_NE(nullptr, FrDragData(kDragChoice, &drag));
    EXPECT_EQ(5u, FrDragData(kDragChoice, &drag)->map);
    EXPECT_EQ(nullptr, FrDragData(kDragNumber, &drag));
}

// A drag word is the value itself, as the frame layer hands it on without
// a copy: the target reads the same number at either width, and nothing
// for a drag of another kind.
TEST_F(FrPayload, DragWordIsTheValueItself) {
    FrDragMsg drag = {};
    drag.type = kDragId.type;
    drag.data = reinterpret_cast<const void*>(uintptr_t(0xFEDCBA98u));
    ASSERT_TRUE(FrDragData(kDragId, &drag).has_value());
    EXPECT_EQ(0xFEDCBA98u, *FrDragData(kDragId, &drag));
    EXPECT_TRUE(FrDragIs(kDragId, &drag));
    EXPECT_FALSE(FrDragIs(kDragBare, &drag));
    drag.type = kDragBare.type;
    EXPECT_FALSE(FrDragData(kDragId, &drag).has_value());
    EXPECT_TRUE(FrDragIs(kDragBare, &drag));
}

// Code 40's answer goes to the word the sender gave; a code 40 sent without
// one has none to read, and answering it is our own bug.
TEST_F(FrPayload, DragAnswerGoesToTheSendersWord) {
    uint32_t word = 0;
    FrDragMsg drag = {};
    drag.answer = reinterpret_cast<uintptr_t>(&word);
    EXPECT_EQ(&word, FrDragAnswerWord(&drag));
    FrDragAnswer(&drag, 7);
    EXPECT_EQ(7u, word);
    drag.answer = 0;
    EXPECT_EQ(nullptr, FrDragAnswerWord(&drag));
}

using FrPayloadDeathTest = FrFixture;

TEST_F(FrPayloadDeathTest, AnsweringWithoutAnAnswerWordAsserts) {
    FrDragMsg drag = {};
    EXPECT_EXIT(FrDragAnswer(&drag, 1), testing::ExitedWithCode(1), "FrPayload\\.h\\(\\d+\\)");
}

}  // namespace
