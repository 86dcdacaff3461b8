#include "ChCliHero.h"
#include "ChCliLocal.h"
#include "Log.h"

using namespace ChCli;

// A hero's level is kept in its pool record; the character-value update
// finds it by the activated hero's agent.
void ChCliHeroSetLevel(AgentId agent, uint32_t level) {
    const ChCliHeroRecord* active = ChCliFindHeroByAgent(agent);
    if (!active)
        return;
    ChCliContext* c = ChCliContextGet();
    bool found;
    const uint32_t at = ChCliBisect(c->heroPets, active->hero, &found);
    if (!found) {
        LogPrintfA(2, "HeroSetLevelByAgent (agent %d, level %d): Hero not in hero pool", int(agent), int(level));
        return;
    }
    c->heroPets[at].words[1] = level;
}
