#pragma once

// Light slots of the back ends. After every batch's flush the slots lose
// their owners, so every light is sent again when next chosen.
void GrLightReleaseSlots();
// Once per frame: the frame's light count joins the running total.
void GrLightEndFrame();
