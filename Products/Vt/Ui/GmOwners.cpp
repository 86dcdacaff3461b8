#include "GmOwners.h"
#include "GmHelpGuide.h"

// The owners of the other contexts have not come yet: nothing is made, so
// nothing is reset or freed.
static void Nothing() {}

static const GmOwnerHooks kRealHooks = {
    Nothing, Nothing, GmHelpGuideClearHistory, Nothing, Nothing, Nothing,
    Nothing, Nothing, GmHelpGuideDestroyHistory, Nothing, Nothing,
};
static const GmOwnerHooks* s_hooks = &kRealHooks;

const GmOwnerHooks* GmGetOwnerHooks() { return s_hooks; }
void GmSetOwnerHooks(const GmOwnerHooks* hooks) { s_hooks = hooks ? hooks : &kRealHooks; }
