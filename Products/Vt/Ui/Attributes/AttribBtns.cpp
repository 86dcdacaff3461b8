/*
 * Implements the lower and raise buttons of an attribute row. One class holds the agent, the
 * attribute and the step kind; two subclasses fix the kind, and one template procedure feeds the
 * character client's broadcasts to Update. Each button frame wraps a library button child that has
 * a painter handler, and all buttons draw from one shared image list. Creation data must point to
 * an AttribRowData. A click calls the character client to lower or raise, and Update rereads the
 * row.
 */
#include "AttribList.h"
#include "AttribLocal.h"
#include "ChCliAttrib.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrTip.h"
#include "TextApi.h"
#include "UiAttrib.h"
#include "UiCtlInstance.h"

// The lower and raise buttons of an attribute row: each shows what its
// step costs or gives back, and is shown and enabled by the rules of the
// row, the free points and the map.

namespace {

constexpr uint32_t kButtonStyle = 0x20080;
constexpr uint32_t kImageFile = 109042;  // 128 x 64, eight 32 x 32 cells
// A nextRankCost equal to all ones means the attribute cannot be raised further, so the raise
// button is hidden.
constexpr uint32_t kNoRaise = 0xFFFFFFFFu;
// Inside a mission map, this map flag disables the raise button.
constexpr uint32_t kRaiseBlockedMapFlag = 0x40000;

// Shared by every button. It is created when the first button is first used and closed when
// kFrCodeLastFrame arrives, so a later first use builds it again.
HFrameImageList s_images = 0;

enum : uint32_t { kLower = 0, kRaise = 1 };

// The painter on each button's library button: one image cell per state.
uintptr_t AttribBtnPaintProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        if (!s_images) {
            wchar_t name[4];
            FileIdToName(kImageFile, name);
            s_images = FrImageListCreateFromTexture(17, 7, 18, {32, 32}, {128, 64}, name, 8);
        }
        return 0;
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_images);
        s_images = 0;
        return 0;
    case kFrCodeBoxRequest.code: {
        const auto* r = FrWParam(kFrCodeBoxRequest, w);
        // Only box requests of kind 0 are drawn here; any other kind goes to the default
        // procedure.
        if (r->kind != 0)
            return FrDefProc(m, w, l);
        uint32_t pressed = 0;
        FrSend(m->frame, kCtlBtnGetPressed, {}, &pressed);
        // The state goes from the highest priority down: disabled 3, then pressed 2, then hover or
        // focus 1, otherwise 0. A disabled button shows cell 3 even while it is pressed.
        uint32_t state = 0;
        if (!FrIsEnabled(m->frame))
            state = 3;
        else if (pressed)
            state = 2;
        else if (FrIsMouseOver(m->frame) || FrIsFocus(m->frame))
            state = 1;
        // The kind was stored as user data when the button was created: kLower 0 or kRaise 1.
        const uint32_t kind = uint32_t(FrGetUserData(m->frame));
        const float cx = (r->rect.x0 + r->rect.x1) / 2, cy = (r->rect.y0 + r->rect.y1) / 2;
        // The cell index is state + 4 * kind, so lower uses cells 0 to 3 and raise uses cells 4 to
        // 7. The 32 by 32 image is centred in the box: a box from x 0 to 100 gives cx 50 and an
        // image from 34 to 66.
        FrAddImageListImage(m->frame, {cx - 16, cy - 16, cx + 16, cy + 16}, s_images, state + 4 * kind, r->layer,
                            r->model);
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

class CAttribBtn : public UiClassWindow {
public:
    AgentId agent = 0;
    uint32_t attribute = 0;
    uint32_t kind = kLower;

    HFrame Button() const { return FrGetChild(frame, 0); }
    void SetCaption(uint32_t value) {
        FrSend(Button(), kCtlBtnSetEncoded, TextEncodeStringArgs(4, 1, value, 0));
    }
    void Update() {
        // The row is null when the agent has no such attribute; both buttons are then hidden.
        const ChCliAttribRow* row = ChCliGetAgentAttribute(agent, attribute);
        HFrame button = Button();
        const AttribServices& s = AttribGetServices();
        if (kind == kLower) {
            // Lower shows only above base rank 0. It is enabled outside mission maps, or inside
            // one when instanceFlag allows lowering. The caption is the cost of the current rank.
            const bool shown = row && row->baseRank != 0;
            FrShow(button, shown);
            if (!shown)
                return;
            FrEnable(button, !s.missionMap() || s.instanceFlag());
            SetCaption(uint32_t(row->rankCost));
            return;
        }
        // Raise is enabled only when the free points cover the next cost and the map does not
        // block it. For example, 5 points against a cost of 6 leave it shown but disabled.
        const bool shown = row && uint32_t(row->nextRankCost) != kNoRaise;
        FrShow(button, shown);
        if (!shown)
            return;
        const int32_t points = ChCliGetAttributePoints(agent);
        const bool blocked = (s.mapFlags() & kRaiseBlockedMapFlag) && s.missionMap();
        FrEnable(button, points >= row->nextRankCost && !blocked);
        SetCaption(uint32_t(row->nextRankCost));
    }
    void Act() {
        if (kind == kLower)
            ChCliAttribLower(agent, attribute);
        else
            ChCliAttribRaise(agent, attribute);
    }
    void OnCreate(const uintptr_t* create) override {
        // create[0] carries a pointer to AttribRowData. Its agent and attribute are copied into
        // the fields here.
        const auto* data = reinterpret_cast<const AttribRowData*>(create[0]);
        ASSERT(data);
        agent = data->agent;
        attribute = data->attribute;
        HFrame button = FrCreate(frame, kButtonStyle, 0, CtlBtnProc, 0, nullptr);
        // The painter reads this user data to pick its cells, so it must be set before the first
        // paint.
        FrSetUserData(button, kind);
        FrAddHandler(button, AttribBtnPaintProc, 0);
        Update();
        const GmTipCharAttribRecord tip = {agent, attribute};
        FrSetTip(button, kind == kLower ? kGmTipAttribLower : kGmTipAttribRaise, GmTipCharAttribProc, &tip,
                 sizeof tip);
        FrSetTipPlacement(button, 10, 5, {kind == kLower ? -13.0f : -46.0f, 0});
        // Both broadcasts are registered on the wrapper frame and routed through ButtonProc.
        FrRegisterBroadcast(frame, kChCliEventAttribPoints.code);
        FrRegisterBroadcast(frame, kChCliEventAttribRow.code);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only a click on child 0, the library button, triggers the step.
        if (n->childId == 0 && n->code == kCtlBtnNotifyClicked.code)
            Act();
    }
};

// The lower button keeps the default kind, kLower.
class CAttribBtnDec : public CAttribBtn {};
class CAttribBtnInc : public CAttribBtn {
public:
    // Set in the constructor, so kind is already kRaise when OnCreate passes it to the painter.
    CAttribBtnInc() { kind = kRaise; }
};

// Every button receives every broadcast. The points event is filtered by agent, the row event by
// agent and attribute, and each is answered with 0. Other control codes are swallowed before
// UiCtlInstance.
template <class T>
uintptr_t ButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventAttribPoints.code: {
        CAttribBtn* b = UiCtlInstanceGetObject<T>(m);
        if (FrWParam(kChCliEventAttribPoints, w)->agent == b->agent)
            b->Update();
        return 0;
    }
    case kChCliEventAttribRow.code: {
        CAttribBtn* b = UiCtlInstanceGetObject<T>(m);
        const ChCliAttribRowEvent* e = FrWParam(kChCliEventAttribRow, w);
        if (e->agent == b->agent && e->row->attribute == b->attribute)
            b->Update();
        return 0;
    }
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<T>(m, w, l);
}

}  // namespace

uintptr_t AttribBtnDecProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return ButtonProc<CAttribBtnDec>(m, w, l); }
uintptr_t AttribBtnIncProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return ButtonProc<CAttribBtnInc>(m, w, l); }
