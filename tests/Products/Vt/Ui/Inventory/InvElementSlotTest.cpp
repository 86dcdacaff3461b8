#include "InvTestSupport.h"
#include "InvAccount.h"
#include "CtlText.h"
#include "FrTip.h"
#include "GmTipItem.h"
#include <string>

// One place of the material page: a click, a drag from three pixels on,
// and the quantity it shows.

namespace {

using namespace InvTest;
using CtlTest::kLeft;
using CtlTest::kLeftBit;

class InvElementSlot : public InvFixture {
protected:
    enum : uint32_t { kStack = 20 };
    HFrame place = 0;
    void SetUp() override {
        texts[4] = L"%num1%";
        InvFixture::SetUp();
        Item(kStack, 11, 0, 7);
        place = Put(InvElementSlotProc, 3, {100, 100, 160, 116}, 4);
    }
    void TearDown() override {
        if (FrIsDragging())
            FrDragCancel();
        InvFixture::TearDown();
    }
    // The screen point of a point of the parent (it stands at y 80).
    static Vec2 Screen(Vec2 p) { return {p.x, 80 + p.y}; }
    static std::wstring Shown(HFrame text) {
        Array<wchar_t> shown{16};
        CtlTextGetDisplayText(text, &shown);
        std::wstring out(shown.Data(), shown.Count());
        while (!out.empty() && out.back() == 0)
            out.pop_back();
        return out;
    }
    size_t Clicks() const { return NotesWith(6).size(); }
    // Press at the place's middle, move by dx and release there.
    void PressMoveRelease(float dx) {
        const Vec2 at = Screen({130, 108});
        Move(at);
        Down(kLeft, at, kLeftBit);
        Move({at.x + dx, at.y}, kLeftBit);
        Up(kLeft, {at.x + dx, at.y}, 0);
    }
};

}  // namespace

// A release without moving, or after 2 pixels, is a click; 3 pixels start
// a drag of the item, and no drag starts without one.
TEST_F(InvElementSlot, ClickWithinTwoPixelsDragFromThree) {
    FrSend(place, kInvElementSetItem, kStack);
    PressMoveRelease(0);
    EXPECT_EQ(1u, Clicks());
    PressMoveRelease(2);
    EXPECT_EQ(2u, Clicks());

    const Vec2 at = Screen({130, 108});
    Move(at);
    Down(kLeft, at, kLeftBit);
    Move({at.x + 3, at.y}, kLeftBit);
    EXPECT_TRUE(FrIsDragging());
    FrDragCancel();
    Up(kLeft, {at.x + 3, at.y}, 0);
    EXPECT_EQ(2u, Clicks()) << "a drag is no click";
    EXPECT_EQ(1u, NotesWith(9).size()) << "the drag's end is told";

    FrSend(place, kInvElementSetItem);
    Move(at);
    Down(kLeft, at, kLeftBit);
    Move({at.x + 5, at.y}, kLeftBit);
    EXPECT_FALSE(FrIsDragging()) << "an empty place has nothing to drag";
    Up(kLeft, {at.x + 5, at.y}, 0);
}

// The place writes its item's quantity, 0 when empty.
TEST_F(InvElementSlot, QuantityShowsInItsText) {
    FrSend(place, kInvElementSetItem, kStack);
    Paint();
    HFrame text = FrGetChild(place, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(L"7", Shown(text));
    FrSend(place, kInvElementSetItem);
    Paint();
    EXPECT_EQ(L"0", Shown(text));
}

// A place holding its material shows the item's tooltip; an empty place
// shows the material's own, with the material's description line.
TEST_F(InvElementSlot, AnEmptyPlaceTellsOfItsMaterial) {
    static const struct {
        const char* what;
        uint32_t item;
        FrProc tip;
    } kCases[] = {{"holding", kStack, GmTipItemProc}, {"empty", 0, GmTipMaterialProc}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FrSend(place, kInvElementSetItem, c.item);
        ASSERT_EQ(1, FrHasTip(place));
        FrShowTip(place);
        HFrame tip = FrGetChild(0, -1);
        ASSERT_NE(0u, tip);
        EXPECT_TRUE(FrHasHandler(tip, c.tip));
        FrShowTip(0);
    }
}
