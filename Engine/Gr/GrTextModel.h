#pragma once

// Text models: once per frame, and when a device goes, their pages age.
void GrFontEndFrame();
