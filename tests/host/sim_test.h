// The fixture of every host test: a fresh simulated machine before, nothing left over after.
#pragma once

#include <gtest/gtest.h>

#include <winsim/core.h>

namespace winsim::test
{
// Fails the running test (non-fatally) with every handle, block and object left over.
void ExpectNoLeaks();

class SimTest : public ::testing::Test
{
protected:
    void SetUp() override { winsim::reset(); }
    void TearDown() override { ExpectNoLeaks(); }
};
} // namespace winsim::test

using winsim::test::SimTest;
