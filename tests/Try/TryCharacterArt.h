#pragma once
#include "MdlRiffWriter.h"
#include "TryContent.h"
#include <cstdint>
#include <string>
#include <vector>

// The characters' art of the try content: one body per profession, put
// together by the client's player composites from the composite data file,
// so that a character of every profession the creation offers can be made
// and shown. One skeleton of six bones (hips, legs, arms, head) with an
// idle, a walk and a run, and per profession six parts (face, hair or hat,
// torso, arms, legs, boots) in a texture of its own colours, its torso in
// the colour of its card's emblem: a tabard and pauldrons, or a robe and a
// tall hat. The first two are the account's characters' professions: the
// first in red and steel, the fourth in a blue robe.
constexpr uint32_t kTryCharacterProfessions[10] = {1, 4, 2, 3, 5, 6, 7, 8, 9, 10};
// Whether the look (its index in kTryCharacterProfessions) wears a robe
// and a tall hat rather than a tabard and pauldrons.
bool TryCharacterRobed(uint32_t look);
constexpr uint32_t kTrySkeletonFileId = 0x00E80300;
// The bodies' size: their skeleton, parts and outfit are drawn to a figure
// 90 units from its soles to the top of its hair and scaled to 70, the
// height the pre-game camera's framings are made for (a hat reaches 86).
constexpr float kTryBodyScale = 70.0f / 90.0f;
// The height the bodies' (and the outfit's) model data gives as their
// bounds' top, and the bounds' radius.
constexpr float kTryBodyBoundsTop = 86 * kTryBodyScale, kTryBodyBoundsRadius = 24 * kTryBodyScale;
// The prints the characters' feet leave on the ground: the picture of the
// devices without shader programs, and the relief of those with them.
constexpr uint32_t kTryFootprintFileId = 87548, kTryFootprintReliefFileId = 191423;

// The boxes of a piece of the creation outfit (0 head, 1 torso, 2 legs,
// 3 hands, 4 feet) on a look's body (its index in
// kTryCharacterProfessions), on the skeleton's bones: a cap, a tunic (the
// second look's a robe to its knees), leggings, sleeves with gloves, and
// shoes, each a little outside the body part it takes the place of. Every
// face's texture coordinates span uv (u0, v0, u1, v1).
std::vector<MdlBox> TryOutfitBoxes(uint32_t look, uint32_t piece, const float uv[4]);

// The composite data file (13290) naming those files, and the outfit's
// pieces.
std::string TryCompositeData();
// The skeleton, the parts and their textures, and the footprints (left to
// the file server, with the map's files).
void TryAddCharacterArt(std::vector<TryContentFile>* files);
