/*
 * Three windows make up the hero list: CHeroEntry rows, the CHeroDetail panel, and CHeroList,
 * which holds the panel and a scroll view around a selectable frame list. The page talks to
 * VnUnlockHeroListProc to add rows, read a row's detail and mark a hero unlocked, and each row is
 * keyed by its hero id. CHeroList turns frame-list notifications into its own double-click and
 * selected notifications. On each selection change it copies the selected row's VnHeroDetail into
 * the panel. Each row keeps its own VnHeroDetail copied from the server record and recolours its
 * price when the unlock points change.
 */
#include "VnLocal.h"
#include <algorithm>
#include "ConstChar.h"
#include "Cps.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "GmDoll.h"
#include "GuildLocal.h"
#include "Handle.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiCtlTip.h"

// The hero unlock page's list: a detail panel with the selected hero as a
// turning 3-D figure, its name, profession and story, beside a scrolling
// list of hero rows, each with its price or the unlocked mark.

namespace {

// Text ids: kTextRow combines name and profession, kTextPrice and kTextUnlocked fill the price
// column, and kTextNothing stands in for an unknown profession.
constexpr uint32_t kTextRow = 56262, kTextPrice = 4, kTextUnlocked = 1076, kTextNothing = 3;
constexpr uint32_t kColourPlain = 0xFFF0F0F0u, kColourSelected = 0xFFFFEAB8u;
constexpr uint32_t kColourUnlocked = 0xFFA0A0A0u, kColourShort = 0xFFFC423Bu;
// Passed with kCtlTextSetEffects to the row's name and price.
constexpr uint32_t kEffectsShadow = 64;
// kPanelMaxHeight caps the detail panel in OnMeasure; kDollWidth is the fixed width of the figure.
constexpr float kPanelMaxHeight = 150, kDollWidth = 96;

// Profession values at or past kConstCharProfessionCount fall back to kTextNothing, so a value
// from the server never indexes past the profession names.
const uint16_t* ProfessionName(uint32_t profession) {
    return TextEncodeString(profession < kConstCharProfessionCount ? ConstCharProfessionNameId(profession)
                                                                    : kTextNothing);
}
void SetColour(HFrame text, uint32_t colour) { FrSend(text, kCtlTextSetColour, &colour); }

// ---- Rows -------------------------------------------------------------------

class CHeroEntry : public UiClassWindow {
public:
    // The record's words are copied into detail, so the row does not hold on to the pointer. The
    // price comes from the hero table, not from the record.
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(record && record[kVnHeroWordId] < ConstHeroTable().Count());
        const ConstChar::CHero* hero = ConstHeroGet(record[kVnHeroWordId]);
        detail = {record[kVnHeroWordId], record[kVnHeroWordProfession], record[kVnHeroWordLookA],
                  record[kVnHeroWordLookB],  hero->value,                  record[kVnHeroWordFlags]};
        // Argument 10 carries the hero's name and argument 11 its profession.
        const uint16_t* line = TextEncodeStringArgs(kTextRow, 10, TextEncodeString(hero->nameId), 11,
                                                    ProfessionName(detail.profession), 0);
        HFrame name = FrCreate(frame, 0x20300, kVnHeroEntryChildName, CtlTextProc, uintptr_t(line), nullptr);
        FrSend(name, kCtlTextSetEffects, kEffectsShadow);
        HFrame price = FrCreate(frame, 0x80300, kVnHeroEntryChildPrice, CtlTextProc, 0, nullptr);
        FrSend(price, kCtlTextSetEffects, kEffectsShadow);
        HFrame selection = FrCreate(frame, 0, kVnHeroEntryChildSelection, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(selection, -1);
        for (HFrame child : {name, price, selection})
            FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        // The price column starts from the server's flags: the unlocked mark or the price.
        if (detail.flags & kVnHeroUnlocked)
            ShowUnlocked();
        else
            ShowPrice();
        SetColour(name, kColourPlain);
        // Registered so that the kChCliEventStat case in VnUnlockHeroEntryProc can recolour the
        // price when the points change.
        FrRegisterBroadcast(frame, kChCliEventStat.code);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    void OnMouseEnterLeave(uint32_t entered) override { GuildRowHoverForward(frame, entered); }
    // The selection highlight is inset 1 from the top and bottom. The text is inset 2 more
    // vertically and 4 horizontally, with the price docked at the right and the name filling the
    // rest.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockBottom | kFrDockTop, &rect, 1);
        FrDock(Child(kVnHeroEntryChildSelection), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockBottom | kFrDockTop, &rect, 2);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
        FrDock(Child(kVnHeroEntryChildPrice), kFrDockCentre | kFrDockRight | kFrDockCutWidth, &rect, nullptr);
        FrRectInset(kFrDockRight, &rect, 4);
        FrDock(Child(kVnHeroEntryChildName), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {m->availableWidth, FrGetFontHeight(Child(kVnHeroEntryChildName)) * 2 + 6};
    }

    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }
    void ShowPrice() {
        CtlTextSetText(Child(kVnHeroEntryChildPrice), TextEncodeStringArgs(kTextPrice, 1, detail.price, 0));
        // ShowPrice and ShowUnlocked keep the flag in step with the text, so kVnHeroEntryGetDetail
        // and Recolour see the same state.
        detail.flags &= ~kVnHeroUnlocked;
        Recolour();
    }
    void ShowUnlocked() {
        CtlTextSetText(Child(kVnHeroEntryChildPrice), TextEncodeString(kTextUnlocked));
        detail.flags |= kVnHeroUnlocked;
        Recolour();
    }
    void Recolour() {
        // Unlocked wins first, then short of points, then plain. For example, a price of 400 with
        // 350 points is red until the hero is unlocked.
        const uint32_t colour = detail.flags & kVnHeroUnlocked     ? kColourUnlocked
                                : VnUnlockPoints() < detail.price ? kColourShort
                                                                   : kColourPlain;
        SetColour(Child(kVnHeroEntryChildPrice), colour);
    }
    // Called for both select and deselect: it toggles the highlight and sets the name's colour.
    void Selected(bool on) {
        FrSend(Child(kVnHeroEntryChildSelection), kGmSelectionSetFlagB, on ? 1 : 0);
        SetColour(Child(kVnHeroEntryChildName), on ? kColourSelected : kColourPlain);
    }

    // Filled once in OnCreate and copied out whole by kVnHeroEntryGetDetail.
    VnHeroDetail detail{};
};

// ---- The detail panel -----------------------------------------------------------

class CHeroDetail : public UiClassWindow {
public:
    // All children stay hidden until Show is called with a hero.
    void OnCreate(const uintptr_t*) override {
        HFrame doll = FrCreate(frame, 0x4000, kVnHeroDetailChildDoll, GmDollProc, 0, nullptr);
        const GmDollFraming framing = {1, 1, 4};
        FrSend(doll, kGmDollSetFraming, &framing);
        HFrame name = FrCreate(frame, 0x24100, kVnHeroDetailChildName, UiHeadingTextProc, 0, nullptr);
        FrSetPriority(name, 8);
        HFrame profession = FrCreate(frame, 0x24100, kVnHeroDetailChildProfession, CtlTextProc, 0, nullptr);
        FrSetPriority(profession, 7);
        // The story is a CtlTextProc inside a scroll view, so long text scrolls inside the panel.
        const CtlViewChild content = {0, CtlTextProc, 0};
        FrCreate(frame, 0x20000, kVnHeroDetailChildText, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        ShowAll(false);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // The figure has the fixed width kDollWidth and a height of the client height plus 64.
        // Cutting width leaves the space to its right for the name, profession and story.
        FrDockSize doll = {kFrDockWidthFixed | kFrDockHeightFixed, kDollWidth, r->clientHeight + 64, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kVnHeroDetailChildDoll), kFrDockTop | kFrDockLeft | kFrDockCutWidth, &rect, &doll);
        for (int32_t id : {kVnHeroDetailChildName, kVnHeroDetailChildProfession})
            FrDock(FrGetChild(frame, id), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
        FrDock(FrGetChild(frame, kVnHeroDetailChildText), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // With no height offered, the maximum is used. Otherwise the offer is capped: 400 gives
        // 150, 100 gives 100, and 0 gives 150.
        const float given = m->availableHeight > 0 ? m->availableHeight : kPanelMaxHeight;
        *m->size = {m->availableWidth, std::min(given, kPanelMaxHeight)};
    }

    // Walks the children in order with FrGetChildByOrder, so each child the panel owns is shown or
    // hidden together.
    void ShowAll(bool show) {
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child))
            FrShow(child, show ? 1 : 0);
    }
    void Show(const VnHeroDetail* d) {
        ASSERT(d && d->hero < ConstHeroTable().Count());
        HFrame doll = FrGetChild(frame, kVnHeroDetailChildDoll);
        // Model file 0 is no model: the figure stays empty.
        HHandle composite = d->lookB ? CpsCreateComposite(d->lookB, d->lookA, {0, 0, 0}, nullptr, nullptr) : nullptr;
        // A null composite is sent as a null pointer, which leaves the figure with no model.
        FrSend(doll, kGmDollSetModel, composite ? &composite : nullptr);
        HandleCloseIfSet(composite);
        const ConstChar::CHero* hero = ConstHeroGet(d->hero);
        CtlTextSetText(FrGetChild(frame, kVnHeroDetailChildName), TextEncodeString(hero->nameId));
        CtlTextSetText(FrGetChild(frame, kVnHeroDetailChildProfession), ProfessionName(d->profession));
        // The story text is the hero's textIds[1].
        CtlTextSetText(CtlViewGetContent(FrGetChild(frame, kVnHeroDetailChildText)),
                       TextEncodeString(hero->textIds[1]));
        ShowAll(true);
    }
};

// ---- The list -------------------------------------------------------------------

class CHeroList : public UiClassWindow {
public:
    // The panel is created before the list, and RefreshDetail runs last so that the panel starts
    // cleared while nothing is selected.
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x100, kVnHeroListChildDetail, UnlockHeroDetailProc, 0, L"Detail");
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20100, kVnHeroListChildList, UiCtlScrollViewProc, 0, L"ListHeroes");
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        RefreshDetail();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kVnHeroListChildList)
            return;
        switch (n->code) {
        case kCtlFrameListNotifyItem.code: {
            // Only a double-click on an item is passed up; the page turns it into an Unlock click.
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kFrNotifyDoubleClicked.code)
                FrNotify(frame, kVnHeroListNotifyDoubleClick);
            break;
        }
        case kCtlFrameListNotifyCleared.code:
            // Sent with no hero so that the page treats the selection as empty.
            FrNotify(frame, kVnHeroListNotifySelected);
            RefreshDetail();
            break;
        case kCtlFrameListNotifySelected.code:
            // The selection key is the hero id, because rows are added under their hero id.
            FrNotify(frame, kVnHeroListNotifySelected, uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
            RefreshDetail();
            break;
        default:
            break;
        }
    }
    // The panel only when the list keeps at least as much height as it.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        HFrame panel = FrGetChild(frame, kVnHeroListChildDetail);
        Vec2 size = {0, 0};
        FrRect probe = rect;
        // The panel is measured in a copy of rect, so the measurement cuts nothing.
        FrDockMeasure(panel, kFrDockBottom | kFrDockFullWidth, &probe, &size, nullptr);
        // The panel is shown only when the list keeps at least half the height. With a panel 150
        // high, a client of 320 shows it (160 >= 150) and a client of 280 hides it.
        if (r->clientHeight / 2 >= size.y) {
            FrShow(panel, 1);
            // Docked at exactly the measured height, so the list gets every remaining pixel.
            FrDockSize fixed = {kFrDockHeightFixed, 0, size.y, 0, 0, 0, 0};
            FrDock(panel, kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rect, &fixed);
        } else {
            FrShow(panel, 0);
        }
        FrDock(FrGetChild(frame, kVnHeroListChildList), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kVnHeroListChildList));
        ASSERT(list);
        return list;
    }
    // The selected key is the hero id. It fetches the row, the row copies out its detail, and the
    // panel receives a pointer to that copy.
    void RefreshDetail() {
        HFrame panel = FrGetChild(frame, kVnHeroListChildDetail);
        int32_t hero = 0;
        if (CtlFrameListGetSelection(List(), &hero)) {
            VnHeroDetail detail{};
            FrSend(CtlFrameListGetItem(List(), hero), kVnHeroEntryGetDetail, {}, &detail);
            FrSend(panel, kVnHeroDetailShow, &detail);
        } else {
            FrSend(panel, kVnHeroDetailClear);
        }
    }
};

}  // namespace

// The row window: frame-list select messages, the detail query, the unlock mark and stat
// broadcasts are answered here without FrDefProc.
uintptr_t VnUnlockHeroEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CHeroEntry>(m, w, l);
    auto* entry = UiCtlInstanceGetObject<CHeroEntry>(m);
    switch (m->code) {
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        entry->Selected(m->code == kCtlFrameListItemSelected.code);
        return 0;
    case kVnHeroEntryGetDetail.code:
        // l must point to a VnHeroDetail, which receives a copy of the row's detail.
        ASSERT(l);
        *FrLParam(kVnHeroEntryGetDetail, l) = entry->detail;
        return 0;
    case kVnHeroEntryMarkUnlocked.code:
        entry->ShowUnlocked();
        return 0;
    case kChCliEventStat.code:
        // Only the unlock-points stat changes the price colour.
        if (w == kVnStatUnlockPoints)
            entry->Recolour();
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

// Clear hides every child of the panel. Show loads a hero's figure, name, profession and story and
// shows them.
uintptr_t UnlockHeroDetailProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CHeroDetail>(m, w, l);
    auto* panel = UiCtlInstanceGetObject<CHeroDetail>(m);
    switch (m->code) {
    case kVnHeroDetailClear.code:
        panel->ShowAll(false);
        return 0;
    case kVnHeroDetailShow.code:
        panel->Show(FrWParam(kVnHeroDetailShow, w));
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

// The list window. w and l carry the page's record pointers and hero ids, and each message is
// routed to the row keyed by the hero id.
uintptr_t VnUnlockHeroListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CHeroList>(m, w, l);
    auto* list = UiCtlInstanceGetObject<CHeroList>(m);
    switch (m->code) {
    case kVnHeroListAdd.code: {
        const auto* record = FrWParam(kVnHeroListAdd, w);
        ASSERT(record);
        // The row's key is the hero id. w, the record pointer, becomes the row's creation value,
        // which CHeroEntry::OnCreate reads as its record.
        CtlFrameListAddItem(list->List(), int32_t(record[kVnHeroWordId]), {0, VnUnlockHeroEntryProc, w});
        return 0;
    }
    case kVnHeroListGetDetail.code:
        ASSERT(l);
        // For a hero with no row nothing is written, so the caller's zeroed detail stays at hero
        // 0. AddHeroes relies on this to spot a duplicate.
        if (HFrame entry = CtlFrameListGetItem(list->List(), int32_t(FrWParam(kVnHeroListGetDetail, w))))
            FrSend(entry, kVnHeroEntryGetDetail, {}, FrLParam(kVnHeroListGetDetail, l));
        return 0;
    case kVnHeroListMarkUnlocked.code:
        // An id with no row is ignored.
        if (HFrame entry = CtlFrameListGetItem(list->List(), FrWParam(kVnHeroListMarkUnlocked, w)))
            FrSend(entry, kVnHeroEntryMarkUnlocked);
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
