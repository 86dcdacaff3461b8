#pragma once

// The shared view objects go with the last device.
void GrViewShutdown();
