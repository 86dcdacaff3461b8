#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "Compass.h"
#include "AvApi.h"
#include "AvGadget.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "TextApi.h"
#include "Time.h"
#include "UiCtlDialog.h"

// Drag and drop onto the world: gold and items are put down only on
// mission maps outside cinematics, and a single item right after a trade
// is asked about first, since it may be the one the player meant to trade.

namespace {
enum DragKind : uint32_t {
    kDragPlain = 0,
    kDragGold = 3,
    kDragItem = 5,
    kDragBagItem = 6,
    kDragKind7 = 7,
    kDragKind8 = 8,
    kDragKind9 = 9,
    kDragKind10 = 10,
    kDragItemOnAgent = 15,
};
constexpr uint32_t kAnswerDrop = 5;
enum : uint32_t {
    kChildCompass = 13,
    kChildTradeWindow = 71,
    kTradeQuietMs = 60000,
    kConfirmStyle = 0x94000,
    kTextYes = 25,
    kTextNo = 26,
    kItemNoDrop = 0x100,  // model flag of items that never leave the player
};

uint32_t s_confirmItem;  // the item the drop question is about

uint32_t DropAllowed() {
    const GmViewServices* sv = GmViewGetServices();
    return sv->missionMap() && !sv->cinematicRunning();
}

// The dragged item's id is the first word of the drag's data.
uint32_t DraggedItem(const FrDragMsg* drag) { return drag->data ? *static_cast<const uint32_t*>(drag->data) : 0; }

uint32_t AgentUnderCursor() {
    const GmViewState* state = GmViewGetState();
    return GmViewGetServices()->pickAgent(state->hover, 0x200);
}
}  // namespace

void GmViewDragQuery(HFrame, const FrDragMsg* drag) {
    ASSERT(drag);
    auto* answer = reinterpret_cast<uint32_t*>(drag->answer);
    ASSERT(answer);
    const GmViewInputServices* in = GmViewGetInputServices();
    switch (drag->type) {
        case kDragPlain:
            *answer = 1;
            return;
        case kDragGold:
            *answer = DropAllowed() ? kAnswerDrop : 0;
            return;
        case kDragItem:
            *answer = DropAllowed() && !(in->itemModelFlags(DraggedItem(drag)) & kItemNoDrop) ? kAnswerDrop : 0;
            return;
        case kDragBagItem:
            *answer = DropAllowed() && in->itemMayLeaveBag(DraggedItem(drag)) ? kAnswerDrop : 0;
            return;
        case kDragKind7:
            *answer = kAnswerDrop;
            return;
        case kDragKind8:
            if (!GmViewGetServices()->missionMap())
                *answer = kAnswerDrop;
            return;
        case kDragKind9:
        case kDragKind10:
            *answer = drag->type;
            return;
        case kDragItemOnAgent: {
            const float point[2] = {drag->x, drag->y};
            GmViewSetHoverPoint(point, 1, 1);
            uint32_t agent = AgentUnderCursor();
            uint32_t gadget = agent && GmViewGetServices()->agentViewType(agent) == 512 && (AvGetGadgetFlags(agent) & 4);
            *answer = gadget ? uint32_t(kDragItemOnAgent) : 0;
            return;
        }
        default:
            return;
    }
}

void GmViewConfirmItemDestroy(HFrame view, uint32_t item) {
    const GmViewInputServices* in = GmViewGetInputServices();
    if (in->itemQuantity(item) > 1) {
        GmViewAskStackDrop(view, item);
        return;
    }
    uint32_t trading = FrGetChild(view, kChildTradeWindow) != 0;
    uint32_t recent = TimeGetMs() - GmViewGetState()->lastTradeMs < kTradeQuietMs;
    if (!trading && !recent) {
        if (GmViewGetServices()->missionMap())
            in->dropItem(item);
        return;
    }
    if (HFrame old = FrGetChild(view, int32_t(kGmViewChildDropConfirm)))
        FrDestroy(old);
    uint32_t text = trading ? kGmTextDropWhileTrading : kGmTextDropAfterTrade;
    const uint16_t* name = in->itemName(item);
    const uint16_t* message = name ? TextEncodeStringArgs(text, 10, name, 0) : TextEncodeString(text);
    s_confirmItem = item;
    HFrame box = FrCreate(view, kConfirmStyle, int32_t(kGmViewChildDropConfirm), UiCtlMsgBoxProc,
                          uintptr_t(message), nullptr);
    // Button 6 drops the item: it carries the yes.
    FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
    FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
}

uint32_t GmViewDropNotify(const FrNotifyRecord* notify) {
    if (notify->childId != int32_t(kGmViewChildDropConfirm))
        return 0;
    if (notify->code == kDlgMsgNotifyButton6.code && s_confirmItem)
        GmViewGetInputServices()->dropItem(s_confirmItem);
    if (notify->code == kDlgMsgNotifyButton6.code || notify->code == kDlgMsgNotifyButton4.code ||
        notify->code == kDlgMsgNotifyButton2.code)
        s_confirmItem = 0;
    return 1;
}

void GmViewDrop(HFrame view, const FrDragMsg* drag) {
    ASSERT(drag);
    const GmViewInputServices* in = GmViewGetInputServices();
    uint32_t answer = uint32_t(drag->answer);
    switch (drag->type) {
        case kDragPlain:
            // The compass places an armed flag at a click's screen point:
            // the drop's point, in a click record.
            if (HFrame compass = FrGetChild(view, kChildCompass)) {
                FrMouseMsg click = {};
                click.x = drag->x, click.y = drag->y;
                click.modifiers = drag->modifiers;
                FrSend(compass, kCompassPlaceAtScreen, &click);
            }
            return;
        case kDragGold:
            if (answer == kAnswerDrop && in->goldCarried() < 2)
                in->dropGold(1);
            else if (answer == kAnswerDrop)
                GmViewAskGoldDrop(view);
            return;
        case kDragItem:
        case kDragBagItem:
            if (answer == kAnswerDrop)
                GmViewConfirmItemDestroy(view, DraggedItem(drag));
            return;
        case kDragItemOnAgent:
            if (answer == kDragItemOnAgent)
                in->useItemOnAgent(AgentUnderCursor(), DraggedItem(drag));
            return;
        default:
            return;
    }
}
