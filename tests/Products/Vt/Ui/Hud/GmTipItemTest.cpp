#include "FrCodes.h"
#include "GmTipItem.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTip.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "LiveObjectCheck.h"
#include "LogLines.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include <gtest/gtest.h>
#include <map>

// The item tooltips: which texts go into which child, how the title and
// description are measured and placed, and when the texts are built again.

namespace {

using namespace TestTextFile;

constexpr uint32_t kStrings = 4096;  // the tooltips' own texts included
constexpr uint32_t kFileId = 7103;
enum : uint32_t { kEmpty = 1, kNameA = 2, kNameB = 3 };

// Fixed answers of the markup children to a measure, by frame; the widths
// they were offered.
std::map<HFrame, Vec2> s_answers;
std::map<HFrame, Vec2> s_offered;
uintptr_t ChildProbe(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code != kFrCodeMeasure.code)
        return FrDefProc(m, w, l);
    auto* r = reinterpret_cast<const FrMeasureRecord*>(w);
    s_offered[m->frame] = {r->availableWidth, r->availableHeight};
    uintptr_t answer = FrDefProc(m, w, l);
    auto it = s_answers.find(m->frame);
    if (it != s_answers.end())
        *r->size = {std::min(it->second.x, r->availableWidth), it->second.y};
    return answer;
}

class GmTipItem : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == kNameA)
                writer.Packed(L"Iron Sword");
            else if (id == kNameB)
                writer.Packed(L"Golden Shield");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes(), true};
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        s_answers.clear();
        s_offered.clear();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void TearDown() override {
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        ItCliResetDownload();
    }
    // An item as the server sends it: its looks, then its name and quantity.
    static void PutItem(uint32_t item, uint32_t nameId, uint32_t quantity = 1) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {item, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {item, 0, quantity});
        r.Text(4, TextEncodeString(nameId));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    static Words TextWords(HFrame tip, int32_t child) {
        Array<wchar_t> text;
        CtlTextMlGetSource(FrGetChild(tip, child), &text);
        Words words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    static Words Title(uint32_t item, uint32_t flags, uint32_t quantity = 0) {
        const uint16_t* name = nullptr;
        ItCliBuildItemText(item, flags, quantity, 0, &name, nullptr);
        return WordsOf(name);
    }
    template <class P>
    static HFrame Tip(FrProc proc, const P& param) {
        return FrCreate(0, 0, 5, proc, uintptr_t(&param), nullptr);
    }
};

// Shown through the framework from an owner's recipe: the title in child 1
// with font 7, and an item without a description shows the empty text.
TEST_F(GmTipItem, ItemWithoutDescriptionShowsEmptyText) {
    PutItem(20, kNameA);
    const uint16_t* description = nullptr;
    ItCliBuildItemText(20, 0xFF, 0, 0, nullptr, &description);
    ASSERT_TRUE(!description || !description[0]);

    HFrame owner = FrCreate(0, 0, 1, FrDefBoxProc, 0, nullptr);
    FrSetRect(owner, {100, 100}, {80, 40});
    GmTipItemParam param = {20, 0xFF};
    FrSetTip(owner, 0, GmTipItemProc, &param, sizeof(param));
    FrShowTip(owner);
    HFrame tip = FrGetChild(0, -1);
    ASSERT_NE(0u, tip);
    EXPECT_EQ(Title(20, 0xFF), TextWords(tip, 1));
    EXPECT_EQ(7u, FrGetFont(FrGetChild(tip, 1)));
    EXPECT_EQ(WordsOf(TextEncodeString(kEmpty)), TextWords(tip, 0));

    // The empty line takes no room, so no gap is added below the title.
    FrAddHandler(FrGetChild(tip, 1), ChildProbe, 0);
    s_answers[FrGetChild(tip, 1)] = {120, 20};
    float insets[4];
    FrGetInsets(insets, tip);
    Vec2 size{};
    FrMeasure(&size, tip, {600, 500});
    EXPECT_FLOAT_EQ(20 + insets[1] + insets[3], size.y);
    FrShowTip(0);
    EXPECT_EQ(0u, FrGetChild(0, -1));
    FrDestroy(owner);
}

// Width at most 400 and at most what is on offer; the gap of 5 only below
// a title with a description that takes room; the height cut to the offer.
TEST_F(GmTipItem, MeasureWrapsAt400AndGapsOnlyADescription) {
    PutItem(20, kNameA);
    static const struct {
        const char* name;
        float available, availableHeight;
        Vec2 title, description;
        float offered;
        Vec2 size;
    } kCases[] = {
        {"very wide title wraps at 400", 1000, 500, {900, 40}, {0, 0}, 400, {400, 40}},
        {"offer below 400", 250, 500, {900, 40}, {0, 0}, 250, {250, 40}},
        {"description below a gap", 1000, 500, {100, 20}, {150, 30}, 400, {150, 55}},
        {"no description, no gap", 1000, 500, {100, 20}, {0, 0}, 400, {100, 20}},
        {"height cut to the offer", 1000, 40, {100, 20}, {150, 30}, 400, {150, 40}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GmTipItemParam param = {20, 0xFF};
        HFrame tip = Tip(GmTipItemProc, param);
        HFrame title = FrGetChild(tip, 1), description = FrGetChild(tip, 0);
        FrAddHandler(title, ChildProbe, 0);
        FrAddHandler(description, ChildProbe, 0);
        s_answers[title] = c.title;
        s_answers[description] = c.description;
        float insets[4];
        FrGetInsets(insets, tip);
        const float across = insets[0] + insets[2], down = insets[1] + insets[3];
        Vec2 size{};
        FrMeasure(&size, tip, {c.available + across, c.availableHeight + down});
        EXPECT_FLOAT_EQ(c.offered, s_offered[title].x);
        EXPECT_FLOAT_EQ(c.size.x + across, size.x);
        EXPECT_FLOAT_EQ(c.size.y + down, size.y);

        // Arranged: the title at the top, the description below the gap.
        FrSetRect(tip, {0, 0}, size);
        FrLayoutAll();
        Vec2 tAt{}, tSize{}, dAt{}, dSize{};
        FrGetPlacementInfo(title, &tAt, &tSize, nullptr, nullptr);
        FrGetPlacementInfo(description, &dAt, &dSize, nullptr, nullptr);
        EXPECT_NEAR(size.y - down, tAt.y + tSize.y, 0.01f);
        if (c.description.y > 0) {
            EXPECT_NEAR(tAt.y - 5, dAt.y + dSize.y, 0.01f);
        }
        FrDestroy(tip);
        s_answers.clear();
        s_offered.clear();
    }
}

// The texts are built again in place when the tooltip's item changes, and
// only then.
TEST_F(GmTipItem, ItemChangedRebuildsTheTexts) {
    PutItem(20, kNameA);
    PutItem(21, kNameB);
    GmTipItemPairParam pair = {20, 21, 0xFF};
    GmTipItemParam single = {20, 0xFF};
    for (bool isPair : {false, true}) {
        SCOPED_TRACE(isPair ? "pair" : "single");
        HFrame tip = isPair ? Tip(GmTipItemPairProc, pair) : Tip(GmTipItemProc, single);
        const Words a = Title(20, 0xFF);
        EXPECT_EQ(a, TextWords(tip, 1));
        if (isPair) {
            EXPECT_EQ(Title(21, 0xFF), TextWords(tip, 3));
        }
        // Overwrite the title; another item's change leaves it.
        CtlTextMlSetText(FrGetChild(tip, 1), TextEncodeString(kEmpty));
        const uint32_t other = 99;
        FrBroadcast(kItCliEventItemChanged.code, uintptr_t(&other), 0);
        EXPECT_EQ(WordsOf(TextEncodeString(kEmpty)), TextWords(tip, 1));
        const uint32_t own = isPair ? 21 : 20;
        FrBroadcast(kItCliEventItemChanged.code, uintptr_t(&own), 0);
        EXPECT_EQ(a, TextWords(tip, 1));
        FrDestroy(tip);
    }
    // A new name from the server reaches an open tooltip; while only the
    // looks have come the texts shown stay.
    HFrame tip = Tip(GmTipItemProc, single);
    const Words before = Title(20, 0xFF);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {20, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    FrBroadcast(kItCliEventItemChanged.code, uintptr_t(&single.item), 0);
    EXPECT_EQ(before, TextWords(tip, 1));
    ItemMsgRecord names(ItemMsgFormat::kRecv164, {20, 0, 1});
    names.Text(4, TextEncodeString(kNameB));
    ItCliOnMsg164(names.Data(), nullptr);
    FrBroadcast(kItCliEventItemChanged.code, uintptr_t(&single.item), 0);
    EXPECT_EQ(Title(20, 0xFF), TextWords(tip, 1));
    EXPECT_NE(before, TextWords(tip, 1));
    FrDestroy(tip);
}

// The part line: whole parts with 1060, a stack smaller than one part with
// 1061; the quantity tooltip builds its title for the given quantity.
TEST_F(GmTipItem, PartLineAndQuantity) {
    static const struct {
        uint32_t quantity, partSize;
    } kCases[] = {{3, 5}, {12, 5}, {5, 5}, {1, 250}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.quantity << " of parts of " << c.partSize);
        PutItem(30, kNameA, c.quantity);
        GmTipItemPartsParam param = {30, c.partSize, 0xFF};
        HFrame tip = Tip(GmTipItemPartsProc, param);
        const uint16_t* name = ItCliGetItemName(30, 0xFF, 0);
        const uint32_t n = c.quantity / c.partSize;
        const Words expected = n ? WordsOf(TextEncodeStringArgs(1060, 10, name, 1, n, 2, c.partSize, 0))
                                 : WordsOf(TextEncodeStringArgs(1061, 10, name, 1, c.partSize, 0));
        EXPECT_EQ(expected, TextWords(tip, 2));
        EXPECT_EQ(Title(30, 0xFF), TextWords(tip, 1));
        FrDestroy(tip);
    }
    PutItem(31, kNameA, 7);
    GmTipItemQuantityParam quantity = {31, 4, 0xFF};
    HFrame tip = Tip(GmTipItemQuantityProc, quantity);
    EXPECT_EQ(Title(31, 0xFF, 4), TextWords(tip, 1));
    EXPECT_NE(Title(31, 0xFF, 0), TextWords(tip, 1));
    FrDestroy(tip);
}

// Records naming nothing known: one log line naming the procedure, and an
// empty tooltip instead of an assertion.
TEST_F(GmTipItem, UnknownEntriesAreRefused) {
    PutItem(30, kNameA, 3);
    static const struct {
        const char* name;
        FrProc proc;
        uint32_t words[3];
        const wchar_t* log;
    } kCases[] = {
        {"unknown item", GmTipItemProc, {77, 0xFF, 0}, L"GmTipItemProc(): item 77 is not known"},
        {"PvP item without a row", GmTipPvpItemProc, {100000, 0xFF, 0}, L"GmTipPvpItemProc(): PvP item 100000 has no row"},
        {"unlock without a row", GmTipUnlockProc, {100000, 0xFF, 0}, L"GmTipUnlockProc(): unlock 100000 has no row"},
        {"material past the table", GmTipMaterialProc, {41, 0, 0}, L"GmTipMaterialProc(): material 41 has no row"},
        {"part size 0", GmTipItemPartsProc, {30, 0, 0xFF}, L"GmTipItemPartsProc(): part size 0 for item 30"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        HFrame tip = FrCreate(0, 0, 5, c.proc, uintptr_t(c.words), nullptr);
        ASSERT_NE(0u, tip);
        EXPECT_EQ(1, log.Count(c.log, 2));
        const int32_t emptied = c.proc == GmTipItemPartsProc ? 2 : 1;
        EXPECT_EQ(WordsOf(TextEncodeString(kEmpty)), TextWords(tip, emptied));
        FrDestroy(tip);
    }
}

}  // namespace
