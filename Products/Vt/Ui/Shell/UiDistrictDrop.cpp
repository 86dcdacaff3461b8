/*
 * A drop list control that shows the player's district and the districts worth switching to. Drop
 * keeps current, set by kUiDistrictDropSetCurrent, and target, the item shown selected; Rebuild
 * derives the items from both and from the district counts read through S(). Opening the list
 * first asks for counts when none or only stale ones are known, and reopens the list when they
 * arrive. A chosen item opens the selector child, tells the parent, or, in travel mode, opens a
 * confirm box whose answer broadcasts the travel. While any of these is pending, busy bits keep
 * the list disabled.
 */
#include "UiDistrict.h"
#include "UiDistrictLocal.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "CtlDropList.h"
#include "UiCtlLook.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "LangApi.h"
#include "Log.h"
#include "Login.h"
#include "PrApi.h"
#include "TextApi.h"

namespace {

// Source name given to AssertFail when Rebuild or SetTarget cannot select an item.
constexpr const char* kSource = "UiCtlDistrict";

enum : uint32_t {
    kListStyle = 0x300,
    kSelectorStyle = 0x10,
    kConfirmStyle = 0x254000,
    kTextLabel = 68160,
    kTextEntry = 68159,
    kTextAnyDistrict = 68155,
    kTextDistrictNumber = 68157,
    kTextMoreChoices = 68165,
    kTextConfirm = 1144,
    kTextYes = 25,
    kTextNo = 26,
    kNoMap = 877,
    kMapTypeInternational = 19,
    kRegionInternational = 5,
    // A kind none of the four item kinds uses, so a value built with it matches no item in Select.
    kNoneKind = 4,

    // Independent reasons to disable the list. SetBusy sets and clears them one at a time, and the
    // list is enabled only while all of them are clear.
    kBusyCounts = 1,
    kBusyTravel = 2,
    kBusySelector = 4,
    kBusyConfirm = 8,
};
// Stored in item values as 0xFE and decoded back to -2.
constexpr int32_t kInternational = -2;

const UiDistrictServices* S() { return UiDistrictGetServices(); }

bool Allowed(int32_t territory) { return DistrictRegionsCompatible(S()->accountTerritory(), territory) != 0; }
bool Same(const UiDistrictRecord& a, const UiDistrictRecord& b) {
    return a.map == b.map && a.territory == b.territory && a.language == b.language && a.district == b.district;
}

// For the international region the label is the region name alone. Otherwise it is text kTextLabel
// with the region name as argument 10 and the district language's name as argument 11.
const uint16_t* Label(int32_t territory, uint32_t language) {
    const uint32_t region = UiDistrictRegionOf(territory);
    const uint16_t* name = TextEncodeString(UiDistrictRegionNameId(region));
    if (region == kRegionInternational)
        return name;
    const uint16_t* spoken = TextEncodeString(LangGetDistrictLanguageNameId(UiDistrictChoiceOf(territory, language)));
    return TextEncodeStringArgs(kTextLabel, 10, name, 11, spoken, 0);
}

class Drop : public UiClassWindow {
public:
    // The district the player is in; it starts with every field at its "none" value and district
    // -1.
    UiDistrictRecord current = {kNoMap, kUiDistrictNoTerritory, kUiDistrictNoLanguage, -1};
    // The district the list shows selected. It follows current except while a choice is being
    // confirmed, refined or travelled to.
    UiDistrictRecord target = {kNoMap, kUiDistrictNoTerritory, kUiDistrictNoLanguage, -1};
    uint32_t busy = 0;

    HFrame List() const { return FrGetChild(frame, kUiDistrictDropList); }
    bool Travel() const { return FrTestStyle(frame, kUiDistrictDropTravel) != 0; }

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        FrCreate(frame, kListStyle, kUiDistrictDropList, UiCtlDropListProc, 0, nullptr);
        UpdateEnabled();
        // These broadcasts reach UiCtlDistrictDropProc, which routes them to TravelOver and
        // CountsArrived.
        static const uint32_t kHeard[] = {kPyCliEventResult.code, kPyCliEventState.code, kUiEvtDistrictCounts.code,
                                          kUiEvtTravelCancelled.code};
        for (uint32_t code : kHeard)
            FrRegisterBroadcast(frame, code);
    }
    void OnEnableChanged(int32_t) override { UpdateEnabled(); }

    // The list is enabled only when the control itself is enabled and no busy bit is set.
    void UpdateEnabled() {
        if (HFrame list = List())
            FrEnable(list, FrIsEnabled(frame) && !busy);
    }
    void SetBusy(uint32_t bit, bool on) {
        busy = on ? busy | bit : busy & ~bit;
        UpdateEnabled();
    }

    // States 1 and 2 both hold counts, so stale counts are still shown. Languages from 11 on and
    // any other state give ~0u, which Rebuild and Outgoing treat differently from a known 0.
    uint32_t CountFor(const UiDistrictRecord& r) const {
        const uint32_t state = S()->countsState(int32_t(r.map), r.territory);
        if ((state == 1 || state == 2) && r.language < 11)
            return S()->countsGet(int32_t(r.map), r.territory, r.language);
        return ~0u;  // not known
    }

    // The item text depends on the kind: the "more choices" text, a label with the district
    // number, or a label with the "any district" text. The item value packs all four fields.
    void Add(uint32_t kind, int32_t territory, uint32_t language, int32_t district) {
        const uint16_t* text;
        if (kind == kUiDistrictItemMore)
            text = TextEncodeString(kTextMoreChoices);
        else if (kind == kUiDistrictItemNumbered)
            text = TextEncodeStringArgs(kTextEntry, 10, Label(territory, language), 11,
                                        TextEncodeStringArgs(kTextDistrictNumber, 1, uint32_t(district), 0), 0);
        else
            text = TextEncodeStringArgs(kTextEntry, 10, Label(territory, language), 11,
                                        TextEncodeString(kTextAnyDistrict), 0);
        const CtlDropListNewItem item = {text, UiDistrictItemValue(kind, territory, int32_t(language), district)};
        FrSend(List(), kCtlDropListAdd, &item);
    }

    // The last item matching the value: kinds 0 and 1 on territory and
    // language, kind 2 alone, kind 3 on everything.
    bool Select(uint32_t value) {
        HFrame list = List();
        uint32_t kind;
        int32_t territory, language, district;
        UiDistrictItemDecode(value, &kind, &territory, &language, &district);
        // Counts down from the last item, so the last match wins, and an empty list runs no
        // iteration.
        for (uint32_t i = FrAsk(list, kCtlDropListGetCount); i-- > 0;) {
            const uint32_t v = CtlDropListGetValue(list, i);
            uint32_t k;
            int32_t t, l, d;
            UiDistrictItemDecode(v, &k, &t, &l, &d);
            bool match = k == kind && (kind == kUiDistrictItemMore || (t == territory && l == language));
            // A numbered item must match the whole value, district number included.
            if (kind == kUiDistrictItemNumbered)
                match = v == value;
            if (match) {
                FrSend(list, kCtlDropListSelect, int32_t(i));
                return true;
            }
        }
        return false;
    }
    // A positive district maps to its numbered item; 0 or -1 maps to the language item with number
    // 0.
    uint32_t ItemOf(const UiDistrictRecord& r) const {
        return r.district > 0 ? UiDistrictItemValue(kUiDistrictItemNumbered, r.territory, int32_t(r.language), r.district)
                              : UiDistrictItemValue(kUiDistrictItemLanguage, r.territory, int32_t(r.language), 0);
    }

    // True when the list needs no jump or "more" entries. That holds on an international-type map
    // with international allowed, or when every allowed territory offers only current's territory
    // and language.
    bool NoOtherChoice() const {
        if (current.map != kNoMap && S()->mapType(current.map) == kMapTypeInternational && Allowed(kInternational))
            return true;
        for (int32_t t : {0, 2, 1, 4, 3, 6, 5, kInternational}) {
            if (!Allowed(t))
                continue;
            uint32_t n = 0;
            const uint32_t* languages = DistrictLanguages(t, &n);
            for (uint32_t i = 0; i < n; ++i) {
                if (t != current.territory || languages[i] != current.language)
                    return false;
            }
        }
        return true;
    }

    void Rebuild() {
        HFrame list = List();
        const int32_t index = int32_t(FrAsk(list, kCtlDropListGetSelection));
        const uint32_t remembered =
            index < 0 ? UiDistrictItemValue(kNoneKind, kUiDistrictNoTerritory, int32_t(kUiDistrictNoLanguage), -1)
                      : CtlDropListGetValue(list, uint32_t(index));
        FrSend(list, kCtlDropListClear);
        Add(kUiDistrictItemLanguage, current.territory, current.language, 0);
        const uint32_t known = CountFor(current);
        // Numbered items run 1 to n: counts of 3 give items 1, 2 and 3, while a count of 0 or an
        // unknown count still gives item 1.
        const int32_t n = known && known != ~0u ? int32_t(known) : 1;
        for (int32_t i = 1; i <= n; ++i)
            Add(kUiDistrictItemNumbered, current.territory, current.language, i);
        // A current district past the list, for example 5 with a count of 3, is added on its own
        // so that current can still be selected.
        if (current.district > n)
            Add(kUiDistrictItemNumbered, current.territory, current.language, current.district);
        // The target is added when it is in another territory or language, or when its number is
        // past the list and differs from current's.
        if (target.map != kNoMap &&
            (target.territory != current.territory || target.language != current.language ||
             (target.district > n && target.district != current.district))) {
            Add(target.district ? kUiDistrictItemNumbered : kUiDistrictItemLanguage, target.territory, target.language,
                target.district);
        }
        uint32_t count = 0;
        const uint32_t* languages = DistrictLanguages(current.territory, &count);
        const uint32_t uiLanguage = S()->uiLanguage();
        // Of the current territory's other languages, only language 0 and the interface language
        // are offered.
        for (uint32_t i = 0; i < count; ++i) {
            if (languages[i] != current.language && (languages[i] == 0 || languages[i] == uiLanguage))
                Add(kUiDistrictItemLanguage, current.territory, languages[i], 0);
        }
        if (!NoOtherChoice()) {
            // From the international territory, the jump goes to the national territory and
            // language if they are in range, allowed, and returned unchanged by
            // DistrictLanguageAllowed. Otherwise it goes to the account's territory, in the
            // allowed form of the interface language. From any other territory it goes to
            // international when that is allowed.
            if (current.territory == kInternational) {
                const int32_t territory = int32_t(S()->prGetNumber(kPrNumberNationalTerritory));
                const int32_t language = int32_t(S()->prGetNumber(kPrNumberNationalLanguage));
                if (territory <= 6 && language <= 10 && Allowed(territory) &&
                    uint32_t(language) == DistrictLanguageAllowed(territory, uint32_t(language))) {
                    Add(kUiDistrictItemLanguage, territory, uint32_t(language), 0);
                } else {
                    const int32_t account = S()->accountTerritory();
                    Add(kUiDistrictItemLanguage, account, DistrictLanguageAllowed(account, uiLanguage), 0);
                }
            } else if (Allowed(kInternational)) {
                Add(kUiDistrictItemLanguage, kInternational, DistrictLanguageAllowed(kInternational, 0), 0);
            }
            Add(kUiDistrictItemMore, kUiDistrictNoTerritory, kUiDistrictNoLanguage, 0);
        }
        // The earlier selection is kept if its item is still there. Otherwise current's own item,
        // added above, is selected.
        if (Select(remembered))
            return;
        if (!Select(ItemOf(current)))
            AssertFail("", kSource, 520);
    }

    // An unchanged record is ignored; otherwise the list is closed and rebuilt. The target follows
    // the new current only while the control is enabled.
    void SetCurrent(const UiDistrictRecord* record) {
        ASSERT(record);
        if (Same(*record, current))
            return;
        current = *record;
        FrSend(List(), kCtlDropListClose);
        Rebuild();
        if (FrIsEnabled(frame))
            target = current;
    }
    void SetTarget(const UiDistrictRecord& record) {
        if (Same(record, target))
            return;
        target = record;
        Rebuild();
        // Rebuild has just added the target's item if it was not among the usual ones, so this
        // select is expected to find it.
        if (!Select(ItemOf(target)))
            AssertFail("", kSource, 540);
    }

    // The district number goes as 0 when the counts know the language has
    // none.
    UiDistrictRecord Outgoing(UiDistrictRecord r) const {
        // Only a known count of 0 clears the number; an unknown count (~0u) keeps it.
        if (CountFor(r) == 0)
            r.district = 0;
        return r;
    }
    void RequestTravel(const UiDistrictRecord& record) {
        // The screen manager reads a travel request in its own order.
        const UiDistrictRecord out = Outgoing(record);
        const UiDistrictTravel travel = {out.map, out.district, out.language, out.territory};
        FrBroadcastVia(S()->frBroadcast, kUiEvtTravelDistrict, &travel);
        // The list stays disabled until TravelOver runs, which happens when a party result, a
        // travel cancel or a party state of 0 arrives.
        SetBusy(kBusyTravel, true);
    }
    void Tell(const UiDistrictRecord& record) {
        const UiDistrictRecord out = Outgoing(record);
        FrNotify(frame, kUiDistrictDropNotifyChosen, &out);
    }

    void OpenSelector(const UiDistrictRecord& record) {
        ASSERT(!(busy & kBusySelector));
        // In travel mode the selector gets the flag for its OK text.
        HFrame selector = FrCreate(frame, kSelectorStyle | (Travel() ? kUiDistrictSelectorOkText : 0),
                                   kUiDistrictDropSelector, UiCtlDistrictSelectorProc, 0, nullptr);
        FrSend(selector, kUiDistrictSelectorInit, &record);
        // Cleared by the selector's OK or Cancel notification.
        SetBusy(kBusySelector, true);
    }

    void Chosen(int32_t index) {
        if (index < 0)
            return;
        uint32_t kind;
        int32_t territory, language, district;
        UiDistrictItemDecode(CtlDropListGetValue(List(), uint32_t(index)), &kind, &territory, &language,
                             &district);
        // Takes the chosen item's territory, language and number on current's map; the kind then
        // decides the number and whether the selector opens.
        UiDistrictRecord record = {current.map, territory, uint32_t(language), district};
        bool open = false;
        switch (kind) {
        case kUiDistrictItemLanguage:
            record.district = 0;
            break;
        case kUiDistrictItemRefine:
            record.district = 0;
            open = true;
            break;
        case kUiDistrictItemMore:
            record = {current.map, current.territory, current.language, 0};
            open = true;
            break;
        default:
            break;
        }
        // The target is set first, so the list keeps showing the choice while the selector or
        // confirm box is open.
        SetTarget(record);
        if (open) {
            OpenSelector(record);
            return;
        }
        if (!Travel()) {
            Tell(record);
            return;
        }
        // In travel mode, choosing the district the player is already in does nothing more.
        if (record.map == S()->playerMap() && record.territory == S()->currentTerritory() &&
            record.language == S()->playerLanguage() && record.district == S()->playerDistrict())
            return;
        HFrame confirm = FrCreate(frame, kConfirmStyle, kUiDistrictDropConfirm, UiCtlMsgBoxProc,
                                  uintptr_t(TextEncodeString(kTextConfirm)), nullptr);
        FrSend(confirm, kDlgMsgSetCaption4, TextEncodeString(kTextYes));
        FrSend(confirm, kDlgMsgSetCaption6, TextEncodeString(kTextNo));
        // The answer comes back through OnChildNotify: button 4 returns the target to current, and
        // button 6 requests travel to the target.
        SetBusy(kBusyConfirm, true);
    }

    void Opening() {
        HFrame list = List();
        const uint32_t state = S()->countsState(int32_t(current.map), current.territory);
        // The list is closed at once. It is opened again below, or by CountsArrived once the
        // counts are known.
        FrSend(list, kCtlDropListClose);
        // States 0 and 2 request counts and wait with the list disabled; state 1 rebuilds and
        // opens. Any other state is logged and then treated as state 1.
        if (state == 0 || state == 2) {
            S()->countsRequest(int32_t(current.map), current.territory);
            SetBusy(kBusyCounts, true);
            return;
        }
        if (state != 1)
            LogPrintfA(2, "UiCtlDistrictDropProc(): counts state %u", state);
        Rebuild();
        FrSend(list, kCtlDropListOpen);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kUiDistrictDropList) {
            if (n->code == kCtlDropListNotifyChosen.code)
                Chosen(FrWParam(kCtlDropListNotifyChosen, n));
            else if (n->code == kCtlDropListNotifyOpened.code)
                Opening();
            return;
        }
        if (n->childId == kUiDistrictDropSelector) {
            if (n->code == kUiDistrictSelectorNotifyOk.code) {
                SetBusy(kBusySelector, false);
                // The selector's record goes out as chosen, and the target, already moved by the
                // selector's change notifications, is left as it is.
                const UiDistrictRecord record = *FrWParam(kUiDistrictSelectorNotifyOk, n);
                if (Travel())
                    RequestTravel(record);
                else
                    Tell(record);
            } else if (n->code == kUiDistrictSelectorNotifyCancel.code) {
                SetBusy(kBusySelector, false);
                SetTarget(current);
            } else if (n->code == kUiDistrictSelectorNotifyChanged.code) {
                SetTarget(*FrWParam(kUiDistrictSelectorNotifyChanged, n));
            }
            return;
        }
        if (n->childId == kUiDistrictDropConfirm) {
            if (n->code == kDlgMsgNotifyButton4.code) {
                SetBusy(kBusyConfirm, false);
                SetTarget(current);
            } else if (n->code == kDlgMsgNotifyButton6.code) {
                SetBusy(kBusyConfirm, false);
                RequestTravel(target);
            }
        }
    }

    void TravelOver() {
        SetBusy(kBusyTravel, false);
        SetTarget(current);
    }
    void CountsArrived(const UiDistrictCountsEvent* key) {
        // Only counts for current's map and territory end the wait, and only while a wait is
        // pending, so counts asked for by another control do not open this list.
        if (!key || key->map != current.map || key->districtKey != current.territory || !(busy & kBusyCounts))
            return;
        SetBusy(kBusyCounts, false);
        Rebuild();
        FrSend(List(), kCtlDropListOpen);
    }

    // The list keeps its measured height and sits at the bottom of the client area. Its width is
    // the full client width with kUiDistrictDropFullWidth, otherwise its measured width.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        HFrame list = List();
        Vec2 size = {0, 0};
        FrMeasure(&size, list, {laidOut->clientWidth, laidOut->clientHeight});
        const float width = FrTestStyle(frame, kUiDistrictDropFullWidth) ? laidOut->clientWidth : size.x;
        FrSetRect(list, {0, laidOut->clientHeight - size.y}, {width, size.y});
    }
    // Claims all the available width and the list's measured height.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 size = {0, 0};
        FrMeasure(&size, List(), {m->availableWidth, m->availableHeight});
        *m->size = {m->availableWidth, size.y};
    }
};

}  // namespace

// Territory and language keep their low 8 bits and the district its low 12. For example, kind 3,
// territory -2, language 1 and district 5 give 0xFE013005.
uint32_t UiDistrictItemValue(uint32_t kind, int32_t territory, int32_t language, int32_t district) {
    return uint32_t(uint8_t(territory)) << 24 | uint32_t(uint8_t(language)) << 16 | (kind & 15) << 12 |
           (uint32_t(district) & 0xFFF);
}

// Territory and language are sign-extended from 8 bits, so 0xFE reads back as -2. The district is
// not, so a -1 packed as 0xFFF reads back as 4095.
void UiDistrictItemDecode(uint32_t value, uint32_t* kind, int32_t* territory, int32_t* language, int32_t* district) {
    ASSERT(kind && territory && language && district);
    *territory = int8_t(value >> 24);
    *language = int8_t(value >> 16);
    *kind = value >> 12 & 15;
    *district = int32_t(value & 0xFFF);
}

// The broadcasts registered in OnCreate and the SetCurrent record are handled here before the
// instance dispatch; every other message goes to UiCtlInstance.
uintptr_t UiCtlDistrictDropProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kUiDistrictDropSetCurrent.code:
        UiCtlInstanceGetObject<Drop>(m)->SetCurrent(FrWParam(kUiDistrictDropSetCurrent, w));
        return 0;
    case kPyCliEventResult.code:
    case kUiEvtTravelCancelled.code:
        UiCtlInstanceGetObject<Drop>(m)->TravelOver();
        return 0;
    case kPyCliEventState.code:
        // The party client's state record: 0 when the travel is off.
        if (const uint32_t* state = FrWParam(kPyCliEventState, w); state && *state == 0)
            UiCtlInstanceGetObject<Drop>(m)->TravelOver();
        return 0;
    case kUiEvtDistrictCounts.code:
        UiCtlInstanceGetObject<Drop>(m)->CountsArrived(FrWParam(kUiEvtDistrictCounts, w));
        return 0;
    default:
        return UiCtlInstance<Drop>(m, w, l);
    }
}
