/*
 * Builds the faction page as a frame list of four CFactionRow items, each made of name text, a
 * progress meter and an icon. The page tab shows or hides every row except kAlwaysShown, moves
 * that row to the top and restripes the list. A row refreshes its bar when its own current stat
 * changes or when its faction's maximum event arrives. The page reruns visibility when total stats
 * 2, 4 or 6 change. The file also implements CAttribPageRow, shared by rows of other pages:
 * AttribStripeRows sends each row its first and last flags, and SetFlags adds or removes the
 * divider and asks for a new measurement.
 */
#include "Attrib.h"
#include "AttribLocal.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Handle.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include "UiProgress.h"
#include "UiTip.h"

// The faction standing page: four rows of icon, name and a bar of the
// current standing against the faction's maximum; rows 0, 1 and 3 show
// only where they mean something. It only reads character stats.

namespace {

constexpr uint32_t kFactionCount = 4;
// currentStat gives the bar's value, totalStat the tooltip's number, maximum the bar's maximum,
// and event the broadcast that refreshes the bar. tipText is the tooltip's text id and iconFile
// the icon's file id.
struct FactionRow {
    uint32_t currentStat, totalStat;
    uint32_t (*maximum)();
    uint32_t tipText;
    uint32_t iconFile;
    uint32_t event;
};
// The character client's faction values are the factions' maximum standings.
const FactionRow kFactions[kFactionCount] = {
    {1, 2, ChCliGetFactionValue0, 695, 191406, kChCliEventFaction0.code},
    {3, 4, ChCliGetFactionValue1, 696, 191408, kChCliEventFaction1.code},
    {11, 12, ChCliGetFactionValue2, 27708, 191412, kChCliEventFaction2.code},
    {5, 6, ChCliGetFactionValue3, 95124, 369945, kChCliEventFaction3.code},
};
// This row is never hidden, and every visibility update moves it to the top of the list.
constexpr uint32_t kAlwaysShown = 2;
constexpr uint32_t kNameColour = 0xFFFFEAB8u;
constexpr uint32_t kBarKind = 6;
constexpr uint32_t kBarText = 31262;
constexpr float kIconSize = 32, kIconGap = 4, kRowGap = 6, kDividerAlpha = 0.5f;
constexpr uint32_t kMaterialFlags = 0x3E0;

// The tooltip follows the total standing.
class FactionTip : public UiTipSource {
public:
    uint32_t faction = 0;
    // The text is rebuilt on each call, with the faction's total standing as argument 1.
    const uint16_t* GetText() override {
        const FactionRow& f = kFactions[faction];
        return TextEncodeStringArgs(f.tipText, 1, uint32_t(ChCliGetCharStat(f.totalStat)), 0);
    }
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        // This answers 1 only for the stat broadcast that carries this row's total stat index.
        return code == kChCliEventStat.code && wparam == kFactions[faction].totalStat;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override { codes->Add(kChCliEventStat.code); }
};
// base must stay the first member, because MakeFactionTip casts the UiTipSourceRecord pointer it
// receives back to this type.
struct FactionTipRecord {
    UiTipSourceRecord base;
    uint32_t faction;
};
UiTipSource* MakeFactionTip(const UiTipSourceRecord* record) {
    auto* tip = new FactionTip;
    tip->faction = reinterpret_cast<const FactionTipRecord*>(record)->faction;
    return tip;
}

// The icon: the texture loaded unshared, in a material the image keeps.
void SetIcon(HFrame image, uint32_t fileId) {
    wchar_t name[8] = {};
    FileIdToName(fileId, name);
    HGrTexture texture = GrTextureLoad(name, 0x20);
    // When the texture or the material cannot be made, the image is left without a picture and no
    // error is raised.
    if (!texture)
        return;
    const uint32_t ops[1] = {7}, flags[1] = {18};
    HGrMaterial material = GrMaterialCreate(1, &texture, ops, flags, nullptr, nullptr, kMaterialFlags, 0);
    HandleClose(texture);
    if (!material)
        return;
    // The whole texture is shown at the fixed 32 by 32 icon size.
    const CtlImgImage picture = {material, {1, 1}, {0, 0}, {kIconSize, kIconSize}};
    FrSend(image, kCtlImgSetImage, &picture);
    HandleClose(material);
}

class CFactionRow : public CAttribPageRow {
public:
    uint32_t faction = 0;

    void OnCreate(const uintptr_t* create) override {
        // create[0] is the faction index. It is asserted to be below kFactionCount before it
        // indexes kFactions.
        faction = uint32_t(create[0]);
        ASSERT(faction < kFactionCount);
        HFrame name = FrCreate(frame, 0x80300, kAttribFactionName, CtlTextProc,
                               uintptr_t(TextEncodeString(ConstCharFactionNameId(faction))), nullptr);
        FrSend(name, kCtlTextSetColour, &kNameColour);
        HFrame bar = FrCreate(frame, 0x300, kAttribFactionBar, UiProgressMeterProc, 0, nullptr);
        FrMouseSetFlags(bar, 0, 0xFFFFFFFFu);
        FrSend(bar, kUiProgressMeterKind, kBarKind);
        HFrame icon = FrCreate(frame, 0, kAttribFactionIcon, CtlImgProc, 0, nullptr);
        SetIcon(icon, kFactions[faction].iconFile);
        // The tooltip sits on the row frame, so hovering anywhere on the row shows it.
        FrSetTipPlacement(frame, 10, 3, {0, 0});
        const FactionTipRecord tip = {{MakeFactionTip}, faction};
        FrSetTip(frame, 0, UiTipSourceProc, &tip, sizeof tip);
        // The divider follows the flags held at this point. SetFlags removes it or adds it back
        // whenever the last-row bit changes.
        UpdateDivider();
        Refresh();
        FrRegisterBroadcast(frame, kChCliEventStat.code);
        // All four faction events are registered; AttribFactionRowProc refreshes only on this
        // row's own event.
        for (const FactionRow& f : kFactions)
            FrRegisterBroadcast(frame, f.event);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Layout and measurement both go through Arrange, so the measured size matches the
        // placement.
        Arrange(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        Arrange(&rect, &total);
        *m->size = total;
    }

    // Docks the children into rect, or with total measures them.
    void Arrange(FrRect* rect, Vec2* total) {
        auto dock = [&](HFrame child, uint32_t dockFlags, FrDockSize* size) {
            // A missing child is skipped, such as the divider of the last row.
            if (!child)
                return;
            if (total)
                FrDockMeasure(child, dockFlags, rect, total, size);
            else
                FrDock(child, dockFlags, rect, size);
        };
        auto inset = [&](uint32_t edge, float amount) {
            if (total)
                FrRectInsetAccumulate(edge, rect, amount, total);
            else
                FrRectInset(edge, rect, amount);
        };
        // Every row except the first gets a gap above it.
        if (!(flags & kAttribRowFirst))
            inset(kFrDockTop, kRowGap);
        // Docking from the top lowers rect->y1, so top minus the later y1 is the height the name
        // and bar used.
        const float top = rect->y1;
        const float left = rect->x0, right = rect->x1;
        FrDockSize iconSize = {kFrDockWidthFixed | kFrDockHeightFixed, kIconSize, kIconSize, 0, 0, 0, 0};
        // The icon takes a fixed square at the left and cuts its width from rect. The name and bar
        // then stack in the width left after the gap.
        dock(Child(kAttribFactionIcon), kFrDockTop | kFrDockLeft | kFrDockCutWidth, &iconSize);
        inset(kFrDockLeft, kIconGap);
        dock(Child(kAttribFactionName), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, nullptr);
        dock(Child(kAttribFactionBar), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, nullptr);
        // The name and bar block is as tall as the icon at least.
        const float used = top - rect->y1;
        // For example, a name 14 high and a bar 10 high use 24, so 8 more is taken to reach the
        // icon's 32.
        if (used < kIconSize)
            inset(kFrDockTop, kIconSize - used);
        // The full width is restored so the divider also spans the icon column.
        rect->x0 = left;
        rect->x1 = right;
        // Rows other than the last end with a gap and the divider below it.
        if (!(flags & kAttribRowLast)) {
            inset(kFrDockTop, kRowGap);
            dock(Child(kAttribFactionDivider), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, nullptr);
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    int32_t DividerId() const override { return kAttribFactionDivider; }
    void Refresh() {
        const FactionRow& f = kFactions[faction];
        // The value is the current standing, and the maximum comes from the faction's function.
        // For example, 1200 of 5000 fills the bar about a quarter and becomes the caption's
        // arguments 1 and 2.
        const uint32_t value = uint32_t(ChCliGetCharStat(f.currentStat)), maximum = f.maximum();
        HFrame bar = Child(kAttribFactionBar);
        FrSend(bar, kCtlProgressSetMaximum, maximum);
        FrSend(bar, kCtlProgressSetValue, value);
        FrSend(bar, kCtlProgressSetCaption, TextEncodeStringArgs(kBarText, 1, value, 2, maximum, 0));
    }
};

class CFactionTab : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // Items are keyed by faction index, and each row's creation data is that same index.
        HFrame list = FrCreate(frame, 0x20080, kAttribFactionList, CtlFrameListProc, 0, nullptr);
        for (uint32_t faction = 0; faction < kFactionCount; ++faction)
            CtlFrameListAddItem(list, int32_t(faction), {0, AttribFactionRowProc, faction});
        UpdateVisibility();
        FrRegisterBroadcast(frame, kChCliEventStat.code);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(List(), {0, 0}, {r->clientWidth, r->clientHeight});
    }
    HFrame List() const { return FrGetChild(frame, kAttribFactionList); }

    void UpdateVisibility() {
        const uint32_t map = MsCliGetMapId();
        // A map id outside the mission table counts as chapter 0.
        const uint32_t chapter = map < ConstMissionTable().Count() ? ConstMissionGet(map)->chapter : 0;
        const bool visible = AttribFactionsVisible(chapter, ChCliGetCharStat(2), ChCliGetCharStat(4),
                                                   ChCliGetCharStat(6));
        HFrame list = List();
        for (uint32_t faction = 0; faction < kFactionCount; ++faction)
            if (faction != kAlwaysShown)
                CtlFrameListShowItem(list, int32_t(faction), visible);
        // The always-shown row is moved to the first place on every update, before striping.
        CtlFrameListMoveItem(list, int32_t(kAlwaysShown), kCtlFrameListFirst, 0);
        // Striping comes after the show and hide calls, because the first and last flags depend on
        // which rows are shown.
        Stripe();
    }
    void Stripe() { AttribStripeRows(List()); }
};

}  // namespace

// The divider exists only when the row is not last: it is destroyed for the last row and created
// for every other row that lacks one.
void CAttribPageRow::UpdateDivider() {
    HFrame divider = FrGetChild(frame, DividerId());
    if (flags & kAttribRowLast) {
        if (divider)
            FrDestroy(divider);
    } else if (!divider) {
        divider = FrCreate(frame, 0x300, DividerId(), UiSeparatorProc, 0, nullptr);
        FrSetAlpha(divider, kDividerAlpha);
    }
}

void CAttribPageRow::SetFlags(uint32_t value) {
    // XOR gives the bits that changed. For example, flags 1 changing to 2 gives 3, so the divider
    // is removed and the size is invalidated. Arrange adds gaps according to both bits, so either
    // bit changing needs a new measurement.
    const uint32_t changed = flags ^ value;
    flags = value;
    if (changed & kAttribRowLast)
        UpdateDivider();
    if (changed & (kAttribRowFirst | kAttribRowLast))
        FrInvalidateSize(frame);
}

// Looks up the first and last shown items, then walks every child in order. Hidden rows get 0; a
// lone shown row is both first and last and gets 3.
void AttribStripeRows(HFrame list) {
    HFrame first = 0, last = 0;
    int32_t id = 0;
    CtlFrameListFindShownItem(list, kCtlFrameListFirst, 0, &first, &id);
    CtlFrameListFindShownItem(list, kCtlFrameListLast, 0, &last, &id);
    for (HFrame row = FrGetChildByOrder(list, kFrFirstChild, 0); row; row = FrGetChildByOrder(list, kFrNextChild, row)) {
        const uint32_t place = !FrIsShown(row) ? 0
                                               : (row == first ? uint32_t(kAttribRowFirst) : 0u) |
                                                     (row == last ? uint32_t(kAttribRowLast) : 0u);
        FrSend(row, kAttribRowSetFlags, place);
    }
}

bool AttribFactionsVisible(uint32_t mapChapter, int32_t total0, int32_t total1, int32_t total3) {
    // For example, chapter 1 with totals 0, 0 and 5 still shows the rows.
    return mapChapter == 2 || total0 != 0 || total1 != 0 || total3 != 0;
}

uintptr_t AttribFactionRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAttribRowSetFlags.code:
        UiCtlInstanceGetObject<CFactionRow>(m)->SetFlags(FrWParam(kAttribRowSetFlags, w));
        return 0;
    case kChCliEventStat.code: {
        auto* row = UiCtlInstanceGetObject<CFactionRow>(m);
        // For stat broadcasts, w carries the stat index; only this row's current stat triggers a
        // refresh.
        if (w == kFactions[row->faction].currentStat)
            row->Refresh();
        return 0;
    }
    case kChCliEventFaction0.code:
    case kChCliEventFaction1.code:
    case kChCliEventFaction2.code:
    case kChCliEventFaction3.code: {
        auto* row = UiCtlInstanceGetObject<CFactionRow>(m);
        // All four faction events reach every row; each row refreshes only on its own.
        if (m->code == kFactions[row->faction].event)
            row->Refresh();
        return 0;
    }
    default:
        return UiCtlInstance<CFactionRow>(m, w, l);
    }
}

uintptr_t AttribFactionTabProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kChCliEventStat.code) {
        // 2, 4 and 6 are the total stats of rows 0, 1 and 3, which decide their visibility. Every
        // stat broadcast is answered with 0 here and never reaches UiCtlInstance.
        if (w == 2 || w == 4 || w == 6)
            UiCtlInstanceGetObject<CFactionTab>(m)->UpdateVisibility();
        return 0;
    }
    return UiCtlInstance<CFactionTab>(m, w, l);
}
