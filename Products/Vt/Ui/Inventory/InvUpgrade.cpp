/*
 * Builds a window that asks whether a kit may be applied to an item, showing the question with
 * both names, the resulting item's picture, name and description, and No and Yes buttons. OnCreate
 * reads the kit, item and result from the creation record once and builds every child from them.
 * OnSizeChanged places the children through Arrange, and OnMeasure reports a size from the same
 * half-font gap. Yes sends request 88 and destroys the frame, while No closes it so that the close
 * passes through OnMayClose.
 */
#include "InvBag.h"
#include "Array.h"
#include "CtlTextMl.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlItemImage.h"
#include "ItCli.h"
#include "TextApi.h"
#include "CtlButton.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include <algorithm>

// The upgrade question: the server asks whether the kit may be applied to
// the item and shows what would come of it. Yes accepts; any other way of
// closing the window refuses the upgrade, once.

namespace {

constexpr uint32_t kQuestion = 52391, kNoText = 24, kYesText = 39909;
constexpr uint32_t kButtonStyle = 0x20300;
constexpr uint32_t kNameFont = 7;
constexpr uint32_t kLiteral = 8;  // the text of its one wide-text argument
constexpr float kImageWidth = 52, kImageHeight = 64;

// Items the server names may not have arrived: an empty literal for those.
const uint16_t* Name(uint32_t item, uint32_t flags, Array<uint16_t>* copy) {
    // An item id of 0, an unknown item or an item whose data is incomplete gets an encoded empty
    // literal, so the question still formats.
    if (!item || !ItCliItemExists(item) || !ItCliItemIsComplete(item))
        return TextEncodeStringArgs(kLiteral, 7, L"", 0);
    // The buffer is cleared first so that the returned pointer holds only this name.
    copy->SetCount(0);
    return TextAppendStringToBuffer(copy, ItCliGetItemName(item, flags, 0));
}

class CInvUpgrade : public UiClassWindow {
public:
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t* create) override {
        const auto* r = reinterpret_cast<const InvUpgradeRecord*>(create[0]);
        // A null record becomes a zeroed one, so all three ids are 0 and every name falls back to
        // the empty literal.
        const InvUpgradeRecord record = r ? *r : InvUpgradeRecord{};
        // Each name gets its own buffer because the kit and target names must both stay valid
        // while the question is encoded.
        Array<uint16_t> kit, target, name;
        // Argument 10 takes the kit's name (flags 1) and argument 11 takes the target's name
        // (flags 65).
        const uint16_t* question = TextEncodeStringArgs(kQuestion, 10, Name(record.kit, 1, &kit), 11,
                                                        Name(record.item, 65, &target), 0);
        FrCreate(frame, 0, kInvUpgradeChildQuestion, CtlTextMlProc, uintptr_t(question), nullptr);
        const ItemImageParam image = {0, 0, record.result, kItemImageInventory};
        FrCreate(frame, 0, kInvUpgradeChildImage, GmCtlItemImageProc, uintptr_t(&image), nullptr);
        HFrame title = FrCreate(frame, 0, kInvUpgradeChildName, CtlTextMlProc,
                                uintptr_t(Name(record.result, 65, &name)), nullptr);
        FrSetFont(title, kNameFont);
        // The description is read only for a result that exists and is complete; otherwise the
        // text child is created with null text.
        const bool known = record.result && ItCliItemExists(record.result) && ItCliItemIsComplete(record.result);
        const uint16_t* text = known ? ItCliGetItemDescription(record.result, 69, 0) : nullptr;
        FrCreate(frame, 0, kInvUpgradeChildText, CtlTextMlProc, uintptr_t(text), nullptr);
        FrCreate(frame, kButtonStyle, kInvUpgradeChildNo, UiCtlButtonProc, uintptr_t(TextEncodeString(kNoText)),
                 nullptr);
        FrCreate(frame, kButtonStyle, kInvUpgradeChildYes, UiCtlButtonProc, uintptr_t(TextEncodeString(kYesText)),
                 nullptr);
    }
    // However the window is closed, the server hears the refusal here.
    void OnMayClose(uint32_t*) override { ItCliRequest87(); }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only button clicks are handled.
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kInvUpgradeChildNo) {
            // No closes rather than destroys, so the refusal is sent from OnMayClose.
            FrClose(frame);
        } else if (n->childId == kInvUpgradeChildYes) {
            // Yes sends its acceptance and destroys the frame directly instead of closing it.
            ItCliRequest88();
            FrDestroy(frame);
        }
    }
    // Question on top, buttons at the bottom, and between them the result:
    // its picture on the left, its name and text to the right.
    template <class Dock>
    void Arrange(FrRect* rect, Dock dock) {
        // Every spacing in the layout is half the font height, the same gap that OnMeasure uses.
        const float f = FrGetFontHeight(frame), gap = f / 2;
        dock(Child(kInvUpgradeChildQuestion), 0x114, rect, nullptr);
        FrRectInset(0x10, rect, gap);
        // The buttons are docked into a copy of the rect, and only its y1 is copied back, so the
        // sideways cuts the buttons make do not narrow the area left for the result.
        FrRect row = *rect;
        dock(Child(kInvUpgradeChildNo), 0x89, &row, nullptr);
        FrRectInset(0x8, &row, gap);
        dock(Child(kInvUpgradeChildYes), 0x109, &row, nullptr);
        rect->y1 = row.y1;
        for (uint32_t edge : {0x10u, 0x1u, 0x4u})
            FrRectInset(edge, rect, gap);
        // The picture keeps a fixed 52 by 64 size.
        FrDockSize image = {0x1 | 0x8, kImageWidth, kImageHeight, 0, 0, 0, 0};
        dock(Child(kInvUpgradeChildImage), 0x94, rect, &image);
        FrRectInset(0x4, rect, gap);
        dock(Child(kInvUpgradeChildName), 0x114, rect, nullptr);
        FrRectInset(0x10, rect, gap);
        dock(Child(kInvUpgradeChildText), 0x14, rect, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // An empty or negative client area skips the layout.
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Arrange(&rect, [](HFrame c, uint32_t flags, FrRect* in, FrDockSize* size) { FrDock(c, flags, in, size); });
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        const float f = FrGetFontHeight(frame), gap = f / 2;
        // When no width is offered, a width of 100000 stands in, so nothing wraps.
        const float width = m->availableWidth > 0 ? m->availableWidth : 100000.0f;
        Vec2 text, name, question, no, yes;
        // The text and name wrap in the width left beside the picture and a one-font gap.
        FrMeasure(&text, Child(kInvUpgradeChildText), {std::max(0.0f, width - kImageWidth - f), 0});
        FrMeasure(&name, Child(kInvUpgradeChildName), {std::max(0.0f, width - kImageWidth - f), 0});
        // With a font of 16, a text 200 wide and a name 150 wide, the lower part is 52 + 16 + 200
        // = 268.
        const float lowerWidth = kImageWidth + f + std::max(text.x, name.x);
        FrMeasure(&question, Child(kInvUpgradeChildQuestion), {std::min(width, lowerWidth), 0});
        FrMeasure(&no, Child(kInvUpgradeChildNo), {0, 0});
        FrMeasure(&yes, Child(kInvUpgradeChildYes), {0, 0});
        const float lowerHeight = std::max(kImageHeight, name.y + gap + text.y);
        m->size->x = std::max({lowerWidth + 2 * gap, question.x, no.x + gap + yes.x});
        // With f 16 (gap 8), a question 40 high, a name 16, a text 60 and buttons 24: the lower
        // part is max(64, 16 + 8 + 60) = 84, and the total is 40 + 8 + 16 + 84 + 24 = 172.
        m->size->y = question.y + gap + 2 * gap + lowerHeight + std::max(no.y, yes.y);
    }
};

}  // namespace

uintptr_t InvUpgradeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Control codes go straight to the default procedure; every other message goes to the class
    // instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CInvUpgrade>(m, w, l);
}
