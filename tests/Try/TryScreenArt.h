#pragma once
#include "TryContent.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The art and texts of the screens around the play in the try content:
// the loading screen (its backdrop for the try map's mission, the logo, the
// progress bar's colours, frame and flashes, the band along its bottom),
// the character select strip's cards (the card shown before a portrait is
// drawn and the backdrop the portraits of the try map's characters stand
// on), and the login screen's message of the day (a welcome entry of its
// own file, the seasonal and weekly entries the client may pick).

// The try map's mission's name, as the loading screen and the select
// screen show it.
constexpr const wchar_t* kTryMissionName = L"Meadows of Veltrane";

// Adds the pictures and the message-of-the-day file.
void TryAddScreenArt(std::vector<TryContentFile>* files);
// Adds the screens' texts by string id; an id already there is kept.
void TryAddScreenTexts(std::map<uint32_t, std::wstring>* texts);

