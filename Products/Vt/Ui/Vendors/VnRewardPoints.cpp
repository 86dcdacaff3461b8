/*
 * One text child shows a wording and colour chosen from two fields: amount, which is either the
 * balance or a price, and kind, the points kind being priced. Balance displays read the unlock
 * points stat at creation and on each stat broadcast for it. Price displays are set by the parent
 * and re-evaluated on the same broadcast, because whether they are affordable depends on the
 * points. A credit group counts the unused account features it lists, and each points kind maps to
 * a group, with a fallback for kinds 0 and 1.
 */
#include "VnLocal.h"
#include <iterator>
#include "AcctCliApi.h"
#include "ChCliCommand.h"
#include "ConstAccount.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

// The points display of the unlock pages: the player's balance, or the
// price of an unlock in points, or the account credit that pays it
// instead. The credit groups live here too; the features summary reads
// the same groups.

namespace {

constexpr uint32_t kTextNothing = 3, kTextNone = 100298;
constexpr uint32_t kTextBalance = 1070;
constexpr uint32_t kTextCreditItem = 1074, kTextCreditSkill = 1080;
constexpr uint32_t kTextPriceItem = 1075, kTextPriceSkill = 1081;
constexpr uint32_t kColourShort = 0xFFFC423Bu, kColourPlain = 0xFFFFEAB8u;

// The features are summed into one count; namedBy is the feature whose name the text shows.
struct CreditGroup {
    uint32_t features[2];  // 0 ends the list early
    uint32_t namedBy;
};
const CreditGroup kGroups[] = {
    {{5, 0}, 5}, {{36, 0}, 36}, {{4, 0}, 4}, {{44, 2}, 2}, {{45, 3}, 3},
};
static_assert(std::size(kGroups) == kVnCreditGroups);

VnDialogChoiceSender s_dialogChoice = nullptr;

class CVnRewardPoints : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x380, kVnRewardPointsChildText, CtlTextProc, 0, nullptr);
        // Only a balance display takes the current points; a price display starts at amount 0 and
        // kind none.
        if (Balance())
            amount = VnUnlockPoints();
        Refresh();
        FrRegisterBroadcast(frame, kChCliEventStat.code);
    }
    void OnMeasure(const FrMeasureRecord* m) override { FrGetChildRect(frame, m); }

    bool Balance() const { return FrTestStyle(frame, kVnRewardPointsBalance) != 0; }

    // A credit of the kind's group pays whatever the price.
    bool CreditPays() const {
        const uint32_t group = VnCreditGroupOfKind(kind);
        return group != kVnCreditGroupNone && VnCreditGroupAvailable(group) != 0;
    }
    uint32_t Affordable() const {
        if (kind == kVnPointsKindNone)
            return 0;
        return CreditPays() || VnUnlockPoints() >= amount ? 1 : 0;
    }

    void Refresh() {
        HFrame text = FrGetChild(frame, kVnRewardPointsChildText);
        ASSERT(text);
        CtlTextSetText(text, Text());
        // Short means no points at all for a balance, or no way to pay for a price. The short
        // colour is used only together with the colouring style.
        const bool shortOf = Balance() ? amount == 0 : !Affordable();
        const uint32_t colour = FrTestStyle(frame, kVnRewardPointsColouring) && shortOf ? kColourShort : kColourPlain;
        FrSend(text, kCtlTextSetColour, &colour);
    }

    const uint16_t* Text() const {
        if (Balance())
            return TextEncodeStringArgs(kTextBalance, 1, amount, 0);
        if (kind == kVnPointsKindNone)
            return TextEncodeString(kTextNothing);
        // Kinds 0 and 1 get the item wording, while 2 and 3 get the skill wording.
        const bool items = kind <= 1;
        if (CreditPays()) {
            const uint32_t name = ConstAccountFeatureNameId(VnCreditGroupFeature(VnCreditGroupOfKind(kind)));
            ASSERT(name != kTextNone);
            return TextEncodeStringArgs(items ? kTextCreditItem : kTextCreditSkill, 1, 1u, 10,
                                        TextEncodeString(name), 0);
        }
        return TextEncodeStringArgs(items ? kTextPriceItem : kTextPriceSkill, 1, amount, 0);
    }

    uint32_t amount = 0;
    uint32_t kind = kVnPointsKindNone;
};

}  // namespace

uint32_t VnCreditGroupOfKind(uint32_t pointsKind) {
    switch (pointsKind) {
    // Kind 0 uses group 0 while that group has credit, and group 1 otherwise. Kind 1 likewise
    // prefers group 2 over group 1.
    case 0: return VnCreditGroupAvailable(0) ? 0 : 1;
    case 1: return VnCreditGroupAvailable(2) ? 2 : 1;
    case 2: return 3;
    case 3: return 4;
    default: return kVnCreditGroupNone;
    }
}

uint32_t VnCreditGroupAvailable(uint32_t group) {
    ASSERT(group < kVnCreditGroups);
    uint64_t total = 0;
    for (uint32_t feature : kGroups[group].features)
        if (feature)
            total += AcctCliGetUnusedCount(feature);
    // The sum is taken in 64 bits and saturates: counts of 0xFFFFFFFF and 1 give 0xFFFFFFFF rather
    // than 0.
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

uint32_t VnCreditGroupFeature(uint32_t group) {
    ASSERT(group < kVnCreditGroups);
    return kGroups[group].namedBy;
}

uint32_t VnUnlockPoints() {
    const int32_t points = VnGetServices()->charStat(kVnStatUnlockPoints);
    // A zero or negative stat counts as no points.
    return points > 0 ? uint32_t(points) : 0;
}

void VnSetDialogChoiceSender(VnDialogChoiceSender sender) { s_dialogChoice = sender; }
// An installed sender takes the choice; when none is installed, the choice goes to ChCliSend41.
uint32_t VnSendDialogChoice(uint32_t value) { return s_dialogChoice ? s_dialogChoice(value) : ChCliSend41(value); }

uintptr_t VnRewardPointsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kVnRewardPointsGetAffordable.code: {
        auto* self = UiCtlInstanceGetObject<CVnRewardPoints>(m);
        ASSERT(!self->Balance() && l);
        *FrLParam(kVnRewardPointsGetAffordable, l) = self->Affordable();
        break;
    }
    case kVnRewardPointsSetPrice.code:
    case kVnRewardPointsSetKind.code: {
        auto* self = UiCtlInstanceGetObject<CVnRewardPoints>(m);
        ASSERT(!self->Balance());
        // Price and kind share one path. field names the member the message sets, and the text is
        // refreshed only when its value changes.
        uint32_t& field = m->code == kVnRewardPointsSetPrice.code ? self->amount : self->kind;
        if (m->code == kVnRewardPointsSetKind.code)
            ASSERT(w <= kVnPointsKindNone);
        if (field != FrWParam(kVnRewardPointsSetKind, w)) {
            field = FrWParam(kVnRewardPointsSetKind, w);
            self->Refresh();
        }
        break;
    }
    case kChCliEventStat.code:
        // Only the unlock points stat matters here; other stats go on to default processing.
        if (w == kVnStatUnlockPoints) {
            auto* self = UiCtlInstanceGetObject<CVnRewardPoints>(m);
            if (self->Balance())
                self->amount = VnUnlockPoints();
            self->Refresh();
        }
        break;
    default:
        if (m->code < kFrFirstControlCode)
            return UiCtlInstance<CVnRewardPoints>(m, w, l);
        break;
    }
    return FrDefProc(m, w, l);
}
