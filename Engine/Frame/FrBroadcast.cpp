#include "FrBroadcast.h"
#include "FrLocal.h"
#include "Array.h"
#include "EdError.h"
#include "Hash.h"
#include "List.h"
#include "Mem.h"
#include <cstddef>
#include <new>

namespace {

// One heap block per subscription: linked in its code's list and, for a
// frame, in the frame's own list so that destroying the frame drops it.
// A plain receiver stands for a module that has no frame of its own.
struct Subscription {
    FrFrame* frame;
    FrReceiver receiver;
    uint32_t code;
    ListLink codeLink;
    ListLink frameLink;
};

// Code nodes live to the end of the process once a code is registered.
struct CodeNode {
    uint32_t code;
    List subscriptions{int32_t(offsetof(Subscription, codeLink))};
    HashLink link;
};

Hash<CodeNode> s_codes;

CodeNode* FindNode(uint32_t code) {
    return HashFindCode(&s_codes, code);
}

CodeNode* GetNode(uint32_t code) {
    return HashFindOrAddCode(&s_codes, code, int32_t(offsetof(CodeNode, link)));
}

// The lists of the broadcasts under way (they nest): their subscriptions
// are still live until their turn comes.
Array<List*> s_pending;

Subscription* FindIn(const List* list, FrFrame* frame, FrReceiver receiver, uint32_t code) {
    for (auto* s = ListFirstAs<Subscription>(list); s; s = ListNextAs(list, s))
        if (s->frame == frame && s->receiver == receiver && s->code == code)
            return s;
    return nullptr;
}

Subscription* FindSubscription(FrFrame* frame, FrReceiver receiver, uint32_t code) {
    if (frame) {
        const List* own = &frame->chain.subscriptions;
        return own->offset == kListOffsetUnset ? nullptr : FindIn(own, frame, nullptr, code);
    }
    CodeNode* node = FindNode(code);
    if (!node)
        return nullptr;
    if (Subscription* s = FindIn(&node->subscriptions, nullptr, receiver, code))
        return s;
    for (List* pending : s_pending)
        if (Subscription* s = FindIn(pending, nullptr, receiver, code))
            return s;
    return nullptr;
}

void Subscribe(FrFrame* frame, FrReceiver receiver, uint32_t code) {
    if (FindSubscription(frame, receiver, code))
        return;
    CodeNode* node = GetNode(code);
    auto* s = static_cast<Subscription*>(MEM_ALLOC(sizeof(Subscription), kMemZero));
    s->frame = frame;
    s->receiver = receiver;
    s->code = code;
    ListLinkConstruct(&s->codeLink, int32_t(offsetof(Subscription, codeLink)));
    ListLinkConstruct(&s->frameLink, int32_t(offsetof(Subscription, frameLink)));
    ListInsert(&node->subscriptions, s, kListBefore, nullptr);
    if (frame) {
        List* own = &frame->chain.subscriptions;
        if (own->offset == kListOffsetUnset)
            ListInit(own, int32_t(offsetof(Subscription, frameLink)));
        ListInsert(own, s, kListBefore, nullptr);
    }
}

void Drop(Subscription* s) {
    ListUnlink(&s->codeLink);
    ListUnlink(&s->frameLink);
    MemFree(s);
}

// Everyone subscribed when the broadcast starts hears it once, in
// registration order; whoever subscribes meanwhile hears from the next one
// on, and a subscription dropped meanwhile is not called any more.
void Send(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    CodeNode* node = FindNode(code);
    if (!node)
        return;
    List pending(int32_t(offsetof(Subscription, codeLink)));
    ListMoveRange(&pending, &node->subscriptions, nullptr, nullptr, kListBefore, nullptr);
    s_pending.Add(&pending);
    while (auto* s = ListFirstAs<Subscription>(&pending)) {
        ListInsert(&node->subscriptions, s, kListBefore, nullptr);
        ASSERT(s->code == code);
        if (s->frame)
            FrSendToFrame(s->frame, code, wparam, lparam);
        else
            s->receiver(code, wparam, lparam);
    }
    ASSERT(s_pending.Count() && s_pending[s_pending.Count() - 1] == &pending);
    s_pending.RemoveAt(s_pending.Count() - 1);
}

struct KeyMap {
    uint32_t codes[kFrKeyMapCount];
    KeyMap() {
        for (uint32_t n = 0; n < kFrKeyMapCount; ++n)
            codes[n] = n;
    }
};
KeyMap s_keyMap;

}  // namespace

void FrRegisterBroadcast(HFrame frame, uint32_t code) { Subscribe(FrGetRecord(frame), nullptr, code); }

void FrUnregisterBroadcast(HFrame frame, uint32_t code) {
    if (Subscription* s = FindSubscription(FrGetRecord(frame), nullptr, code))
        Drop(s);
}

void FrRegisterBroadcast(FrReceiver receiver, uint32_t code) {
    ASSERT(receiver);
    Subscribe(nullptr, receiver, code);
}

void FrUnregisterBroadcast(FrReceiver receiver, uint32_t code) {
    if (Subscription* s = FindSubscription(nullptr, receiver, code))
        Drop(s);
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

void FrBroadcastOnFrameDestroy(FrFrame* frame) {
    List* own = &frame->chain.subscriptions;
    if (own->offset == kListOffsetUnset)
        return;
    while (auto* s = ListFirstAs<Subscription>(own))
        Drop(s);
}
