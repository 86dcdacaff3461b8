#pragma once

// The player trade. At game end an open trade session is closed.
void TrdCliClose();
