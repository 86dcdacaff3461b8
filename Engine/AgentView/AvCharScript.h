#pragma once
#include "Agent.h"
#include <cstdint>

// What the cinematic scripts do to the characters they bind. Every call
// names an agent from the game server's data: one without a character view
// is ignored. Main event context only.

// The view's radius (its pick cylinder's), 0 without a view.
float AvGetRadius(AgentId agent);
// From the current opacity to opacity (0..1, clamped) over milliseconds; 0
// sets it at once.
void AvCharFadeOpacity(AgentId agent, uint32_t milliseconds, float opacity);
// hide: the items in the character's hands are taken off; 0 puts them back.
void AvCharHideHeldItems(AgentId agent, uint32_t hide);
// offset 0 lets the view choose among the animation's variants.
void AvCharPlayAnimation(AgentId agent, uint32_t animation, uint32_t loop, uint32_t offset);
void AvCharStopAnimation(AgentId agent);
// once: the sequence plays once and holds its end; else it holds its pose.
void AvCharPlaySequence(AgentId agent, uint32_t sequence, uint32_t once);
void AvCharStopSequence(AgentId agent, uint32_t sequence);
// fraction 0..1 (clamped) of the way from the sequence's start to its end.
void AvCharSetSequencePosition(AgentId agent, uint32_t sequence, float fraction);
