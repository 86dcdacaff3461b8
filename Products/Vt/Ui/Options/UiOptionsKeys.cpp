/*
 * Lets the user bind entries of the key map to codes from a sorted list of names, working on an
 * array copied from PrGetKeyMap. The tab's index into that array is the code typed into the
 * capture box ("action"), and the value stored there is the list item's code ("key"). An entry
 * that holds its own index counts as unbound. The capture box's handler turns key presses into
 * picked codes and notifies the tab, and the tab stores the whole array with PrSetKeyMap after
 * every change. Each change also re-enables the buttons by comparing the array with the snapshot
 * taken at creation and with the built-in defaults.
 */
#include "UiOptionsKeys.h"
#include "FrCodes.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "ConstKey.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlList.h"
#include "CtlText.h"
#include "CtlTextSelectable.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "PrApi.h"
#include "TextApi.h"
#include <algorithm>
#include <cstring>

// The key-binding tab: a working copy of the key map that every change
// stores at once, a copy of the map as the tab found it for revert, and the
// built-in map for defaults.

namespace {

constexpr uint32_t kActions = kConstKeyMapCount;
constexpr uint32_t kNoAction = kConstKeyNone;  // can never be bound here
// Whole arrays of kActions entries are copied to and from the stored map, so the two counts must
// agree.
static_assert(uint32_t(kActions) == uint32_t(kFrKeyMapCount));

constexpr uint32_t kChildStyle = 0x100;
constexpr uint32_t kNameStyle = 0x40100;
constexpr uint32_t kBindStyle = 0x224102;
constexpr uint32_t kUnbindStyle = 0x220102;
constexpr uint32_t kResetStyle = 0x220100;
constexpr uint32_t kHeaderFont = 8;

// Margin inside the area below the header, and also the gap between the left list and the right
// column.
constexpr float kInset = 16;
constexpr float kColumnWidth = 162;  // at least
// Fixed width of all four buttons, which are right-aligned in the right column.
constexpr float kButtonWidth = 130;

enum : uint32_t {
    kTextNone = 1,
    kTextBind = 20,
    kTextUnbind = 21,
    kTextBinding = 164,  // {what the action is bound to}
    kTextUnbound = 165,
    kTextListLabel = 167,
    kTextActionLabel = 168,
    kTextBoundLabel = 169,
    kTextHeader = 38703,
    kTextDefaults = 41930,
    kTextRevert = 41982,
};


// The capture box's decode slot (0 is the edit's own hint).
constexpr uint32_t kCaptureSlot = 1;

// Key actions that belong to the capture box while it has the focus:
// Escape before any other taker, and the function keys whatever is held.
constexpr uint32_t kEscapeFlags = kFrKeyPreferred;
constexpr uint32_t kFunctionKeyFlags = kFrKeyAnyModifiers;

// Actions the box passes on while it holds a name (close, confirm, next
// control), and the one that clears it.
enum : uint32_t {
    kActionEscape = 9,
    kActionBackspace = 18,
    kActionEnter = 20,
    kActionTab = 22,
};

// OnCreate asserts this is zero and OnDestroy asserts it is one, so a second tab alive at once
// trips an assertion.
int32_t s_tabs;  // live key tabs

// Adapts the boolean result of CtlTextSelectableCompare to the list's int callback: 1 when it
// returns true, else 0.
int SortByName(HFrame a, HFrame b) { return CtlTextSelectableCompare(a, b) ? 1 : 0; }

// A nonzero edit length means the capture box is currently showing a picked name.
bool BoxHasText(HFrame box) {
    uint32_t length = 0;
    FrSend(box, kCtlEditGetLength, {}, &length);
    return length != 0;
}

// Gaining focus registers F1 through F12 (the loop assumes their codes are contiguous) and Escape,
// and losing it unregisters them. Unregistering must use the same flags as registering, so both
// paths share the constants.
void RegisterCaptureKeys(HFrame box, bool focused) {
    for (uint32_t code = kFrKeyF1; code <= kFrKeyF12; ++code) {
        if (focused)
            FrKeyRegister(box, code, kFunctionKeyFlags);
        else
            FrKeyUnregister(box, code, kFunctionKeyFlags);
    }
    if (focused)
        FrKeyRegister(box, kFrKeyEscape, kEscapeFlags);
    else
        FrKeyUnregister(box, kFrKeyEscape, kEscapeFlags);
}

class CKeyBindings : public UiClassWindow {
public:
    // Working map: index is the picked code, value is the list code bound to it, and a value equal
    // to its own index means unbound.
    uint32_t map[kActions] = {};
    // Snapshot taken in OnCreate; Revert copies it back, and the Revert button is enabled only
    // while map differs from it.
    uint32_t opened[kActions] = {};
    // -1 while nothing is picked; set by the capture box's notification and reset to -1 after Bind
    // or when Backspace clears the box.
    int32_t action = -1;
    // Meaningful only once keySelected is set by ShowKey.
    uint32_t key = 0;
    bool keySelected = false;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    // The frame list inside the scroll view, or 0 when the view does not exist.
    HFrame KeyList() const {
        HFrame view = Child(kUiOptionsKeysList);
        return view ? CtlViewGetContent(view) : 0;
    }

    // Both arrays are filled before Build, and the first item is selected only after Build has
    // created the list. The final Refresh sets the starting binding text and button states.
    void OnCreate(const uintptr_t*) override {
        ASSERT(s_tabs == 0);  // one key tab at a time
        ++s_tabs;
        memcpy(map, PrGetKeyMap(), sizeof map);
        memcpy(opened, map, sizeof opened);
        Build();
        FrSend(KeyList(), kCtlFrameListSelect, int32_t(kConstKeyButtonFirst));
        Refresh();
    }

    void OnDestroy() override {
        ASSERT(s_tabs == 1);
        --s_tabs;
    }

    // Creates every child under a fixed id that Child() looks up later. No positions are set here;
    // OnSizeChanged places them all.
    void Build() {
        HFrame f = frame;
        HFrame header = FrCreate(f, kChildStyle, kUiOptionsKeysHeader, CtlTextProc,
                                 uintptr_t(TextEncodeString(kTextHeader)), nullptr);
        FrSetFont(header, kHeaderFont);
        Label(kUiOptionsKeysListLabel, kTextListLabel);
        const CtlViewChild content = {0, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(f, kChildStyle | kCtlViewVScrollRight, kUiOptionsKeysList, UiCtlScrollViewProc,
                               uintptr_t(&content), nullptr);
        FrAddHandler(view, UiCtlPanelProc, 0);
        HFrame list = CtlViewGetContent(view);
        // Names arrive later than their items: each one is sorted into
        // place again when its name is known.
        FrSend(list, kCtlFrameListSetCompare, SortByName);
        // Each item's id is the code itself, so sorting by name never changes which code a
        // selection reports.
        for (uint32_t code = kConstKeyButtonFirst; code <= kConstKeyButtonLast; ++code)
            CtlFrameListAddItem(list, int32_t(code), {0, UiCtlSelectableProc, uintptr_t(ConstKeyGetName(code))});
        // Starts empty; ShowKey fills it with the selected code's name.
        FrCreate(f, kNameStyle, kUiOptionsKeysKeyName, CtlTextProc, 0, nullptr);
        Label(kUiOptionsKeysActionLabel, kTextActionLabel);
        // Starts empty; Refresh writes the picked code's binding here.
        FrCreate(f, kNameStyle, kUiOptionsKeysBinding, CtlTextProc, 0, nullptr);
        Label(kUiOptionsKeysBoundLabel, kTextBoundLabel);
        FrCreate(f, kChildStyle, kUiOptionsKeysBound, UiCtlListProc, 0, nullptr);
        HFrame box = FrCreate(f, kChildStyle, kUiOptionsKeysCapture, UiCtlEditProc, 0, nullptr);
        FrAddHandler(box, UiOptionsKeyCaptureProc, 0);
        Button(kUiOptionsKeysBind, kBindStyle, kTextBind);
        Button(kUiOptionsKeysUnbind, kUnbindStyle, kTextUnbind);
        Button(kUiOptionsKeysDefaults, kResetStyle, kTextDefaults);
        Button(kUiOptionsKeysRevert, kResetStyle, kTextRevert);
        // Revert starts disabled because map equals opened at this point.
        FrEnable(Child(kUiOptionsKeysRevert), 0);
    }
    void Label(int32_t id, uint32_t textId) {
        FrCreate(frame, kChildStyle, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), nullptr);
    }
    void Button(int32_t id, uint32_t style, uint32_t textId) {
        FrCreate(frame, style, id, UiCtlButtonProc, uintptr_t(TextEncodeString(textId)), nullptr);
    }

    // The list of actions bound to the selected key, from the working map.
    void FillBound() {
        // Rebuilds the bound list from scratch. Clearing drops any row selection, so Unbind is
        // disabled to match.
        HFrame list = Child(kUiOptionsKeysBound);
        FrSend(list, kCtlListClear);
        if (keySelected)
            for (uint32_t a = 0; a < kActions; ++a)
                if (map[a] == key)
                    AddBound(a);
        FrEnable(Child(kUiOptionsKeysUnbind), 0);
    }
    // The tag keeps the map index on the row so Unbind can recover which entry to reset.
    void AddBound(uint32_t a) {
        CtlListCell cell = {};
        cell.flags = kCtlListCellText | kCtlListCellTag;
        cell.text = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(ConstKeyGetName(a)));
        cell.tag = a;
        FrSend(Child(kUiOptionsKeysBound), kCtlListAddRow, &cell);
    }

    // Called from the list's selection notification; the bound rows and button states depend on
    // the new key, so both are refreshed.
    void ShowKey(uint32_t code) {
        key = code;
        keySelected = true;
        FrSend(Child(kUiOptionsKeysKeyName), kCtlTextSetEncoded, ConstKeyGetButtonName(code));
        FillBound();
        Refresh();
    }

    // The binding text and which buttons can act.
    void Refresh() {
        const uint16_t* binding = TextEncodeString(kTextNone);
        if (action >= 0) {
            const uint32_t bound = map[action];
            // For example, picked code 5 with map[5] == 5 shows the unbound text, while map[5] ==
            // 40 shows the name of code 40.
            const uint16_t* what = bound == uint32_t(action) ? TextEncodeString(kTextUnbound) : ConstKeyGetName(bound);
            binding = TextEncodeStringArgs(kTextBinding, 10, what, 0);
        }
        FrSend(Child(kUiOptionsKeysBinding), kCtlTextSetEncoded, binding);
        // Bind needs a picked code other than kNoAction and a selected key. It also needs
        // map[action] to differ from key, which stops Bind from adding a second row for an entry
        // already listed.
        const bool canBind = action >= 0 && uint32_t(action) != kNoAction && keySelected && map[action] != key;
        FrEnable(Child(kUiOptionsKeysBind), canBind);
        // Both comparisons cover the whole array, so any single differing entry enables the
        // button.
        FrEnable(Child(kUiOptionsKeysRevert), memcmp(map, opened, sizeof map) != 0);
        FrEnable(Child(kUiOptionsKeysDefaults), memcmp(map, ConstKeyGetDefaultMap(), sizeof map) != 0);
    }

    // Every change is written out at once; no separate apply step exists.
    void Store() { PrSetKeyMap(kActions, map); }

    // Only the new row is appended instead of refilling, because the bound list shows just the
    // selected key and canBind guaranteed the entry was not already listed under it. Clearing the
    // box and resetting action disables Bind until another code is picked.
    void Bind() {
        ASSERT(keySelected);
        ASSERT(uint32_t(action) < kActions);
        map[action] = key;
        AddBound(uint32_t(action));
        CtlEditSetText(Child(kUiOptionsKeysCapture), L"");
        action = -1;
        Store();
        Refresh();
    }

    // Unbind is enabled only while a row is selected, which the assertion relies on. The row's tag
    // names the entry, and setting the entry to its own index marks it unbound.
    void Unbind() {
        HFrame list = Child(kUiOptionsKeysBound);
        int32_t row = -1;
        FrSend(list, kCtlListGetSelection, &row);
        ASSERT(row >= 0);
        CtlListCell cell = {};
        cell.flags = kCtlListCellTag;
        cell.row = row;
        FrSend(list, kCtlListGetCell, &cell);
        ASSERT(cell.tag < kActions);
        map[cell.tag] = cell.tag;
        FrSend(list, kCtlListRemoveRow, row);
        Refresh();
        Store();
    }

    // Used by both Defaults and Revert; the bound list is rebuilt because any entry may have
    // changed.
    void Replace(const uint32_t* from) {
        memcpy(map, from, sizeof map);
        FillBound();
        Refresh();
        Store();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kUiOptionsKeysList:
            if (n->code == kCtlFrameListNotifySelected.code) {
                ShowKey(FrWParam(kCtlFrameListNotifySelected, n));
            } else if (n->code == kCtlFrameListNotifyItem.code) {
                auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                // Completes the re-sorting described in Build: an item is moved into place once
                // its decoded name is known.
                if (note->code == kCtlRowNotifyDecoded.code)
                    FrSend(KeyList(), kCtlFrameListSortItem, note->childId);
            }
            break;
        case kUiOptionsKeysBound:
            if (n->code == kCtlListNotifySelected.code)
                FrEnable(Child(kUiOptionsKeysUnbind), FrWParam(kCtlListNotifySelected, n) != -1);
            break;
        case kUiOptionsKeysCapture:
            if (n->code == kUiOptionsKeysNotifyPicked.code) {
                // The value is -1 when Backspace cleared the box, which returns the tab to having
                // nothing picked.
                action = FrWParam(kUiOptionsKeysNotifyPicked, n);
                Refresh();
            }
            break;
        case kUiOptionsKeysBind:
            if (n->code == kCtlBtnNotifyClicked.code)
                Bind();
            break;
        case kUiOptionsKeysUnbind:
            if (n->code == kCtlBtnNotifyClicked.code)
                Unbind();
            break;
        case kUiOptionsKeysDefaults:
            if (n->code == kCtlBtnNotifyClicked.code)
                Replace(ConstKeyGetDefaultMap());
            break;
        case kUiOptionsKeysRevert:
            if (n->code == kCtlBtnNotifyClicked.code)
                Replace(opened);
            break;
        default:
            break;
        }
    }

    // The header across the top; below it, inset, a right column of the
    // action's controls with the buttons at its foot, and the key list with
    // its label and the key's name on the left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Y grows upward here: the header is placed at clientHeight minus its measured height, and
        // the other children are stacked down from below it.
        const float font = FrGetFontHeight(frame);
        float top = r->clientHeight;
        if (HFrame header = Child(kUiOptionsKeysHeader)) {
            Vec2 size = {0, 0};
            FrMeasure(&size, header, {r->clientWidth, 0});
            top -= size.y;
            FrSetRect(header, {0, top}, {r->clientWidth, size.y});
        }
        FrRect rest = {kInset, kInset, r->clientWidth - kInset, top - kInset};
        // When the client area is smaller than the margins, only the header is placed and the
        // other children keep their old rectangles.
        if (rest.x1 < rest.x0 || rest.y1 < rest.y0)
            return;
        // The column is as wide as the widest of three texts measured without limit, but never
        // below kColumnWidth or above the inset width. For example, widths 120, 180 and 150 give
        // 180, which a 150-wide area cuts to 150.
        float column = kColumnWidth;
        for (int32_t id : {kUiOptionsKeysBoundLabel, kUiOptionsKeysBinding, kUiOptionsKeysActionLabel}) {
            Vec2 size = {0, 0};
            FrMeasure(&size, Child(id), {0, 0});
            column = std::max(column, size.x);
        }
        column = std::min(column, rest.x1 - rest.x0);
        const float x = rest.x1 - column;
        const float buttonX = rest.x1 - kButtonWidth;
        float bottom = rest.y0;
        auto stackUp = [&](int32_t id) {
            Vec2 size = {0, 0};
            FrMeasure(&size, Child(id), {kButtonWidth, 0});
            FrSetRect(Child(id), {buttonX, bottom}, {kButtonWidth, size.y});
            bottom += size.y;
        };
        // Stacked from the bottom margin upward: Revert, Defaults, a half-line gap, Unbind, Bind,
        // then another half-line gap.
        stackUp(kUiOptionsKeysRevert);
        stackUp(kUiOptionsKeysDefaults);
        bottom += font * 0.5f;
        stackUp(kUiOptionsKeysUnbind);
        stackUp(kUiOptionsKeysBind);
        bottom += font * 0.5f;
        // Stacked from the top margin downward; a negative height means measure the control at the
        // column width.
        float y = rest.y1;
        auto stackDown = [&](int32_t id, float height) {
            if (height < 0) {
                Vec2 size = {0, 0};
                FrMeasure(&size, Child(id), {column, 0});
                height = size.y;
            }
            y -= height;
            FrSetRect(Child(id), {x, y}, {column, height});
        };
        stackDown(kUiOptionsKeysBoundLabel, -1);
        stackDown(kUiOptionsKeysBinding, font * 2.5f);
        stackDown(kUiOptionsKeysCapture, -1);
        stackDown(kUiOptionsKeysActionLabel, -1);
        // The bound list fills the space between the button stack and the lowest control stacked
        // from the top, and its height never goes below zero.
        FrSetRect(Child(kUiOptionsKeysBound), {x, bottom}, {column, std::max(0.0f, y - bottom)});
        // Width left of the column minus one inset gap; for example, rest.x0 = 16 and x = 300 give
        // 268.
        const float left = std::max(0.0f, x - kInset - rest.x0);
        y = rest.y1;
        auto leftDown = [&](int32_t id, float height) {
            if (height < 0) {
                Vec2 size = {0, 0};
                FrMeasure(&size, Child(id), {left, 0});
                height = size.y;
            }
            y -= height;
            FrSetRect(Child(id), {rest.x0, y}, {left, height});
        };
        leftDown(kUiOptionsKeysListLabel, -1);
        leftDown(kUiOptionsKeysKeyName, font * 4.5f);
        // The key list takes all remaining height down to the bottom margin.
        FrSetRect(Child(kUiOptionsKeysList), {rest.x0, rest.y0}, {left, std::max(0.0f, y - rest.y0)});
    }
};

}  // namespace

uintptr_t UiOptionsKeysProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return UiCtlInstance<CKeyBindings>(m, w, l);
}

// Added on top of the capture edit's own handler. Returning 0 consumes a message, while break
// passes it on to FrDefProc.
uintptr_t UiOptionsKeyCaptureProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Swallowing characters means the box's text changes only through the decode slot and the
    // Backspace clear below.
    case kFrCodeChar.code:
        return 0;  // nothing can be typed
    case kFrCodeTextDecoded.code: {
        auto* decoded = FrWParam(kFrCodeTextDecoded, w);
        // Other slots, such as the edit's hint, go on to default handling.
        if (decoded->slot != kCaptureSlot)
            break;
        CtlEditSetText(m->frame, decoded->text);
        return 0;
    }
    case kFrCodeFocus.code:
        // Focus messages still fall through to default handling after the keys are registered or
        // released.
        RegisterCaptureKeys(m->frame, w != 0);
        break;
    case kFrCodeKeyDown.code: {
        const uint32_t k = FrWParam(kFrCodeKeyDown, w)->code;
        if (k == kNoAction)
            return 0;
        const bool hasText = BoxHasText(m->frame);
        // While a name is shown, Escape, Enter and Tab keep their normal roles. While the box is
        // empty, they are captured as codes like any other key.
        if (hasText && (k == kActionEscape || k == kActionEnter || k == kActionTab))
            break;
        // Backspace clears a shown name and un-picks the code; in an empty box it is captured as a
        // code.
        if (hasText && k == kActionBackspace) {
            CtlEditSetText(m->frame, L"");
            FrNotify(m->frame, kUiOptionsKeysNotifyPicked, -1);
            return 0;
        }
        // The key routing may deliver a code beyond the map (a key nothing
        // names): it can be neither shown nor bound.
        if (k >= kActions) {
            LogPrintfA(2, "UiOptionsKeyCaptureProc(): key code %u has no entry in the key map", k);
            return 0;
        }
        // The name appears when the decoded text returns through the slot case above. The
        // notification lets the tab show the code's current binding.
        FrDecodeText(m->frame, ConstKeyGetName(k), kCaptureSlot);
        FrNotify(m->frame, kUiOptionsKeysNotifyPicked, int32_t(k));
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
