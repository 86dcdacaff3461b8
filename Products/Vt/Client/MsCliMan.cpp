#include "MsCli.h"
#include "MsCliLocal.h"

// The manifest store holds nothing yet: the server's manifests are not
// kept, so there is nothing to save and nothing to ask for.
void MsCliManifestSave() {}
void MsCliManifestQuery() {}

// Manifest and server-setting messages: accepted, and without effect until
// the store keeps them.
uint32_t MsCliOnMsg189(const void*, void*) { return 1; }
uint32_t MsCliOnMsg18A(const void*, void*) { return 1; }
uint32_t MsCliOnMsg18B(const void*, void*) { return 1; }
uint32_t MsCliOnMsg19B(const void*, void*) { return 1; }
uint32_t MsCliOnMsg19C(const void*, void*) { return 1; }
uint32_t MsCliOnMsg19D(const void*, void*) { return 1; }
uint32_t MsCliOnMsg1A4(const void*, void*) { return 1; }
