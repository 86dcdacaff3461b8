/*
 * Runs each frame's chain of handler procedures: builds the chain from a named procedure down
 * through the bases each reports at pre-create, sends the create and destroy codes, and hands each
 * message to the topmost live entry. FrDefProc passes a message on to the next entry below, and
 * FrNotify lets a frame answer its own notification before its parent hears it. A table sorted by
 * address gives every procedure code 5 on first use and code 6 through FrProcReleaseAll. An entry
 * is live only while kFrHandlerCreated is set, and steps recheck FrIsValid because any handler may
 * destroy its frame.
 */
#include "FrCodes.h"
#include "FrLocal.h"
#include "EdError.h"

namespace {

// Every procedure ever put in a chain, sorted by address: each hears code 5
// once before its first use and code 6 once the last frame is gone.
Array<FrProc> s_procs{64};

uintptr_t Address(FrProc proc) { return reinterpret_cast<uintptr_t>(proc); }

// The first position whose procedure is not below proc.
uint32_t LowerBound(FrProc proc) {
    // Binary search by address: with procedures at 10, 20 and 30 and proc at 25, mid 1 (20 < 25)
    // sets low to 2, mid 2 (30) sets high to 2, and the result is 2.
    uint32_t low = 0;
    uint32_t high = s_procs.Count();
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (Address(s_procs[mid]) < Address(proc))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

uintptr_t CallProc(FrProc proc, uint32_t code, uintptr_t wparam) {
    // A procedure-wide message: no frame, no user data and index 0.
    FrMessage message = {0, code, nullptr, 0, 0, 0};
    return proc(&message, wparam, 0);
}

void Know(FrProc proc) {
    uint32_t at = LowerBound(proc);
    // A procedure already known returns here, so code 5 is sent once; inserting at the lower bound
    // keeps the table sorted.
    if (at < s_procs.Count() && s_procs[at] == proc)
        return;
    s_procs.Insert(at, proc);
    CallProc(proc, kFrCodeFirstUse.code, 0);
}

// flags as the procedure sees them: code 11 carries the flags the handler
// had while it was live.
uintptr_t Deliver(FrFrame* frame, uint32_t index, uint32_t code, uint32_t flags, uintptr_t wparam,
                  uintptr_t lparam) {
    FrHandler& entry = frame->chain.handlers[index];
    // The index rides in the message so FrDefProc can continue from the entry below this one.
    FrMessage message = {frame->chain.handle, code, &entry.userData, frame->style, flags, index};
    return entry.proc(&message, wparam, lparam);
}

}  // namespace

void FrChainName(FrFrame* frame, FrProc proc, uintptr_t userData, HFrame parent, Array<uintptr_t>* initial) {
    // The named entry starts with flags 0; each later entry takes the flags its caller's
    // pre-create reported.
    uint32_t flags = 0;
    for (;;) {
        Know(proc);
        frame->chain.handlers.Add({proc, 0, flags});
        initial->Add(userData);
        FrProc base = nullptr;
        uint32_t baseFlags = 0;
        uintptr_t baseUserData = userData;
        FrCreateRecord record = {parent, &frame->style, userData, &base, &baseFlags, &baseUserData};
        CallProc(proc, kFrCodePreCreate.code, uintptr_t(&record));
        // A base must not claim to be created already nor name itself, or the loop would never
        // end.
        ASSERT(!(baseFlags & kFrHandlerCreated));
        ASSERT(base != proc);
        if (!base)
            break;
        proc = base;
        userData = baseUserData;
        flags = baseFlags;
    }
    // Named top first; the chain runs from the most basic procedure up.
    Array<FrHandler>& handlers = frame->chain.handlers;
    // The loop above adds at least one entry, so Count() - 1 never wraps. With A naming base B,
    // the handlers [A, B] become [B, A]: A sits highest and hears messages first. The initial data
    // swaps in step so each entry keeps its own.
    for (uint32_t i = 0, j = handlers.Count() - 1; i < j; ++i, --j) {
        FrHandler entry = handlers[i];
        handlers[i] = handlers[j];
        handlers[j] = entry;
        uintptr_t data = (*initial)[i];
        (*initial)[i] = (*initial)[j];
        (*initial)[j] = data;
    }
}

void FrChainCreate(FrFrame* frame, const Array<uintptr_t>& initial) {
    // Entries a procedure adds meanwhile get their code 9 from FrSetHandler.
    uint32_t count = initial.Count();
    // Bottom entry first, so a base is created before the procedures built on it.
    for (uint32_t i = 0; i < count; ++i) {
        FrHandler& entry = frame->chain.handlers[i];
        entry.flags |= kFrHandlerCreated;
        uintptr_t data = initial[i];
        Deliver(frame, i, kFrCodeCreate.code, entry.flags, uintptr_t(&data), 0);
    }
}

bool FrChainDestroy(FrFrame* frame) {
    HFrame handle = frame->chain.handle;
    for (uint32_t i = frame->chain.handlers.Count(); i-- > 0;) {
        // A handler may shrink the chain while it hears code 11; indices now past the end are
        // skipped.
        if (i >= frame->chain.handlers.Count())
            continue;
        FrHandler& entry = frame->chain.handlers[i];
        if (!entry.proc || !(entry.flags & kFrHandlerCreated))
            continue;
        // The entry is no longer live while it handles code 11: a message
        // sent to the frame meanwhile passes it by, and a destruction that
        // the procedure starts does not send it code 11 again.
        uint32_t flags = entry.flags;
        entry.flags &= ~kFrHandlerCreated;
        Deliver(frame, i, kFrCodeDestroy.code, flags, 0, 0);
        // The frame was destroyed from inside the handler: the rest of the chain is not walked and
        // the handlers are not freed here.
        if (!FrIsValid(handle))
            return false;
    }
    frame->chain.handlers.Free();
    return true;
}

uintptr_t FrSendToFrame(FrFrame* frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(code != kFrCodeCreate.code && code != kFrCodeDestroy.code);
    // Only the highest live entry is called; lower entries hear the message only through
    // FrDefProc.
    for (uint32_t i = frame->chain.handlers.Count(); i-- > 0;) {
        const FrHandler& entry = frame->chain.handlers[i];
        if (entry.proc && (entry.flags & kFrHandlerCreated))
            return Deliver(frame, i, code, entry.flags, wparam, lparam);
    }
    return 0;
}

uintptr_t FrNotify(FrFrame* frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    // A frame without a parent has no one to notify and answers 0.
    if (!frame->relations.parent)
        return 0;
    HFrame handle = frame->chain.handle;
    FrNotifyRecord record = {handle, frame->chain.childId, code, wparam, lparam, 0};
    FrSendToFrame(frame, kFrCodeOwnNotify.code, uintptr_t(&record), uintptr_t(&record.result));
    if (!FrIsValid(handle))
        return 0;
    // A nonzero answer from the frame itself ends the notification; the parent is not asked.
    if (record.result)
        return record.result;
    FrFrame* parent = FrFrameOfRelations(frame->relations.parent);
    return FrSendToFrame(parent, kFrCodeChildNotify.code, uintptr_t(&record), 0);
}

void FrProcReleaseAll() {
    // Taken out first: a procedure may use frames again while it answers.
    Array<FrProc> procs{64};
    for (FrProc proc : s_procs)
        procs.Add(proc);
    s_procs.Free();
    // Highest address first, on the copy taken out above.
    for (uint32_t i = procs.Count(); i-- > 0;)
        CallProc(procs[i], kFrCodeLastFrame.code, 0);
}

uintptr_t FrSendMessage(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(code >= kFrFirstControlCode);
    return FrSendToFrame(record, code, wparam, lparam);
}

uintptr_t FrDefProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    ASSERT(message);
    // Each entry gets its own create and destroy codes, so these never pass downward.
    if (message->code == kFrCodeCreate.code || message->code == kFrCodeDestroy.code)
        return 0;
    if (!message->frame || !FrIsValid(message->frame))
        return 0;
    FrFrame* frame = FrGetRecord(message->frame);
    uint32_t count = frame->chain.handlers.Count();
    // Starts just below the caller's entry, clamped to the current count: index 3 in a chain of 2
    // starts at entry 1. Empty entries are skipped, but the created flag is not checked.
    for (uint32_t i = message->index < count ? message->index : count; i-- > 0;) {
        FrHandler& entry = frame->chain.handlers[i];
        if (!entry.proc)
            continue;
        FrMessage lower = *message;
        lower.userData = &entry.userData;
        lower.flags = entry.flags;
        lower.index = i;
        return entry.proc(&lower, wparam, lparam);
    }
    return 0;
}

uintptr_t FrNotifyParent(HFrame frame, uint32_t code, uintptr_t wparam, uintptr_t lparam) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(code > kFrNotifyPressed.code);
    return FrNotify(record, code, wparam, lparam);
}

uint32_t FrAddHandler(HFrame frame, FrProc proc, uint32_t flags) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(!(flags & kFrHandlerCreated));
    // An empty slot is added first so FrSetHandler can fill it under the same rules as a
    // replacement.
    record->chain.handlers.Add({nullptr, 0, 0});
    uint32_t index = record->chain.handlers.Count() - 1;
    FrSetHandler(frame, index, proc, flags);
    return index;
}

void FrSetHandler(HFrame frame, uint32_t index, FrProc proc, uint32_t flags) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(index < record->chain.handlers.Count());
    ASSERT(!(flags & kFrHandlerCreated));
    FrHandler& entry = record->chain.handlers[index];
    ASSERT(!entry.userData);
    // A procedure already in the slot hears code 11 with the flags it had while live, and nothing
    // more is done if that destroyed the frame.
    if (entry.proc) {
        uint32_t old = entry.flags;
        entry.flags &= ~kFrHandlerCreated;
        Deliver(record, index, kFrCodeDestroy.code, old, 0, 0);
        if (!FrIsValid(frame))
            return;
    }
    // The new entry starts with zero user data and is live before it hears code 9; a null proc
    // leaves an empty slot that sends skip.
    record->chain.handlers[index] = {proc, 0, proc ? flags | kFrHandlerCreated : flags};
    if (!proc)
        return;
    Know(proc);
    uintptr_t data = 0;
    Deliver(record, index, kFrCodeCreate.code, record->chain.handlers[index].flags, uintptr_t(&data), 0);
}

int FrHasHandler(HFrame frame, FrProc proc) {
    FrFrame* record = FrGetRecord(frame);
    for (const FrHandler& entry : record->chain.handlers)
        if (entry.proc == proc)
            return 1;
    return 0;
}

void FrSetHandlerFlags(HFrame frame, FrProc proc, uint32_t set, uint32_t clear) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(!(set & kFrHandlerCreated) && !(clear & kFrHandlerCreated));
    for (FrHandler& entry : record->chain.handlers)
        if (entry.proc == proc)
            entry.flags = set | (entry.flags & ~clear);
}

uint32_t FrRemoveHandler(HFrame frame, uint32_t index) {
    FrFrame* record = FrGetRecord(frame);
    uint32_t count = record->chain.handlers.Count();
    // Only the last entry can go, and it hears no code 11 here.
    ASSERT(count && index == count - 1);
    record->chain.handlers.SetCount(index);
    return index;
}

uintptr_t FrSendTextRequest(HFrame frame, uint32_t code, const wchar_t* text, int32_t length, const FrRect* rect,
                            uint32_t align, uint32_t effects, uint32_t senderWord, FrTextOutput* output,
                            Array<HHandle>* models) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(code >= kFrFirstControlCode);
    ASSERT(text && rect);
    // The request lives on this stack, so its address is good only during the send.
    FrTextRequest request = {text, length, *rect, align, effects, senderWord, output, models};
    return FrSendToFrame(record, code, uintptr_t(&request), 0);
}

void FrDrawTextRequest(HFrame frame, const FrTextRequest* request) {
    FrFrame* record = FrGetRecord(frame);
    ASSERT(request);
    FrTextDrawRequest(record, request);
}
