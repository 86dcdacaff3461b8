#pragma once

// The mission and map area of the game protocol. The map client's static
// initialiser calls this to register property slot 17's create and destroy
// functions, which make and release its context.
void MissionMsgRegisterFactory();
