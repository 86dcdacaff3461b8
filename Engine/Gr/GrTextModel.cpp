#include "GrTextModel.h"
#include "GrFontLocal.h"
#include "Time.h"

// The frame's end stamps the font frame clock, by which the fonts' file
// ranges age. Text models keep no pages of their own yet.
void GrFontEndFrame() { GrFontSetFrameClock(TimeGetMs()); }
