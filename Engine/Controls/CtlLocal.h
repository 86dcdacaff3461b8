#pragma once
#include <cstdint>
#include "FrApi.h"

// What the controls need of the frame API's state calls and of its default
// box procedure, reached through one place so that the library does not
// depend on how the framework spells them.

// The box procedure the controls name as their base on code 4: it answers
// box requests by adding a quad of the layer's colour.
FrProc CtlBoxBaseProc();
// Sets the frame's enabled state; when it changes the frame hears code 12
// with wparam = enable. 1 when enabled and unchanged, 0 when disabled and
// unchanged, else code 12's answer.
int CtlEnableFrame(HFrame frame, int enable);
// 0 when the frame or an ancestor up to and including its window (style
// 0x20 or 0x400) is disabled.
int CtlIsEnabledInTree(HFrame frame);
// 0 when the frame itself is hidden.
int CtlIsShown(HFrame frame);
uint32_t CtlTestStyle(HFrame frame, uint32_t mask);
