/*
 * Tracks one job's progress as a stack of nested ranges. Push carves a share of the top range
 * starting at base. Pop moves both base and current to the popped range's high end, so the next
 * push starts where the last step ended. Every change to the value goes through Report.
 */
#include "MsProgress.h"

static void Report(MsProgress* progress) {
    // lastReported is updated even when there is no callback. The code passed to the callback is
    // always 0.
    progress->lastReported = progress->current;
    if (progress->callback)
        progress->callback(0, progress->user, progress->current);
}

void MsProgressInit(MsProgress* progress, MsProgressProc callback, void* user) {
    ASSERT(progress);
    progress->callback = callback;
    progress->user = user;
    progress->current = 0;
    progress->base = 0;
    progress->lastReported = 0;
    progress->stack.Clear();
    progress->stack.Add({0, 1});
}

void MsProgressPush(MsProgress* progress, float share) {
    ASSERT(progress && share <= 1 && !progress->stack.Empty());
    const MsProgressRange top = progress->stack.Last();
    // Example: from [0, 1], Push(0.5) gives [0, 0.5]. SetFraction(0.5) reports 0.25, and Pop sets
    // base and current to 0.5. A second Push(0.5) then gives [0.5, 1].
    progress->stack.Add({progress->base, progress->base + share * (top.high - top.low)});
}

void MsProgressSetFraction(MsProgress* progress, float fraction) {
    ASSERT(progress && !progress->stack.Empty());
    const MsProgressRange top = progress->stack.Last();
    progress->current = top.low + fraction * (top.high - top.low);
    Report(progress);
}

void MsProgressPop(MsProgress* progress) {
    ASSERT(progress && progress->stack.Count() >= 2);
    const MsProgressRange popped = progress->stack.Last();
    progress->stack.SetCount(progress->stack.Count() - 1);
    // Later pushes begin at the popped range's end, not at the low end of the remaining top range.
    progress->base = popped.high;
    progress->current = popped.high;
    Report(progress);
}

void MsProgressRestartTop(MsProgress* progress) {
    ASSERT(progress && !progress->stack.Empty());
    progress->current = progress->stack.Last().low;
    progress->base = progress->current;
    Report(progress);
}
