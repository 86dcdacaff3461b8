#pragma once
#include <cstdint>
#include "FrApi.h"
#include "ChCli.h"
#include "UiApi.h"
#include "NpcCodes.h"

// The NPC dialogue window: what an agent or a gadget in the world says to
// the player, and the answers on offer. The body text may carry markup
// choices; further choices arrive one at a time as UI events. Choices are
// buttons stacked under the text (the markup ones first, then the event
// ones in arrival order); a type-12 choice is a button along the bottom.
// The answer picked goes to the game server once: a window answers at most
// one choice. Main event context only.

enum : uint32_t {
    kGmNpcTypeBottom = 12,
    kGmNpcTypeSkill = 27,
    kGmNpcTypeLink = 28,
    kGmNpcValueClose = 128,     // closes the window, sends nothing
    kGmNpcLinkPageMax = 51,
};

// Children of the window, of its content and of a choice button.
enum : int32_t {
    kGmNpcChildLabel = 0,
    kGmNpcChildBottom = 1,    // every bottom button
    kGmNpcChildView = 2,
    kGmNpcContentText = 0,
    kGmNpcContentEventChoice = 1,
    kGmNpcContentMarkupChoice = 2,
    kGmNpcChoiceText = 0,
    kGmNpcChoiceIcon = 1,
    kGmNpcChoiceSkill = 2,
};

constexpr float kGmNpcMinWidth = 272;
constexpr float kGmNpcMaxViewHeight = 350;
constexpr float kGmNpcChoiceWidth = 250;
constexpr float kGmNpcBottomMinWidth = 100;

uintptr_t GmNpcInteractProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The icon of a choice type: the sheet (0 large 32 x 32, 1 small 16 x 16)
// and the even index of its normal look (the odd one after it is the
// highlighted look); false for a type without an icon.
bool GmNpcChoiceIcon(uint32_t type, uint32_t* sheet, uint32_t* index);
// The type of a choice written into the body text, from its value.
uint32_t GmNpcMarkupType(uint32_t value);

// Calls out; tests put doubles in their place (null restores the real).
struct GmNpcDialogServices {
    uint32_t (*sendAgentChoice)(uint32_t value);
    uint32_t (*sendGadgetChoice)(uint32_t value);
    bool (*hasView)(uint32_t agent);
    const wchar_t* (*agentName)(uint32_t agent);
    const wchar_t* (*gadgetName)(uint32_t agent);
    void (*openUrl)(uint32_t page);
};
void GmNpcDialogSetServices(const GmNpcDialogServices* services);
