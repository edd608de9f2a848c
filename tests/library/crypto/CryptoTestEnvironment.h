#pragma once

#include "Sodium.h"

#include <gtest/gtest.h>

// Starts libsodium before any test of the program runs.
class CryptoTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(jov::crypto::initialiseCrypto()); }
};

inline ::testing::Environment* const kCryptoTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new CryptoTestEnvironment);
