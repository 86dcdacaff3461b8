#pragma once
#include "ExeThread.h"
#include <windows.h>
#include <string>

// The name the thread list holds for the calling thread; empty when the
// thread is not in it.
inline std::wstring CurrentThreadName() {
    std::wstring name;
    List* list = ExeThreadListLock();
    for (auto* t = ListFirstAs<ExeThreadInfo>(list); t; t = ListNextAs(list, t)) {
        if (GetThreadId(t->handle) == GetCurrentThreadId())
            name = t->name;
    }
    ExeThreadListUnlock();
    return name;
}
