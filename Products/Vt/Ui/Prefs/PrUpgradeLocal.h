#pragma once
#include "DataUpgrade.h"
#include "PrUpgrade.h"

// The steps by the version they start from; a null step: no upgrade from
// that version.
extern const DataUpgradeStep kPrAccountSteps[kPrAccountVersion];
extern const DataUpgradeStep kPrCharacterSteps[kPrCharacterVersion];
