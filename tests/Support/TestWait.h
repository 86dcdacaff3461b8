#pragma once
#include <windows.h>
#include <cstdint>

// A bounded poll of a condition another thread makes true: true as soon as
// it holds, false when it still does not after timeoutMs.
template <class Condition>
bool TestWaitUntil(Condition condition, uint32_t timeoutMs = 20000) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(1);
    }
    return true;
}
