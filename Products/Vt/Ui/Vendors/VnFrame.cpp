/*
 * Hosts the vendor window: one page control that gets one tab per open record, each tab built by
 * the procedure its kind selects from kPages. Selecting a tab refreshes every page, and a page's
 * close note destroys the whole frame. The helpers after the class serve all pages: a replaceable
 * table of server calls, price rounding, error texts by code, and the pending-request handling.
 * That handling turns a service event into an error dialog or a success sound.
 */
#include "VnLocal.h"
#include <cmath>
#include <iterator>
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "CtlPage.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "Log.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiError.h"

namespace {

constexpr uint32_t kTextNone = 0x187CA;

struct PageRow {
    FrProc proc;
    uint32_t tabText;
};

// By kind; a row without a procedure has no page.
const PageRow kPages[] = {
    {VnAcctNameSetProc, 0xE58D},
    {VnBuyProc, 0x3C4},
    {VnCollectProc, 0x3C8},
    {VnCraftProc, 0x3CC},
    {VnCustomizeProc, 0x3D1},
    {VnGuildAddServiceProc, 0x3D4},
    {VnGuildAdjustFactionProc, 0x3F0},
    {nullptr, kTextNone},
    {VnGuildRegisterProc, 0x3FF},
    {VnGuildTabardProc, 0x40C},
    {VnLearnSkillProc, 0x40E},
    {VnSellProc, 0x415},
    {VnTradeBuyProc, 0x419},
    {VnTradeSellProc, 0x420},
    {VnUnlockHeroProc, 0x8D6E},
    {VnUnlockItemProc, 0x42F},
    {VnUnlockSkillProc, 0x435},
};
// Keeps the table at one row per kind, so any kind below kVnPageKinds indexes a row.
static_assert(std::size(kPages) == kVnPageKinds);

// Error codes 0 to 19; code 2 depends on the kind.
const uint32_t kErrorTexts[] = {1084, 58771, 1084, 1083, 1084, 1085, 1086, 1088, 1089, 1087,
                                1055, 1064,  1035, 1084, 1034, 1091, 1084, 1090, 1092, 1093};
// Used for any error code of 20 or above.
constexpr uint32_t kErrorUnknownText = 1084;

class CVnFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x2280, kVnFrameChildPages, UiCtlPageProc, 0, nullptr);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Notes up to kFrNotifyPressed are ignored; every higher note must come from the page
        // control, as the assert checks.
        if (n->code <= kFrNotifyPressed.code)
            return;
        ASSERT(n->childId == kVnFrameChildPages);
        if (n->code == kCtlPageNotifySelected.code) {
            VnFrameRefreshPages();
        } else if (n->code == kCtlPageNotifyPage.code) {
            // A page's own note arrives inside the page control's note. Only kVnPageNotifyClose is
            // acted on, and it closes the entire vendor frame, not just that tab.
            const auto* note = FrWParam(kCtlPageNotifyPage, n);
            if (note && note->code == kVnPageNotifyClose.code)
                FrDestroy(frame);
        }
    }

    void OnMeasure(const FrMeasureRecord* m) override {
        FrMeasure(m->size, Pages(), {m->availableWidth, m->availableHeight});
    }

    // Kinds without a procedure are logged and skipped, so pageCount counts only pages actually
    // added. The record pointer becomes the page's create data, and pageCount becomes its page id.
    // Invalidating the size makes the frame remeasure around the new tab.
    void VnFrameAddPage(const VnOpenRecord* record) {
        ASSERT(record);
        if (!VnPageKindHasPage(record->kind)) {
            LogPrintfA(2, "VnFrameProc(): vendor kind %u has no page; none added", record->kind);
            return;
        }
        const PageRow& row = kPages[record->kind];
        CtlPageAddPage(Pages(), TextEncodeString(row.tabText), 0, int32_t(pageCount), row.proc, uintptr_t(record));
        ++pageCount;
        FrInvalidateSize(frame);
    }

    // Every page hears it, the hidden ones too: a page with a passing state
    // (a quote on its way) goes back to idle.
    void VnFrameRefreshPages() {
        // Page ids run from 0 to pageCount - 1, the ids given out in VnFrameAddPage.
        for (uint32_t id = 0; id < pageCount; ++id)
            if (HFrame page = FrAsk(Pages(), kCtlPageGetFrame, int32_t(id)))
                FrSend(page, kVnPageTabChanged);
    }

    HFrame Pages() const {
        HFrame pages = FrGetChild(frame, kVnFrameChildPages);
        ASSERT(pages);
        return pages;
    }

    uint32_t pageCount = 0;  // also the page id of the next page
};

}  // namespace

// The bounds check comes first, so any kind at or past kVnPageKinds has no page, no procedure and
// the none text.
bool VnPageKindHasPage(uint32_t kind) { return kind < kVnPageKinds && kPages[kind].proc; }
FrProc VnPageProcOf(uint32_t kind) { return kind < kVnPageKinds ? kPages[kind].proc : nullptr; }
uint32_t VnPageTabText(uint32_t kind) { return kind < kVnPageKinds ? kPages[kind].tabText : kTextNone; }

uint32_t VnErrorTextId(uint32_t kind, uint32_t errorCode) {
    if (errorCode == 2)
        return kind == kVnAcctNameSet ? 58770 : kind == kVnGuildRegister ? 1033 : 1084;
    return errorCode < std::size(kErrorTexts) ? kErrorTexts[errorCode] : kErrorUnknownText;
}

uintptr_t VnFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kVnFrameAddPage.code) {
        UiCtlInstanceGetObject<CVnFrame>(m)->VnFrameAddPage(FrWParam(kVnFrameAddPage, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnFrame>(m, w, l);
}





// ---- Shared by the pages ----------------------------------------------------

namespace {
uint32_t RequestQuote(uint32_t kind, uint32_t priceList, uint32_t value, uint32_t givenCount, const uint32_t* given,
                      uint32_t value2, uint32_t wantedCount, const uint32_t* wanted) {
    return ChCliVendorTradeSend52(kind, priceList, value, givenCount, given, value2, wantedCount, wanted);
}
uint32_t PlayerProfession() { return ChCliGetPrimaryProfession(ChCliGetControlledAgentId()); }
const VnServices kRealServices = {ChCliVendorTransact,    PrGetFlag,        PrSetFlag,       RequestQuote,
                                  ChCliVendorTradeSend51, PlayerProfession, ConstItemRecipe, ChCliGetCharStat};
const VnServices* s_services = &kRealServices;
}  // namespace

const VnServices* VnGetServices() { return s_services; }
// Passing null restores the real services, so a test table can be undone.
void VnSetServices(const VnServices* services) { s_services = services ? services : &kRealServices; }

uint32_t VnRoundPrice(double price) {
    if (!(price > 0))  // negative, or not a number
        return 0;
    // Saturates: any price at or above the largest uint32_t value gives 0xFFFFFFFF instead of
    // overflowing the conversion.
    if (price >= 4294967295.0)
        return 0xFFFFFFFFu;
    // nearbyint follows the current rounding mode; under the default round-to-nearest-even mode,
    // 2.5 gives 2 and 3.5 gives 4.
    return uint32_t(std::nearbyint(price));
}

void VnPendingRegister(HFrame page) {
    FrRegisterBroadcast(page, kChCliEventServiceValue.code);
    FrRegisterBroadcast(page, kChCliEventServiceClose.code);
}

VnResult VnPendingOnEvent(HFrame page, VnPending* pending, uint32_t code, uintptr_t wparam) {
    if (code != kChCliEventServiceValue.code && code != kChCliEventServiceClose.code)
        return kVnResultNone;
    // Both events name the service kind first; the value's event adds the
    // server's answer.
    const ChCliServiceValueEvent* value =
        code == kChCliEventServiceValue.code ? FrWParam(kChCliEventServiceValue, wparam) : nullptr;
    const uint32_t* closed = code == kChCliEventServiceClose.code ? FrWParam(kChCliEventServiceClose, wparam) : nullptr;
    const uint32_t* kind = value ? &value->kind : closed;
    // Only an event of the pending kind, while the pending bit is set, counts. Clearing the bit
    // makes any second event for the same request return kVnResultNone.
    if (!kind || *kind != pending->kind || !(pending->flags & kVnPendingBit))
        return kVnResultNone;
    pending->flags &= ~kVnPendingBit;
    // A value event means failure: an earlier error dialog under errorChild is destroyed before a
    // new one shows the text for the server's code. A close event means success and plays the
    // record's sound.
    if (code == kChCliEventServiceValue.code) {
        if (HFrame old = FrGetChild(page, pending->errorChild))
            FrDestroy(old);
        UiShowErrorDialog(page, pending->errorChild, TextEncodeString(VnErrorTextId(pending->kind, value->value)), 0, 0);
        return kVnResultFailed;
    }
    VnPlaySound(pending->soundFile);
    return kVnResultDone;
}

const ConstItem::CRecipe* VnCraftFormula(uint32_t number) {
    // Numbers at or past kVnFormulas give null without calling the service.
    return number < kVnFormulas ? s_services->formula(number) : nullptr;
}

uint32_t VnUnspentSkillPoints() {
    const int32_t points = s_services->charStat(kVnStatUnspent);
    // A negative or zero stat counts as no unspent points.
    return points > 0 ? uint32_t(points) : 0;
}

void VnPlaySound(uint32_t fileId) {
    // FileIdToName writes the file's name into this 16-character buffer.
    wchar_t name[16] = {};
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}
