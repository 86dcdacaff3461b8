#pragma once
#include "ExeTime.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <vector>

using Words = std::vector<uint16_t>;

// The words of an encoded string with its terminator.
inline Words WordsOf(const uint16_t* string) {
    Words words;
    do
        words.push_back(*string);
    while (*string++);
    return words;
}

// The names and times are encoded in the text context of the current
// property set: each test gets a fresh one.
class ConstTextTest : public testing::Test {
protected:
    PropContext* props = nullptr;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
    }
    void TearDown() override {
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};
