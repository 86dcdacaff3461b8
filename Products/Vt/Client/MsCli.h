#pragma once
#include <cstdint>

// Property slot 17's object, made and released by the slot's functions
// (MissionMsgRegisterFactory registers them).
namespace MsCli {
struct CContext;
}
MsCli::CContext* MsCliContextCreate();
void MsCliContextDestroy(MsCli::CContext* context);

// Named tuning values of the map and mission client: the settings of
// MsnConfig, for callers that hold wide names. The servers send them; until
// one arrives, or on a thread without a context, the caller's default
// holds. Names compare exactly; a name outside ASCII or of
// kMsnConfigNameMax characters or more names no setting.
int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue);
// Sets or replaces a value in the calling thread's context; false when the
// thread has no context to hold it or the name can name no setting.
bool MsCliSetNamedValue(const wchar_t* name, int32_t value);
