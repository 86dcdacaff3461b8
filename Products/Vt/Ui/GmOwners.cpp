#include "GmOwners.h"
#include "Atn.h"
#include "Guild.h"

// The owners of the other contexts have not come yet: nothing is made, so
// nothing is reset or freed.
static void Nothing() {}

static const GmOwnerHooks kRealHooks = {
    AtnContextClear, GuildContextReset, Nothing, Nothing, Nothing, Nothing,
    AtnContextDestroy, GuildContextDestroy, Nothing, Nothing, Nothing,
};
static const GmOwnerHooks* s_hooks = &kRealHooks;

const GmOwnerHooks* GmGetOwnerHooks() { return s_hooks; }
void GmSetOwnerHooks(const GmOwnerHooks* hooks) { s_hooks = hooks ? hooks : &kRealHooks; }
