/*
 * Keeps one timer per item. A server message starts it, another cancels it, and expiry clears it.
 * Each CTimer is found by item id in the context's timer hash through its embedded CTimerKey, and
 * its destructor removes that key, so destroying a timer also unregisters it. The item's
 * kStateTimer bit must be set before a timer starts and is cleared on cancel or expiry, when the
 * item's agent view is set back to 0.
 */
#include "EdError.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "Log.h"
#include "RtlMath.h"
#include <cmath>
#include <cstring>

// Timers the game server runs on items. While one runs, the item's state
// bit 0 is set and the item's world view (when it lies in the world) shows
// the timer's value; the view shows 0 once the timer expires or is
// cancelled.

using namespace ItemClient;
using namespace ItemMsgFormat;

CTimer::~CTimer() {
    owner->timers.Remove(&key);
}

// Expiry reported by the timer service goes to ItCliTimerExpire, which destroys this timer.
void CTimer::Fire(uint32_t key, uint32_t) {
    ItCliTimerExpire(this, key);
}

CTimer* ItCliTimerFind(ItCliContext* context, uint32_t item) {
    CTimerKey* key = context->timers.Find(HashU32(item), [item](const CTimerKey* k) { return k->item == item; });
    return key ? key->timer : nullptr;
}

CTimer* ItCliTimerStart(ItCliContext* context, uint32_t delayMs, uint32_t value, uint32_t item) {
    CItem* record = ItCliItemFind(context, item);
    ASSERT_AS(record && (record->state & kStateTimer), "ItCliAssign");
    // A timer already running for the item is rescheduled instead of a second key being inserted.
    CTimer* timer = ItCliTimerFind(context, item);
    if (!timer) {
        timer = new CTimer;
        timer->owner = context;
        timer->item = item;
        timer->key.item = item;
        timer->key.timer = timer;
        context->timers.Insert(&timer->key, HashU32(item));
    }
    // Stored before scheduling: a delay of 0 expires inside the schedule
    // and the timer is gone when it returns.
    timer->value = value;
    ItemTimerSchedule(timer, 0, delayMs, 0);
    // Looked up again because a zero delay has already destroyed the timer; the lookup then
    // returns null rather than the freed pointer.
    return ItCliTimerFind(context, item);
}

void ItCliTimerCancel(ItCliContext* context, uint32_t item) {
    CItem* record = ItCliItemFind(context, item);
    ASSERT_AS(record, "ItCliAssign");
    // An item without the timer bit is left alone, so a second cancel has no effect.
    if (!(record->state & kStateTimer))
        return;
    if (CTimer* timer = ItCliTimerFind(context, item))
        ItemTimerDestroy(timer);
    if (record->agent)
        ItCliGetViews().setTimer(record->agent, 0);
    record->state &= ~kStateTimer;
}

void ItCliTimerExpire(CTimer* timer, uint32_t argument) {
    CItem* record = ItCliItemFind(timer->owner, timer->item);
    ASSERT_AS(record, "ItCliAssign");
    ASSERT_AS(record->state & kStateTimer, "ItCliAssign");
    if (record->agent)
        ItCliGetViews().setTimer(record->agent, 0);
    record->state &= ~kStateTimer;
    ItemTimerCancel(timer, argument);
    ItemTimerDestroy(timer);
}

// The largest seconds whose milliseconds MathRoundU takes.
static constexpr float kRoundMax = 4194303.0f;

uint32_t ItCliOnMsg138(const void* record, void*) {
    const uint32_t item = GameMsgReadU32(record, GameMsgFieldOffset(kRecv138, 1));
    const uint32_t value = GameMsgReadU32(record, GameMsgFieldOffset(kRecv138, 2));
    const uint32_t bits = GameMsgReadU32(record, GameMsgFieldOffset(kRecv138, 3));
    float seconds;
    // The third field carries a float's bits; memcpy reinterprets them without reading a uint32_t
    // through a float pointer.
    memcpy(&seconds, &bits, 4);
    ItCliContext* context = ItCliGetContext();
    CItem* target = ItCliItemFind(context, item);
    if (!target || !(target->state & kStateComplete)) {
        LogPrintfA(2, "ItCliOnMsg138(%u, %u, %g): the item is %s", item, value, double(seconds),
                   target ? "incomplete" : "not known");
        return 1;
    }
    const float ms = seconds * 1000.0f;
    // NaN, negative and overlong durations are logged and dropped. For example, 2.5 s gives 2500
    // ms and starts, -0.0004 s gives -0.4 ms and passes, and 5000 s gives 5,000,000 ms, above the
    // limit.
    if (std::isnan(ms) || ms < -0.5f || ms > kRoundMax) {
        LogPrintfA(2, "ItCliOnMsg138(%u, %u, %g): the duration is outside 0 to %u ms", item, value,
                   double(seconds), uint32_t(kRoundMax));
        return 1;
    }
    // A running timer is cancelled first, which clears the bit, and the bit is then set again
    // because ItCliTimerStart asserts it.
    if (target->state & kStateTimer)
        ItCliTimerCancel(context, item);
    target->state |= kStateTimer;
    ItCliTimerStart(context, MathRoundU(ms), value, item);
    // Every path returns 1, including the dropped messages.
    return 1;
}

uint32_t ItCliOnMsg15D(const void* record, void*) {
    const uint32_t item = GameMsgReadU32(record, GameMsgFieldOffset(kRecv15D, 1));
    const uint32_t value = GameMsgReadU32(record, GameMsgFieldOffset(kRecv15D, 2));
    ItCliContext* context = ItCliGetContext();
    CItem* target = ItCliItemFind(context, item);
    if (!target) {
        LogPrintfA(2, "ItCliOnMsg15D(%u, %u): the item is not known", item, value);
        return 1;
    }
    // Cancelling asserts that the item is known, which the check above guarantees.
    ItCliTimerCancel(context, item);
    target->appearance.flags &= ~0x2000u;
    if (target->agent)
        ItCliGetViews().setState(target->agent, value);
    return 1;
}
