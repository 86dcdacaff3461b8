/*
 * Thin wrappers that let cinematic scripts drive characters by agent id, normalising arguments
 * before forwarding them to the view layer. Flag words become 0 or 1, and opacity and sequence
 * fraction are clamped to 0..1.
 */
#include "AvCharScript.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvManager.h"
#include "MdlApi.h"

float AvGetRadius(AgentId agent) {
    const IAgentView* view = AvGetView(agent);
    return view ? view->PickRadius() : 0.0f;
}

void AvCharFadeOpacity(AgentId agent, uint32_t milliseconds, float opacity) {
    // Clamping turns 1.5 into 1 and -0.2 into 0 before the fade starts. Milliseconds are passed on
    // as a float without scaling.
    opacity = opacity < 0 ? 0.0f : opacity > 1 ? 1.0f : opacity;
    AvSetCharFade(agent, opacity, float(milliseconds));
}

void AvCharHideHeldItems(AgentId agent, uint32_t hide) {
    AvRefreshCharWeapons(agent, hide ? 1 : 0);
}

void AvCharPlayAnimation(AgentId agent, uint32_t animation, uint32_t loop, uint32_t offset) {
    AvPlayScripted(agent, animation, loop ? 1 : 0, offset);
}

void AvCharStopAnimation(AgentId agent) {
    AvEndScripted(agent);
}

void AvCharPlaySequence(AgentId agent, uint32_t sequence, uint32_t once) {
    AvPlayLayer(agent, sequence, 1.0f, once ? 1 : 0);
}

void AvCharStopSequence(AgentId agent, uint32_t sequence) {
    AvStopLayer(agent, sequence);
}

void AvCharSetSequencePosition(AgentId agent, uint32_t sequence, float fraction) {
    IAgentView* view = AvGetCharView(agent);
    AvCharView* character = view ? AvCharOf(view) : nullptr;
    if (!character || !character->model)
        return;
    // This only sets the phase. A view without a model is skipped silently above.
    ModelSetDeformerPhase(character->model, sequence, fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction);
}
