#pragma once
#include <cstdint>
#include "FrApi.h"

// Transient popups that the game view queues one at a time in its frame
// queues (UiFrameQueue.h): the notification line. Each item measures how
// long its text needs, shows only when its queue says it is the one to show,
// fades in over 1 s, stays for its display time, fades out over 1 s and
// tells the queue that it is done. Main event context only.

// Creation data of a notification item: the encoded text, non-empty.
struct GmNotifyTextRecord {
    const uint16_t* text;
};

// The notification item's procedure, for UiFrameQueueCreateChild with a
// const GmNotifyTextRecord* as the parameter.
uintptr_t GmNotifyTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Seconds from the fade-in to the hide.
float GmPopupNotifyHoldSeconds(float displaySeconds);       // at least 4
float GmPopupUnlockDisplaySeconds(float readSeconds);       // at least 6
float GmPopupHintDisplaySeconds(uint32_t displayMs, float readSeconds);  // the record's ms when given
constexpr float kGmPopupItemNoDescriptionSeconds = 6.0f;    // an item blurb without description

// Queues a notification of the plain text into the game view's
// "NotifyText" queue; false (logged) for a missing queue or an empty text.
bool GmPopupQueueNotify(HFrame queue, const wchar_t* text);
