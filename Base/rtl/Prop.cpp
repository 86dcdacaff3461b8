/*
 * Gives each thread a set of slot objects: a PropContext holds kPropSlotCount pointers, filled and
 * freed by the registered create and destroy callbacks. Current() takes the thread's context from
 * ExeThreadGetSlots and falls back to the static s_default. Create and destroy switch the thread
 * to the context being built or torn down, so the callbacks see it through PropGet and PropSet. At
 * exit, s_propLifetime destroys the default set's objects.
 */
#include "Prop.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Mem.h"

struct PropContext {
    void* slots[kPropSlotCount];
    uint32_t nonInteractive;  // 1: made without kPropInteractive
};

// Written only during static initialisation, read from any thread after.
static PropCreateProc s_create[kPropSlotCount];
static PropDestroyProc s_destroy[kPropSlotCount];
static PropContext s_default;

static PropContext* Current() {
    auto* current = static_cast<PropContext*>(ExeThreadGetSlots());
    // Threads that never set a context share s_default.
    return current ? current : &s_default;
}

void PropRegisterCreate(uint32_t slot, PropCreateProc create) {
    ASSERT(slot < kPropSlotCount);
    s_create[slot] = create;
}

void PropRegisterDestroy(uint32_t slot, PropDestroyProc destroy) {
    ASSERT(slot < kPropSlotCount);
    s_destroy[slot] = destroy;
}

PropContext* PropContextCreate(uint32_t flags) {
    // kMemZero makes every slot start null, so only slots with a create callback are filled.
    auto* context = static_cast<PropContext*>(MemAlloc(sizeof(PropContext), kMemZero, "Prop", __LINE__));
    context->nonInteractive = (flags & kPropInteractive) ? 0 : 1;
    void* saved = ExeThreadGetSlots();
    // Made current so that create callbacks that use PropGet or PropSet act on the new context.
    // The caller's context is restored afterwards.
    ExeThreadSetSlots(context);
    if (!(flags & kPropNoCreate)) {
        for (uint32_t slot = 0; slot < kPropSlotCount; ++slot) {
            if (s_create[slot])
                context->slots[slot] = s_create[slot]();
        }
    }
    ExeThreadSetSlots(saved);
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context && context != PropNoSlots() && context != &s_default);
    void* saved = ExeThreadGetSlots();
    ExeThreadSetSlots(context);
    // Slots are destroyed in reverse of the order they were created, so a later slot may rely on
    // earlier ones while it is destroyed.
    for (uint32_t slot = kPropSlotCount; slot-- > 0;) {
        if (s_destroy[slot] && context->slots[slot])
            s_destroy[slot](context->slots[slot]);
    }
    // If the destroyed context was current, the thread falls back to s_default instead of keeping
    // a pointer to freed memory.
    ExeThreadSetSlots(saved == context ? nullptr : saved);
    ASSERT(Current() != context);
    MemFree(context);
}

void* PropGet(uint32_t slot) {
    ASSERT(slot < kPropSlotCount);
    PropContext* current = Current();
    // The PropNoSlots() sentinel reads as empty here, while PropSet asserts on it.
    return current == PropNoSlots() ? nullptr : current->slots[slot];
}

void PropSet(uint32_t slot, void* object) {
    ASSERT(slot < kPropSlotCount);
    PropContext* current = Current();
    ASSERT(current != PropNoSlots());
    current->slots[slot] = object;
}

bool PropIsInteractive() {
    PropContext* current = Current();
    // s_default is zero-initialised, so nonInteractive is 0 and threads without their own context
    // count as interactive.
    return current != PropNoSlots() && !current->nonInteractive;
}

namespace {

// At process exit the objects of the default set (such as the random
// module's static generator) are destroyed like those of any set. A set
// still current here would be one whose owner forgot to switch back.
struct PropLifetime {
    ~PropLifetime() {
        void* current = ExeThreadGetSlots();
        ASSERT(!current || current == &s_default || current == PropNoSlots());
        for (uint32_t slot = kPropSlotCount; slot-- > 0;) {
            if (s_destroy[slot] && s_default.slots[slot]) {
                PropDestroyProc destroy = s_destroy[slot];
                // Cleared before the call, so any context destroyed after this skips that slot's
                // callback.
                s_destroy[slot] = nullptr;
                destroy(s_default.slots[slot]);
            }
        }
    }
} s_propLifetime;

}  // namespace
