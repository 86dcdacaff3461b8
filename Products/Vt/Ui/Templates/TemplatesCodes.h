#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the template windows (the storage menu,
// the code, list, load and save dialogs, the deck builder), declared once
// with what they carry; senders and receivers both go through these
// declarations (FrPayload.h).

// ---- Storage menu (TemplatesStorageMenuProc) ---------------------------
inline constexpr FrCode<uint32_t> kTemplatesMenuSetAgent{70};
inline constexpr FrCode<uint32_t> kTemplatesMenuSetKind{71};  // the kind, at most kTemplateKindNone
