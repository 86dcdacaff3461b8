#pragma once

// The cinematic client. At game end it drops whatever script was playing.
void CiCliReset();
