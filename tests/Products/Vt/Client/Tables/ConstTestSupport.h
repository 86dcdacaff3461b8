#pragma once
#include "EncodedWords.h"
#include "FreshPropsTest.h"

// The names and times are encoded in the text context of the current
// property set: each test gets a fresh one.
class ConstTextTest : public FreshPropsTest {};
