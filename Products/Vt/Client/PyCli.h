#pragma once

// The party client. At game end the parties of the map are forgotten.
void PyCliReset();
