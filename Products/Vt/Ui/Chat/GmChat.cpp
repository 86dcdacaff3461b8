/*
 * Runs the chat window. GmChatProc keeps a GmChatWindow in the frame's user data, creates the
 * state button, the message and name edits, the filter panel, the log and the tab page control,
 * and routes key, child and broadcast messages to them. GmChatSetState is the only path between
 * the log-only, input and full states: it shows and hides the children, swaps the window's state
 * handler, and stores the state and tab in preferences. The tab control is rebuilt, with tabs
 * disabled by map entry and guild membership, when the guild or watched preference flags change.
 * Every outside call goes through s_services, which tests can replace.
 */
#include "FrCodes.h"
#include "GmChatLocal.h"
#include "AcctCliApi.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "ChCliQuery.h"
#include "CommCli.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlEditAuto.h"
#include "CtlPage.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "File.h"
#include "FrForm.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "Handle.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GcApi.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include "Time.h"
#include "UiApi.h"
#include "UiCtlLook.h"
#include "UiCtlButton.h"
#include "UiCtlEdit.h"
#include "UiCtlSmall.h"
#include "EdError.h"
#include <iterator>

namespace {

// A label id meaning "no label". GmChatTabLabel returns it for an unknown tab, and strip rows use
// it where a tab has no map-entry label.
constexpr uint32_t kTextNone = 100298;
// The channel flag value for a channel with no hide flag. GmChatIsChannelHidden never hides such a
// channel, and the filter panel asserts it never toggles one.
constexpr uint32_t kFlagNone = 93;

struct TabRow {
    uint32_t channel;
    wchar_t prefix;
    uint32_t key;
};
// Indexed by tab. GmChatTabChannel, GmChatChannelPrefix, GmChatTabKey and GmChatKeyTab all read
// this table; for example tab 2 is channel 9 with prefix '@' and key 50, and GmChatKeyTab(50)
// returns 2.
const TabRow kTabs[kGmChatTabCount] = {
    {3, L'!', 49}, {0, L'%', 53}, {9, L'@', 50}, {11, L'#', 51}, {12, L'$', 52}, {14, L'"', 3},
};

// Bits of StripRow::gating. kGateMapEntry disables the tab while the map-entry flag is set, and
// kGateGuild disables it while the window has no guild.
enum : uint32_t { kGateMapEntry = 1, kGateGuild = 2 };

// The strip's order.
struct StripRow {
    uint32_t tab;
    uint32_t gating;
    // The indexes that GmChatProc watches on kPrEvtFlagChanged to rebuild the strip, 4 and 7 to
    // 10, are this column's values other than kFlagNone.
    uint32_t hideFlag;
    uint32_t label;
    uint32_t mapEntryLabel;
};
// Pages are added in this order. With the map-entry flag set and no guild, tabs 0 and 4 (map
// entry) and tabs 2 and 1 (guild) are disabled, which leaves tabs 3 and 5.
const StripRow kStrip[kGmChatTabCount] = {
    {0, kGateMapEntry, 8, 722, kTextNone}, {2, kGateGuild, 7, 723, kTextNone}, {3, 0, 9, 725, 724},
    {4, kGateMapEntry, 10, 726, kTextNone}, {1, kGateGuild, 4, 16194, kTextNone}, {5, 0, kFlagNone, 727, kTextNone},
};

struct FilterRow {
    uint32_t channel;
    uint32_t label;
    uint32_t mapEntryLabel;
};
// Indexed by the filter checkbox's child id. Only row 2 has a different map-entry label (719
// instead of 720).
const FilterRow kFilters[6] = {{3, 718, 718}, {9, 717, 717}, {11, 720, 719}, {12, 721, 721}, {0, 27504, 27504},
                               {6, 716, 716}};

struct ColourRow {
    uint32_t text;
    uint32_t name;
};
// Indexed by channel: text colour, then name colour. Any channel of 15 or higher gets kColourOther
// for both.
const ColourRow kColours[] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr uint32_t kColourOther = 0xFFCCCCCC;

// ---- Services ----------------------------------------------------------------

int32_t RealTerritory() { return GcGetTerritory(); }
void RealFilter(wchar_t* text, uint32_t level) { CtFilterText(text, int32_t(level)); }
// Returns 0 when nothing is selected, and otherwise the selected or automatic target.
uint32_t RealSelected() { return AvGetSelected() ? AvGetSelectedOrAuto() : 0; }
void RealSend(const wchar_t* line, uint32_t target) { CommSendChat(line, target); }
void RealOpenUrl(const char* address) { UiRequestUrl(address); }
void RealShow(uint32_t channel, const uint16_t* text) { CommCliShowMessage(channel, text); }
uint64_t RealFileTime() { return TimeGetFileTime(); }
// Returns 0 when no player has that name, the player has no agent, or the agent has no view.
uint32_t RealPlayerAgent(const wchar_t* name) {
    uint32_t player = ChCliFindPlayerByName(name);
    if (!player)
        return 0;
    AgentId agent = ChCliGetPlayerAgentId(player);
    return agent && AvHasView(agent) ? agent : 0;
}
// Focus is taken off every frame before the agent is selected.
void RealSelect(uint32_t agent) {
    FrSetFocus(0);
    AvSelectAgent(agent);
}

// The character library keeps the encoded name in a wide string.
const uint16_t* RealPlayerName(uint32_t player) {
    return reinterpret_cast<const uint16_t*>(ChCliGetPlayerName(player));
}

// The fields are filled by position, so this order must match the field order of GmChatServices.
const GmChatServices kReal = {
    MsCliGetMapEntryFlag, MsCliGetMissionMap, MsCliIsDebugEnabled, MsCliIsChatRuleMet, RealTerritory,
    PrGetFlag, PrSetFlag, PrGetNumber, PrSetNumber, PrGetChatFilterLevel, RealFilter, AcctCliTemplateCodeType,
    RealSelected, RealSend, RealOpenUrl, RealShow, CtDumpChatLog, FrIsKeyDown, RealFileTime, RealPlayerAgent,
    RealSelect, RealPlayerName,
};
const GmChatServices* s_services = &kReal;

// ---- Paint and hit handler of states 0 and 2 -----------------------------------

uintptr_t GmChatStateProcLog(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    // GmChatSetState installs this in every state except full. It returns before the default for
    // paint, and writes 0 as the result of both hit tests instead of the default's answer.
    switch (message->code) {
    case kFrCodePaint.code:
        return 0;
    case kFrCodeHitClient.code:
    case kFrCodeHitFrame.code:
        *FrWParam(kFrCodeHitFrame, wparam)->result = 0;
        return 0;
    default:
        return FrDefProc(message, wparam, lparam);
    }
}

// ---- State button ---------------------------------------------------------------

struct StateButton {
    uint32_t state;
    HFrameImageList images;
};

// Two cells: the log-only state, and the states that show the input.
uintptr_t GmChatBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    // Messages that carry no frame go to the default without touching the user data.
    if (!message->frame)
        return FrDefProc(message, wparam, lparam);
    auto* button = reinterpret_cast<StateButton*>(*message->userData);
    switch (message->code) {
    case kFrCodeCreate.code: {
        wchar_t name[8];
        FileIdToName(143014, name);
        // The image list has two cells: cell 0 for the log-only state and cell 1 for the states
        // that show the input.
        button = new StateButton{kGmChatStateUnset,
                                 FrImageListCreateFromTexture(2, 7, 0x12, {40, 32}, {64, 64}, name, 2)};
        *message->userData = uintptr_t(button);
        return FrDefProc(message, wparam, lparam);
    }
    case kFrCodeDestroy.code:
        if (button) {
            HandleCloseIfSet(button->images);
            delete button;
        }
        *message->userData = 0;
        return FrDefProc(message, wparam, lparam);
    default:
        break;
    }
    // Messages that come before creation or after destruction fall to the default.
    if (!button)
        return FrDefProc(message, wparam, lparam);
    switch (message->code) {
    case kGmChatBtnSetState.code:
        // Content is cleared only on a real change, so the cell is drawn again only when the state
        // differs.
        if (button->state != FrWParam(kGmChatBtnSetState, wparam)) {
            button->state = FrWParam(kGmChatBtnSetState, wparam);
            FrClearContent(message->frame);
        }
        return 0;
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, wparam);
        // Nothing is drawn while the state is unset, and only on the layer with bit 0x20.
        if (button->state != kGmChatStateUnset && (paint->layers & 0x20))
            FrAddImageListImage(message->frame, paint->own, button->images,
                                button->state == kGmChatStateLog ? 0 : 1, 5, nullptr);
        return FrDefProc(message, wparam, lparam);
    }
    // Box requests and insets return 0 without reaching the default.
    case kFrCodeBoxRequest.code:
    case kFrCodeInsets.code:
        return 0;
    default:
        return FrDefProc(message, wparam, lparam);
    }
}

// ---- Tab strip --------------------------------------------------------------------

uintptr_t GmChatTabBtnProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (message->code == kFrCodeInsets.code)
        return 0;
    // The nine-grid goes on layer bit 0x1, and the default paint then runs on top of it. This
    // procedure reaches the tabs through GmChatPageProc's page metrics.
    if (message->code == kFrCodePaint.code) {
        auto* paint = FrWParam(kFrCodePaint, wparam);
        if (paint->layers & 0x1) {
            wchar_t name[8];
            FileIdToName(134756, name);
            FrAddNineGridDefault(message->frame, paint->own, name, FrTexels{32, 32}, 0, 0, 0, nullptr);
        }
    }
    return FrDefProc(message, wparam, lparam);
}

// Runs on top of UiCtlPageProc. The user data holds the chat state last sent with
// kGmChatPageSetState, starting unset.
uintptr_t GmChatPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    switch (message->code) {
    case kFrCodeCreate.code:
        FrMouseSetFlags(message->frame, 0, ~0u);
        *message->userData = kGmChatStateUnset;
        return FrDefProc(message, wparam, lparam);
    case kFrCodeDestroy.code:
        *message->userData = 0;
        return FrDefProc(message, wparam, lparam);
    case kGmChatPageSetState.code:
        // As with the state button, content is cleared only when the state changes.
        if (*message->userData != FrWParam(kGmChatPageSetState, wparam)) {
            *message->userData = FrWParam(kGmChatPageSetState, wparam);
            FrClearContent(message->frame);
        }
        return 0;
    case kCtlPageMetrics.code: {
        // The default fills in the metrics first, and then only the tab procedure is replaced.
        uintptr_t result = FrDefProc(message, wparam, lparam);
        FrLParam(kCtlPageMetrics, lparam)->tabProc = GmChatTabBtnProc;
        return result;
    }
    default:
        return FrDefProc(message, wparam, lparam);
    }
}

// The strip's pages are empty: the tabs alone choose the channel.
uintptr_t GmChatEmptyPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    return FrDefProc(message, wparam, lparam);
}

// ---- Filter panel --------------------------------------------------------------------

uintptr_t GmChatFiltersProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    (void)lparam;
    switch (message->code) {
    case kFrCodeCreate.code: {
        uint32_t mapEntry = s_services->mapEntryFlag();
        // Checkboxes are created from id 5 down to 0. Each starts checked when its channel is not
        // hidden.
        for (int32_t id = 5; id >= 0; --id) {
            const FilterRow& row = kFilters[id];
            const uint16_t* caption = TextEncodeString(GmChatFilterLabel(uint32_t(id), mapEntry));
            HFrame button = FrCreate(message->frame, kCtlBtnCheckBox, id, UiCtlButtonProc, uintptr_t(caption), nullptr);
            if (!GmChatIsChannelHidden(row.channel))
                FrSend(button, kCtlBtnSetChecked, 1);
        }
        return 0;
    }
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        // Only the six checkbox ids, and only checked or unchecked notices, change a flag.
        if (notify->childId < 0 || notify->childId >= 6)
            return 0;
        if (notify->code != kCtlBtnNotifyChecked.code && notify->code != kCtlBtnNotifyUnchecked.code)
            return 0;
        uint32_t flag = CtChatLogGetChannelFlag(kFilters[notify->childId].channel);
        ASSERT(flag != kFlagNone);
        // Checked stores 0 and unchecked stores 1, matching GmChatIsChannelHidden, which treats a
        // non-zero flag as hidden.
        s_services->setFlag(flag, notify->code == kCtlBtnNotifyChecked.code ? 0 : 1);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        FrRect rect = {0, 0, laid->clientWidth, laid->clientHeight};
        // Each checkbox gets a fixed width of a sixth of the client width and is docked left,
        // cutting that width from rect so they line up left to right. A width of 605 gives 100
        // each and leaves 5 unused.
        for (int32_t id = 0; id < 6; ++id) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, laid->clientWidth / 6, laid->clientHeight, 0, 0, 0, 0};
            if (HFrame button = FrGetChild(message->frame, id))
                FrDock(button, kFrDockLeft | kFrDockTop | kFrDockCutWidth, &rect, &size);
        }
        return 0;
    }
    default:
        // Unknown messages return 0 and never reach the default procedure.
        return 0;
    }
}

// ---- Tabs ---------------------------------------------------------------------------

HFrame Tabs(const GmChatWindow* chat) { return GmChatChild(chat, kGmChatChildTabs); }

// Returns the requested tab if it is enabled, otherwise the first enabled tab. If none is enabled
// it asserts and returns 0.
uint32_t GmChatFindUsableTab(GmChatWindow* chat, uint32_t tab) {
    if (tab < kGmChatTabCount && GmChatIsTabEnabled(chat, tab))
        return tab;
    for (uint32_t t = 0; t < kGmChatTabCount; ++t)
        if (GmChatIsTabEnabled(chat, t))
            return t;
    ASSERT(!"no usable chat tab");
    return 0;
}

void GmChatBuildTabs(GmChatWindow* chat) {
    // With no old control, the new one starts shown and no page is carried over.
    int32_t page = kGmChatTabNone;
    int shown = 1;
    // The old control's selected page and visibility are read before it is destroyed, so a rebuild
    // keeps both.
    if (HFrame old = Tabs(chat)) {
        FrSend(old, kCtlPageGetCurrent, {}, &page);
        shown = FrIsShown(old);
        FrDestroy(old);
    }
    // The product's page control: its row metrics (a taller row, its left
    // inset, tabs side by side) with the chat's own tab look on top.
    HFrame tabs = FrCreate(chat->frame, 0, kGmChatChildTabs, UiCtlPageProc, 0, L"Tabs");
    FrAddHandler(tabs, GmChatPageProc, 0);
    FrSetPriority(tabs, -1);
    FrSetLayoutName(chat->frame, L"GmChat");
    uint32_t mapEntry = s_services->mapEntryFlag();
    for (const StripRow& row : kStrip) {
        CtlPageAddPage(tabs, TextEncodeString(GmChatTabLabel(row.tab, mapEntry)), 0, int32_t(row.tab), GmChatEmptyPageProc, 0);
        // Every tab is added first and the gated ones are then disabled, so page ids always equal
        // tab numbers.
        if (((row.gating & kGateMapEntry) && mapEntry) || ((row.gating & kGateGuild) && !chat->guild))
            FrSend(tabs, kCtlPageDisableTab, row.tab);
    }
    // The old page is selected again only if it is still enabled after the rebuild.
    if (page >= 0 && page < int32_t(kGmChatTabCount) && GmChatIsTabEnabled(chat, uint32_t(page)))
        FrSend(tabs, kCtlPageSelect, page);
    FrShow(tabs, shown);
    // During GmChatCreate the state is still unset, so this is skipped there. Later rebuilds move
    // the window to a usable tab through GmChatSetState.
    if (chat->state != kGmChatStateUnset)
        GmChatSetState(chat, chat->state, int32_t(GmChatFindUsableTab(chat, uint32_t(chat->tab))));
}

// ---- Creation -------------------------------------------------------------------------

void GmChatCreate(GmChatWindow* chat) {
    HFrame frame = chat->frame;
    HFrame button = FrCreate(frame, 0x10000, kGmChatChildButton, UiCtlButtonProc, 0, L"BtnStateSwitch");
    FrAddHandler(button, GmChatBtnProc, 0);
    HFrame message = FrCreate(frame, 0x2020000, kGmChatChildMessage, UiCtlEditProc, 0, L"EditMessage");
    HFrame name = FrCreate(frame, 0x492E000, kGmChatChildName, UiAutoCompleteEditProc, 0, L"EditName");
    FrCreate(frame, 0, kGmChatChildFilters, GmChatFiltersProc, 0, L"Filters");
    HFrame log = FrCreate(frame, kFrStyleHidden, kGmChatChildLog, GmChatLogProc, 0, L"Log");
    FrSetPriority(log, -1);
    FrAddHandler(message, GmChatEditHandler, 0);
    FrAddHandler(name, GmChatEditHandler, 0);
    // The name edit accepts one more than kGmChatNameMax, and the stored buffer below has room for
    // that plus the terminator.
    FrSend(name, kCtlEditSetMaximum, kGmChatNameMax + 1);
    FrSend(name, kCtlEditSetHint, TextEncodeString(730));
    FrSetLayoutName(frame, L"GmChat");

    GmChatRestoreInput(chat);
    GmChatBuildTabs(chat);

    // The entry GmChatSetState swaps sits on top of the window's own.
    chat->stateHandler = FrAddHandler(frame, nullptr, 0);

    uint32_t state = s_services->getNumber(kGmChatPrefState);
    // A stored state that is out of range falls back to log-only.
    if (state >= kGmChatStateUnset)
        state = kGmChatStateLog;
    uint32_t tab = s_services->getNumber(kGmChatPrefTab);
    wchar_t stored[kGmChatNameMax + 2];
    CtlEditGetText(name, stored, uint32_t(std::size(stored)));
    // The whisper tab is not restored while no name is stored, because it would open on an empty
    // name; tab 0 is used instead.
    if (tab == kGmChatTabWhisper && !stored[0])
        tab = 0;
    tab = GmChatFindUsableTab(chat, tab);
    // While the hint is active, a log-only start is raised to the input state.
    if (state == kGmChatStateLog && GmChatIsHintActive())
        state = kGmChatStateInput;
    // Since the window starts unset with no tab, this first call always applies. It stores the
    // state, but not the tab, because the stored tab is kGmChatTabNone.
    GmChatSetState(chat, int32_t(state), int32_t(tab));

    Array<uint16_t> names(64);
    CtGetNameCompletions(&names);
    // An empty completion list is passed as null data with a count of 0.
    CtlEditAutoSuggestions suggestions = {names.Count() ? names.Data() : nullptr, 0, names.Count()};
    FrSend(name, kCtlEditAutoSetSuggestions, &suggestions);
    names.Free();

    // Each tab key is registered with shift needed, while the command action accepts any
    // modifiers.
    for (int32_t n = 5; n >= 0; --n)
        FrKeyRegister(frame, GmChatTabKey(uint32_t(n)), kFrKeyNeedShift);
    FrKeyRegister(frame, kGmChatCommandAction, kFrKeyAnyModifiers);
    for (uint32_t code : std::initializer_list<uint32_t>{kCtEventNameCompletions.code, kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kPrEvtFlagChanged.code,
                          kGmChatEvtInsertText.code})
        FrRegisterBroadcast(frame, code);
}

void OnChildNotify(GmChatWindow* chat, const FrNotifyRecord* notify) {
    switch (notify->childId) {
    case kGmChatChildButton:
        // The button toggles between log-only and full; from the input state it goes to log-only.
        if (notify->code == kCtlBtnNotifyClicked.code)
            GmChatSetState(chat, chat->state == kGmChatStateLog ? kGmChatStateFull : kGmChatStateLog, chat->tab);
        return;
    case kGmChatChildMessage:
    case kGmChatChildName:
        GmChatOnEditNotify(chat, notify);
        return;
    case kGmChatChildLog:
        if (notify->code == kGmChatLogNotifyName.code)
            GmChatStartWhisper(chat, FrWParam(kGmChatLogNotifyName, notify));
        return;
    case kGmChatChildTabs: {
        if (notify->code != kCtlPageNotifySelected.code)
            return;
        uint32_t tab = FrWParam(kCtlPageNotifySelected, notify);
        ASSERT(tab < kGmChatTabCount);
        GmChatSetState(chat, chat->state, int32_t(tab));
        HFrame name = GmChatChild(chat, kGmChatChildName);
        // Two characters are enough to tell whether the name edit is empty.
        wchar_t text[2];
        CtlEditGetText(name, text, 2);
        // On the whisper tab with no name, focus goes to the name edit; otherwise it goes to the
        // message edit.
        FrSetFocus(tab == kGmChatTabWhisper && !text[0] ? name : GmChatChild(chat, kGmChatChildMessage));
        return;
    }
    default:
        return;
    }
}

void FocusInput(GmChatWindow* chat) {
    HFrame name = GmChatChild(chat, kGmChatChildName);
    wchar_t text[2];
    CtlEditGetText(name, text, 2);
    // An empty name edit that can take focus comes first. Otherwise the message edit gets focus if
    // it can take it, and if neither can, focus is left as it is.
    if (FrIsFocusable(name) && !text[0]) {
        FrSetFocus(name);
        return;
    }
    HFrame message = GmChatChild(chat, kGmChatChildMessage);
    if (FrIsFocusable(message))
        FrSetFocus(message);
}

}  // namespace

const GmChatServices* GmChatGetServices() { return s_services; }

GmChatWindow* GmChatFromFrame(HFrame frame) {
    if (!FrHasHandler(frame, GmChatProc))
        return nullptr;
    // The answer word is the object's address: only this window answers
    // the code, and only with its own object.
    return reinterpret_cast<GmChatWindow*>(FrSend(frame, kGmChatGetObject));
}
void GmChatSetServices(const GmChatServices* services) { s_services = services ? services : &kReal; }

uint32_t GmChatTabChannel(uint32_t tab) { return tab < kGmChatTabCount ? kTabs[tab].channel : kGmChatChannelNone; }

// Returns 0 when no tab uses the channel.
wchar_t GmChatChannelPrefix(uint32_t channel) {
    for (const TabRow& row : kTabs)
        if (row.channel == channel)
            return row.prefix;
    return 0;
}

uint32_t GmChatTabKey(uint32_t tab) { return tab < kGmChatTabCount ? kTabs[tab].key : kGmChatKeyNone; }

uint32_t GmChatKeyTab(uint32_t key) {
    for (uint32_t tab = 0; tab < kGmChatTabCount; ++tab)
        if (kTabs[tab].key == key)
            return tab;
    return kGmChatTabNone;
}

uint32_t GmChatChannelTextColor(uint32_t channel) {
    return channel < std::size(kColours) ? kColours[channel].text : kColourOther;
}
uint32_t GmChatChannelNameColor(uint32_t channel) {
    return channel < std::size(kColours) ? kColours[channel].name : kColourOther;
}

// The map-entry label is used only when the flag is set and the row has one (only tab 3 does). A
// tab not in the strip gives kTextNone.
uint32_t GmChatTabLabel(uint32_t tab, uint32_t mapEntry) {
    for (const StripRow& row : kStrip)
        if (row.tab == tab)
            return mapEntry && row.mapEntryLabel != kTextNone ? row.mapEntryLabel : row.label;
    return kTextNone;
}

uint32_t GmChatFilterLabel(uint32_t button, uint32_t mapEntry) {
    if (button >= std::size(kFilters))
        return kTextNone;
    return mapEntry ? kFilters[button].mapEntryLabel : kFilters[button].label;
}

uint32_t GmChatIsChannelHidden(uint32_t channel) {
    // Channels come from the servers: one the hiding table does not know
    // is never hidden.
    if (channel > kCtChatChannelMax)
        return 0;
    uint32_t flag = CtChatLogGetChannelFlag(channel);
    return flag != kFlagNone && s_services->getFlag(flag) ? 1 : 0;
}

uint32_t GmIsCalloutKeyHeld() {
    // Always 0 while the map-entry flag is set. Otherwise position is the cursor across every key
    // bound to the callout action, and any one of them held gives 1.
    if (s_services->mapEntryFlag())
        return 0;
    uint32_t position = 0, key = 0;
    while (FrFindKeyAction(kGmChatCalloutAction, &position, &key))
        if (s_services->keyDown(key))
            return 1;
    return 0;
}

uint32_t GmChatIsTabEnabled(GmChatWindow* chat, uint32_t tab) {
    // Returns 0 when the tab control does not exist, which is the case inside GmChatBuildTabs
    // between destroying the old control and creating the new one.
    HFrame tabs = Tabs(chat);
    if (!tabs || tab >= kGmChatTabCount)
        return 0;
    HFrame page = 0;
    FrSend(tabs, kCtlPageGetFrame, tab, &page);
    if (!page)
        return 0;
    uint32_t enabled = 0;
    FrSend(tabs, kCtlPageIsTabEnabled, tab, &enabled);
    return enabled ? 1 : 0;
}

void GmChatSetState(GmChatWindow* chat, int32_t state, int32_t tab) {
    // Nothing is done unless the state or the tab differs from the window's current values.
    if (state == chat->state && tab == chat->tab)
        return;
    FrProc proc = GmChatStateProcLog;
    int showTabs = 1, showInput = 1, showFilters = 0;
    uint32_t logArg = 0;
    switch (state) {
    case kGmChatStateLog:
        showTabs = showInput = 0;
        break;
    case kGmChatStateFull:
        proc = FrDefProc;
        showFilters = 1;
        logArg = 1;
        break;
    default:
        // Any value other than log-only or full is treated as the input state.
        ASSERT(state == kGmChatStateInput);
        state = kGmChatStateInput;
        break;
    }
    ASSERT(tab >= 0 && tab < int32_t(kGmChatTabCount));
    const wchar_t* layout = L"";
    uint32_t prompt = 0;
    int showName = 0;
    if (showInput) {
        // The whisper tab shows the name edit with its own layout and prompt. Other tabs show the
        // message edit alone, prompted only while the hint is active.
        if (tab == int32_t(kGmChatTabWhisper)) {
            layout = L"GmChat-NameAndMessage";
            prompt = 729;
            showName = 1;
        } else {
            layout = L"GmChat-MessageOnly";
            prompt = GmChatIsHintActive() ? 728 : 0;
        }
    }
    HFrame message = GmChatChild(chat, kGmChatChildMessage);
    FrShow(GmChatChild(chat, kGmChatChildFilters), showFilters);
    FrShow(message, showInput);
    FrShow(GmChatChild(chat, kGmChatChildName), showName);
    FrShow(Tabs(chat), showTabs);
    HFrame log = GmChatChild(chat, kGmChatChildLog);
    // The log is shown in every state; only its full mode changes.
    FrShow(log, 1);
    FrSend(log, kGmChatLogSetFull, logArg);

    FrSetLayoutName(chat->frame, layout);
    FrSetHandler(chat->frame, chat->stateHandler, proc, 0);
    FrClearContent(chat->frame);
    FrRequestLayout(chat->frame);

    FrSend(GmChatChild(chat, kGmChatChildButton), kGmChatBtnSetState, uint32_t(state));
    FrSend(Tabs(chat), kGmChatPageSetState, uint32_t(state));
    FrSend(message, kCtlEditSetHint, prompt ? TextEncodeString(prompt) : nullptr);
    FrSend(message, kGmChatEditRedraw);

    GmChatSetMaxLength(chat, uint32_t(tab));
    // Validation reads the tab it is given; the window's own tab follows below.
    GmChatValidateInput(chat, uint32_t(tab));

    // The window's state and tab are still the old ones here, so each comparison below tests
    // against what was applied before.
    if (tab != chat->tab)
        FrSend(Tabs(chat), kCtlPageSelect, tab);
    if (state != chat->state)
        s_services->setNumber(kGmChatPrefState, uint32_t(state));
    // The tab preference is not written on the first call after creation, when the old tab is
    // kGmChatTabNone.
    if (chat->tab != int32_t(kGmChatTabNone) && tab != chat->tab)
        s_services->setNumber(kGmChatPrefTab, uint32_t(tab));
    chat->state = state;
    chat->tab = tab;
}

uintptr_t GmChatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    if (!message->frame)
        return 0;  // procedure calls (codes 4 to 6) carry no frame and no entry
    auto* chat = reinterpret_cast<GmChatWindow*>(*message->userData);
    switch (message->code) {
    case kFrCodeCreate.code: {
        // Creation asserts that the frame has no object yet. The window starts unset with no tab,
        // so GmChatCreate's first GmChatSetState always applies.
        ASSERT(!chat);
        chat = new GmChatWindow{message->frame, 0, kGmChatStateUnset, int32_t(kGmChatTabNone), 0, 0, 1};
        *message->userData = uintptr_t(chat);
        GmChatCreate(chat);
        return 0;
    }
    case kFrCodeDestroy.code:
        delete chat;
        *message->userData = 0;
        // The command tables are freed together with the window object.
        GmChatFreeCommandTables();
        return 0;
    default:
        break;
    }
    if (!chat)
        return 0;
    switch (message->code) {
    case kFrCodeChar.code:
        FrCharUnregister(chat->frame);
        return 0;
    case kFrCodeKeyDown.code: {
        auto* key = FrWParam(kFrCodeKeyDown, wparam);
        if (key->code == kGmChatCommandAction)
            GmChatOpenCommand(chat);
        else if (GmChatKeyTab(key->code) < kGmChatTabCount)
            GmChatSelectTab(chat, GmChatKeyTab(key->code));
        // Every key-down returns 1: the command action opens the command, a tab key selects its
        // tab, and any other key does nothing.
        return 1;
    }
    case kFrCodeChildNotify.code:
        OnChildNotify(chat, FrWParam(kFrCodeChildNotify, wparam));
        return 0;
    case kFrCodeMeasure.code: {
        auto* measure = FrWParam(kFrCodeMeasure, wparam);
        // The window asks for all the space it is offered.
        measure->size->x = measure->availableWidth;
        measure->size->y = measure->availableHeight;
        return 0;
    }
    case kGmChatCollapse.code:
        GmChatSetState(chat, kGmChatStateLog, chat->tab);
        return 0;
    case kGmChatFocusInput.code:
        FocusInput(chat);
        return 0;
    case kGmChatIsLogOnly.code:
        *FrLParam(kGmChatIsLogOnly, lparam) = chat->state == kGmChatStateLog ? 1 : 0;
        return 0;
    case kGmChatExpand.code:
        // Expand and open-input act only from log-only; in any other state they do nothing.
        if (chat->state == kGmChatStateLog)
            GmChatSetState(chat, kGmChatStateFull, chat->tab);
        return 0;
    case kGmChatOpenInput.code:
        if (chat->state == kGmChatStateLog)
            GmChatSetState(chat, kGmChatStateInput, chat->tab);
        return 0;
    case kGmChatWhisper.code:
        GmChatStartWhisper(chat, FrWParam(kGmChatWhisper, wparam));
        return 0;
    case kGmChatGetObject.code:
        // The answer word carries the object's address, which GmChatFromFrame casts back.
        return uintptr_t(chat);
    case kCtEventNameCompletions.code: {
        auto* names = FrWParam(kCtEventNameCompletions, wparam);
        CtlEditAutoSuggestions suggestions = {names && names->Count() ? names->Data() : nullptr, 0,
                                              names ? names->Count() : 0};
        FrSend(GmChatChild(chat, kGmChatChildName), kCtlEditAutoSetSuggestions, &suggestions);
        return 0;
    }
    case kGuCliEventOwnGuild.code:
        chat->guild = 1;
        GmChatBuildTabs(chat);
        return 0;
    case kGuCliEventLeft.code:
        chat->guild = 0;
        GmChatBuildTabs(chat);
        return 0;
    case kPrEvtFlagChanged.code: {
        uint32_t index = FrWParam(kPrEvtFlagChanged, wparam)->index;
        // These indexes are the strip's hideFlag values, so a change to any of them rebuilds the
        // tabs.
        if (index == 4 || (index >= 7 && index <= 10))
            GmChatBuildTabs(chat);
        return 0;
    }
    case kGmChatEvtInsertText.code:
        GmChatInsertText(chat, FrWParam(kGmChatEvtInsertText, wparam));
        return 0;
    default:
        return 0;
    }
}
