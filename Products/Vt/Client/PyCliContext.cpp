#include "PyCli.h"

// No party records are kept yet: nothing to forget.
void PyCliReset() {}
