/*
 * Shows each offered service as a CServiceEntry in a selectable frame list, keyed by its service
 * number. A second CServiceEntry in detail style mirrors the selection. The page keeps the owned
 * mask and at most one pending service. EvaluateBuy sets the Buy button's state and tip from the
 * selection, ownership, carried gold and the pending service, and runs again after selection
 * changes, gold broadcasts and results. Results come back through OnResult: a failure shows an
 * error dialog, and a success marks the entry, updates the mask and posts the chat line. All
 * entries share one picture list, made on first use and closed with the last frame.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include <algorithm>
#include <iterator>
#include <optional>
#include "ConstGuild.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlView.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlSkProgress.h"
#include "GmGold.h"
#include "Handle.h"
#include "ImgFmt.h"
#include "ItCli.h"
#include "Log.h"
#include "RtlMath.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiError.h"
#include "UiTip.h"

// Guild hall services (vendor kind 5): the services this character adds to
// the guild hall, those the guild owns marked, the selected one in detail
// with its price and description, and Buy. A purchase is announced in the
// chat and marks its entry without rebuilding the list.

namespace {

constexpr uint32_t kTextNone = 100298, kNoPicture = 14;
struct ServiceRow {
    uint32_t name, description, picture;
};
// By service 1 to 14.
const ServiceRow kServices[] = {
    {986, 987, 0},     {988, 989, 1},     {990, 991, 2},     {992, 993, 3},    {994, 995, 4},
    {996, 997, 5},     {998, 999, 6},     {1000, 1001, 7},   {1002, 1003, 8},  {1004, 1005, 9},
    {1006, 1007, 10},  {79112, 79113, 13}, {79114, 79115, 11}, {79116, 79117, 12},
};
static_assert(std::size(kServices) == kVnServiceLast);

// Returns null for anything outside kVnServiceFirst to kVnServiceLast, so callers fall back to the
// none text, no picture or a price of 0. Service 1 maps to row 0.
const ServiceRow* RowOf(uint32_t service) {
    return service >= kVnServiceFirst && service <= kVnServiceLast ? &kServices[service - 1] : nullptr;
}

// The bits of services 1 to 14.
constexpr uint32_t kServiceBits = ((1u << (kVnServiceLast + 1)) - 1) & ~1u;

constexpr uint32_t kTextHelp = 985, kTextBuy = 982, kTextExit = 967, kTextOwned = 981;
constexpr uint32_t kTextTipOwned = 984, kTextTipShort = 983, kTextBought = 1834;
constexpr uint32_t kChatChannel = 10;
constexpr uint32_t kPlain = 0xFFF0F0F0u, kSelected = 0xFFFFEAB8u;
constexpr uint32_t kPictureFile = 175137;  // 256 x 256, cells 64 x 64, 14 pictures

constexpr uint32_t kStrip = kFrDockTop | kFrDockFullWidth | kFrDockCutHeight;              // 304
constexpr uint32_t kButtonRow = kFrDockBottom | kFrDockRight | kFrDockCutWidth;            // 137
constexpr uint32_t kDetailMeasure = kFrDockBottom | kFrDockFullWidth;                      // 33
constexpr uint32_t kDetailRow = kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight;       // 289
constexpr uint32_t kFill = kFrDockFullWidth | kFrDockFullHeight;                           // 96
constexpr uint32_t kLeftCell = kFrDockLeft | kFrDockCentre | kFrDockCutWidth;              // 134
constexpr uint32_t kRightCell = kFrDockRight | kFrDockCentre | kFrDockCutWidth;            // 138
constexpr uint32_t kMiddle = kFrDockFullWidth | kFrDockCentre;                             // 34
constexpr float kButtonWidth = 120, kDetailHeight = 150;

// Service s sits at bit s and bit 0 is unused, so service 1 is 0x2 and service 14 is 0x4000,
// matching kServiceBits.
uint32_t Bit(uint32_t service) { return 1u << service; }

void SetTextColour(HFrame text, uint32_t colour) { FrSend(text, kCtlTextSetColour, &colour); }

// ---- Entries ------------------------------------------------------------------

HFrameImageList s_pictures = nullptr;
// Guards the shared picture list so it is made only once between the first use of an entry and the
// last frame.
bool s_picturesMade = false;

class CServiceEntry : public UiClassWindow {
public:
    // Read from the style at creation. The detail entry gets a description view and no selection
    // highlight; list entries get the reverse.
    bool detail = false;
    uint32_t service = kVnServiceNone;
    // Holds -1 until the first SetOwned, so that call always shows either the owned mark or the
    // gold.
    int32_t ownedShown = -1;

    void OnCreate(const uintptr_t* create) override {
        detail = FrTestStyle(frame, kServiceEntryDetail) != 0;
        const FrCodePair images = {uintptr_t(s_pictures), 0};
        HFrame picture = FrCreate(frame, 0, kServiceEntryChildPicture, CtlImageListProc, uintptr_t(&images), nullptr);
        FrShow(picture, 0);
        FrMouseSetFlags(picture, 0, ~0u);
        HFrame name = FrCreate(frame, 0x20000, kServiceEntryChildName, CtlTextProc, 0, nullptr);
        FrSend(name, kCtlTextSetEffects, 64);
        if (detail)
            FrSetPriority(name, 7);
        HFrame owned =
            FrCreate(frame, 0xA0100, kServiceEntryChildOwned, CtlTextProc, uintptr_t(TextEncodeString(kTextOwned)), nullptr);
        FrSetPriority(owned, 4);
        FrShow(owned, 0);
        HFrame gold = FrCreate(frame, 0x20100, kServiceEntryChildGold, GmGoldProc, 0, nullptr);
        FrMouseSetFlags(gold, 0, ~0u);
        if (detail) {
            HFrame view = FrCreate(frame, 0x20000, kServiceEntryChildDesc, UiCtlScrollViewProc, 0, nullptr);
            const CtlViewChild content = {0, CtlTextProc, 0};
            CtlViewSetContent(view, &content);
        } else {
            HFrame highlight = FrCreate(frame, 0, kServiceEntryChildSelection, GmCtlSelectionProc, 0, nullptr);
            FrSetPriority(highlight, -1);
        }
        // Create data, when given, is two words: the service number and whether it is owned. The
        // detail gets none and waits for kServiceEntrySetService.
        if (const auto* data = reinterpret_cast<const uint32_t*>(create[0])) {
            SetOwned(data[1] != 0);
            SetService(data[0]);
        }
    }

    // Skips repeats. Otherwise the owned mark and the price swap visibility and a new layout is
    // requested, since PlaceRow docks only shown children.
    void SetOwned(bool owned) {
        if (ownedShown == int32_t(owned))
            return;
        ownedShown = int32_t(owned);
        FrShow(FrGetChild(frame, kServiceEntryChildOwned), owned ? 1 : 0);
        FrShow(FrGetChild(frame, kServiceEntryChildGold), owned ? 0 : 1);
        FrRequestLayout(frame);
    }

    // The same service again is a no-op. A service whose picture is kNoPicture hides the picture.
    // The price is sent to the gold child even while it is hidden, so it is ready if
    // SetOwned(false) shows it.
    void SetService(uint32_t s) {
        HFrame name = FrGetChild(frame, kServiceEntryChildName);
        if (s == service)
            return;
        service = s;
        HFrame picture = FrGetChild(frame, kServiceEntryChildPicture);
        if (VnServicePicture(s) != kNoPicture) {
            FrSend(picture, kCtlImageListSetIndex, VnServicePicture(s));
            FrShow(picture, 1);
        } else {
            FrShow(picture, 0);
        }
        CtlTextSetText(name, TextEncodeString(VnServiceNameText(s)));
        FrSend(FrGetChild(frame, kServiceEntryChildGold), kGmGoldShow, VnServicePrice(s));
        if (detail)
            CtlTextSetText(CtlViewGetContent(FrGetChild(frame, kServiceEntryChildDesc)),
                           TextEncodeString(VnServiceDescText(s)));
    }

    // Only list entries have a highlight to flip; both kinds recolour their name.
    void Look(bool selected) {
        if (HFrame highlight = FrGetChild(frame, kServiceEntryChildSelection))
            FrSend(highlight, kGmSelectionSetFlagB, selected ? 1 : 0);
        SetTextColour(FrGetChild(frame, kServiceEntryChildName), selected ? kSelected : kPlain);
    }

    // List entries add 2 above and below, matching the 4 added in OnMeasure; the detail leaves the
    // insets untouched.
    void OnQueryInsets(float* insets) override {
        if (detail || !insets)
            return;
        insets[0] = 0;
        insets[1] = 2;
        insets[2] = 0;
        insets[3] = 2;
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only a press without modifiers reports a click to the parent.
        if (mouse->modifiers == 0)
            FrNotifyParentClick(frame, mouse);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        if (HFrame highlight = FrGetChild(frame, kServiceEntryChildSelection))
            FrSend(highlight, kGmSelectionSetFlagA, entered);
    }

    // Room for two lines in the name's font.
    float NameHeight() const { return 2 * FrGetFontHeight(FrGetChild(frame, kServiceEntryChildName)); }

    // Picture on the left, price or owned mark on the right, the name
    // between; the detail has its picture above and the description below.
    void PlaceRow(FrRect* rect, float pictureSide) {
        // List rows cap the picture at pictureSide; the detail passes 64, which fixes it at
        // exactly the 64 by 64 cell size.
        FrDockSize picture = {kFrDockWidthAtMost | kFrDockHeightAtMost, pictureSide, pictureSide, 0, 0, 0, 0};
        if (pictureSide == 64)
            picture.flags = kFrDockWidthFixed | kFrDockHeightFixed;
        FrDock(FrGetChild(frame, kServiceEntryChildPicture), kLeftCell, rect, &picture);
        FrRectInset(kFrDockLeft, rect, 4);
        if (detail)
            FrRectInset(kFrDockRight, rect, 10);
        HFrame gold = FrGetChild(frame, kServiceEntryChildGold);
        // Whichever of the gold and the owned mark is shown takes a cell on the right, with 4
        // units of space before the name.
        if (FrIsShown(gold)) {
            FrDockSize size = {kFrDockHeightFixed, 0, FrFontGetHeight(0), 0, 0, 0, 0};
            FrDock(gold, kRightCell, rect, &size);
            FrRectInset(kFrDockRight, rect, 4);
        }
        HFrame owned = FrGetChild(frame, kServiceEntryChildOwned);
        if (FrIsShown(owned)) {
            FrDock(owned, kRightCell, rect, nullptr);
            FrRectInset(kFrDockRight, rect, 4);
        }
        FrDockSize name = {kFrDockHeightFixed, 0, NameHeight(), 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kServiceEntryChildName), kMiddle, rect, &name);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // In a list entry the highlight fills the whole entry. The contents are inset 4 at the
        // sides and 2 at the top and bottom, and the picture is capped at 24.
        if (!detail) {
            FrRect whole = rect;
            FrDock(FrGetChild(frame, kServiceEntryChildSelection), kFill, &whole, nullptr);
            FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
            FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2);
            PlaceRow(&rect, 24);
            return;
        }
        FrRect top = rect;
        // Takes a 64-high strip at the top: with a client height of 150 the inset is 86, leaving y
        // 0 to 64. The max keeps the inset at 0 for an entry shorter than 64.
        FrRectInset(kFrDockBottom, &top, std::max(0.0f, rect.y1 - rect.y0 - 64));
        PlaceRow(&top, 64);
        FrRect rest = rect;
        FrRectInset(kFrDockTop, &rest, 64);
        HFrame desc = FrGetChild(frame, kServiceEntryChildDesc);
        // The description starts one font line below the strip and fills the rest.
        FrRectInset(kFrDockTop, &rest, FrGetFontHeight(CtlViewGetContent(desc)));
        FrDock(desc, kFill, &rest, nullptr);
    }

    // A list entry is the name height or 24, whichever is larger, plus 4; a font 12 high gives 28.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float width = m->availableWidth;
        if (detail) {
            *m->size = {width, kDetailHeight};
            return;
        }
        *m->size = {width, std::max(NameHeight(), 24.0f) + 4};
    }
};

// ---- The page ------------------------------------------------------------------

class CServicesPage : public UiClassWindow {
public:
    // Keeps only bits 1 to 14, masked in OnCreate.
    uint32_t owned = 0;
    // The service bought but not yet answered, or kVnServiceNone. While it is set, Buy stays off
    // and Buy() returns early.
    uint32_t pending = kVnServiceNone;

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnWordsRecord*>(create[0]);
        ASSERT(record && record->head.kind == kVnGuildAddService);
        // The masks are the server's: only services 1 to 14 have a row.
        uint32_t offered = record->words[0];
        owned = record->words[1] & kServiceBits;
        // Bits outside 1 to 14 are only logged, then dropped from both masks.
        if ((offered | record->words[1]) & ~kServiceBits)
            LogPrintfA(2, "VnGuildAddServiceProc(): services outside 1-14 offered (%08x) or owned (%08x); left out",
                       offered, record->words[1]);
        offered &= kServiceBits;
        FrCreate(frame, 0x100, kVnServicesChildHelp, CtlTextProc, uintptr_t(TextEncodeString(kTextHelp)), nullptr);
        HFrame buy = FrCreate(frame, 0x20100, kVnServicesChildBuy, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextBuy)),
                              L"BtnBuy");
        FrSetTipPlacement(buy, 8, 1, {0, 0});
        FrCreate(frame, 0x20100, kVnServicesChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnClose");
        HFrame view = FrCreate(frame, 0x20000, kVnServicesChildList, UiCtlScrollViewProc, 0, L"Services");
        const CtlViewChild content = {0x18000, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        FrCreate(frame, 0x1100, kVnServicesChildDetail, GuildServiceEntryProc, 0, L"Detail");
        HFrame list = List();
        // Walks the set bits from low to high; rest &= rest - 1 clears the lowest. An offered mask
        // of 0x0A adds service 1, then service 3. Each entry's list id is its service number,
        // which is what Selection returns.
        for (uint32_t rest = offered; rest; rest &= rest - 1) {
            const uint32_t s = MathLowestSetBit(rest);
            ASSERT(!CtlFrameListGetItem(list, int32_t(s)));
            const uint32_t data[2] = {s, (owned & Bit(s)) ? 1u : 0u};
            CtlFrameListAddItem(list, int32_t(s), {0, GuildServiceEntryProc, uintptr_t(data)});
        }
        // No entry is selected yet, so Buy starts off with no tip and the detail is left unset.
        EvaluateBuy();
        UpdateDetail();
        VnPendingRegister(frame);
        // A change in carried gold re-runs EvaluateBuy through the gold broadcast.
        FrRegisterBroadcast(frame, kItCliEventGoldCarried.code);
    }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kVnServicesChildList));
        ASSERT(list);
        return list;
    }
    uint32_t Selection() const {
        int32_t id = 0;
        // Returns kVnServiceNone when nothing is selected.
        return CtlFrameListGetSelection(List(), &id) ? uint32_t(id) : kVnServiceNone;
    }
    // Numbers above kVnServiceLast count as not owned without shifting by them.
    bool Owned(uint32_t s) const { return s <= kVnServiceLast && (owned & Bit(s)); }

    // Four outcomes: off without a tip while a request waits or nothing is selected; off with the
    // owned tip; off with a shortfall tip; or on. The shortfall is the price minus the carried
    // gold, so a price of 1000 with 750 carried names 250.
    void EvaluateBuy() {
        HFrame buy = FrGetChild(frame, kVnServicesChildBuy);
        if (!buy)
            return;
        const uint32_t s = Selection();
        const uint32_t gold = VnCarriedGold(), price = VnServicePrice(s);
        const uint16_t* tip = nullptr;
        bool on = false;
        if (pending != kVnServiceNone || s == kVnServiceNone) {
        } else if (Owned(s)) {
            tip = TextEncodeStringArgs(kTextTipOwned, 10, TextEncodeString(VnServiceNameText(s)), 0);
        } else if (gold < price) {
            tip = TextEncodeStringArgs(kTextTipShort, 10, TextEncodeString(VnServiceNameText(s)), 11,
                                       ItCliFormatGold(price - gold, 0), 0);
        } else {
            on = true;
        }
        FrEnable(buy, on ? 1 : 0);
        if (tip) {
            // Counts 16-bit units up to the terminator; the size passed includes the terminating
            // zero.
            uint32_t n = 0;
            while (tip[n])
                ++n;
            FrSetTip(buy, 0, UiTipTextProc, tip, (n + 1) * sizeof(uint16_t));
        } else {
            FrClearTip(buy);
        }
    }

    void UpdateDetail() {
        HFrame detail = FrGetChild(frame, kVnServicesChildDetail);
        // With nothing selected the detail keeps showing its last service.
        const uint32_t s = Selection();
        if (!detail || s == kVnServiceNone)
            return;
        FrSend(detail, kServiceEntrySetService, s);
        FrSend(detail, kServiceEntrySetOwned, Owned(s) ? 1 : 0);
    }

    void Buy() {
        const uint32_t s = Selection();
        // The button is off for all of these; a stale click finds them here.
        if (pending != kVnServiceNone || s == kVnServiceNone || Owned(s) ||
            VnCarriedGold() < VnServicePrice(s))
            return;
        // pending is set before re-evaluating, so Buy is already off when the request goes out.
        pending = s;
        EvaluateBuy();
        VnGetGuildServices()->buyService(s, VnServicePrice(s), 0, nullptr);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kVnServicesChildBuy:
            if (n->code == kCtlBtnNotifyClicked.code)
                Buy();
            return;
        case kVnServicesChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotifyParentClose(frame);
            return;
        case kVnServicesChildList:
            if (n->code == kCtlFrameListNotifyItem.code) {
                const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                // A double click on an entry clicks Buy, so it passes the same checks as a press.
                if (note && note->code == kFrNotifyDoubleClicked.code)
                    FrSend(FrGetChild(frame, kVnServicesChildBuy), kCtlBtnClick);
            } else if (n->code == kCtlFrameListNotifySelected.code || n->code == kCtlFrameListNotifyCleared.code) {
                // Selection changes and a cleared selection re-evaluate Buy and refresh the
                // detail.
                EvaluateBuy();
                UpdateDetail();
            }
            return;
        default:
            return;
        }
    }

    // The answer to a vendor request of the kind: the server's error code
    // when it failed, none when it succeeded.
    void OnResult(uint32_t kind, std::optional<uint32_t> error) {
        // Ignores other kinds and answers that arrive with nothing pending. pending is cleared
        // first so that EvaluateBuy can turn Buy back on.
        if (kind != kVnGuildAddService || pending == kVnServiceNone)
            return;
        const uint32_t s = pending;
        pending = kVnServiceNone;
        // A failure leaves the owned mask as it was and replaces any earlier error dialog.
        if (error) {
            EvaluateBuy();
            if (HFrame old = FrGetChild(frame, kVnServicesChildError))
                FrDestroy(old);
            UiShowErrorDialog(frame, kVnServicesChildError,
                              TextEncodeString(VnErrorTextId(kVnGuildAddService, *error)), 0, 0);
            return;
        }
        // Success marks the entry in place. The entry must exist, because only offered, listed
        // services can be selected and bought.
        HFrame entry = CtlFrameListGetItem(List(), int32_t(s));
        ASSERT(entry);
        FrSend(entry, kServiceEntrySetOwned, 1);
        VnGetGuildServices()->showChat(kChatChannel,
                                       TextEncodeStringArgs(kTextBought, 10, TextEncodeString(VnServiceNameText(s)), 0));
        // Once the mask holds the service, EvaluateBuy gives the owned tip if it is still
        // selected.
        owned |= Bit(s);
        if (Selection() == s)
            UpdateDetail();
        EvaluateBuy();
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const FrRect whole = {0, 0, r->clientWidth, r->clientHeight};
        FrRect rect = whole;
        // The help goes at the top, and the space below it is cut by one more font line.
        FrDock(FrGetChild(frame, kVnServicesChildHelp), kStrip, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        FrRect row = whole;
        float tallest = 0;
        // Close and Buy are docked in that order into the bottom-right row, each at least 120
        // wide, and the area above is cut by the taller of the two.
        for (int32_t id : {kVnServicesChildClose, kVnServicesChildBuy}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonWidth, 0, 0, 0, 0, 0};
            FrDock(FrGetChild(frame, id), kButtonRow, &row, &size);
            tallest = std::max(tallest, size.outHeight);
        }
        FrRectInset(kFrDockBottom, &rect, std::max(0.0f, tallest));
        HFrame detail = FrGetChild(frame, kVnServicesChildDetail);
        Vec2 measured{};
        FrRect probe = rect;
        FrDockMeasure(detail, kDetailMeasure, &probe, &measured, nullptr);
        // The detail shows only if half of the remaining height covers its measured height. With
        // 300 left and a detail measuring 150 it gets 150 and the list the rest; with 280 left it
        // is hidden and the list takes everything.
        const float room = (rect.y1 - rect.y0) / 2;
        if (room >= measured.y) {
            FrShow(detail, 1);
            FrDockSize size = {kFrDockHeightFixed, 0, room, 0, 0, 0, 0};
            FrDock(detail, kDetailRow, &rect, &size);
        } else {
            FrShow(detail, 0);
        }
        FrDock(FrGetChild(frame, kVnServicesChildList), kFill, &rect, nullptr);
    }

    // The page asks for a fixed 560 by 430.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {560, 430}; }
};

}  // namespace

uint32_t VnServiceNameText(uint32_t service) {
    const ServiceRow* row = RowOf(service);
    return row ? row->name : kTextNone;
}
uint32_t VnServiceDescText(uint32_t service) {
    const ServiceRow* row = RowOf(service);
    return row ? row->description : kTextNone;
}
uint32_t VnServicePicture(uint32_t service) {
    const ServiceRow* row = RowOf(service);
    return row ? row->picture : kNoPicture;
}
uint32_t VnServicePrice(uint32_t service) {
    // The service must also lie within the guild service table. Only the gold part of the cost is
    // returned, and the second value is dropped.
    if (!RowOf(service) || service >= ConstGuildServiceTable().Count())
        return 0;
    uint32_t gold = 0, second = 0;
    ConstGuildServiceCost(service, &gold, &second);
    return gold;
}

uintptr_t GuildServiceEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The first use of an entry creates the shared picture list from the texture file in 64 by 64
    // cells. The assert catches a second creation without a last frame in between.
    case kFrCodeFirstUse.code:
        ASSERT(!s_picturesMade);
        s_picturesMade = true;
        {
            wchar_t name[8] = {};
            FileIdToName(kPictureFile, name);
            s_pictures = FrImageListCreateFromTexture(IMG_FORMAT_DXT3, 7, 0x192, {64, 64}, {256, 256}, name, 14);
        }
        return 0;
    case kFrCodeLastFrame.code:
        // The last frame closes the list and resets the flag, so a later first use builds it
        // again.
        HandleCloseIfSet(s_pictures);
        s_pictures = nullptr;
        s_picturesMade = false;
        return 0;
    case kServiceEntryDeselected.code:
        UiCtlInstanceGetObject<CServiceEntry>(m)->Look(false);
        return 0;
    case kServiceEntrySelected.code:
        UiCtlInstanceGetObject<CServiceEntry>(m)->Look(true);
        return 0;
    case kServiceEntrySetOwned.code:
        UiCtlInstanceGetObject<CServiceEntry>(m)->SetOwned(w != 0);
        return 0;
    case kServiceEntrySetService.code:
        UiCtlInstanceGetObject<CServiceEntry>(m)->SetService(FrWParam(kServiceEntrySetService, w));
        return 0;
    case kServiceEntryGetService.code:
        *FrLParam(kServiceEntryGetService, l) = UiCtlInstanceGetObject<CServiceEntry>(m)->service;
        return 0;
    case kServiceEntryGetOwned.code:
        *FrLParam(kServiceEntryGetOwned, l) = UiCtlInstanceGetObject<CServiceEntry>(m)->ownedShown == 1 ? 1 : 0;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CServiceEntry>(m, w, l);
}

uintptr_t VnGuildAddServiceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventServiceValue.code:
        // A value event is a failure carrying the server's error code; a close event is a success
        // and passes no error. OnResult drops events of other kinds.
        if (const ChCliServiceValueEvent* e = FrWParam(kChCliEventServiceValue, w))
            UiCtlInstanceGetObject<CServicesPage>(m)->OnResult(e->kind, e->value);
        return 0;
    case kChCliEventServiceClose.code:
        if (const uint32_t* kind = FrWParam(kChCliEventServiceClose, w))
            UiCtlInstanceGetObject<CServicesPage>(m)->OnResult(*kind, std::nullopt);
        return 0;
    case kItCliEventGoldCarried.code:
        UiCtlInstanceGetObject<CServicesPage>(m)->EvaluateBuy();
        return 0;
    case kVnServicesGetOwned.code:
        *FrLParam(kVnServicesGetOwned, l) = UiCtlInstanceGetObject<CServicesPage>(m)->owned;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CServicesPage>(m, w, l);
}
