#include "GuCli.h"

// No guild records are kept yet: there is nothing to reset and no notice
// has been seen.
void GuCliReset() {}
void GuCliClearOwnIndex() {}
void GuCliClearForMap() {}
uint32_t GuCliGetHighestNotice() {
    return 0;
}
