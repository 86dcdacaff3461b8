#include "FrBroadcast.h"
#include "FrLocal.h"
#include "Array.h"
#include "EdError.h"

namespace {

struct Subscription {
    FrReceiver receiver;
    uint32_t code;
};

Array<Subscription> s_subscriptions;

struct KeyMap {
    uint32_t codes[kFrKeyMapCount];
    KeyMap() {
        for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
            codes[n] = n;
    }
};
KeyMap s_keyMap;

int32_t Find(FrReceiver receiver, uint32_t code) {
    for (uint32_t i = 0; i < s_subscriptions.Count(); ++i)
        if (s_subscriptions[i].receiver == receiver && s_subscriptions[i].code == code)
            return int32_t(i);
    return -1;
}

// A receiver that subscribes during a broadcast hears from the next one on;
// one that unsubscribes is not called any more.
void Send(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    uint32_t count = s_subscriptions.Count();
    Array<FrReceiver> receivers;
    for (uint32_t i = 0; i < count; ++i)
        if (s_subscriptions[i].code == code)
            receivers.Add(s_subscriptions[i].receiver);
    for (FrReceiver receiver : receivers)
        if (Find(receiver, code) >= 0)
            receiver(code, wparam, lparam);
}

}  // namespace

void FrRegisterBroadcast(FrReceiver receiver, uint32_t code) {
    ASSERT(receiver);
    if (Find(receiver, code) < 0)
        s_subscriptions.Add({receiver, code});
}

void FrUnregisterBroadcast(FrReceiver receiver, uint32_t code) {
    int32_t at = Find(receiver, code);
    if (at >= 0)
        s_subscriptions.RemoveAt(uint32_t(at));
}

void FrBroadcast(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(code >= 70);
    Send(code, wparam, lparam);
}

void FrBroadcastFramework(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(code < 70);
    Send(code, wparam, lparam);
}

void FrSetKeyMap(uint32_t count, const uint32_t* codes) {
    ASSERT(count == kFrKeyMapCount && codes);
    for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
        s_keyMap.codes[n] = codes[n];
    Send(kFrCodeKeyMapChanged, 0, 0);
}

void FrGetKeyMap(uint32_t count, uint32_t* codes) {
    ASSERT(count == kFrKeyMapCount && codes);
    for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
        codes[n] = s_keyMap.codes[n];
}

// Subscriptions are the receivers' own until broadcasts reach frames.
void FrBroadcastOnFrameDestroy(FrFrame*) {}
