// The one way a test skips: when a tool it needs is missing, or the machine
// cannot give it what it needs (root, a mount, a read-only directory), it
// skips with the reason, as GTEST_SKIP does. Under CI=true it fails instead:
// CI installs every package of packages.txt and runs as root, so a reason to
// skip there is a fault that would otherwise pass as green.
//   if (!child::OnPath("socat")) SKIP_OR_FAIL_UNDER_CI() << "socat is not installed";
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_skip {
inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}
inline ::testing::TestPartResult::Type SkipOrFailure() {
  return UnderCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}
inline const char* Why() {
  return UnderCi() ? "Under CI=true this test may not skip:" : "";
}
}  // namespace test_skip

// Returns from the current function, as SKIP_OR_FAIL_UNDER_CI() and ASSERT_* do.
#define SKIP_OR_FAIL_UNDER_CI()                                                              \
  return ::testing::internal::AssertHelper(::test_skip::SkipOrFailure(), __FILE__, __LINE__, \
                                           ::test_skip::Why()) = ::testing::Message()
