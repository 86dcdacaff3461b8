/*
 * Builds the mission client's context in memory from MEM_ALLOC and tears it down, registers the
 * mission factory once during static initialisation, and turns wide setting names into 8-bit ones
 * before handing them to MsnConfig. A name that cannot be narrowed reads back as the caller's
 * default and sets nothing.
 */
#include "MsCli.h"
#include "EdError.h"
#include "Mem.h"
#include "MissionMsg.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include <new>

MsCli::CContext::CContext() {
    settings.Init(HASH_OFFSET(CSetting, link));
}

MsCli::CContext::~CContext() {
    // Each setting is unlinked from the hash before its memory is freed, so the hash never holds a
    // link into freed memory.
    while (CSetting* setting = settings.First()) {
        settings.Remove(setting);
        MemFree(setting);
    }
}

MsCli::CContext* MsCliContextCreate() {
    // Placement new puts the context in raw memory, so it must be released through
    // MsCliContextDestroy, which runs the destructor before MemFree; plain delete does not fit
    // this memory.
    return new (MEM_ALLOC(sizeof(MsCli::CContext), 0)) MsCli::CContext;
}

void MsCliContextDestroy(MsCli::CContext* context) {
    context->~CContext();
    MemFree(context);
}

static const bool s_registered = [] {
    MissionMsgRegisterFactory();
    return true;
}();

// The named values are the mission client's settings, whose names are
// 8-bit text: a wide name outside ASCII or too long names none of them.
static bool Narrow(const wchar_t* name, char (&out)[kMsnConfigNameMax]) {
    uint32_t i = 0;
    for (; name[i]; ++i) {
        // The i + 1 test keeps the last slot for the terminator: a name of kMsnConfigNameMax - 1
        // characters fits, and one more character returns false.
        if (name[i] > 0x7F || i + 1 >= kMsnConfigNameMax)
            return false;
        out[i] = char(name[i]);
    }
    out[i] = 0;
    return true;
}

int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue) {
    ASSERT(name);
    char narrow[kMsnConfigNameMax];
    return Narrow(name, narrow) ? MsnConfigGet(narrow, defaultValue) : defaultValue;
}

bool MsCliSetNamedValue(const wchar_t* name, int32_t value) {
    ASSERT(name);
    char narrow[kMsnConfigNameMax];
    return Narrow(name, narrow) && MsnConfigSet(narrow, value);
}
