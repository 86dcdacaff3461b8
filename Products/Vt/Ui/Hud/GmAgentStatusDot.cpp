/*
 * Shows one character's state and four of its view's status flags as a row of small icons, kept
 * current by the agent views' broadcasts. GmAgentStatusDotProc owns the two image lists shared by
 * every dot window and passes the other messages to a CAgentStatusDot for each window. That object
 * creates the icon children, shows or hides each one from the flag word and the state value, and
 * lays out the shown icons from right to left. Every read of agents and content files goes through
 * s_services, which tests can replace.
 */
#include "GmAgentStatusDot.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvManager.h"
#include "CtlImage.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "ImgFmt.h"
#include "Log.h"
#include "UiCtlInstance.h"

namespace {

constexpr uint32_t kFlagFile = 143004, kStateFile = 164481;
// Four flag cells, one for each flag child, and three state cells, one for each state from 1 to 3.
constexpr uint32_t kFlagCells = 4, kStateCells = 3;
constexpr float kIconSide = 16;
// The flag children in order and the bit each shows.
constexpr uint32_t kFlagOfChild[5] = {0, 0x80, 0x2, 0x800, 0x8000};

bool RealHasView(uint32_t agent) { return AvHasView(agent); }
uint32_t RealViewType(uint32_t agent) { return AvGetViewType(agent); }
uint32_t RealFlags(uint32_t agent) { return AvGetCharState(agent); }
// Returns 0 when AvCharOf finds no character view, and state 0 hides the state icon.
uint32_t RealState(uint32_t agent) {
    AvCharView* view = AvCharOf(AvGetView(agent));
    return view ? view->eventByte : 0;
}
HHandle RealImageList(uint32_t fileId, uint32_t cells) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return FrImageListCreateFromTexture(fileId == kFlagFile ? 2 : 15, 7, 18, {16, 16}, {32, 32}, name, cells);
}

constexpr GmDotServices kReal = {RealHasView, RealViewType, RealFlags, RealState, RealImageList};
// Starts on the real services, and GmDotSetServices swaps them.
const GmDotServices* s_services = &kReal;

// Shared by every dot control, made with the first and closed with the
// last.
HHandle s_flagList = nullptr, s_stateList = nullptr;

class CAgentStatusDot : public UiClassWindow {
public:
    uint32_t agent = 0;

    // The state child is created only when its image list exists, so FrGetChild(kGmDotState) can
    // return null later. The flag children always exist but have no image if their list is
    // missing. Every child starts hidden until SetAgent or a broadcast decides what shows.
    void OnCreate(const uintptr_t* create) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        if (s_stateList) {
            FrCodePair image = {uintptr_t(s_stateList), 0};
            FrCreate(frame, kFrStyleHidden, kGmDotState, CtlImageListProc, uintptr_t(&image), nullptr);
        }
        for (int32_t child = 1; child <= 4; ++child) {
            FrCodePair image = {uintptr_t(s_flagList), uint32_t(child - 1)};
            FrCreate(frame, kFrStyleHidden, child, CtlImageListProc, s_flagList ? uintptr_t(&image) : 0, nullptr);
        }
        // An agent of 0 in the creation data leaves every icon hidden.
        if (create[0])
            SetAgent(uint32_t(create[0]));
        FrRegisterBroadcast(frame, kAvEventCharState.code);
        FrRegisterBroadcast(frame, kAvEventCharEventByte.code);
    }
    void OnDestroy() override {
        FrUnregisterBroadcast(frame, kAvEventCharState.code);
        FrUnregisterBroadcast(frame, kAvEventCharEventByte.code);
    }
    void SetAgent(uint32_t id) {
        agent = id;
        // Only views of type kGmDotCharView are read, and any other view clears the flags and the
        // state.
        if (s_services->hasView(id) && s_services->viewType(id) == kGmDotCharView) {
            ApplyFlags(s_services->flags(id));
            ApplyState(s_services->state(id));
        } else {
            ApplyFlags(0);
            ApplyState(0);
        }
    }
    void Relayout() {
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    void ApplyFlags(uint32_t flags) {
        // Child i shows when its bit in kFlagOfChild is set. For example, flags 0x802 show
        // children 2 and 3.
        for (int32_t child = 1; child <= 4; ++child)
            FrShow(FrGetChild(frame, child), flags & kFlagOfChild[child] ? 1 : 0);
        Relayout();
    }
    void ApplyState(uint32_t state) {
        // The state comes from the server unchecked by the agent views.
        if (state > 3) {
            LogPrintfA(2, "GmAgentStatusDotProc(): agent %u has state %u", agent, state);
            state = 0;
        }
        if (HFrame icon = FrGetChild(frame, kGmDotState)) {
            FrShow(icon, state ? 1 : 0);
            // States 1 to 3 select cells 0 to 2, so state 2 shows cell 1.
            if (state)
                FrSend(icon, kCtlImageListSetIndex, state - 1);
        }
        Relayout();
    }
    // Each icon's side is min(height, 16). Icons are placed from the right edge in child id order
    // and centred vertically. For example, at width 100 and height 20, with the state and child 2
    // shown, the state goes at (84,2) and child 2 at (68,2).
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float h = r->clientHeight, s = h < kIconSide ? h : kIconSide;
        float x = r->clientWidth;
        for (int32_t child = 0; child <= 4; ++child) {
            HFrame f = FrGetChild(frame, child);
            if (!f || !FrIsShown(f))
                continue;
            x -= s;
            FrSetRect(f, {x, (h - s) / 2}, {s, s});
        }
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // A height of 0 or less gives a side of 16. With three icons shown and a height of 10, the
        // size is 30 by 10.
        const float h = m->availableHeight, s = h > 0 && h < kIconSide ? h : kIconSide;
        uint32_t shown = 0;
        for (int32_t child = 0; child <= 4; ++child)
            if (HFrame f = FrGetChild(frame, child); f && FrIsShown(f))
                ++shown;
        *m->size = {float(shown) * s, s};
    }
};

}  // namespace

void GmDotSetServices(const GmDotServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmAgentStatusDotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        return 0;
    case kFrCodeFirstUse.code:
        // Runs once before the first window of the class exists, so all windows share these lists.
        s_flagList = s_services->imageList(kFlagFile, kFlagCells);
        s_stateList = s_services->imageList(kStateFile, kStateCells);
        return 0;
    case kFrCodeLastFrame.code:
        // Both handles are reset to null so that a later first use can create them again.
        for (HHandle* list : {&s_flagList, &s_stateList}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
        return 0;
    case kGmDotSetAgent.code:
        UiCtlInstanceGetObject<CAgentStatusDot>(m)->SetAgent(FrWParam(kGmDotSetAgent, w));
        return 0;
    case kAvEventCharState.code: {
        const AvCharStateEvent* e = FrWParam(kAvEventCharState, w);
        auto* dot = UiCtlInstanceGetObject<CAgentStatusDot>(m);
        // Events whose changed bits miss kGmDotFlagBits are ignored. The whole state word is
        // passed on, and ApplyFlags picks out each child's bit.
        if (e && e->agent == dot->agent && (e->changed & kGmDotFlagBits))
            dot->ApplyFlags(e->state);
        return FrDefProc(m, w, l);
    }
    case kAvEventCharEventByte.code: {
        const AvCharValueEvent* e = FrWParam(kAvEventCharEventByte, w);
        auto* dot = UiCtlInstanceGetObject<CAgentStatusDot>(m);
        if (e)
            dot->ApplyState(e->agent == dot->agent ? e->value : 0);
        return FrDefProc(m, w, l);
    }
    default:
        return UiCtlInstance<CAgentStatusDot>(m, w, l);
    }
}
