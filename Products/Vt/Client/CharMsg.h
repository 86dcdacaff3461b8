#pragma once

// The character area of the game protocol. Registers property slot 11's
// create and destroy functions through the character client's own
// registration, so that the slot has one pair whichever runs last.
void CharMsgRegisterFactory();
