#include "Dx9Bind.h"
#include "Dx9Adapter.h"
#include "Dx9Local.h"
#include "EdError.h"
#include "Log.h"
#include "OsException.h"
#include "Str.h"
#include <windows.h>
#include <d3d9.h>
#include <intrin.h>

namespace {

struct CBinding {
    IDirect3D9* d3d;
    HMODULE module;
    uint32_t users;

    // A user still counted at exit never released what it acquired.
    ~CBinding();
};

}  // namespace

// Zeroed before any constructor runs: the binding may be used from other
// static initialisers.
static CBinding s_binding;
static const Dx9BindTestHook* s_hook;

static void Unbind() {
    Dx9ReleaseAdapters();
    if (s_binding.d3d)
        s_binding.d3d->Release();
    s_binding.d3d = nullptr;
    if (s_binding.module)
        FreeLibrary(s_binding.module);
    s_binding.module = nullptr;
}

CBinding::~CBinding() {
    ASSERT(users == 0);
    Unbind();
}

// A driver that faults while it starts must not take the client with it:
// a fault inside the guarded steps that no handler of the driver's own
// takes returns to the guard. GCC has no structured exception blocks, so
// the chained filter for unhandled exceptions carries the fault back to the
// guard's jump buffer; it acts only on the thread whose guard is active.
static thread_local void** t_guard;

static long GuardFilter(EXCEPTION_POINTERS* pointers) {
    void** buffer = t_guard;
    if (!buffer)
        return EXCEPTION_CONTINUE_SEARCH;
    __builtin_longjmp(buffer, 1);
}

__attribute__((noinline)) static bool RunGuardedOnce(void (*steps)(void*), void* context) {
    OsExceptionChainFilter(GuardFilter);
    void** volatile outer = t_guard;
#if defined(__i386__)
    // The system's handler records that were live at the fault lie on the
    // stack the jump leaves: the chain goes back to what it was here.
    void* volatile chain = reinterpret_cast<void*>(__readfsdword(0));
#endif
    void* buffer[5];
    if (__builtin_setjmp(buffer)) {
#if defined(__i386__)
        __writefsdword(0, reinterpret_cast<uintptr_t>(chain));
#endif
        t_guard = outer;
        return false;
    }
    t_guard = buffer;
    steps(context);
    t_guard = outer;
    return true;
}

bool Dx9RunGuarded(void (*steps)(void* context), void* context) {
    ASSERT(steps);
    // A C++ exception leaves the guard as well; it unwinds past the jump
    // buffer, which must not be used again. Guards nest: the innermost one
    // takes a fault.
    void** outer = t_guard;
    try {
        return RunGuardedOnce(steps, context);
    } catch (...) {
        t_guard = outer;
        return false;
    }
}

static void BindSteps(void*) {
    if (!s_binding.module) {
        s_binding.module = LoadLibraryA(s_hook && s_hook->library ? s_hook->library : "d3d9.dll");
        if (!s_binding.module)
            return;
    }
    if (s_binding.d3d)
        return;
    // The adapter list wants the video memory, whose query runs meanwhile.
    Dx9VideoMemoryBegin();
    using CreateProc = IDirect3D9*(WINAPI*)(UINT);
    auto create = reinterpret_cast<CreateProc>(reinterpret_cast<void*>(
        GetProcAddress(s_binding.module, s_hook && s_hook->entry ? s_hook->entry : "Direct3DCreate9")));
    if (!create)
        return;
    IDirect3D9* d3d = s_hook && s_hook->create ? s_hook->create(32) : create(32);
    if (!d3d)
        return;
    s_binding.d3d = d3d;
    Dx9EnumAdapters(d3d);
}

static void Bind() {
    if (s_binding.d3d)
        return;
    if (Dx9RunGuarded(BindSteps, nullptr))
        return;
    LogPrintfA(2, "Direct3D9 initialization exception caught");
    // Whatever the driver left half made is not touched again: both are
    // forgotten, not released.
    s_binding.d3d = nullptr;
    s_binding.module = nullptr;
    Dx9ReleaseAdapters();
}

uint32_t Dx9BindAcquire() {
    Bind();
    ++s_binding.users;
    return s_binding.d3d ? 1 : 0;
}

IDirect3D9* Dx9BindGet() {
    Bind();
    return s_binding.d3d;
}

void Dx9BindRelease() {
    ASSERT(s_binding.users > 0);
    if (--s_binding.users == 0)
        Unbind();
}

void Dx9CheckResult(long result, const char* file, int line) {
    char text[64];
    StrPrintfA(text, sizeof text, "!FAILED(result), result = 0x%x", unsigned(result));
    AssertFail(text, file, line);
}

void Dx9BindSetTestHook(const Dx9BindTestHook* hook) {
    ASSERT(s_binding.users == 0);
    Unbind();
    s_hook = hook;
}
