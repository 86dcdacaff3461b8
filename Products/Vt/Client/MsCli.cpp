#include "MsCli.h"
#include "Array.h"
#include "EdError.h"
#include "Mem.h"
#include "Prop.h"
#include "Str.h"
#include <new>

namespace MsCli {

struct CNamedValue {
    wchar_t name[32];
    int32_t value;
};

// The context's map and mission client record: for now only the named
// values, which are few, so a plain array serves.
struct CContext {
    Array<CNamedValue> values;
};

}  // namespace MsCli

static void* MsCliCreate() {
    return new (MEM_ALLOC(sizeof(MsCli::CContext), 0)) MsCli::CContext;
}

static void MsCliDestroy(void* object) {
    auto* context = static_cast<MsCli::CContext*>(object);
    context->~CContext();
    MemFree(context);
}

static const bool s_registered = [] {
    PropRegisterCreate(kPropSlotMission, MsCliCreate);
    PropRegisterDestroy(kPropSlotMission, MsCliDestroy);
    return true;
}();

static MsCli::CNamedValue* Find(MsCli::CContext* context, const wchar_t* name) {
    for (auto& v : context->values) {
        if (!StrCompareW(v.name, name))
            return &v;
    }
    return nullptr;
}

int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue) {
    ASSERT(name);
    auto* context = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    if (!context)
        return defaultValue;
    MsCli::CNamedValue* v = Find(context, name);
    return v ? v->value : defaultValue;
}

bool MsCliSetNamedValue(const wchar_t* name, int32_t value) {
    ASSERT(name);
    auto* context = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    if (!context)
        return false;
    MsCli::CNamedValue* v = Find(context, name);
    if (!v) {
        v = context->values.Grow(1);
        StrCopyW(v->name, name, 32);
    }
    v->value = value;
    return true;
}
