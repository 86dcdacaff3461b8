#pragma once
#include <cstdint>

// Named tuning values of the map and mission client, held in the calling
// thread's event context (property slot 17). The servers send them; until
// one arrives, or on a thread without a context, the caller's default
// holds. Names compare exactly.
int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue);
// Sets or replaces a value in the calling thread's context; false when the
// thread has no context to hold it.
bool MsCliSetNamedValue(const wchar_t* name, int32_t value);
