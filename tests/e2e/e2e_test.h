// What the end-to-end test files share besides running the programs: the
// board fixtures of test_support and the matchers, under short names.
#ifndef DAYVEX_TESTS_E2E_E2E_TEST_H_
#define DAYVEX_TESTS_E2E_E2E_TEST_H_

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/run_binary.h"
#include "testing/test_support.h"

namespace dayvex::e2e {

namespace fs = std::filesystem;
using dayvex::testing::DatabaseBytes;
using dayvex::testing::MakeRecord;
using dayvex::testing::ReadFile;
using dayvex::testing::ScopedTempDir;
using dayvex::testing::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

}  // namespace dayvex::e2e

#endif  // DAYVEX_TESTS_E2E_E2E_TEST_H_
