/*
 * Shows the current target as a strip made of three children: a status bar for the agent, a tinted
 * tip panel behind it, and a small clear button that deselects. Update sets what each child shows.
 * It runs once at creation with the current selection, then on each selection broadcast.
 * GmTargetTint decides the panel colour from the replaceable s_services table. The clear button's
 * three-state art is one image list shared by all clear buttons.
 */
#include "FrCodes.h"
#include "GmSkMonitor.h"
#include "GmAgentStatus.h"
#include "GmViewLocal.h"
#include "UiCtlTip.h"
#include "AvAgent.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ConstChar.h"
#include "CtlButton.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "MsCli.h"
#include "Agent.h"
#include <algorithm>

namespace {

// A change of target fades the bar from 0.65 to full over a quarter second.
constexpr float kFlashFrom = 0.65f;
constexpr float kFlashSeconds = 0.25f;
constexpr float kClearSize = 16.0f;
constexpr uint32_t kStatusStyle = kGmStatusHealth | 0x100;
constexpr uint32_t kClearArt = 293019;  // normal, mouse over, pressed
constexpr uint32_t kTintAlpha = 128;
constexpr uint32_t kMapFlagTeams = 0x20000;

// The group of an active agent; an inactive one reads as 0.
uint32_t KindCode(uint32_t agent) { return AgIsAgentActive(agent) ? AgGetAgentGroup(agent) : 0; }
// The agent views keep no such byte yet: read as "not 3", so that maps
// with the flag leave the panel clear.
uint32_t NoCharByte(uint32_t) { return 0; }

const GmTargetServices kReal = {MsCliGetMissionMap, MsCliGetMapFlags, AvGetViewType, NoCharByte, KindCode,
                                AvGetAgentColor};
// A writable copy of the real table: GmTargetGetServices hands out its address so entries can be
// replaced, and GmTargetRealServices gives the originals back.
GmTargetServices s_services = kReal;

// Shared by every clear button: made with the first, closed with the last.
HFrameImageList s_clearArt = nullptr;

// The image index in the strip: 2 while pressed, 1 while the mouse is over, otherwise 0.
uint32_t ClearState(HFrame button) {
    uint32_t pressed = 0;
    FrSend(button, kCtlBtnGetPressed, {}, &pressed);
    return pressed ? 2 : FrIsMouseOver(button) ? 1 : 0;
}

// The clear button: an engine button of a fixed 16 by 16 with no insets,
// drawn from its three-image strip.
uintptr_t ClearButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        ASSERT(!s_clearArt);
        wchar_t name[4] = {};
        FileIdToName(kClearArt, name);
        // Cuts three 16 by 16 images out of a 64 by 16 texture.
        s_clearArt = FrImageListCreateFromTexture(0, 7, 18, {16, 16}, {64, 16}, name, 3);
        break;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_clearArt);
        s_clearArt = nullptr;
        break;
    case kFrCodeInsets.code:
        if (l)
            std::fill_n(FrLParam(kFrCodeInsets, l), 4, 0.0f);
        return 0;
    case kFrCodeMeasure.code:
        *FrWParam(kFrCodeMeasure, w)->size = {kClearSize, kClearSize};
        return 0;
    case kFrCodeBoxRequest.code:
        return 0;
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // Only layer bit 0 is drawn, and nothing at all before the art exists.
        if ((paint->layers & 1) && s_clearArt)
            FrAddImageListImage(m->frame, {0, 0, paint->width, paint->height}, s_clearArt, ClearState(m->frame), 0,
                                nullptr);
        return 0;
    }
    case kFrCodeMouseOver.code:
    case kFrCodeMouseDown.code:
    case kFrCodeMouseUp.code: {
        // The button's own handling runs first, then the content is cleared so the next paint
        // picks the image for the new state.
        uintptr_t result = CtlBtnProc(m, w, l);
        FrClearContent(m->frame);
        return result;
    }
    }
    return CtlBtnProc(m, w, l);
}

void Update(HFrame frame, uint32_t shown, uint32_t selected) {
    HFrame bar = FrGetChild(frame, kGmTargetChildBar);
    HFrame panel = FrGetChild(frame, kGmTargetChildPanel);
    HFrame clear = FrGetChild(frame, kGmTargetChildClear);
    FrSend(bar, kGmStatusSetAgent, uint32_t(shown));
    // The bar is given the shown agent even when it stays hidden; all three children appear only
    // when both the shown and the selected agent are nonzero.
    const bool show = shown && selected;
    if (show) {
        // A change of target flashes the bar; a first one shows it at once.
        if (FrIsShown(bar))
            FrFade(bar, kFlashFrom, 1.0f, kFlashSeconds, kFrFadeFromStart);
        else
            FrFade(bar, 1.0f, 1.0f, 0.0f, kFrFadeFromStart);
        FrSend(panel, kUiTipSetColour, GmTargetTint(shown));
    }
    FrShow(bar, show);
    FrShow(panel, show);
    FrShow(clear, show);
}

}  // namespace

GmTargetServices* GmTargetGetServices() { return &s_services; }
const GmTargetServices& GmTargetRealServices() { return kReal; }

// Returns 0 (no tint) unless the agent is nonzero, the mission map reads 1, the agent is viewed as
// a character, and its kind code is not the none code. On maps with the teams flag, the character
// byte must also be 3. Otherwise the agent's colour keeps its RGB at half alpha: 0xFF336699 gives
// 0x80336699.
uint32_t GmTargetTint(uint32_t agent) {
    const GmTargetServices& s = s_services;
    if (!agent || s.missionMap() != 1 || s.viewType(agent) != kAvTypeChar)
        return 0;
    if ((s.mapFlags() & kMapFlagTeams) && s.charByte(agent) != 3)
        return 0;
    if (ConstCharIsNoneCode(s.kindCode(agent)))
        return 0;
    return (s.agentColour(agent) & 0x00FFFFFFu) | kTintAlpha << 24;
}

uintptr_t GmTargetProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The default handling runs before the children are made, and its result is returned.
        uintptr_t result = FrDefProc(m, w, l);
        // The status bar looks after its own mouse flags: a click on it acts
        // on the target.
        FrCreate(m->frame, kStatusStyle, kGmTargetChildBar, GmAgentStatusProc, 0, nullptr);
        HFrame panel = FrCreate(m->frame, 0x80, kGmTargetChildPanel, UiCtlTipProc, 0, nullptr);
        // The panel is drawn behind the bar and takes no mouse input; the clear button is placed
        // above it, and the frame itself also drops all mouse flags.
        FrSetPriority(panel, -1);
        FrMouseSetFlags(panel, 0, ~0u);
        HFrame clear = FrCreate(m->frame, 0x100, kGmTargetChildClear, ClearButtonProc, 0, nullptr);
        FrSetPriority(clear, 1);
        FrMouseSetFlags(m->frame, 0, ~0u);
        // Starts from the current selection, then follows later changes through the selection
        // broadcast.
        Update(m->frame, AvGetSelectedOrAuto(), AvGetSelected());
        FrRegisterBroadcast(m->frame, kAvEventSelection.code);
        return result;
    }
    case kFrCodeInsets.code:
        if (l) {
            float* insets = FrLParam(kFrCodeInsets, l);
            insets[0] = 0, insets[1] = 1, insets[2] = 0, insets[3] = 2;
        }
        return 0;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kGmTargetChildClear && n->code == kCtlBtnNotifyClicked.code)
            AvSelectAgent(0);
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        // Content is inset 7 at the sides and 9 at top and bottom. The clear button sits at the
        // right, centred vertically, and the bar fills the rest. For example, a client of 200 by
        // 50 gives h 32 and right 177: the button at (177, 17) and a bar 170 wide. The panel
        // covers the whole client.
        FrRect rect{7.0f, 9.0f, r->clientWidth - 7.0f, r->clientHeight - 9.0f};
        float h = std::max(0.0f, rect.y1 - rect.y0);
        float right = std::max(rect.x0, rect.x1 - kClearSize);
        FrSetRect(FrGetChild(m->frame, kGmTargetChildClear), {right, rect.y0 + (h - kClearSize) * 0.5f},
                  {kClearSize, kClearSize});
        FrSetRect(FrGetChild(m->frame, kGmTargetChildBar), {rect.x0, rect.y0}, {std::max(0.0f, right - rect.x0), h});
        FrSetRect(FrGetChild(m->frame, kGmTargetChildPanel), {0.0f, 0.0f}, {r->clientWidth, r->clientHeight});
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {r->availableWidth, std::min(r->availableHeight, 0.2f * r->availableWidth)};
        return 0;
    }
    case kAvEventSelection.code: {
        // A selection event without data is ignored.
        if (const AvSelectionEvent* e = FrWParam(kAvEventSelection, w))
            Update(m->frame, e->primary, e->selected);
        return 0;
    }
    }
    return FrDefProc(m, w, l);
}
