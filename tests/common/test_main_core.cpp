// Test main: isolated environment, one QCoreApplication for the process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "test_environment.h"

int main(int argc, char **argv) {
  orvanta_test::IsolateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);

  const int rc = RUN_ALL_TESTS();
  orvanta_test::RemoveIsolatedEnvironment();
  return rc;
}
