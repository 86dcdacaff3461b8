#pragma once
#include "TryContent.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the character creation screens show in the try content: the card
// page that the select screen's "Create" opens (the role-playing card and
// the player-versus-player card), the creation wizard's pages (the chapter
// cards, the profession cards, the two figures' card backgrounds, the step
// bar's plate and marks, the appearance pickers' panels, the body scale's
// gauge, the camera help's picture and the doll's download icons), their
// layouts and their texts. All of it is read before any map's manifest, so
// it goes into the archive at the start.

// The card faces of the card page: the role-playing card is a green field,
// the player-versus-player card a red one, so that a picture tells them
// apart.
constexpr uint32_t kTryRolePlayingCard = 164471, kTryVersusCard = 164473;
constexpr uint32_t kTryRolePlayingField = 0x2E6A3A, kTryVersusField = 0x8A2A24;

// The text the game server's refusal of a taken name (code 29) shows, with
// the name in it.
constexpr const wchar_t* kTryNameTakenText = L"The name %str1% is taken. Choose another.";

// The layouts of the card page and of the wizard, as sections of the form
// file.
std::wstring TryCreationForms();
// Adds the pictures.
void TryAddCreationArt(std::vector<TryContentFile>* files);
// Adds the texts by string id; an id already there is kept.
void TryAddCreationTexts(std::map<uint32_t, std::wstring>* texts);
