#pragma once
#include "AvChar.h"

// Effect type 0: the aura of payload 0 on (payload 1 nonzero) or off, as
// attached model type 1 keyed by the aura id.
void AvCharRunAura(AvCharView* view, const IAgentView::EffectChar* effect);
// The views' effect runner for the types it does not run itself.
void AvCharRunOwnEffect(AvCharView* view, IAgentView::EffectChar* effect);
