/*
 * Loads the symbol library at run time and binds its stack-walk entry points into a StackWalker,
 * putting a stub in place of any that are missing. WalkerOpen must run before WalkerTrace, and
 * WalkerClose undoes it. WalkerTrace calls whichever of the 64-bit or 32-bit walk was bound,
 * printing up to 100 frames into a CrashReport. For a suspended thread, the walker's memory reads
 * come from a stack copy handed through s_walkCopy. EdSetSystemLibraries can rename both libraries
 * before opening.
 */
#include "EdLocal.h"
#include "Str.h"

using namespace Ed;

// Defaults; EdSetSystemLibraries overrides them, and passing null restores the default.
static const char* s_imageHlpName = "ImageHlp.dll";
static const char* s_dbgHelpName = "DbgHelp.dll";

// Entry points the symbol library may lack answer zero, so a walk with any
// of them missing ends early rather than calling through null.
static BOOL WINAPI NoModuleInfo(HANDLE, DWORD, void* info) {
    MemZero(info, sizeof(IMAGEHLP_MODULE));
    return FALSE;
}
static BOOL WINAPI NoSymbol(HANDLE, DWORD, DWORD* displacement, void* symbol) {
    MemZero(symbol, sizeof(IMAGEHLP_SYMBOL));
    if (displacement)
        *displacement = 0;
    return FALSE;
}
// Returning FALSE stops WalkerTrace's loop before the first frame.
static BOOL WINAPI NoWalk64(DWORD, HANDLE, HANDLE, STACKFRAME64*, void*, PREAD_PROCESS_MEMORY_ROUTINE64,
                            PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                            PTRANSLATE_ADDRESS_ROUTINE64) {
    return FALSE;
}
static PVOID WINAPI NoFunctionTable64(HANDLE, DWORD64) {
    return nullptr;
}
static DWORD64 WINAPI NoModuleBase64(HANDLE, DWORD64) {
    return 0;
}

#ifdef _WIN64
// Initialised without loading every module, the symbol library knows no
// module's unwind data, and an AMD64 stack cannot be walked without it: the
// system's own table of the loaded images serves instead.
static PVOID WINAPI SystemFunctionTable(HANDLE, DWORD64 pc) {
    DWORD64 base = 0;
    return RtlLookupFunctionEntry(pc, &base, nullptr);
}
// The base of the image containing pc, or 0 when no loaded image contains it.
static DWORD64 WINAPI SystemModuleBase(HANDLE, DWORD64 pc) {
    void* base = nullptr;
    return DWORD64(uintptr_t(RtlPcToFileHeader(reinterpret_cast<void*>(pc), &base)));
}
#else
using Walk32Proc = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, STACKFRAME*, void*, PREAD_PROCESS_MEMORY_ROUTINE,
                                 PFUNCTION_TABLE_ACCESS_ROUTINE, PGET_MODULE_BASE_ROUTINE,
                                 PTRANSLATE_ADDRESS_ROUTINE);
static BOOL WINAPI NoWalk32(DWORD, HANDLE, HANDLE, STACKFRAME*, void*, PREAD_PROCESS_MEMORY_ROUTINE,
                            PFUNCTION_TABLE_ACCESS_ROUTINE, PGET_MODULE_BASE_ROUTINE, PTRANSLATE_ADDRESS_ROUTINE) {
    return FALSE;
}
static PVOID WINAPI NoFunctionTable32(HANDLE, DWORD) {
    return nullptr;
}
static DWORD WINAPI NoModuleBase32(HANDLE, DWORD) {
    return 0;
}
#endif

void EdSetSystemLibraries(const char* imageHlp, const char* dbgHelp) {
    s_imageHlpName = imageHlp ? imageHlp : "ImageHlp.dll";
    s_dbgHelpName = dbgHelp ? dbgHelp : "DbgHelp.dll";
}

const char* Ed::DbgHelpName() {
    return s_dbgHelpName;
}

// Stores the library's export when there is one, otherwise stub, so every entry can be called.
// With a null library, every entry gets its stub.
template <class F>
static void Bind(F* entry, HMODULE library, const char* name, F stub) {
    FARPROC proc = library ? GetProcAddress(library, name) : nullptr;
    *entry = proc ? reinterpret_cast<F>(reinterpret_cast<void*>(proc)) : stub;
}

void Ed::WalkerOpen(StackWalker* walker) {
    MemZero(walker, sizeof(*walker));
    // A zero return, or a length that filled the buffer (a truncated path), leaves the path empty.
    DWORD length = GetModuleFileNameA(nullptr, walker->programPath, sizeof(walker->programPath));
    if (!length || length >= sizeof(walker->programPath))
        walker->programPath[0] = 0;
    char folder[260];
    // The program's folder, with the file name cut off, becomes the symbol search path. Passing
    // FALSE keeps SymInitialize from loading every module.
    StrCopyA(folder, walker->programPath, sizeof(folder));
    char* slash = StrRChrA(folder, '\\');
    if (slash)
        *slash = 0;
    const char* name = StrRChrA(walker->programPath, '\\');
    walker->programName = name ? name + 1 : walker->programPath;

    HANDLE process = GetCurrentProcess();
    walker->library = LoadLibraryA(s_imageHlpName);
    auto initialize = walker->library ? reinterpret_cast<BOOL(WINAPI*)(HANDLE, PCSTR, BOOL)>(
                                            reinterpret_cast<void*>(GetProcAddress(walker->library, "SymInitialize")))
                                      : nullptr;
    // If initialisation fails, the library is freed, so the Bind calls below install only stubs
    // and walker->process stays null.
    if (initialize && initialize(process, folder, FALSE)) {
        walker->process = process;
    } else if (walker->library) {
        FreeLibrary(walker->library);
        walker->library = nullptr;
    }

    HMODULE library = walker->library;
    Bind(&walker->moduleInfo, library, "SymGetModuleInfo", &NoModuleInfo);
#ifdef _WIN64
    // The 64-bit system has no 32-bit walk; the entries stay empty.
    walker->walk32 = walker->functionTable32 = walker->moduleBase32 = nullptr;
#else
    Walk32Proc walk32;
    PFUNCTION_TABLE_ACCESS_ROUTINE table32;
    PGET_MODULE_BASE_ROUTINE base32;
    Bind(&walk32, library, "StackWalk", &NoWalk32);
    Bind(&table32, library, "SymFunctionTableAccess", &NoFunctionTable32);
    Bind(&base32, library, "SymGetModuleBase", &NoModuleBase32);
    walker->walk32 = reinterpret_cast<void*>(walk32);
    walker->functionTable32 = reinterpret_cast<void*>(table32);
    walker->moduleBase32 = reinterpret_cast<void*>(base32);
#endif
    Bind(&walker->symbolFromAddress, library, "SymGetSymFromAddr", &NoSymbol);
    Bind(&walker->walk64Proc, library, "StackWalk64", &NoWalk64);
    Bind(&walker->functionTable64, library, "SymFunctionTableAccess64", &NoFunctionTable64);
    Bind(&walker->moduleBase64, library, "SymGetModuleBase64", &NoModuleBase64);
    // The 64-bit walk is used exactly when StackWalk64 was exported; otherwise a 32-bit build
    // falls back to StackWalk.
    walker->walk64 = walker->walk64Proc != &NoWalk64;
#ifdef _WIN64
    // A 64-bit walk swaps in the system-table callbacks for the library's own.
    if (walker->walk64) {
        walker->functionTable64 = SystemFunctionTable;
        walker->moduleBase64 = SystemModuleBase;
    }
#endif
}

void Ed::WalkerClose(StackWalker* walker) {
    // SymCleanup is called only when SymInitialize succeeded, which is what set process.
    if (walker->process && walker->library) {
        auto cleanup = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(
            reinterpret_cast<void*>(GetProcAddress(walker->library, "SymCleanup")));
        if (cleanup)
            cleanup(walker->process);
    }
    if (walker->library)
        FreeLibrary(walker->library);
    // Both fields are cleared, so a second close does nothing.
    walker->library = nullptr;
    walker->process = nullptr;
}

// The walker's reads of a suspended thread's stack come from its copy; the
// deadlock reporter walks one copy at a time, under the thread list's lock.
static const StackCopy* s_walkCopy;

// Serves the read from the copy only when the whole range lies inside it; otherwise it reads live
// memory.
static bool ReadCopied(uintptr_t address, void* out, uint32_t length) {
    const StackCopy* copy = s_walkCopy;
    if (copy && address >= copy->base && length <= copy->size && address - copy->base <= copy->size - length) {
        MemCopy(out, copy->bytes + (address - copy->base), length);
        return true;
    }
    return ReadMemory(address, out, length);
}

// Adapts ReadCopied to the walker's read callback, reporting either the full length or 0 as the
// bytes read.
static BOOL WINAPI ReadCopied64(HANDLE, DWORD64 address, PVOID out, DWORD length, LPDWORD read) {
    bool ok = ReadCopied(uintptr_t(address), out, length);
    if (read)
        *read = ok ? length : 0;
    return ok;
}

#ifndef _WIN64
static BOOL WINAPI ReadCopied32(HANDLE, DWORD address, PVOID out, DWORD length, LPDWORD read) {
    bool ok = ReadCopied(uintptr_t(address), out, length);
    if (read)
        *read = ok ? length : 0;
    return ok;
}
#endif

static void PrintFrame(CrashReport* report, EdWord pc, EdWord frame, EdWord ret, const EdWord* args) {
    CrashReportPrintf(report, "Pc:" ED_WORD " Fr:" ED_WORD " Rt:" ED_WORD " Arg:" ED_WORD " " ED_WORD " " ED_WORD
                         " " ED_WORD " \r\n",
                 pc, frame, ret, args[0], args[1], args[2], args[3]);
}

void Ed::WalkerTrace(StackWalker* walker, CrashReport* report, HANDLE thread, const CONTEXT* context,
                     const StackCopy* copy) {
    // The walker may change the context as it goes: give it a copy.
    CONTEXT scratch = *context;
    // The first frame is seeded from ip, sp and bp in flat addressing.
    Registers registers = RegistersFromContext(context);
    // Set only for the length of this walk, so the read callbacks see the copy only while it is
    // valid.
    s_walkCopy = copy;
    // Falls back to the current process when SymInitialize failed.
    HANDLE process = walker->process ? walker->process : GetCurrentProcess();
    if (walker->walk64) {
        STACKFRAME64 frame = {};
        frame.AddrPC.Offset = registers.ip;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrStack.Offset = registers.sp;
        frame.AddrStack.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = registers.bp;
        frame.AddrFrame.Mode = AddrModeFlat;
        // Stops after 100 frames, or at the first step the walk refuses.
        for (int i = 0; i < 100; ++i) {
            // A null read callback lets the walk read memory itself; the copy callback is passed
            // only for a suspended thread.
            if (!walker->walk64Proc(kEdMachine, process, thread, &frame, &scratch, copy ? ReadCopied64 : nullptr,
                                    walker->functionTable64, walker->moduleBase64, nullptr))
                break;
            EdWord args[4] = {EdWord(frame.Params[0]), EdWord(frame.Params[1]), EdWord(frame.Params[2]),
                              EdWord(frame.Params[3])};
            PrintFrame(report, EdWord(frame.AddrPC.Offset), EdWord(frame.AddrFrame.Offset),
                       EdWord(frame.AddrReturn.Offset), args);
        }
    }
#ifndef _WIN64
    else {
        STACKFRAME frame = {};
        frame.AddrPC.Offset = registers.ip;
        frame.AddrPC.Mode = AddrModeFlat;
        frame.AddrStack.Offset = registers.sp;
        frame.AddrStack.Mode = AddrModeFlat;
        frame.AddrFrame.Offset = registers.bp;
        frame.AddrFrame.Mode = AddrModeFlat;
        // The 32-bit walk is stored untyped and cast back to its real type here.
        auto walk = reinterpret_cast<Walk32Proc>(walker->walk32);
        for (int i = 0; i < 100; ++i) {
            if (!walk(kEdMachine, process, thread, &frame, &scratch, copy ? ReadCopied32 : nullptr,
                      reinterpret_cast<PFUNCTION_TABLE_ACCESS_ROUTINE>(walker->functionTable32),
                      reinterpret_cast<PGET_MODULE_BASE_ROUTINE>(walker->moduleBase32), nullptr))
                break;
            EdWord args[4] = {frame.Params[0], frame.Params[1], frame.Params[2], frame.Params[3]};
            PrintFrame(report, frame.AddrPC.Offset, frame.AddrFrame.Offset, frame.AddrReturn.Offset, args);
        }
    }
#endif
    s_walkCopy = nullptr;
}
