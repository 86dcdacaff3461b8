#pragma once
#include "Shr.h"

// Shared by the shore's own files.
void ShrFreeChains(ShrContext* context);
