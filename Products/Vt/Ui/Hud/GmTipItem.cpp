/*
 * Provides seven item tooltip procedures, all made from one window template chosen by Kind. Each
 * procedure goes through TipProc, which answers the pre-create query itself, forwards item-changed
 * broadcasts to the live window and hands every other message to UiCtlInstance. On creation the
 * window copies its parameter words and makes its markup children. Unless it shows a material, it
 * also listens for item changes. It builds its texts once with initial set, and later changes
 * rebuild them in place. Measuring and docking both stack a title over a description from the top,
 * with an extra block below for the pair and parts tooltips.
 */
#include "GmTipItem.h"
#include "AcctCliApi.h"
#include "ConstItem.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "AvApi.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "GmItemHelpers.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "ItCli.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <cmath>

namespace {

// Chooses the parameter layout, the children made and the text source of each instantiation.
enum class Kind { kMaterial, kItem, kPvpItem, kUnlock, kPair, kQuantity, kParts };

// The markup children: their style, the title's font and the ids.
constexpr uint32_t kTextStyle = 0x300;
constexpr uint32_t kTitleFont = 7;
// kPartLine shares the value 2 with kDescB, but the parts tooltip makes only kPartLine and the
// pair tooltip only kDescB, so no window holds both.
enum : int32_t { kDescA = 0, kTitleA = 1, kDescB = 2, kTitleB = 3, kPartLine = 2 };
// Caps the measured width at 400 even when the parent offers more.
constexpr float kWidthLimit = 400;
constexpr float kTitleGap = 5;
constexpr uint32_t kEmptyText = 1;
constexpr uint32_t kMaterialText = 2457;
constexpr uint32_t kPartsText = 1060;
constexpr uint32_t kPartsTooFewText = 1061;
constexpr uint32_t kMaterialCount = 41;

// Every text child gets its mouse flags set to 0 across the full mask, as the skill tooltip's
// children do.
HFrame MakeText(HFrame tip, int32_t id) {
    HFrame child = FrCreate(tip, kTextStyle, id, CtlTextMlProc, 0, nullptr);
    FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
    return child;
}

void SetTitle(HFrame tip, int32_t id, const uint16_t* text) {
    HFrame child = FrGetChild(tip, id);
    // A null title becomes the empty text (string 1), while an empty but non-null one is shown as
    // given; the title font is set after the text.
    CtlTextMlSetText(child, text ? text : TextEncodeString(kEmptyText));
    FrSetFont(child, kTitleFont);
}

void SetDescription(HFrame tip, int32_t id, const uint16_t* text) {
    // Unlike the title, an empty description also falls back to the empty text.
    CtlTextMlSetText(FrGetChild(tip, id), text && text[0] ? text : TextEncodeString(kEmptyText));
}

// With kGmTipItemOwnerLevel the texts take the level of the character
// whose inventory holds the item; 0 otherwise.
uint32_t OwnerLevel(HFrame tip, uint32_t item) {
    if (!FrTestStyle(tip, kGmTipItemOwnerLevel))
        return 0;
    // A missing link anywhere in the chain from item to inventory to agent to character gives
    // level 0.
    const uint32_t owner = ItCliGetItemInventory(item);
    const uint32_t agent = owner ? GmItemsGetAgent(owner) : 0;
    return agent && AvIsCharacter(agent) ? AvGetCharLevel(agent) : 0;
}

// The item's title and description: through the PvP item table, the
// account's unlocks or the item client's text builder.
void GmTipBuildItemTexts(HFrame tip, uint32_t item, int32_t title, int32_t description, uint32_t quantity,
                    uint32_t flags, Kind kind, const char* proc, bool initial) {
    // Both texts start null, so every branch that finds nothing leaves the empty text in the title
    // and in the description.
    const uint16_t* name = nullptr;
    const uint16_t* second = nullptr;
    // PvP item and unlock rows are checked against their table's count before any lookup; an
    // out-of-range row is logged with the caller's procedure name.
    if (kind == Kind::kPvpItem) {
        if (item < ConstItemPvpItemTable().Count())
            ItCliGetPvpItemName(item, flags, &name, &second);
        else
            LogPrintfA(2, "%s(): PvP item %u has no row; the tooltip is empty", proc, item);
    } else if (kind == Kind::kUnlock) {
        if (item < ConstItemPvpUpgradeTable().Count())
            AcctCliGetPvpUpgradeText(item, flags, &name, &second);
        else
            LogPrintfA(2, "%s(): unlock %u has no row; the tooltip is empty", proc, item);
    } else if (!item || !ItCliItemExists(item)) {
        // Item 0 and unknown items are logged and get empty texts, on the first build and on every
        // rebuild.
        LogPrintfA(2, "%s(): item %u is not known; the tooltip is empty", proc, item);
    } else if (!ItCliItemIsComplete(item)) {
        // Its names are on their way: the texts shown stay until they come.
        if (!initial)
            return;
    } else {
        // Only a complete item reaches the text builder; the quantity is 0 except for the quantity
        // tooltip.
        ItCliBuildItemText(item, flags, quantity, OwnerLevel(tip, item), &name, &second);
    }
    SetTitle(tip, title, name);
    SetDescription(tip, description, second);
}

// One title over one description, in width and height; the gap only when
// the description takes any room.
Vec2 MeasureBlock(HFrame tip, int32_t title, int32_t description, float width, float height) {
    // Worked example: at width 400 and height 100, a title measuring 500 by 30 is clamped to 400
    // by 30. The description is then offered 400 by 70 and measures 200 by 40, so the block is 400
    // by 75 (30 + 40 + the 5 gap). A description of height 0 adds no gap.
    Vec2 t{}, d{};
    FrMeasure(&t, FrGetChild(tip, title), {width, height});
    t.x = fminf(fmaxf(t.x, 0), width);
    t.y = fminf(fmaxf(t.y, 0), height);
    FrMeasure(&d, FrGetChild(tip, description), {width, height - t.y});
    d.x = fmaxf(d.x, 0);
    d.y = fmaxf(d.y, 0);
    float total = t.y + d.y + (d.y > 0 ? kTitleGap : 0);
    return {fminf(fmaxf(t.x, d.x), width), fminf(total, height)};
}

void DockBlock(HFrame tip, int32_t title, int32_t description, FrRect* rect) {
    FrDock(FrGetChild(tip, title), kFrDockTop | kFrDockLeft | kFrDockCutHeight, rect, nullptr);
    // The title takes its height off the top of the rect, the 5 gap comes off next, and the
    // description docks below in what remains.
    FrRectInset(kFrDockTop, rect, kTitleGap);
    FrDock(FrGetChild(tip, description), kFrDockTop | kFrDockLeft | kFrDockCutHeight, rect, nullptr);
}

template <Kind K>
class GmTipItemWindow : public UiClassWindow {
public:
    // What item and second hold depends on K, following the parameter structs in the header.
    uint32_t item = 0;    // item, row or material index
    uint32_t second = 0;  // second item, quantity or part size
    uint32_t flags = 0;

    // The procedure's exported name, used as the prefix of every log line.
    static constexpr const char* Name() {
        switch (K) {
        case Kind::kMaterial: return "GmTipMaterialProc";
        case Kind::kItem: return "GmTipItemProc";
        case Kind::kPvpItem: return "GmTipPvpItemProc";
        case Kind::kUnlock: return "GmTipUnlockProc";
        case Kind::kPair: return "GmTipItemPairProc";
        case Kind::kQuantity: return "GmTipItemQuantityProc";
        case Kind::kParts: return "GmTipItemPartsProc";
        }
        return "";
    }

    void OnCreate(const uintptr_t* create) override {
        // create[0] points to the tooltip's copy of the parameter record, read as 32-bit words:
        // one word for a material, item then flags for the two-word kinds, and item, second and
        // flags for the three-word kinds.
        const auto* words = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(words);
        item = words[0];
        if constexpr (K == Kind::kPair || K == Kind::kQuantity || K == Kind::kParts) {
            second = words[1];
            flags = words[2];
        } else if constexpr (K != Kind::kMaterial) {
            flags = words[1];
        }
        MakeText(frame, kTitleA);
        MakeText(frame, kDescA);
        if constexpr (K == Kind::kPair) {
            MakeText(frame, kTitleB);
            MakeText(frame, kDescB);
        } else if constexpr (K == Kind::kParts) {
            MakeText(frame, kPartLine);
        }
        // A material's texts never change, so only the other kinds listen for item changes.
        if constexpr (K != Kind::kMaterial)
            FrRegisterBroadcast(frame, kItCliEventItemChanged.code);
        // initial is true here, so an item whose names are still on their way gets the empty texts
        // rather than none.
        Build(true);
    }

    void Build(bool initial) {
        if constexpr (K == Kind::kMaterial) {
            // The material must be below both 41 and the type table's count; its description is
            // always the fixed material text.
            if (item < kMaterialCount && item < ConstItemTypeTable().Count()) {
                SetTitle(frame, kTitleA, ItCliGetConstItemName(item));
            } else {
                LogPrintfA(2, "%s(): material %u has no row; the tooltip is empty", Name(), item);
                SetTitle(frame, kTitleA, nullptr);
            }
            SetDescription(frame, kDescA, TextEncodeString(kMaterialText));
        } else if constexpr (K == Kind::kPair) {
            // The pair's two items are built independently, so one unknown item blanks only its
            // own block.
            GmTipBuildItemTexts(frame, item, kTitleA, kDescA, 0, flags, K, Name(), initial);
            GmTipBuildItemTexts(frame, second, kTitleB, kDescB, 0, flags, K, Name(), initial);
        } else if constexpr (K == Kind::kQuantity) {
            GmTipBuildItemTexts(frame, item, kTitleA, kDescA, second, flags, K, Name(), initial);
        } else {
            GmTipBuildItemTexts(frame, item, kTitleA, kDescA, 0, flags, K, Name(), initial);
            if constexpr (K == Kind::kParts)
                BuildPartLine(initial);
        }
    }

    void BuildPartLine(bool initial) {
        HFrame line = FrGetChild(frame, kPartLine);
        // On a rebuild, an existing but incomplete item keeps its old part line, matching the item
        // texts above it.
        if (!initial && ItCliItemExists(item) && !ItCliItemIsComplete(item))
            return;
        // A zero part size or an incomplete item gives the empty line; only the zero size is
        // logged.
        if (!second || !ItCliItemIsComplete(item)) {
            if (!second)
                LogPrintfA(2, "%s(): part size 0 for item %u; no part line", Name(), item);
            CtlTextMlSetText(line, TextEncodeString(kEmptyText));
            return;
        }
        const uint16_t* name = ItCliGetItemName(item, flags, 0);
        // Integer division: quantity 250 with parts of 100 gives 2 and the parts text with the
        // name, 2 and 100; quantity 50 gives 0 and the too-few text with the name and 100.
        const uint32_t parts = ItCliGetItemQuantity(item) / second;
        CtlTextMlSetText(line, parts ? TextEncodeStringArgs(kPartsText, 10, name, 1, parts, 2, second, 0)
                                     : TextEncodeStringArgs(kPartsTooFewText, 10, name, 1, second, 0));
    }

    void OnItemChanged(uint32_t changed) {
        // Outside the pair tooltip, second is a quantity or part size, so only the pair compares
        // it with the changed item.
        if (changed == item || (K == Kind::kPair && changed == second))
            Build(false);
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        const float width = fminf(m->availableWidth, kWidthLimit);
        const float height = m->availableHeight;
        // The first block may use all the height; the later one gets what is left, never below 0.
        Vec2 size = MeasureBlock(frame, kTitleA, kDescA, width, height);
        if constexpr (K == Kind::kPair) {
            // The gap between the pair's blocks is half the frame's font height, for example 8 for
            // a font 16 high.
            const float gap = FrGetFontHeight(frame) / 2;
            Vec2 b = MeasureBlock(frame, kTitleB, kDescB, width, fmaxf(height - size.y, 0));
            size = {fmaxf(size.x, b.x), size.y + b.y + gap};
        } else if constexpr (K == Kind::kParts) {
            const float gap = FrGetFontHeight(frame) / 2;
            Vec2 line{};
            FrMeasure(&line, FrGetChild(frame, kPartLine), {width, fmaxf(height - size.y - gap, 0)});
            // Unlike the pair's, the parts size is clamped to the capped width and the available
            // height.
            size = {fminf(fmaxf(size.x, line.x), width), fminf(size.y + gap + fmaxf(line.y, 0), height)};
        }
        *m->size = size;
    }

    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        // Docks in the same order and with the same gaps that OnMeasure counted.
        FrRect rect = {0, 0, laid->clientWidth, laid->clientHeight};
        DockBlock(frame, kTitleA, kDescA, &rect);
        if constexpr (K == Kind::kPair) {
            FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame) / 2);
            DockBlock(frame, kTitleB, kDescB, &rect);
        } else if constexpr (K == Kind::kParts) {
            FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame) / 2);
            FrDock(FrGetChild(frame, kPartLine), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
        }
    }
};

template <Kind K>
uintptr_t TipProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        // The pre-create query is answered here and never reaches the instance.
        FrAnswerTipProc(m, w);
        return 0;
    }
    // Forwarded only when the event carries data and the window object exists; the message then
    // also goes on to UiCtlInstance below.
    if (m->code == kItCliEventItemChanged.code && w && m->userData && *m->userData)
        UiCtlInstanceGetObject<GmTipItemWindow<K>>(m)->OnItemChanged(*FrWParam(kItCliEventItemChanged, w));
    return UiCtlInstance<GmTipItemWindow<K>>(m, w, l);
}

}  // namespace

// One exported procedure per kind, each a thin wrapper over its TipProc instantiation.
uintptr_t GmTipMaterialProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kMaterial>(m, w, l); }
uintptr_t GmTipItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kItem>(m, w, l); }
uintptr_t GmTipPvpItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kPvpItem>(m, w, l); }
uintptr_t GmTipUnlockProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kUnlock>(m, w, l); }
uintptr_t GmTipItemPairProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kPair>(m, w, l); }
uintptr_t GmTipItemQuantityProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return TipProc<Kind::kQuantity>(m, w, l);
}
uintptr_t GmTipItemPartsProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return TipProc<Kind::kParts>(m, w, l); }
