/*
 * Shows one tournament's parties with its details, a status line, a round drop list, a mode menu
 * and back and close buttons. The owning window sends SetTournament, then SetRound and SetMode,
 * and sends Refresh and RefreshRound periodically. The viewer passes these on to the detail and
 * party list children. The player's clicks and picks go back up as notifications, and the window
 * then answers with the matching Set call. Three image lists shared by every mode menu are created
 * on the menu class's first use and closed with its last frame.
 */
#include "AtnLocal.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlText.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrText.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "UiDrop.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "Handle.h"
#include "UiTip.h"
#include "FrTip.h"
#include <algorithm>

// The party viewer: the details of the tournament on show, its status, a
// round selector, the list mode menu and the back and close buttons. The
// window owns the choice of tournament, round and mode; the viewer turns
// the player's picks into notifications.

namespace {

constexpr uint32_t kTextBack = 27, kTextClose = 40;
constexpr uint32_t kTextStatusOpen = 59860, kTextStatusClosed = 59858, kTextStatusPhase = 73505;
constexpr uint32_t kTextRoundPlain = 63454, kTextRoundOwn = 63060, kTextRound = 63059;
constexpr uint32_t kTextModePaired = 64053, kTextModeRanked = 64051;
constexpr uint32_t kTextTipMode0 = 64052, kTextTipMode1 = 64054;
constexpr uint32_t kStatusFont = 8;
constexpr uint32_t kPrefPartySort = 0;
constexpr float kButtonMinWidth = 120;
constexpr uint32_t kStageUnknown = 4;
constexpr uint32_t kCodeBoxDraw = 1, kCodeMeasure = 52;

enum : int32_t {
    kChildStatus = 3,
    kChildRounds = 4,
    kChildMode = 5,
};

// The mode menu's pictures, while any mode button exists: A the two modes
// (open and closed looks), B the button's background, C its highlight.
HFrameImageList s_modeA, s_modeB, s_modeC;

// Converts the file id to a texture name and builds an image list of count cells from it.
HFrameImageList ModeImages(uint32_t file, uint32_t format, uint32_t op, uint32_t flags, ImgSize cell, ImgSize texture,
                           uint32_t count) {
    wchar_t name[4];
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, op, flags, cell, texture, name, count);
}

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CAtnViewParties : public UiClassWindow {
public:
    // The round count last seen, compared by Refresh to decide whether the drop list must be
    // rebuilt.
    uint32_t roundsListed = 0;
    // 1-based: drop-list item r - 1 is round r, and 0 means no round is chosen.
    uint32_t round = 0;
    uint32_t stage = kStageUnknown;
    uint32_t tournament = 0;

    void OnCreate(const uintptr_t*) override {
        HFrame status = FrCreate(frame, 0x80100, kChildStatus, CtlTextProc, 0, nullptr);
        FrSetFont(status, kStatusFont);
        FrCreate(frame, 0x100, kChildRounds, UiCtlDropListProc, 0, nullptr);
        const UiDropMenuCreate menu = {AtnViewModeIconProc, 0};
        FrCreate(frame, 0x100, kChildMode, UiCtlDropMenuProc, uintptr_t(&menu), nullptr);
        FrCreate(frame, 0x20100, kAtnViewChildBack, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextBack)), nullptr);
        FrCreate(frame, 0x20100, kAtnViewChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextClose)),
                 nullptr);
        FrCreate(frame, 0, kAtnViewChildParties, AtnPartyListProc, 0, nullptr);
        FrCreate(frame, 0x100, kAtnViewChildDetail, AtnTournamentDetailProc, 0, nullptr);
    }

    // Drop-list picks are 0-based, so item 0 is sent up as round 1.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kAtnViewChildBack:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kAtnViewNotifyBack);
            break;
        case kAtnViewChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kAtnViewNotifyClose);
            break;
        case kChildRounds:
            if (n->code == kCtlDropListNotifyChosen.code)
                FrNotify(frame, kAtnViewNotifyRound, FrWParam(kCtlDropListNotifyChosen, n) + 1);
            break;
        case kChildMode:
            // The menu is filled on each opening, paired first and ranked second, and each item
            // carries its mode value.
            if (n->code == kUiDropMenuNotifyOpened.code) {
                if (HFrame menu = Live(frame, kChildMode))
                    for (uint32_t mode : {1u, 0u}) {
                        const UiDropMenuItem item = {mode, nullptr, nullptr, mode,
                                                     TextEncodeString(mode ? kTextModePaired : kTextModeRanked)};
                        FrSend(menu, kUiDropMenuAdd, &item);
                    }
            } else if (n->code == kUiDropMenuNotifyChosen.code) {
                FrNotify(frame, kAtnViewNotifyMode, uint32_t(FrWParam(kUiDropMenuNotifyChosen, n)));
            }
            break;
        default: break;
        }
    }

    // The detail panel docks at the top, then a gap of one line, then the control row, then half a
    // line. The buttons dock at the bottom right. The party list fills what is left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const float line = FrGetFontHeight(frame);
        if (HFrame detail = Live(frame, kAtnViewChildDetail))
            FrDock(detail, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, line);
        // The control row: the menu and the selector at the right, the
        // status line in what is left, all as tall as the tallest.
        HFrame mode = Live(frame, kChildMode);
        // Hidden controls are dropped so they take no room in the row.
        if (mode && !FrIsShown(mode))
            mode = 0;
        HFrame rounds = Live(frame, kChildRounds);
        if (rounds && !FrIsShown(rounds))
            rounds = 0;
        HFrame status = Live(frame, kChildStatus);
        Vec2 sizes[3] = {};
        float height = 0;
        const HFrame row[3] = {mode, rounds, status};
        for (int i = 0; i < 3; ++i)
            if (row[i]) {
                // Measured on a copy so measuring does not use up the band.
                FrRect probe = rect;
                FrDockMeasure(row[i], i < 2 ? 0x98u : 0x14u, &probe, &sizes[i], nullptr);
                height = std::max(height, sizes[i].y);
            }
        FrRect band = rect;
        band.y0 = std::max(band.y0, band.y1 - height);  // y grows upward
        for (int i = 0; i < 3; ++i)
            if (row[i]) {
                FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, sizes[i].x, sizes[i].y, 0, 0, 0, 0};
                FrDock(row[i], i < 2 ? 0x8Au : 0x06u, &band, &fixed);
            }
        FrRectInset(kFrDockTop, &rect, height + line / 2);
        FrRect buttons = rect;
        float tallest = 0;
        // Close docks first and takes the far right; Back goes to its left. Each button is at
        // least kButtonMinWidth wide.
        for (int32_t id : {kAtnViewChildClose, kAtnViewChildBack})
            if (HFrame button = Live(frame, id); button && FrIsShown(button)) {
                FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
                FrDock(button, kFrDockBottom | kFrDockRight | kFrDockCutWidth, &buttons, &size);
                tallest = std::max(tallest, size.outHeight);
            }
        FrRectInset(kFrDockBottom, &rect, line + tallest);
        if (HFrame parties = Live(frame, kAtnViewChildParties))
            FrDock(parties, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }

    void ShowBack(bool show) {
        if (HFrame back = Live(frame, kAtnViewChildBack))
            FrShow(back, show ? 1 : 0);
        FrRequestLayout(frame);
    }

    // Does nothing until both a tournament and a round have been set, or if the tournament is
    // gone, in which case Existing has already sent the notification to leave.
    void RefreshRound() {
        if (!tournament || !round)
            return;
        const MsCliTournament* t = Existing();
        if (!t)
            return;
        if (HFrame parties = Live(frame, kAtnViewChildParties))
            FrSend(parties, kAtnPartyRefresh);
        if (HFrame detail = Live(frame, kAtnViewChildDetail))
            FrSend(detail, kAtnDetailRefresh);
        if (HFrame status = Live(frame, kChildStatus)) {
            const uint32_t s = AtnStatus(*t);
            // Statuses 0 and 5 read as open and 1 as closed; any other status shows the phase
            // text.
            CtlTextSetText(status, s == 0 || s == 5 ? TextEncodeString(kTextStatusOpen)
                                   : s == 1         ? TextEncodeString(kTextStatusClosed)
                                           : TextEncodeStringArgs(kTextStatusPhase, 10, AtnTournamentPhaseText(*t), 0));
        }
    }

    void SetRound(uint32_t r) {
        round = r;
        HFrame rounds = Live(frame, kChildRounds);
        uint32_t count = 0;
        if (rounds)
            FrSend(rounds, kCtlDropListGetCount, &count);
        // Round 0, or a round past the drop list's items, leaves the selection as it is, but the
        // round is still passed to the party list.
        if (rounds && r && r - 1 < count)
            FrSend(rounds, kCtlDropListSelect, r - 1);
        const uint32_t which[2] = {tournament, r};
        if (HFrame parties = Live(frame, kAtnViewChildParties))
            FrSend(parties, kAtnPartySetRound, which);
    }

    // The mode is also saved in a preference, and the menu's picture and tip follow it.
    void SetMode(uint32_t mode) {
        PrSetNumber(kPrefPartySort, mode);
        if (HFrame parties = Live(frame, kAtnViewChildParties))
            FrSend(parties, kAtnPartySetMode, mode);
        HFrame menu = Live(frame, kChildMode);
        if (!menu)
            return;
        FrSend(menu, kUiDropMenuSetImage, mode);
        HFrame button = 0;
        FrSend(menu, kUiDropMenuGetButton, {}, &button);
        if (!button)
            return;
        const uint16_t* tip = TextEncodeString(mode ? kTextTipMode1 : kTextTipMode0);
        uint32_t length = 0;
        // The tip's byte size includes its terminator, as in the party list's SetTip.
        while (tip[length])
            ++length;
        FrSetTip(button, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
    }

    // Polls for changes and rebuilds the drop list only when the round count or the stage has
    // changed, which keeps the player's selection otherwise.
    void Refresh() {
        const MsCliTournament* t = Existing();
        if (!t)
            return;
        if (HFrame detail = Live(frame, kAtnViewChildDetail))
            FrSend(detail, kAtnDetailRefresh);
        bool changed = false;
        if (AtnRoundsListed(*t) != roundsListed) {
            roundsListed = AtnRoundsListed(*t);
            changed = true;
        }
        const uint32_t now = AtnTournamentStage(*t);
        if (now != stage) {
            stage = now;
            UpdateMode();
            changed = true;
        }
        if (changed)
            FillRounds();
    }

    // The round count is read directly here, since a new tournament always needs a new drop list;
    // SetRound is expected to follow.
    void SetTournament(uint32_t t) {
        tournament = t;
        if (HFrame detail = Live(frame, kAtnViewChildDetail))
            FrSend(detail, kAtnDetailSetTournament, t);
        const MsCliTournament* record = MsCliGetTournament(t);
        roundsListed = record ? AtnRoundsListed(*record) : 0;
        FillRounds();
        UpdateMode();
    }

private:
    // Null when the tournament is gone; the viewer then leaves.
    const MsCliTournament* Existing() {
        const MsCliTournament* t = MsCliGetTournament(tournament);
        if (!t) {
            HFrame back = Live(frame, kAtnViewChildBack);
            FrNotify(frame, back && FrIsShown(back) ? kAtnViewNotifyBack : kAtnViewNotifyClose);
        }
        return t;
    }

    // Rounds before the stage leaves 0 use the plain text; later, the round the player is entered
    // in gets its own text. The previous choice is selected again while it is still in range.
    void FillRounds() {
        HFrame rounds = Live(frame, kChildRounds);
        if (!rounds)
            return;
        FrSend(rounds, kCtlDropListClear);
        FrShow(rounds, roundsListed ? 1 : 0);
        const uint32_t own = AtnTournamentEntryRound(tournament);
        for (uint32_t i = 1; i <= roundsListed; ++i) {
            const uint32_t text = stage == 0 ? kTextRoundPlain : i == own ? kTextRoundOwn : kTextRound;
            CtlDropListAddItem(rounds, TextEncodeStringArgs(text, 1, i, 0), i);
        }
        if (round && round - 1 < roundsListed)
            FrSend(rounds, kCtlDropListSelect, round - 1);
    }

    // The mode menu is only offered once the stage is past 0 and there are rounds to list.
    void UpdateMode() {
        if (HFrame menu = Live(frame, kChildMode))
            FrShow(menu, stage != 0 && roundsListed ? 1 : 0);
        FrRequestLayout(frame);
    }
};

}  // namespace

uintptr_t AtnViewModeIconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCodeBoxDraw: {
        const FrBoxRequest* box = FrWParam(kFrCodeBoxRequest, w);
        if (!box)
            return 0;
        HFrameImageList list = nullptr;
        uint32_t image = 0;
        switch (box->kind) {
        case 1: list = s_modeB, image = 2; break;
        case 2: list = s_modeB, image = 1; break;
        case 3: list = s_modeC, image = 0; break;
        case 4:
        case 5:
            if (box->state > 1)
                return 0;  // only the two modes have pictures
            // state picks the pair and kind picks the look within it: state 0 with kind 4 gives 2
            // + 1 = 3, and state 1 with kind 5 gives 0.
            list = s_modeA, image = 2 * (box->state == 0 ? 1 : 0) + (box->kind == 4 ? 1 : 0);
            break;
        default: return 0;
        }
        FrAddImageListImage(m->frame, box->rect, list, image, box->layer, box->model);
        return 0;
    }
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = UiCtlDropButtonProc;
        return 0;
    case kFrCodeFirstUse.code:
        // The lists are shared by every mode menu, so they are built once here and released in
        // kFrCodeLastFrame.
        ASSERT(!s_modeA && !s_modeB && !s_modeC);
        s_modeA = ModeImages(293024, 19, 7, 18, {24, 24}, {128, 32}, 4);
        s_modeB = ModeImages(293022, 19, 7, 18, {24, 24}, {64, 64}, 3);
        s_modeC = ModeImages(152636, 21, 14, 0x100000, {32, 32}, {32, 32}, 1);
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList* list : {&s_modeA, &s_modeB, &s_modeC}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
        return 0;
    case kCodeMeasure:
        if (const FrMeasureRecord* measure = FrWParam(kFrCodeMeasure, w)) {
            *measure->size = {24, 24};
            return 0;
        }
        break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t AtnViewPartiesProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Handles the private codes from kAtnViewHideBack to kAtnViewSetTournament as one range; other
    // control codes are swallowed.
    if (m->code >= kFrFirstControlCode && m->code <= kAtnViewSetTournament.code && m->code >= kAtnViewHideBack.code) {
        auto* view = UiCtlInstanceGetObject<CAtnViewParties>(m);
        switch (m->code) {
        case kAtnViewHideBack.code: view->ShowBack(FrWParam(kAtnViewHideBack, w) != 0); break;
        case kAtnViewRefreshRound.code: view->RefreshRound(); break;
        case kAtnViewSetRound.code: view->SetRound(FrWParam(kAtnViewSetRound, w)); break;
        case kAtnViewSetMode.code: view->SetMode(FrWParam(kAtnViewSetMode, w)); break;
        case kAtnViewRefresh.code: view->Refresh(); break;
        case kAtnViewSetTournament.code: view->SetTournament(FrWParam(kAtnViewSetTournament, w)); break;
        default: break;
        }
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAtnViewParties>(m, w, l);
}
