#pragma once
#include <cstdint>
#include "FrApi.h"
#include "NpcCodes.h"

// The agent dialogue balloon: a short line spoken by an agent in the world,
// with the speaker's portrait, queued in one of the game view's frame
// queues "NpcDialogue1" (portrait left) or "NpcDialogue2" (portrait right,
// style 0x1000). It fades in when its queue shows it, stays for the line's
// reading time plus a second (at most 4 s once another frame waits), fades
// out over a second and tells the queue it is done; each showing also
// copies the line into the chat log. A double-click on it removes it at
// once. Main event context only.

enum : int32_t {
    kGmBalloonChildSpeaker = 0,
    kGmBalloonChildMessage = 1,
    kGmBalloonChildPortrait = 2,
};
enum : uint32_t {
    kGmBalloonStylePortraitRight = 0x1000,
    kGmBalloonChatChannel = 11,
    kGmBalloonSoundFile = 175322,
};
constexpr float kGmBalloonPortraitSide = 70;

uintptr_t GmAgentDialogueProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The timing that the game view's other queued message frames share: the
// seconds the frame's timer runs when it is shown (another frame waiting
// caps a time over 4 s at 4 s; else one second more), and when another
// frame arrives after shownSeconds of showing, the seconds left, 0 to end
// at once, or a negative value to keep the timer as it runs.
float GmAgentDialogueShowSeconds(float displaySeconds, bool anotherWaits);
float GmAgentDialogueYieldSeconds(float displaySeconds, float shownSeconds);
// The click rule: only a double-click of the left button on the frame
// itself removes it.
bool GmAgentDialogueIsDismissClick(uint32_t button, uint32_t doubleClick, bool overFrame);

// The announcement window: one announcement text in a scrolling markup
// view. The creation parameter is the encoded text (required).
uintptr_t GmAnnouncementProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Calls out; tests put doubles in their place (null restores the real).
// The portrait maker answers the portrait it made as child 2 of the
// balloon, or 0 while the speaker has no model to show.
struct GmAgentDialogueServices {
    uint32_t (*nowMs)();
    void (*playSound)(uint32_t fileId);
    HFrame (*makePortrait)(HFrame balloon, uint32_t agent);
};
void GmAgentDialogueSetServices(const GmAgentDialogueServices* services);
