/*
 * Reads and writes named integer settings kept in the mission context that PropGet returns for
 * kPropSlotMission on the calling thread. Both calls go through Find, which hashes the name and
 * then compares it exactly. MsnConfigSet adds a zeroed setting the first time a name is used, so
 * MsnConfigGet returns the caller's default until then.
 */
#include "MsnConfig.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include "Str.h"

static MsCli::CSetting* Find(MsCli::CContext* context, const char* name) {
    // The hash only picks the bucket; the exact compare is needed because two different names can
    // share a hash.
    return context->settings.Find(StrHashA(name), [&](const MsCli::CSetting* setting) {
        return !StrCompareA(setting->name, name);
    });
}

int32_t MsnConfigGet(const char* name, int32_t defaultValue) {
    ASSERT(name);
    auto* context = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    if (!context)
        return defaultValue;
    MsCli::CSetting* setting = Find(context, name);
    return setting ? setting->value : defaultValue;
}

bool MsnConfigSet(const char* name, int32_t value) {
    ASSERT(name);
    auto* context = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
    if (!context)
        return false;
    // The check runs before the copy so a stored name is never cut: 127 characters fit with the
    // terminator, and 128 are refused.
    if (StrLenA(name) >= kMsnConfigNameMax) {
        LogPrintfA(2, "MsnConfigSet(): a setting name of %u characters", StrLenA(name));
        return false;
    }
    MsCli::CSetting* setting = Find(context, name);
    if (!setting) {
        setting = static_cast<MsCli::CSetting*>(MEM_ALLOC(sizeof(MsCli::CSetting), kMemZero));
        StrCopyA(setting->name, name, kMsnConfigNameMax);
        // The setting is inserted under the same StrHashA hash that Find looks up with.
        context->settings.Insert(setting, StrHashA(name));
    }
    setting->value = value;
    return true;
}
