#include "CiCli.h"

// No cinematic plays yet: the scripts the server sends are not kept.
void CiCliReset() {}
