/*
 * Builds one row of the match list from an observed match record and answers the list's messages
 * for that row. OnCreate reads the record passed as creation data. It creates an event line
 * (events 1 to 24 only), a title that names the teams, an icon from a shared image list, and a
 * selection highlight. ObGameEntryProc creates that shared image list on first use and closes it
 * after the last frame. It also turns the list's select and deselect codes into Selected and hands
 * the lower framework codes to the instance wrapper. Plain clicks notify the parent as a pick and
 * double clicks as an activation.
 */
#include "FrCodes.h"
#include "CtlFrameList.h"
#include "ObGameSelect.h"
#include "ObLocal.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "Handle.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <algorithm>

// One match row of the list: an icon, the event's line for the special
// events and a title that names the two teams.

namespace {

constexpr uint32_t kIconFile = 158156;
constexpr uint32_t kTextVersus = 835, kTextNoTeam = 834, kTextEmpty = 3;
constexpr uint32_t kEventFont = 7;
constexpr uint32_t kColourPlain = 0xFFF0F0F0, kColourSelected = 0xFFFFEAB8;
constexpr float kGap = 4;

// The icons of every row, while any row exists.
HFrameImageList s_icons;

// Returns 0 both when the child is missing and when it is already being destroyed, so callers can
// test one handle before sending to it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Falls back to the no-team text when the name pointer is null, its first code unit is zero, or
// TextIsValid rejects it.
const uint16_t* TeamName(const MsCliObservedTeam& team) {
    const auto* name = reinterpret_cast<const uint16_t*>(team.name);
    if (name && name[0] && TextIsValid(name))
        return name;
    return TextEncodeString(kTextNoTeam);
}

void SetColour(HFrame text, uint32_t colour) {
    if (text)
        FrSend(text, kCtlTextSetColour, &colour);
}

class CObGameEntry : public UiClassWindow {
public:
    // create[0] carries the address of the match record, which the category passes through
    // unchanged as the row's creation data.
    void OnCreate(const uintptr_t* create) override {
        const auto* match = reinterpret_cast<const MsCliObservedMatch*>(create[0]);
        ASSERT(match);
        const uint32_t event = ObMatchEvent(*match);
        // Only events 1 to 24 count as special: they get the event line, different create flags
        // for the title and the special-event layout name.
        const bool special = event >= 1 && event <= 24;
        if (special) {
            HFrame line = FrCreate(frame, 0xA0000, kObEntryChildEvent, CtlTextProc,
                                   uintptr_t(TextEncodeString(ObMatchEventText(event))), L"TxtEvent");
            FrSetFont(line, kEventFont);
        }
        const uint16_t* title = nullptr;
        // Team mode 2 names both teams, mode 1 names the first and puts the no-team text in the
        // second slot, and any other mode shows the empty text; for example mode 1 with team 0
        // named Red yields the versus text with Red and the no-team text as its two arguments.
        switch (ObMatchTeamMode(*match)) {
        case 2:
            title = TextEncodeStringArgs(kTextVersus, 10, TeamName(match->teams[0]), 11, TeamName(match->teams[1]), 0);
            break;
        case 1:
            title = TextEncodeStringArgs(kTextVersus, 10, TeamName(match->teams[0]), 11,
                                         TextEncodeString(kTextNoTeam), 0);
            break;
        default: title = TextEncodeString(kTextEmpty); break;
        }
        HFrame text = FrCreate(frame, special ? 0xA0000 : 0x20000, kObEntryChildTitle, CtlTextProc, uintptr_t(title),
                               L"TxtTitle");
        FrSend(text, kCtlTextSetEffects, 64);
        SetColour(text, kColourPlain);
        const uint32_t icon = ObMatchIcon(*match);
        // ObMatchIcon returns ~0u for no icon; a row also gets no icon while the shared image list
        // does not exist.
        if (icon != ~0u && s_icons) {
            FrCodePair pair = {uintptr_t(s_icons), icon};
            FrCreate(frame, 0, kObEntryChildIcon, CtlImageListProc, uintptr_t(&pair), L"Icon");
        }
        HFrame select = FrCreate(frame, 0, kObEntryChildSelect, GmCtlSelectionProc, 0, L"Select");
        FrSetPriority(select, -2);
        // Clears every mouse flag on each child that was actually created; the event and icon
        // children may be absent.
        for (int32_t id : {kObEntryChildEvent, kObEntryChildTitle, kObEntryChildIcon, kObEntryChildSelect})
            if (HFrame child = Live(frame, id))
                FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        FrSetLayoutName(frame, special ? L"ObGameEntry-SpecialEvent" : L"ObGameEntry");
    }
    // A press with any modifier held is ignored; otherwise a double click reports an activation
    // and a single click a pick.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (!mouse || mouse->modifiers)
            return;
        FrNotify(frame, mouse->doubleClick ? kObEntryNotifyActivated : kObEntryNotifyPicked);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        if (HFrame select = Live(frame, kObEntryChildSelect))
            FrSend(select, kGmSelectionSetFlagA, entered);
    }
    // The icon at the left, the event line above the title beside it.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The highlight docks over the whole client area. Then the rect is inset by a gap, the
        // fixed 24 by 24 icon takes a vertically centred strip on the left, another gap follows,
        // and the event line and title stack from the top of what remains.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame select = Live(frame, kObEntryChildSelect))
            FrDock(select, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockLeft, &rect, kGap);
        if (HFrame icon = Live(frame, kObEntryChildIcon)) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, 24, 24, 0, 0, 0, 0};
            FrDock(icon, kFrDockLeft | kFrDockCentre | kFrDockCutWidth, &rect, &size);
            FrRectInset(kFrDockLeft, &rect, kGap);
        }
        for (int32_t id : {kObEntryChildEvent, kObEntryChildTitle})
            if (HFrame text = Live(frame, id))
                FrDock(text, kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        float height = 0;
        // The text width is what is left after three gaps and the 24-wide icon, clamped at 0; for
        // example 200 available gives 200 - 12 - 24 = 164.
        const float width = std::max(m->availableWidth - 3 * kGap - 24, 0.0f);
        for (int32_t id : {kObEntryChildEvent, kObEntryChildTitle})
            if (HFrame text = Live(frame, id)) {
                Vec2 size = {0, 0};
                FrMeasure(&size, text, {width, 0});
                height += size.y;
            }
        *m->size = {m->availableWidth, std::max(height, 24.0f) + 2};
    }

    // Called on list selection changes: recolours the title and sets the highlight's second flag
    // to match.
    void Selected(bool on) {
        SetColour(Live(frame, kObEntryChildTitle), on ? kColourSelected : kColourPlain);
        if (HFrame select = Live(frame, kObEntryChildSelect))
            FrSend(select, kGmSelectionSetFlagB, on ? 1 : 0);
    }
};

}  // namespace

uintptr_t ObGameEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // The shared image list must not exist yet; it is cleared again at kFrCodeLastFrame so the
        // next first use passes this check.
        ASSERT(!s_icons);
        wchar_t name[4];
        FileIdToName(kIconFile, name);
        s_icons = FrImageListCreateFromTexture(19, 7, 0, {24, 24}, {256, 128}, name, 31);
        return 0;
    }
    case kFrCodeLastFrame.code:
        if (s_icons)
            HandleClose(s_icons);
        // Nulled after closing so rows created later see no list and skip their icon instead of
        // using a closed handle.
        s_icons = nullptr;
        return 0;
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        // Both selection codes go to Selected, with true only for the selected code.
        UiCtlInstanceGetObject<CObGameEntry>(m)->Selected(m->code == kCtlFrameListItemSelected.code);
        return 0;
    default:
        // Other control codes are answered with 0 and are not passed to the instance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CObGameEntry>(m, w, l);
    }
}
