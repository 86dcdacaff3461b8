#pragma once
#include "GmChat.h"
#include <cstdint>

// The chat window's object, in the frame's user-data slot of GmChatProc's
// entry.
struct GmChatWindow {
    HFrame frame;
    uint32_t sentOnce;
    int32_t state;  // kGmChatStateUnset until the first GmChatSetState
    int32_t tab;    // kGmChatTabNone until then
    uint32_t stateHandler;  // chain index of the entry GmChatSetState swaps
    uint32_t validation;    // flags of the last validation; non-zero blocks sending
    uint32_t guild;
};

// Children by id.
enum : int32_t {
    kGmChatChildButton = 0,
    kGmChatChildMessage = 1,
    kGmChatChildName = 2,
    kGmChatChildFilters = 3,
    kGmChatChildLog = 4,
    kGmChatChildTabs = 5,
};


// GmChat.cpp
// The object of a chat window frame (null for another frame).
GmChatWindow* GmChatFromFrame(HFrame frame);
void GmChatSetState(GmChatWindow* chat, int32_t state, int32_t tab);
uint32_t GmChatIsTabEnabled(GmChatWindow* chat, uint32_t tab);
uint32_t GmChatIsChannelHidden(uint32_t channel);
// Caption text ids of a tab and a filter button, by the map-entry flag.
uint32_t GmChatTabLabel(uint32_t tab, uint32_t mapEntry);
uint32_t GmChatFilterLabel(uint32_t button, uint32_t mapEntry);
inline HFrame GmChatChild(const GmChatWindow* chat, int32_t id) { return FrGetChild(chat->frame, id); }

// GmChatInput.cpp
uintptr_t GmChatEditHandler(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
void GmChatRestoreInput(GmChatWindow* chat);
void GmChatOnEditNotify(GmChatWindow* chat, const FrNotifyRecord* notify);
void GmChatStartWhisper(GmChatWindow* chat, const wchar_t* name);
void GmChatSelectTab(GmChatWindow* chat, uint32_t tab);
void GmChatOpenCommand(GmChatWindow* chat);
void GmChatInsertText(GmChatWindow* chat, const wchar_t* text);
void GmChatDeactivate(GmChatWindow* chat);
uint32_t GmChatIsHintActive();
void GmChatSetMaxLength(GmChatWindow* chat, uint32_t tab);
void GmChatValidateInput(GmChatWindow* chat, uint32_t tab);
void GmChatSend(GmChatWindow* chat);
// Whether a slash command was handled on the client.
uint32_t GmChatDevCommand(const wchar_t* message);
uint32_t GmChatWebCommand(GmChatWindow* chat, const wchar_t* message);
// The keyword tables are built on first use; the last window frees them.
void GmChatFreeCommandTables();
