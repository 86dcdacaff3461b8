#pragma once
#include "GrDevice.h"

// The event system's hold on the graphics device: the frame framework's
// start-up hands its device over, and the device lives until the event
// system shuts down, whoever else lets go of it first. Main thread only.

// Keeps a handle of its own on the device (none may be held yet) and
// applies the device's pending settings, which must succeed.
void EvtGrSetDevice(HGrDevice device);
// The event system's shutdown callback: closes the held handle.
void EvtGrShutdown();
