#pragma once
#include "AvApi.h"
#include "AvAgent.h"
#include "AvChar.h"

// The hand-over of character calls, shared by the API's files.

// Hands the call to the character view's part.
void AvCharForward(IAgentView* view, const AvCharCall& call);
