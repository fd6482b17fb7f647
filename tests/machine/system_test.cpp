/*
 * Checks that a newly built quibel::System already has a host.
 */
#include <memory>

#include <gtest/gtest.h>

#include "machine/system.h"

TEST(System, CanBeCreated) {
    auto sys = std::make_unique<quibel::System>();
    EXPECT_NE(sys->host, nullptr);
}
