/*
 * The mission selection window shows a scrolling frame list: a random entry with map 0, then one
 * CMissionEntryFrame per offered map. Below the list sits a CMissionOptionFrame panel whose drop
 * list starts with a random choice before the offered options. Selecting an entry sends its map id
 * to the panel for the panel's name line. Confirm turns any random choice into a real map or
 * option, asks the panel for the option value, notifies the parent and destroys the window. Each
 * entry draws hover and selection through a highlight child whose user-data bits are set by
 * messages from the entry and from the list. GmSelectMissionCheckRecord vets a record before any
 * window is opened.
 */
#include "GmSelectMission.h"
#include "PtCodes.h"
#include "ConstMission.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "Random.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "GmSelectMission";
constexpr uint32_t kButtonStyle = uint32_t(kUiBtnBackground) | uint32_t(kFrStyleLayoutParent);
constexpr uint32_t kTextStyle = 0x80100;
constexpr uint32_t kNameFont = 8;
constexpr float kButtonMinWidth = 100;
constexpr float kOptionPanelHeight = 160;
// These are the fixed heights that OnMeasure reports for the option panel and for each entry.
constexpr float kEntryHeight = 100;

enum : uint32_t {
    kTextOk = 31436,
    kTextCancel = 24,
    kTextOptionLabel = 837,
    kTextRandomOption = 838,
    kTextRandomOptionDescription = 839,
    kTextRandomMapDescription = 840,
};


// Map 0 stands for the random entry. Its name and description come from the random texts, and any
// other id is looked up in the mission table, so it must be a row there.
uint32_t NameTextOf(uint32_t map) { return map ? ConstMissionGet(map)->nameId : kGmSelectMissionRandomName; }
uint32_t DescriptionTextOf(uint32_t map) {
    return map ? ConstMissionGet(map)->descriptionId : kTextRandomMapDescription;
}

// Clears every mouse flag through an all-bits mask. Entries use this on their children so the
// mouse is handled by the entry frame itself.
void ClearMouse(HFrame frame) { FrMouseSetFlags(frame, 0, 0xFFFFFFFFu); }

// A scrolling view of one markup text, mouse-transparent throughout.
HFrame MakeTextView(HFrame parent, uint32_t style, int32_t id, const uint16_t* text) {
    // The view's content is a markup text control created with the given text and no flags.
    const CtlViewChild content = {0, CtlTextMlProc, uintptr_t(text)};
    HFrame view = FrCreate(parent, style, id, CtlViewProc, uintptr_t(&content), nullptr);
    return view;
}

// The entry's hover and selection highlight, drawn while either is on: its
// user-data word holds bit 0 hovered and bit 1 selected.
constexpr uint32_t kHighlightLayers = 1;
// Hover and selection messages set or clear their bit and clear the content layer so it is drawn
// again. Paint adds an outline while either bit is on, in the selected colour when bit 1 is set
// even if the entry is also hovered. Paint and all other messages then go on to FrDefProc.
uintptr_t HighlightProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmMissionHighlightHover.code:
    case kGmMissionHighlightSelected.code: {
        const bool hover = m->code == kGmMissionHighlightHover.code;
        const uintptr_t bit = hover ? 1 : 2;
        const uint32_t on = hover ? FrWParam(kGmMissionHighlightHover, w) : FrWParam(kGmMissionHighlightSelected, w);
        *m->userData = on ? *m->userData | bit : *m->userData & ~bit;
        FrClearContentLayers(m->frame, kHighlightLayers);
        return 0;
    }
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        if ((p->layers & kHighlightLayers) && *m->userData)
            FrAddOutline(m->frame, p->own, (*m->userData & 2) ? 0xFFFFEAB8u : 0xFFA0A0A0u, 0, 0, nullptr);
        break;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

class CMissionEntryFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // create[0] is the map id, and it must be a row of the mission table. The child ids 0
        // highlight, 1 description, 2 name and 3 picture are the numbers that OnSizeChanged and
        // OnMouseEnterLeave look up.
        const uint32_t map = uint32_t(create[0]);
        ASSERT_AS(map < ConstMissionTable().Count(), kSource);
        HFrame highlight = FrCreate(frame, kFrStyleFillParent, 0, HighlightProc, 0, nullptr);
        // Priority -1 is given to the highlight, which fills the whole entry.
        FrSetPriority(highlight, -1);
        HFrame description = MakeTextView(frame, 0x20100, 1, TextEncodeString(DescriptionTextOf(map)));
        HFrame name = FrCreate(frame, kTextStyle, 2, CtlTextProc, uintptr_t(TextEncodeString(NameTextOf(map))), nullptr);
        FrSetFont(name, kNameFont);
        HFrame picture = FrCreate(frame, 0x100, 3, UiMissionImageProc, uintptr_t(&map), nullptr);
        for (HFrame child : {highlight, description, name, picture})
            ClearMouse(child);
        // The view's inner text frame is a separate frame, so its flags are cleared too.
        if (HFrame text = CtlViewGetContent(description))
            ClearMouse(text);
    }
    // Only button 0 counts. The frame handle is copied and checked after the first notice because
    // the handler may destroy the entry, and the double-click notice is sent only while it still
    // exists.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        const HFrame self = frame;
        FrNotify(self, kGmMissionEntryNotifyPressed);
        if (FrIsValid(self) && mouse->doubleClick)
            FrNotify(self, kGmMissionEntryNotifyDoubleClicked);
    }
    // Entering or leaving is forwarded to the highlight child as its hover bit.
    void OnMouseEnterLeave(uint32_t entered) override { FrSend(FrGetChild(frame, 0), kGmMissionHighlightHover, entered); }
    // The highlight covers the whole entry. The picture takes a full-height strip on the left, and
    // the rest is inset by g on the left and top and by f at the bottom. The name goes top-left,
    // then after one more font height the description takes the full width below. With f = 15, g =
    // ceil(7.5) = 8.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float f = FrGetFontHeight(frame), g = std::ceil(f * 0.5f);
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrRect whole = rest;
        FrDock(FrGetChild(frame, 0), kFrDockFullWidth | kFrDockFullHeight, &whole, nullptr);
        FrDock(FrGetChild(frame, 3), kFrDockLeft | kFrDockFullHeight | kFrDockCutWidth, &rest, nullptr);
        FrRectInset(kFrDockLeft, &rest, g);
        FrRectInset(kFrDockTop, &rest, g);
        FrRectInset(kFrDockBottom, &rest, f);
        FrDock(FrGetChild(frame, 2), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest, nullptr);
        FrRectInset(kFrDockTop, &rest, f);
        FrDock(FrGetChild(frame, 1), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        m->size->x = m->availableWidth;
        m->size->y = kEntryHeight;
    }
};

// The list's selection messages become the highlight's selected bit, 1 or 0. Other control codes
// are swallowed with 0, and everything else reaches the entry instance.
uintptr_t MissionEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        FrSend(FrGetChild(m->frame, 0), kGmMissionHighlightSelected,
               m->code == kCtlFrameListItemSelected.code ? 1u : 0u);
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CMissionEntryFrame>(m, w, l);
    }
}

class CMissionOptionFrame : public UiClassWindow {
public:
    Array<MissionOption> options{21};

    // The offered options are copied so the panel keeps its own list. Drop item 0 is the random
    // choice and item i is options[i - 1], labelled with field b. Item 0 starts selected and its
    // description is shown.
    void OnCreate(const uintptr_t* create) override {
        auto* given = reinterpret_cast<const Array<MissionOption>*>(create[0]);
        ASSERT_AS(given && given->Count(), kSource);
        for (const MissionOption& o : *given)
            *options.Grow(1) = o;
        HFrame drop = FrCreate(frame, kFrStyleLayoutParent, kGmMissionOptionChildDrop, CtlDropListProc, 0, nullptr);
        MakeTextView(frame, 0x20100, kGmMissionOptionChildDescription, nullptr);
        FrCreate(frame, kTextStyle, kGmMissionOptionChildLabel, CtlTextProc,
                 uintptr_t(TextEncodeString(kTextOptionLabel)), nullptr);
        HFrame name = FrCreate(frame, kTextStyle, kGmMissionOptionChildMapName, CtlTextProc, 0, nullptr);
        FrSetFont(name, kNameFont);
        CtlDropListNewItem item = {TextEncodeString(kTextRandomOption), 0};
        FrSend(drop, kCtlDropListAdd, &item);
        for (const MissionOption& o : options) {
            item.text = TextEncodeString(o.b);
            FrSend(drop, kCtlDropListAdd, &item);
        }
        FrSend(drop, kCtlDropListSelect, 0);
        ShowDescription(0);
    }
    // Index 0 shows the random description, and any other index shows field c of options[index -
    // 1], so index 2 reads options[1].c.
    void ShowDescription(uint32_t index) {
        uint32_t text = index == 0 ? kTextRandomOptionDescription : options[index - 1].c;
        FrSend(FrGetChild(frame, kGmMissionOptionChildDescription), kCtlTextMlSetText, TextEncodeString(text));
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmMissionOptionChildDrop && n->code == kCtlDropListNotifyChosen.code)
            ShowDescription(FrWParam(kCtlDropListNotifyChosen, n));
    }
    // An index of 0 or less picks an option at random by modulo, and anything else picks index -
    // 1. With three options and index 2 the result is options[1].a. OnCreate's assert keeps Count
    // non-zero, so the modulo has a divisor.
    void WriteValue(uint32_t* result) {
        ASSERT_AS(result, kSource);
        int32_t index = 0;
        FrSend(FrGetChild(frame, kGmMissionOptionChildDrop), kCtlDropListGetSelection, &index);
        uint32_t option = index <= 0 ? RandomU32() % options.Count() : uint32_t(index) - 1;
        *result = options[option].a;
    }
    void ShowMap(uint32_t map) {
        ASSERT_AS(map < ConstMissionTable().Count(), kSource);
        CtlTextSetText(FrGetChild(frame, kGmMissionOptionChildMapName), TextEncodeString(NameTextOf(map)));
    }
    // The map name is docked at the top after the outer insets. The label is centred in a strip
    // one font height tall at the bottom of what remains; if the rest spans y 40..140 and f is 16,
    // the strip is 124..140. The drop list and description are then moved right by the label's
    // width plus g, with the drop list on top and the description below it.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float f = FrGetFontHeight(frame), g = std::ceil(f * 0.5f);
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockLeft, &rest, g);
        FrRectInset(kFrDockTop, &rest, f);
        FrRectInset(kFrDockBottom, &rest, g);
        FrDock(FrGetChild(frame, kGmMissionOptionChildMapName), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rest,
               nullptr);
        FrRectInset(kFrDockLeft, &rest, g);
        FrRectInset(kFrDockTop, &rest, g);
        FrRect line = rest;
        line.y0 = std::max(line.y0, line.y1 - f);
        HFrame label = FrGetChild(frame, kGmMissionOptionChildLabel);
        FrDock(label, kFrDockLeft | kFrDockCentre | kFrDockCutWidth, &line, nullptr);
        Vec2 labelSize = {0, 0};
        FrGetMeasuredSize(&labelSize, label);
        FrRectInset(kFrDockLeft, &rest, labelSize.x + g);
        FrDock(FrGetChild(frame, kGmMissionOptionChildDrop), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rest,
               nullptr);
        FrRectInset(kFrDockLeft | kFrDockRight, &rest, g);
        FrRectInset(kFrDockTop, &rest, g);
        FrDock(FrGetChild(frame, kGmMissionOptionChildDescription), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight,
               &rest, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        m->size->x = m->availableWidth;
        m->size->y = kOptionPanelHeight;
    }
};

// GetValue writes through the pointer in lparam, and ShowMap takes the map from wparam. Other
// control codes are swallowed.
uintptr_t MissionOptionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmMissionOptionGetValue.code:
        UiCtlInstanceGetObject<CMissionOptionFrame>(m)->WriteValue(FrLParam(kGmMissionOptionGetValue, l));
        return 0;
    case kGmMissionOptionShowMap.code:
        UiCtlInstanceGetObject<CMissionOptionFrame>(m)->ShowMap(FrWParam(kGmMissionOptionShowMap, w));
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CMissionOptionFrame>(m, w, l);
    }
}

class CMissionSelectFrame : public UiClassWindow {
public:
    Array<uint32_t> maps{64};

    // List returns the frame list inside the view, not the view itself.
    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    HFrame List() const { return CtlViewGetContent(Child(kGmSelectMissionChildList)); }

    void OnCreate(const uintptr_t* create) override {
        // create[0] points at a pointer to the record. Both must be non-null and the record must
        // hold at least one map, and the map ids are copied.
        auto* pointer = reinterpret_cast<const MissionChoiceRecord* const*>(create[0]);
        ASSERT_AS(pointer && *pointer, kSource);
        const MissionChoiceRecord& record = **pointer;
        for (uint32_t map : record.values)
            *maps.Grow(1) = map;
        ASSERT_AS(maps.Count(), kSource);
        FrCreate(frame, kButtonStyle, kGmSelectMissionChildOk, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextOk)),
                 nullptr);
        FrCreate(frame, kButtonStyle, kGmSelectMissionChildCancel, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextCancel)), nullptr);
        const CtlViewChild content = {kCtlFrameListSelectNext | kCtlFrameListSelectFirst, CtlFrameListSelectProc, 0};
        // The list content is created with the select-next and select-first flags.
        FrCreate(frame, 0x20000, kGmSelectMissionChildList, CtlViewProc, uintptr_t(&content), nullptr);
        // The option panel receives the address of the record's triples and copies them in its own
        // OnCreate.
        FrCreate(frame, kFrStyleLayoutParent, kGmSelectMissionChildOptions, MissionOptionProc,
                 uintptr_t(&record.triples), nullptr);
        HFrame list = List();
        // Item id 0 with creation parameter 0 is the random entry. Every other item uses its map
        // id both as item id and as the entry's creation parameter, so the selection read back in
        // Confirm is a map id.
        CtlFrameListAddItem(list, 0, {0, MissionEntryProc, 0});
        for (uint32_t map : maps)
            CtlFrameListAddItem(list, int32_t(map), {0, MissionEntryProc, map});
        // Map 0 gives the panel the random name, matching the random entry, which is first in the
        // list.
        FrSend(Child(kGmSelectMissionChildOptions), kGmMissionOptionShowMap, 0u);
    }

    // A selection of 0 draws a map by modulo, so with 3 maps and a draw of 10 the result is
    // maps[1]. The option stays ~0u until the panel writes it. The window destroys itself only if
    // the parent's handler has not already destroyed it or begun to.
    void Confirm() {
        int32_t selected = 0;
        ASSERT_AS(CtlFrameListGetSelection(List(), &selected), kSource);
        MissionChoiceResult result = {uint32_t(selected), ~0u};
        if (selected == 0)
            result.map = maps[RandomU32() % maps.Count()];
        FrSend(Child(kGmSelectMissionChildOptions), kGmMissionOptionGetValue, {}, &result.option);
        const HFrame self = frame;
        FrNotify(self, kGmSelectMissionNotifyChosen, &result);
        if (FrIsValid(self) && !FrIsDestroying(self))
            FrDestroy(self);
    }

    // OK confirms, while Cancel destroys the window without notifying the parent. A new list
    // selection forwards its map id to the panel's name line. An entry's double-click, relayed by
    // the list as an item notice, clicks OK so that it takes the same path as pressing OK.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kGmSelectMissionChildOk:
            if (n->code == kCtlBtnNotifyClicked.code)
                Confirm();
            return;
        case kGmSelectMissionChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrDestroy(frame);
            return;
        case kGmSelectMissionChildList:
            if (n->code == kCtlFrameListNotifySelected.code)
                FrSend(Child(kGmSelectMissionChildOptions), kGmMissionOptionShowMap,
                       uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
            else if (n->code == kCtlFrameListNotifyItem.code &&
                     FrWParam(kCtlFrameListNotifyItem, n)->code == kGmMissionEntryNotifyDoubleClicked.code)
                FrSend(Child(kGmSelectMissionChildOk), kCtlBtnClick);
            return;
        default:
            return;
        }
    }

    // Cancel and then OK are docked along the bottom right, each at least kButtonMinWidth wide,
    // and h keeps the taller button's height. A fresh rectangle drops that height from the bottom.
    // The option panel takes its measured height above the buttons, and the list fills what is
    // left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        float h = 0;
        for (int32_t id : {kGmSelectMissionChildCancel, kGmSelectMissionChildOk}) {
            FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
            FrDock(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &size);
            h = std::max(h, size.outHeight);
        }
        FrRect fresh = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockBottom, &fresh, h);
        FrDock(Child(kGmSelectMissionChildOptions), kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &fresh,
               nullptr);
        FrDock(Child(kGmSelectMissionChildList), kFrDockFullWidth | kFrDockFullHeight, &fresh, nullptr);
    }
};

}  // namespace

// Control codes at or above kFrFirstControlCode are swallowed with 0, and everything else reaches
// the window instance.
uintptr_t GmSelectMissionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CMissionSelectFrame>(m, w, l);
}

bool GmSelectMissionCheckRecord(const MissionChoiceRecord* record, const char* caller) {
    // A null record, no maps and no options are each refused with a log line naming the missing
    // piece.
    if (!record || !record->values.Count() || !record->triples.Count()) {
        LogPrintfA(2, "%s(): a mission choice without %s", caller,
                   !record ? "a record" : !record->values.Count() ? "maps" : "options");
        return false;
    }
    // Every map id must be below the mission table's count, and the first one that is not is
    // logged and refused.
    for (uint32_t map : record->values)
        if (map >= ConstMissionTable().Count()) {
            LogPrintfA(2, "%s(): mission choice map %u has no row", caller, map);
            return false;
        }
    return true;
}
