#pragma once

// Calls into a sound driver that may fault. Runs call(arg) on the calling
// thread and returns false when the call raised a hardware exception (an
// access violation, an illegal instruction, a division by zero...): the
// call is abandoned at the fault and this thread goes on after it.
// Exceptions of other threads, exceptions outside the call and software
// exceptions (C++ throws, which the callee may catch itself) are left to
// their own handlers. Objects the call had on its stack are not destroyed.
bool SndGuardedCall(void (*call)(void* arg), void* arg);
