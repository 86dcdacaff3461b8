/*
 * Places each child of a container at an edge, a corner or the centre of its client area, as
 * chosen by anchor flags kept in the container's user data. The flags come from the creation
 * parameter and are recomputed with UiGetAnchorFlags whenever the container moves; a new layout is
 * requested only when they change. Children are created, found and destroyed through messages
 * keyed by child id, which the two helper functions wrap. The container always measures to all the
 * space it is offered.
 */
#include "UiPlacementContainer.h"
#include "FrCodes.h"
#include "FrDump.h"
#include "UiApi.h"
#include "EdError.h"
#include "FrMouse.h"
#include "FrRect.h"

// Each child is measured against the whole client area and placed at its own size. Left takes
// priority over right, and bottom over top; with neither, the child is centred. Example: width 100
// and a child 40 wide give x 30. Bottom puts the child at y 0, top at the height minus the child's
// height.
static void LayOut(HFrame container, float width, float height) {
    uint32_t flags = uint32_t(FrGetUserData(container));
    for (HFrame child = FrGetChildByOrder(container, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(container, kFrNextChild, child)) {
        Vec2 size;
        FrMeasure(&size, child, {width, height});
        float x = (flags & kFrAnchorLeft) ? 0 : (flags & kFrAnchorRight) ? width - size.x : width / 2 - size.x / 2;
        float y = (flags & kFrAnchorBottom) ? 0 : (flags & kFrAnchorTop) ? height - size.y : height / 2 - size.y / 2;
        FrSetRect(child, {x, y}, size);
    }
}

static HFrame CreateChild(HFrame container, const UiPlacementChildRecord* record) {
    ASSERT(record && record->proc);
    // On top of the caller's style, each child always carries kFrStyleLayoutParent and
    // kFrStyleMeasureParent.
    return FrCreate(container, record->style | kFrStyleLayoutParent | kFrStyleMeasureParent, record->childId,
                    record->proc, record->param, nullptr);
}

uintptr_t UiPlacementContainerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        // The create parameter holds the starting anchor flags.
        FrSetUserData(m->frame, *FrWParam(kFrCodeCreate, w));
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        break;
    case kFrCodeMoved.code: {
        auto* r = FrWParam(kFrCodeMoved, w);
        const float position[2] = {r->x0, r->y0};
        const float size[2] = {r->width, r->height};
        const float parent[2] = {r->parentWidth, r->parentHeight};
        uint32_t flags = UiGetAnchorFlags(position, size, parent, 0);
        // Layout is requested only when the anchor flags change, not on every move.
        if (flags != FrGetUserData(m->frame)) {
            FrSetUserData(m->frame, flags);
            FrRequestLayout(m->frame);
        }
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        LayOut(m->frame, r->clientWidth, r->clientHeight);
        break;
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {r->availableWidth, r->availableHeight};
        break;
    }
    case kUiPlacementCreateChild.code: {
        HFrame child = CreateChild(m->frame, FrWParam(kUiPlacementCreateChild, w));
        // The child goes to the optional out pointer and is also returned as the message result,
        // replacing the default handler's result.
        if (HFrame* out = FrLParam(kUiPlacementCreateChild, l))
            *out = child;
        FrDefProc(m, w, l);
        return child;
    }
    case kUiPlacementDestroyChild.code: {
        HFrame child = FrGetChild(m->frame, FrWParam(kUiPlacementDestroyChild, w));
        // The id must name an existing child.
        ASSERT(child);
        FrDestroy(child);
        break;
    }
    case kUiPlacementGetChild.code: {
        HFrame child = FrGetChild(m->frame, FrWParam(kUiPlacementGetChild, w));
        if (HFrame* out = FrLParam(kUiPlacementGetChild, l))
            *out = child;
        FrDefProc(m, w, l);
        return child;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

HFrame UiPlacementCreateChild(HFrame container, uint32_t style, int32_t childId, FrProc proc, uintptr_t param) {
    UiPlacementChildRecord record = {style, childId, proc, param};
    HFrame child = 0;
    // child stays 0 if the container does not answer.
    FrSend(container, kUiPlacementCreateChild, &record, &child);
    return child;
}

HFrame UiPlacementGetChild(HFrame container, int32_t childId) {
    HFrame child = 0;
    FrSend(container, kUiPlacementGetChild, childId, &child);
    return child;
}

// A driver reading the frame tree tells the container, which draws nothing
// of its own, from the panels that show (the frame queues answer to it too).
static const bool s_placementDescribed =
    FrDumpDescribe(UiPlacementContainerProc, "UiPlacementContainer", false, nullptr);
