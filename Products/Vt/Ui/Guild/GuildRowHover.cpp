/*
 * Forwards a row's hover state to its selection child with id 3, when present.
 */
#include "GuildLocal.h"
#include "GmCtlSkProgress.h"

void GuildRowHoverForward(HFrame row, uintptr_t entered) {
    if (HFrame selection = FrGetChild(row, 3))
        FrSend(selection, kGmSelectionSetFlagATyped, uint32_t(entered));
}
