#include "GmOwners.h"
#include "Atn.h"
#include "GmCtlSkList.h"
#include "GmHelpGuide.h"
#include "GmPerson.h"
#include "ObGameSelect.h"
#include "Guild.h"

// The owners of the other contexts have not come yet: nothing is made, so
// nothing is reset or freed.
static void Nothing() {}

// A district change drops the notices still waiting for their names; the
// list itself goes with the in-game context (GmContextDestroy).
static void PersonReset() {
    if (GmPersonExists())
        GmPersonClear();
}

static const GmOwnerHooks kRealHooks = {
    AtnContextClear,   GuildContextReset,   GmHelpGuideClearHistory,   Nothing, PersonReset, GmCtlSkListResetStates,
    AtnContextDestroy, GuildContextDestroy, GmHelpGuideDestroyHistory, ObContextDestroy, Nothing,
};
static const GmOwnerHooks* s_hooks = &kRealHooks;

const GmOwnerHooks* GmGetOwnerHooks() { return s_hooks; }
void GmSetOwnerHooks(const GmOwnerHooks* hooks) { s_hooks = hooks ? hooks : &kRealHooks; }
