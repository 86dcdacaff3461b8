#pragma once
#include <cstdint>

// What the character client tells the views and the composite models about
// an agent: its appearance block, its model word and the composite ids its
// model is made of, and the appearance of name references. Until the character messages fill them, whoever knows an agent's
// looks enters them with ChCliSetAgentLooks. Main event context thread only.

enum : uint32_t {
    kChCliAppearanceWords = 5,    // model file, skin texture, two words, flags
    kChCliAppearanceFlags = 4,    // the word of the flags
    kChCliLooksMaxIds = 16,
};

// The agent's appearance block, or null (logged) for an agent the client
// does not know: agent ids come from the game server.
const uint32_t* ChCliGetAgentAppearance(uint32_t agent);
// Composite ids one at a time: *cursor starts at 0; 1 with the id and the
// cursor past it, 0 at the end or for an unknown agent.
uint32_t CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* cursor, uint32_t* id);

// The agent's model word: hue shift in bytes 0-2 (signed), scale in
// percent in byte 3; 0 for an agent the client does not know.
uint32_t ChCliGetAgentModelWord(uint32_t agent);
// The appearance block of a name reference (word 0 the model file, word 1
// the skin texture file), or null (logged) for one the client does not know.
const uint32_t* ChCliGetRefAppearance(uint32_t ref);

// Enters or replaces an agent (not 0); at most kChCliLooksMaxIds ids.
void ChCliSetAgentLooks(uint32_t agent, const uint32_t appearance[kChCliAppearanceWords], uint32_t idCount,
                        const uint32_t* ids);
void ChCliSetAgentModelWord(uint32_t agent, uint32_t word);
void ChCliSetRefAppearance(uint32_t ref, const uint32_t appearance[kChCliAppearanceWords]);
void ChCliClearAgentLooks();
