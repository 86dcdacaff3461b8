/*
 * Answers drag queries over the game view and carries out the drops. GmViewDragQuery writes an
 * answer word for each drag type, and GmViewDrop later reads that answer from the drag to decide
 * what to do. Gold and items answer kAnswerDrop, an item used on an agent answers with its own
 * type, and GmViewDrop acts only on those values. A single item may go through
 * GmViewConfirmItemDestroy, which either drops it at once or opens a confirm box and keeps the
 * item in s_confirmItem until GmViewDropNotify sees a button.
 */
#include "GmViewInput.h"
#include "GmViewLocal.h"
#include "Compass.h"
#include "GmSkBar.h"
#include "GmStartMenu.h"
#include "GmStartMenuIcon.h"
#include "InvSlot.h"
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

// For gold and item drags, the drop trusts the answer given at query time and does not test this
// again.
uint32_t DropAllowed() {
    const GmViewServices* sv = GmViewGetServices();
    return sv->missionMap() && !sv->cinematicRunning();
}


uint32_t AgentUnderCursor() {
    const GmViewState* state = GmViewGetState();
    // Picks at the shared hover point, which the type-21 query first moves to the drag point.
    return GmViewGetServices()->pickAgent(state->hover, 0x200);
}
}  // namespace

void GmViewDragQuery(HFrame, const FrDragMsg* drag) {
    ASSERT(drag);
    auto* answer = FrDragAnswerWord(drag);
    ASSERT(answer);
    const GmViewInputServices* in = GmViewGetInputServices();
    // Unlisted types, and skill drags on mission maps, leave the answer word as it was.
    switch (drag->type) {
        case kCompassDrag.type:
            *answer = 1;
            return;
        case kInvDragGold.type:
            *answer = DropAllowed() ? kAnswerDrop : 0;
            return;
        case kInvDragItem.type:
            *answer = DropAllowed() && !(in->itemModelFlags(InvDraggedItem(drag)) & kItemNoDrop) ? kAnswerDrop : 0;
            return;
        case kInvDragBag.type:
            *answer = DropAllowed() && in->itemMayLeaveBag(InvDraggedItem(drag)) ? kAnswerDrop : 0;
            return;
        case kInvDragFromCart.type:
            *answer = kAnswerDrop;
            return;
        case kGmSkDrag.type:
            // Skill drags are accepted only off mission maps, the reverse of the gold and item
            // rule.
            if (!GmViewGetServices()->missionMap())
                *answer = kAnswerDrop;
            return;
        case kGmStartMenuEntryDrag.type:
        case kGmStartMenuIconDrag.type:
            *answer = drag->type;
            return;
        case kInvDragType21.type: {  // an item used on the agent under the cursor
            const float point[2] = {drag->x, drag->y};
            // Moves the hover point to the drag point so that AgentUnderCursor, here and again in
            // GmViewDrop, picks the agent under the drop.
            GmViewSetHoverPoint(point, 1, 1);
            uint32_t agent = AgentUnderCursor();
            // Accepted only for an agent of view type 512 whose gadget flags have bit 4 set.
            uint32_t gadget = agent && GmViewGetServices()->agentViewType(agent) == 512 && (AvGetGadgetFlags(agent) & 4);
            *answer = gadget ? kInvDragType21.type : 0;
            return;
        }
        default:
            return;
    }
}

void GmViewConfirmItemDestroy(HFrame view, uint32_t item) {
    const GmViewInputServices* in = GmViewGetInputServices();
    // A stack of more than one goes to the stack question instead.
    if (in->itemQuantity(item) > 1) {
        GmViewAskStackDrop(view, item);
        return;
    }
    uint32_t trading = FrGetChild(view, kChildTradeWindow) != 0;
    // Example: a trade that ended 20000 ms ago is under kTradeQuietMs, so the item is asked about;
    // at 60000 ms or more it is dropped directly, and only on a mission map.
    uint32_t recent = TimeGetMs() - GmViewGetState()->lastTradeMs < kTradeQuietMs;
    if (!trading && !recent) {
        if (GmViewGetServices()->missionMap())
            in->dropItem(item);
        return;
    }
    // Only one confirm box exists at a time; a new one replaces the old one and its remembered
    // item.
    if (HFrame old = FrGetChild(view, int32_t(kGmViewChildDropConfirm)))
        FrDestroy(old);
    uint32_t text = trading ? kGmTextDropWhileTrading : kGmTextDropAfterTrade;
    const uint16_t* name = in->itemName(item);
    const uint16_t* message = name ? TextEncodeStringArgs(text, 10, name, 0) : TextEncodeString(text);
    // Kept for GmViewDropNotify, which acts on the box's buttons.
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
    // Button 6 drops the remembered item; buttons 6, 4 and 2 all clear it, and other notifications
    // keep it.
    if (notify->code == kDlgMsgNotifyButton6.code && s_confirmItem)
        GmViewGetInputServices()->dropItem(s_confirmItem);
    if (notify->code == kDlgMsgNotifyButton6.code || notify->code == kDlgMsgNotifyButton4.code ||
        notify->code == kDlgMsgNotifyButton2.code)
        s_confirmItem = 0;
    // Any notification from the confirm box counts as handled.
    return 1;
}

void GmViewDrop(HFrame view, const FrDragMsg* drag) {
    ASSERT(drag);
    const GmViewInputServices* in = GmViewGetInputServices();
    // The answer word that GmViewDragQuery wrote for this drag.
    uint32_t answer = uint32_t(drag->answer);
    switch (drag->type) {
        case kCompassDrag.type:
            // The compass places an armed flag at a click's screen point:
            // the drop's point, in a click record.
            if (HFrame compass = FrGetChild(view, kChildCompass)) {
                FrMouseMsg click = {};
                click.x = drag->x, click.y = drag->y;
                click.modifiers = drag->modifiers;
                FrSend(compass, kCompassPlaceAtScreen, &click);
            }
            return;
        case kInvDragGold.type:
            // Example: carrying 1 gold drops it at once; carrying 500 opens the amount question
            // instead.
            if (answer == kAnswerDrop && in->goldCarried() < 2)
                in->dropGold(1);
            else if (answer == kAnswerDrop)
                GmViewAskGoldDrop(view);
            return;
        case kInvDragItem.type:
        case kInvDragBag.type:
            if (answer == kAnswerDrop)
                GmViewConfirmItemDestroy(view, InvDraggedItem(drag));
            return;
        case kInvDragType21.type:
            if (answer == kInvDragType21.type)
                in->useItemOnAgent(AgentUnderCursor(), FrDragData(kInvDragType21, drag).value_or(0));
            return;
        default:
            return;
    }
}
