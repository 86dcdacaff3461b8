#include "TrdCli.h"

// No trade session is kept yet: nothing to close.
void TrdCliClose() {}
