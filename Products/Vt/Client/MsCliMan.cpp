#include "MsCliLocal.h"

// The manifest store holds nothing yet: the server's manifests are not
// kept, so there is nothing to save and nothing to ask for.
void MsCliManifestSave() {}
void MsCliManifestQuery() {}
