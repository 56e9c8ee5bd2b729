// Test main: isolated environment; the tests create their own Qt application object.
#include <gtest/gtest.h>

#include "test_environment.h"

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);

  const int rc = RUN_ALL_TESTS();
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}
