// Takes the snapshot of start_blocks.h once, after static initialisation and before any test.
#include "support/start_blocks.h"

#include <gtest/gtest.h>

namespace {

class StartBlocksEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { tarvex::testing::StartBlocks::save(); }
};

[[maybe_unused]] const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new StartBlocksEnvironment);

}  // namespace
