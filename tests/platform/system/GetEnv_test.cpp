#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "system/VELGetEnv.h"

TEST(GetEnv, ValueOrNull) {
  ASSERT_EQ(setenv("VEL_TEST_GETENV_SET", "a value", 1), 0);
  ASSERT_EQ(setenv("VEL_TEST_GETENV_EMPTY", "", 1), 0);
  unsetenv("VEL_TEST_GETENV_UNSET");
  EXPECT_EQ(VELGetEnv("VEL_TEST_GETENV_SET"), std::optional<std::string>("a value"));
  EXPECT_EQ(VELGetEnv("VEL_TEST_GETENV_EMPTY"), std::optional<std::string>(""));  // set, whatever the value
  EXPECT_FALSE(VELGetEnv("VEL_TEST_GETENV_UNSET").has_value());
  EXPECT_FALSE(VELGetEnv(nullptr).has_value());
  EXPECT_FALSE(VELGetEnv("").has_value());
}

// The value is an owned copy: changing the environment later does not change what was read.
TEST(GetEnv, ValueOutlivesTheEnvironment) {
  ASSERT_EQ(setenv("VEL_TEST_GETENV_COPY", "first", 1), 0);
  const auto value = VELGetEnv("VEL_TEST_GETENV_COPY");
  ASSERT_EQ(setenv("VEL_TEST_GETENV_COPY", "second, and a much longer value", 1), 0);
  unsetenv("VEL_TEST_GETENV_COPY");
  EXPECT_EQ(value, std::optional<std::string>("first"));
}

class CreateDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    m_Root = std::filesystem::temp_directory_path() / ("vel_createdir_" + std::to_string(getpid()));
    std::filesystem::remove_all(m_Root);
  }
  void TearDown() override { std::filesystem::remove_all(m_Root); }
  std::filesystem::path m_Root;
};

TEST_F(CreateDirectory, CreatesParentsAndAcceptsExisting) {
  const std::filesystem::path nested = m_Root / "a" / "b c" / "ResultSupportZone";
  EXPECT_EQ(VELCreateDirectory(VELUnicodeString(nested.string() + "/")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_EQ(VELCreateDirectory(VELUnicodeString(nested)), 0);
}

TEST_F(CreateDirectory, FailsWhereAFileIsInTheWay) {
  std::filesystem::create_directories(m_Root);
  const std::filesystem::path file = m_Root / "plain";
  std::ofstream(file) << "x";
  EXPECT_NE(VELCreateDirectory(VELUnicodeString(file)), 0);
  EXPECT_NE(VELCreateDirectory(VELUnicodeString(file / "below")), 0);
  EXPECT_NE(VELCreateDirectory(VELUnicodeString("")), 0);
}

// Run by CTest in separate processes, each with its own environment (tests.cmake): the probe
// variable is read as the process received it. Outside those runs there is nothing to check.
TEST(GetEnvProcess, ReadsTheEnvironmentItWasStartedWith) {
  const auto expected = VELGetEnv("VEL_TEST_ENV_EXPECTED");
  if (!expected) GTEST_SKIP() << "run through the env test registrations only";
  const auto probe = VELGetEnv("VEL_TEST_ENV_PROBE");
  if (*expected == "(unset)") {
    EXPECT_FALSE(probe.has_value());
  } else {
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(*probe, *expected);
  }
}
