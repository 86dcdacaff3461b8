/*
 * Builds and runs the district selector dialog: OK and Cancel buttons over three drop-down lists
 * for region, language choice and district number. Each list is filled from the one before it.
 * Init, and later each region or language pick, rebuilds the lists in the order regions,
 * languages, numbers, because each list reads the selections above it through Current. District
 * counts come from the services table. Opening the number list while the counts state is 0 or 2
 * sends a request, disables the lists through the waiting flag, and reopens the list when the
 * matching counts broadcast arrives. The free functions at the end convert between territories,
 * regions and language choices.
 */
#include "FrCodes.h"
#include "UiDistrict.h"
#include "UiDistrictLocal.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "LangApi.h"
#include "Log.h"
#include "Login.h"
#include "TextApi.h"

namespace {

// Source name passed to AssertFail, together with a number, when a selection rule is broken.
constexpr const char* kSource = "UiCtlDistrict";

enum : uint32_t {
    kStyleDialog = 0x20,
    kOkStyle = 0x24300,
    kCancelStyle = 0x22300,
    kListStyle = 0x300,
    kTextOk = 35,
    kTextTravel = 687,
    kTextCancel = 24,
    kTextAnyDistrict = 68155,
    kTextDistrictNumber = 68157,
    kTextInternationalLanguage = 3,
    kRegionInternational = 5,
    kNoMap = 877,
    // Width that NumberListProc gives the number list's drop-down.
    kNumberDropWidth = 150,
};
// Territory value for the international region: UiDistrictRegionOf maps it to region 5, and
// DistrictLanguages is asked with it for the international languages.
constexpr int32_t kInternational = -2;
// Territories 0 to 6 are the ordinary ones that BuildRegions and BuildLanguages walk.
constexpr int32_t kLastTerritory = 6;
// Means no district is picked; SelectedValue returns it when the number list has no selection.
constexpr int32_t kNoDistrict = -1;

// Every service call goes through this table, so tests can put doubles in place of the real
// functions.
const UiDistrictServices* S() { return UiDistrictGetServices(); }

// The number list's drop-down is 150 wide, whatever the list's own width:
// on top of the product look's placement answer.
uintptr_t NumberListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The default handling runs first, so the look's placement answer already exists before a2 is
    // adjusted.
    const uintptr_t result = FrDefProc(m, w, l);
    if (m->code == kCtlDropListPlacement.code) {
        CtlDropListPlace* place = FrLParam(kCtlDropListPlacement, l);
        Vec2 size{};
        FrGetPlacementInfo(m->frame, nullptr, &size, nullptr, nullptr);
        // Example: a list 100 wide with a1 at 10 gives a2 = 150 - 100 + 10 = 60.
        place->a2 = float(kNumberDropWidth) - size.x + place->a1;
    }
    return result;
}

uint32_t Count(HFrame list) { return FrAsk(list, kCtlDropListGetCount); }
int32_t Selected(HFrame list) { return int32_t(FrAsk(list, kCtlDropListGetSelection)); }
uint32_t ValueAt(HFrame list, uint32_t index) { return CtlDropListGetValue(list, index); }
void Add(HFrame list, const uint16_t* text, uint32_t value) {
    const CtlDropListNewItem item = {text, value};
    FrSend(list, kCtlDropListAdd, &item);
}
// The last item holding the value, selected without a notification; false
// when none holds it.
bool SelectValue(HFrame list, uint32_t value) {
    // Walks from the end down, so with duplicate values the last match wins. The i-- > 0 test
    // stops after index 0 without the unsigned index wrapping into the body.
    for (uint32_t i = Count(list); i-- > 0;) {
        if (ValueAt(list, i) == value) {
            FrSend(list, kCtlDropListSelect, int32_t(i));
            return true;
        }
    }
    return false;
}
// A selection index of -1 means nothing is selected, so the caller's none value is returned
// instead of reading item -1.
uint32_t SelectedValue(HFrame list, uint32_t none) {
    int32_t index = Selected(list);
    return index < 0 ? none : ValueAt(list, uint32_t(index));
}

// A territory is offered only when DistrictRegionsCompatible accepts it together with the
// account's territory.
bool Allowed(int32_t territory) { return DistrictRegionsCompatible(S()->accountTerritory(), territory) != 0; }

class Selector : public UiClassWindow {
public:
    // Largest width ever measured for the number, language and region lists, in that order. It
    // only grows, so the layout does not narrow when a list gets shorter texts.
    float widest[3] = {};
    // Stays kNoMap until Init; the OK handler asserts that it has been set.
    uint32_t map = kNoMap;
    // Set to 1 while a counts request is out. UpdateEnabled then disables every list, and
    // CountsArrived clears it.
    uint32_t waiting = 0;

    // Also finds the two buttons, since all five controls are children looked up by id.
    HFrame List(int32_t id) const { return FrGetChild(frame, id); }

    void OnCreate(const uintptr_t*) override {
        const uint32_t okText = FrTestStyle(frame, kUiDistrictSelectorOkText) ? kTextTravel : kTextOk;
        FrCreate(frame, kOkStyle, kUiDistrictOk, UiCtlButtonProc, uintptr_t(TextEncodeString(okText)), nullptr);
        FrCreate(frame, kCancelStyle, kUiDistrictCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 nullptr);
        FrAddHandler(frame, UiCtlDialogProc, 0);
        for (int32_t id : {kUiDistrictNumberList, kUiDistrictLanguageList, kUiDistrictRegionList})
            FrCreate(frame, kListStyle, id, UiCtlDropListProc, 0, nullptr);
        // Only the number list gets the handler that widens its drop-down.
        FrAddHandler(List(kUiDistrictNumberList), NumberListProc, 0);
        // The lists are still empty here, so all three are disabled until Init fills them.
        UpdateEnabled();
        // Subscribes to the counts broadcast, which UiCtlDistrictSelectorProc routes to
        // CountsArrived.
        FrRegisterBroadcast(frame, kUiEvtDistrictCounts.code);
    }

    // Territory and language are derived only when both region and choice are set. Example: region
    // 3 with choice 6 gives territory 3, and DistrictLanguageAllowed then picks the language for
    // territory 3 and choice 6.
    void Current(UiDistrictSelectionRecord* out) const {
        out->region = SelectedValue(List(kUiDistrictRegionList), kUiDistrictNoRegion);
        out->choice = SelectedValue(List(kUiDistrictLanguageList), kUiDistrictNoLanguage);
        out->territory = kUiDistrictNoTerritory;
        out->language = kUiDistrictNoLanguage;
        if (out->region != kUiDistrictNoRegion && out->choice != kUiDistrictNoLanguage) {
            out->territory = UiDistrictTerritoryOf(out->region, out->choice);
            if (out->territory != kUiDistrictNoTerritory)
                out->language = DistrictLanguageAllowed(out->territory, out->choice);
        }
        // No number selection gives -1, which stays a negative district.
        out->district = int32_t(SelectedValue(List(kUiDistrictNumberList), uint32_t(kNoDistrict)));
    }
    // The record sent with notices: the map from Init plus the derived territory, language and
    // district.
    UiDistrictRecord Record() const {
        UiDistrictSelectionRecord s;
        Current(&s);
        return {map, s.territory, s.language, s.district};
    }

    void UpdateEnabled() {
        for (int32_t id : {kUiDistrictNumberList, kUiDistrictLanguageList, kUiDistrictRegionList}) {
            HFrame list = List(id);
            // A list with a single item offers nothing to pick, so it is disabled as well. The
            // international language list, which holds one item, always is.
            FrEnable(list, !waiting && Count(list) >= 2);
        }
    }

    // Keeps the earlier region if it is still offered. Otherwise it selects the current
    // territory's region, and failing that the first item.
    void BuildRegions() {
        HFrame list = List(kUiDistrictRegionList);
        const uint32_t previous = SelectedValue(list, kUiDistrictNoRegion);
        bool allowed[6] = {};
        for (int32_t t = 0; t <= kLastTerritory; ++t)
            allowed[UiDistrictRegionOf(t)] |= Allowed(t);
        // International is checked on its own, because the loop above never reaches territory -2.
        allowed[kRegionInternational] = Allowed(kInternational);
        FrSend(list, kCtlDropListClear);
        // Fixed display order of the regions, which is not their numeric order.
        for (uint32_t region : {0u, 4u, 3u, 1u, 2u, 5u}) {
            if (allowed[region])
                Add(list, TextEncodeString(UiDistrictRegionNameId(region)), region);
        }
        if (previous != kUiDistrictNoRegion && SelectValue(list, previous))
            return;
        // The server may have put the player where the account's rules do
        // not reach: the first region then.
        const int32_t territory = S()->currentTerritory();
        if (!SelectValue(list, UiDistrictRegionOf(territory))) {
            LogPrintfA(2, "UiCtlDistrictSelectorProc(): the region of the current territory %d is not offered", territory);
            FrSend(list, kCtlDropListSelect, int32_t(0));
        }
    }

    // Needs a region to be selected, so it runs after BuildRegions or after a region pick.
    void BuildLanguages() {
        HFrame list = List(kUiDistrictLanguageList);
        const uint32_t previous = SelectedValue(list, kUiDistrictNoLanguage);
        const uint32_t region = SelectedValue(List(kUiDistrictRegionList), kUiDistrictNoRegion);
        ASSERT(region != kUiDistrictNoRegion);
        FrSend(list, kCtlDropListClear);
        if (region == kRegionInternational) {
            uint32_t n = 0;
            const uint32_t* languages = DistrictLanguages(kInternational, &n);
            // The international region gets a single item whose value is the first international
            // language, or 0 when there is none.
            Add(list, TextEncodeString(kTextInternationalLanguage), n ? languages[0] : 0);
        } else {
            uint32_t choices = 0;
            // Sets one bit per language choice across the region's allowed territories, so a
            // choice that several territories share becomes a single item.
            for (int32_t t = kLastTerritory; t >= 0; --t) {
                if (UiDistrictRegionOf(t) != region || !Allowed(t))
                    continue;
                uint32_t n = 0;
                const uint32_t* languages = DistrictLanguages(t, &n);
                for (uint32_t i = 0; i < n; ++i)
                    choices |= 1u << UiDistrictChoiceOf(t, languages[i]);
            }
            for (uint32_t choice = 0; choice < 32; ++choice) {
                if (choices & (1u << choice))
                    Add(list, TextEncodeString(LangGetDistrictLanguageNameId(choice)), choice);
            }
        }
        // Keeps the earlier choice when the new list still has it; otherwise selects the first
        // item.
        if (previous == kUiDistrictNoLanguage || !SelectValue(list, previous))
            FrSend(list, kCtlDropListSelect, int32_t(0));
    }

    // Fills the list with Any (value 0) and districts 1 to n. A requested value of 0 or more
    // selects that value; -1 keeps the earlier pick or falls back to Any.
    void BuildNumbers(int32_t requested) {
        HFrame list = List(kUiDistrictNumberList);
        const int32_t previous = int32_t(SelectedValue(list, uint32_t(kNoDistrict)));
        UiDistrictSelectionRecord s;
        Current(&s);
        uint32_t n = 1;
        // Counts are consulted only for a known territory and a language below 11; otherwise a
        // single district is offered.
        if (s.territory != kUiDistrictNoTerritory && s.language < 11) {
            const uint32_t state = S()->countsState(int32_t(map), s.territory);
            // Counts are read only in states 1 and 2, and a count of 0 still offers district 1.
            // Example: a count of 3 gives Any, 1, 2, 3.
            if (state == 1 || state == 2) {
                const uint32_t count = S()->countsGet(int32_t(map), s.territory, s.language);
                n = count ? count : 1;
            }
        }
        FrSend(list, kCtlDropListClear);
        Add(list, TextEncodeString(kTextAnyDistrict), 0);
        for (uint32_t i = 1; i <= n; ++i)
            Add(list, TextEncodeStringArgs(kTextDistrictNumber, 1, i, 0), i);
        // A requested district above the count, such as 5 with a count of 3, is added after 3 so
        // that Init can still show it.
        if (requested > int32_t(n))
            Add(list, TextEncodeStringArgs(kTextDistrictNumber, 1, uint32_t(requested), 0), uint32_t(requested));
        if (requested >= 0) {
            // The requested value was added just above, so failing to select it breaks a rule.
            if (!SelectValue(list, uint32_t(requested)))
                AssertFail("", kSource, 170);
            return;
        }
        if (previous < 0 || !SelectValue(list, uint32_t(previous)))
            FrSend(list, kCtlDropListSelect, int32_t(0));
    }

    // The international region has one fixed language, so its list is hidden and OnSizeChanged
    // skips it.
    void ShowLanguages() {
        const uint32_t region = SelectedValue(List(kUiDistrictRegionList), kUiDistrictNoRegion);
        FrShow(List(kUiDistrictLanguageList), region != kRegionInternational);
    }

    // Builds each list and then sets it from the record, falling back to the first item when a
    // value is not offered. The order follows the dependencies between the lists.
    void Init(const UiDistrictRecord* record) {
        ASSERT(record);
        map = record->map;
        BuildRegions();
        HFrame regions = List(kUiDistrictRegionList);
        if (!SelectValue(regions, UiDistrictRegionOf(record->territory))) {
            LogPrintfA(2, "UiCtlDistrictSelectorProc(): the region of territory %d is not offered", record->territory);
            FrSend(regions, kCtlDropListSelect, int32_t(0));
        }
        BuildLanguages();
        // Turns the record's language into a list value the same way BuildLanguages does; for
        // example, territory 4 gives 8 whatever its language.
        const uint32_t choice = UiDistrictChoiceOf(record->territory, record->language);
        if (!SelectValue(List(kUiDistrictLanguageList), choice)) {
            LogPrintfA(2, "UiCtlDistrictSelectorProc(): language %u of territory %d is not offered", record->language,
                       record->territory);
            FrSend(List(kUiDistrictLanguageList), kCtlDropListSelect, int32_t(0));
        }
        // A negative district becomes 0, the Any item.
        BuildNumbers(record->district < 0 ? 0 : record->district);
        ShowLanguages();
        UpdateEnabled();
    }

    void Notify(FrNotice<const UiDistrictRecord*> code) {
        const UiDistrictRecord record = Record();
        FrNotify(frame, code, &record);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kUiDistrictOk:
            if (n->code == kCtlBtnNotifyClicked.code) {
                const UiDistrictRecord record = Record();
                // An OK with no map, territory or language, or with a negative district, breaks a
                // rule and asserts.
                if (record.map == kNoMap || record.territory == kUiDistrictNoTerritory ||
                    record.language == kUiDistrictNoLanguage || record.district < 0)
                    AssertFail("", kSource, 214);
                FrNotify(frame, kUiDistrictSelectorNotifyOk, &record);
                // The frame is destroyed right after the notice, so OK ends the dialog; Cancel
                // does the same.
                FrDestroy(frame);
            }
            return;
        case kUiDistrictCancel:
            if (n->code == kCtlBtnNotifyClicked.code) {
                FrNotify(frame, kUiDistrictSelectorNotifyCancel);
                FrDestroy(frame);
            }
            return;
        case kUiDistrictNumberList:
            if (n->code == kCtlDropListNotifyChosen.code)
                Notify(kUiDistrictSelectorNotifyChanged);
            else if (n->code == kCtlDropListNotifyOpened.code)
                NumbersOpening();
            return;
        case kUiDistrictLanguageList:
            if (n->code == kCtlDropListNotifyChosen.code) {
                // A new language changes which counts apply, so the numbers are rebuilt without a
                // requested value.
                BuildNumbers(-1);
                Notify(kUiDistrictSelectorNotifyChanged);
            }
            return;
        case kUiDistrictRegionList:
            if (n->code == kCtlDropListNotifyChosen.code) {
                // A region pick rebuilds the lists below it in order, shows or hides the language
                // list and updates enabling before telling the parent.
                BuildLanguages();
                BuildNumbers(-1);
                ShowLanguages();
                UpdateEnabled();
                Notify(kUiDistrictSelectorNotifyChanged);
            }
            return;
        default:
            return;
        }
    }

    // Closes the drop-down straight away. It then either reopens it with rebuilt numbers or, in
    // counts states 0 and 2, requests the counts and waits.
    void NumbersOpening() {
        ASSERT(!waiting);
        HFrame list = List(kUiDistrictNumberList);
        UiDistrictSelectionRecord s;
        Current(&s);
        FrSend(list, kCtlDropListClose);
        const uint32_t state = S()->countsState(int32_t(map), s.territory);
        // In state 2, BuildNumbers already uses the counts that are present, yet this branch asks
        // for them again.
        if (state == 0 || state == 2) {
            S()->countsRequest(int32_t(map), s.territory);
            waiting = 1;
            UpdateEnabled();
            return;
        }
        BuildNumbers(-1);
        UpdateEnabled();
        FrSend(list, kCtlDropListOpen);
    }

    // Ignores events for another map or territory, and events that arrive while nothing is being
    // waited for.
    void CountsArrived(const UiDistrictCountsEvent* key) {
        UiDistrictSelectionRecord s;
        Current(&s);
        if (!key || key->map != map || key->districtKey != s.territory || !waiting)
            return;
        // Clears waiting before rebuilding so the lists are enabled again, then opens the list the
        // user tried to open.
        waiting = 0;
        UpdateEnabled();
        BuildNumbers(-1);
        UpdateEnabled();
        FrSend(List(kUiDistrictNumberList), kCtlDropListOpen);
    }

    // Asks for the wider of the two row widths: both buttons side by side, or all three lists side
    // by side. The height is the tallest list plus the taller button. Example: buttons 80 and 70
    // against lists 100, 120 and 90 give a width of 310.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 ok = {0, 0}, cancel = {0, 0};
        FrMeasure(&ok, List(kUiDistrictOk), {0, 0});
        FrMeasure(&cancel, List(kUiDistrictCancel), {0, 0});
        float listsWidth = 0, listsHeight = 0;
        const int32_t ids[3] = {kUiDistrictNumberList, kUiDistrictLanguageList, kUiDistrictRegionList};
        for (int i = 0; i < 3; ++i) {
            Vec2 size = {0, 0};
            FrMeasure(&size, List(ids[i]), {0, 0});
            if (size.x > widest[i])
                widest[i] = size.x;
            listsWidth += widest[i];
            if (size.y > listsHeight)
                listsHeight = size.y;
        }
        const float buttons = ok.x + cancel.x;
        *m->size = {buttons > listsWidth ? buttons : listsWidth, listsHeight + (ok.y > cancel.y ? ok.y : cancel.y)};
    }

    // Puts the buttons in the top right corner with Cancel outermost. The number list, then the
    // language list, run leftward from the right edge along the bottom, and the region list takes
    // the space left at the left.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        const float width = laidOut->clientWidth, height = laidOut->clientHeight;
        Vec2 ok = {0, 0}, cancel = {0, 0};
        FrMeasure(&ok, List(kUiDistrictOk), {0, 0});
        FrMeasure(&cancel, List(kUiDistrictCancel), {0, 0});
        FrSetRect(List(kUiDistrictCancel), {width - cancel.x, 0}, cancel);
        FrSetRect(List(kUiDistrictOk), {width - cancel.x - ok.x, 0}, ok);
        const float buttons = ok.y > cancel.y ? ok.y : cancel.y;
        float right = width;
        const int32_t ids[2] = {kUiDistrictNumberList, kUiDistrictLanguageList};
        for (int i = 0; i < 2; ++i) {
            HFrame list = List(ids[i]);
            if (!FrIsShown(list))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, list, {0, 0});
            // Uses the remembered widest width, so a list does not narrow as its items change.
            const float w = size.x > widest[i] ? size.x : widest[i];
            FrSetRect(list, {right - w, height - size.y}, {w, size.y});
            right -= w;
        }
        Vec2 size = {0, 0};
        FrMeasure(&size, List(kUiDistrictRegionList), {0, 0});
        // With no space left the region list gets width 0 rather than a negative width.
        const float rest = right > 0 ? right : 0;
        float top = height - size.y;
        // The region list never rises above the bottom of the buttons, even when that pushes it
        // below the client area.
        if (top < buttons)
            top = buttons;
        FrSetRect(List(kUiDistrictRegionList), {0, top}, {rest, size.y});
    }
};

}  // namespace

// Territories 1, 3 and 4 share region 3, and the international territory is region 5; any other
// value has no region.
uint32_t UiDistrictRegionOf(int32_t territory) {
    switch (territory) {
    case 0: return 0;
    case 1:
    case 3:
    case 4: return 3;
    case 2: return 4;
    case 5: return 2;
    case 6: return 1;
    case kInternational: return 5;
    default: return kUiDistrictNoRegion;
    }
}

// Regions 1 to 3 share one name id; a region outside 0 to 5 gives 0.
uint32_t UiDistrictRegionNameId(uint32_t region) {
    static const uint32_t kNames[6] = {68161, 68162, 68162, 68162, 68163, 68164};
    return region < 6 ? kNames[region] : 0;
}

// Reverses UiDistrictRegionOf. Only region 3 needs the choice to tell its three territories apart,
// and a choice other than 1, 6 or 8 there gives no territory.
int32_t UiDistrictTerritoryOf(uint32_t region, uint32_t choice) {
    switch (region) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 5;
    case 3: return choice == 1 ? 1 : choice == 6 ? 3 : choice == 8 ? 4 : kUiDistrictNoTerritory;
    case 4: return 2;
    case 5: return kInternational;
    default: return kUiDistrictNoTerritory;
    }
}

// The choices for territories 1, 3 and 4 match the ones UiDistrictTerritoryOf reads, so the pair
// round-trips: territory 3 gives choice 6, and region 3 with choice 6 gives territory 3.
// Territories 5 and 6 both give 7; the others use the language itself.
uint32_t UiDistrictChoiceOf(int32_t territory, uint32_t language) {
    switch (territory) {
    case 1: return 1;
    case 3: return 6;
    case 4: return 8;
    case 5:
    case 6: return 7;
    default: return language;
    }
}

// Fills the record through the message that the selector answers with Current.
void UiDistrictSelection(HFrame selector, UiDistrictSelectionRecord* out) {
    ASSERT(out);
    FrSend(selector, kUiDistrictSelectorGetSelection, out);
}

uintptr_t UiCtlDistrictSelectorProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= kStyleDialog;
        return UiCtlInstance<Selector>(m, w, l);
    case kUiDistrictSelectorInit.code:
        UiCtlInstanceGetObject<Selector>(m)->Init(FrWParam(kUiDistrictSelectorInit, w));
        return 0;
    case kUiDistrictSelectorGetSelection.code:
        UiCtlInstanceGetObject<Selector>(m)->Current(FrWParam(kUiDistrictSelectorGetSelection, w));
        return 0;
    // The counts broadcast registered in OnCreate arrives here.
    case kUiEvtDistrictCounts.code:
        UiCtlInstanceGetObject<Selector>(m)->CountsArrived(FrWParam(kUiEvtDistrictCounts, w));
        return 0;
    default:
        return UiCtlInstance<Selector>(m, w, l);
    }
}
