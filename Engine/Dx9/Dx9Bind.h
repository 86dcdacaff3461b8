#pragma once
#include <cstdint>

struct IDirect3D9;

// The process's one Direct3D 9 object, bound from "d3d9.dll" on first need
// and shared by every user of the back end. Main thread only.

// Binds when unbound. 1 when bound, 0 when Direct3D is not available; either
// way a user is counted, so every acquire is released.
uint32_t Dx9BindAcquire();
// Binds when unbound, without counting a user: null when not available.
// The object stays bound until the last acquire is released.
IDirect3D9* Dx9BindGet();
// The last release releases the object and frees the library.
void Dx9BindRelease();

// A failed Direct3D result (negative) is a broken invariant: reports it with
// the caller's file and line and ends the process.
[[noreturn]] void Dx9CheckResult(long result, const char* file, int line);
#define DX9_CHECK(call)                                       \
    do {                                                      \
        long dx9Result = (call);                              \
        if (dx9Result < 0)                                    \
            Dx9CheckResult(dx9Result, __FILE__, __LINE__);    \
    } while (0)

// Tests only: what the binding loads. Null fields keep "d3d9.dll" and its
// "Direct3DCreate9"; create, when set, is called in place of the entry once
// the entry was found. Drops an object held without users; a null hook
// restores the defaults.
struct Dx9BindTestHook {
    const char* library;
    const char* entry;
    IDirect3D9* (*create)(uint32_t sdkVersion);
};
void Dx9BindSetTestHook(const Dx9BindTestHook* hook);
