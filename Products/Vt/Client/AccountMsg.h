#pragma once

// The account area of the game protocol. The account client's static
// initialiser calls this to register property slot 10's create and destroy
// functions, which make and release its context.
void AccountMsgRegisterFactory();
