#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "UiOptionsCodes.h"
#include "Templates.h"
#include "PrApi.h"
#include "ChCli.h"
#include "CtApi.h"
#include "GuCli.h"
#include "FrPayload.h"
#include "GmChatCodes.h"

// The in-game chat window: the game view's child 12 "Chat" with its tab
// strip, channel filters, state button, the log (GmChatLogProc) and the
// input line. Main event context only.

enum : uint32_t {
    kGmChatTabCount = 6,
    kGmChatTabWhisper = 5,
    kGmChatTabNone = 6,      // GmChatKeyTab of a key that selects no tab
    kGmChatStateLog = 0,     // the log alone, clicks pass through
    kGmChatStateFull = 1,    // everything, the window takes clicks
    kGmChatStateInput = 2,   // log and input line, clicks pass through
    kGmChatStateUnset = 3,
    kGmChatChannelNone = 15, // GmChatTabChannel of no tab
    kGmChatKeyNone = 117,    // GmChatTabKey of no tab
    kGmChatLineMax = 122,    // characters of a line sent to the server
    kGmChatInsertMax = 120,  // characters an insertion may fill the message to
    kGmChatNameMax = 20,
    kGmChatCalloutAction = 148,
    kGmChatCommandAction = 0xC0,
    kGmChatWebLink = 20,
};

// The window's control codes are in GmChatCodes.h.

// UI events the window listens to or raises (its report of a player goes
// out as the character client's kChCliEventVote, a template link as
// kTemplatesEvtCode).
inline constexpr FrEvent<const wchar_t*> kGmChatEvtInsertText{0x10000189};  // plain text for the input
inline constexpr FrEvent<> kGmChatEvtExamine{0x10000191};
inline constexpr FrEvent<> kGmChatEvtToggleExamine{0x10000192};
inline constexpr FrEvent<> kGmChatEvtHelp{0x10000196};

// Preferences the window keeps (number rows, flag rows).
enum : uint32_t {
    kGmChatPrefState = 1,
    kGmChatPrefTab = 2,
    kGmChatFlagTownHint = 47,
    kGmChatFlagTimeStamps = 86,
};

// Tabs, channels, prefixes and keys; tabs outside 0-5 give the "none"
// values, never an assertion.
uint32_t GmChatTabChannel(uint32_t tab);
wchar_t GmChatChannelPrefix(uint32_t channel);  // 0 for a channel without one
uint32_t GmChatTabKey(uint32_t tab);
uint32_t GmChatKeyTab(uint32_t key);
// 0xAARRGGBB; channels past 14 (server data) get the grey of "any other".
uint32_t GmChatChannelTextColor(uint32_t channel);
uint32_t GmChatChannelNameColor(uint32_t channel);

// 1 while a key bound to action 148 is down and the map-entry flag is
// clear: skill use, effect icons and core actions then send call-outs.
uint32_t GmIsCalloutKeyHeld();

uintptr_t GmChatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmChatLogProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the chat window calls of other modules, as one table of the real
// functions; tests put doubles in their place.
struct GmChatServices {
    uint32_t (*mapEntryFlag)();
    uint32_t (*missionMap)();
    uint32_t (*debugEnabled)();
    uint32_t (*charsUnrestricted)();
    int32_t (*territory)();
    uint32_t (*getFlag)(uint32_t index);
    void (*setFlag)(uint32_t index, uint32_t value);
    uint32_t (*getNumber)(uint32_t index);
    void (*setNumber)(uint32_t index, uint32_t value);
    uint32_t (*filterLevel)();
    // Filters the text in place at the level (it may come back empty).
    void (*filterText)(wchar_t* text, uint32_t level);
    uint32_t (*templateKind)(const wchar_t* code);  // 0 skill, 1 equipment, 2 invalid
    uint32_t (*selectedAgent)();                    // selected, else hovered; 0 none
    void (*sendChat)(const wchar_t* line, uint32_t target);
    void (*openUrl)(const char* address);
    void (*showMessage)(uint32_t channel, const uint16_t* text);
    void (*dumpLog)();
    int (*keyDown)(uint32_t key);
    uint64_t (*fileTime)();
    // The sender-name click: the player's agent by exact name, 0 none;
    // select puts the focus back to the game and selects it.
    uint32_t (*playerAgent)(const wchar_t* name);
    void (*selectAgent)(uint32_t agent);
    // A player's name as an encoded string; null for an unknown number.
    const uint16_t* (*playerName)(uint32_t player);
};
const GmChatServices* GmChatGetServices();
// null puts the real ones back.
void GmChatSetServices(const GmChatServices* services);

// Pure text rules of the log and the input line, exposed for their tests.

// A template link found in a line's user text.
struct GmChatLogLink {
    uint32_t anchor;  // 2 and up
    uint32_t kind;    // 0 or 1
    wchar_t code[kGmChatLineMax + 1];
    wchar_t name[kGmChatLineMax + 1];
};
// Rewrites a decoded line (terminated) so that the user's text after the
// first "<quote>" shows literally: paragraph tags dropped on channel 11,
// template links made into anchors on channels other than 3 and 12, the
// whole filtered. prefixes[kind] is the link prefix text of each kind; a
// link whose prefix is still empty stays plain text. links (or null)
// receives the links found; returns their number. A text without
// "<quote>" stays as it is.
uint32_t GmChatLogRewrite(Array<wchar_t>* text, uint32_t channel, const wchar_t* const prefixes[2],
                          Array<GmChatLogLink>* links);

// The line the server gets for a message typed on a tab: the tab's prefix
// (and the whisper name and a comma), or the message alone when it starts
// with one of ! " # $ % / @. out holds kGmChatLineMax + 1 characters.
void GmChatBuildLine(uint32_t tab, const wchar_t* message, const wchar_t* name, wchar_t* out);
