#pragma once
#include "AvChar.h"

// Effect type 0: the aura of payload 0 on (payload 1 nonzero) or off, as
// attached model type 1 keyed by the aura id.
void AvCharRunAura(AvCharView* view, const IAgentView::EffectChar* effect);
// The views' effect runner for the types it does not run itself.
void AvCharRunOwnEffect(AvCharView* view, IAgentView::EffectChar* effect);
// The model of an effect id (the server's: one past the table logs and
// shows nothing) at the character, bound to second when nonzero.
void AvCharStartEffect(AvCharView* view, uint32_t effect, AgentId second);
// What a skill shows by its type when its activation or cast begins: an
// attack skill its effect, type 27 of a party member (player, hero or
// henchman) a quick or a slow one by its activation time.
void AvCharStartSkillEffects(AvCharView* view, uint32_t skill);
