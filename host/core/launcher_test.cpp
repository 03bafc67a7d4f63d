#include "host/core/launcher.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Launcher, ReportsWhetherTheProgramStarted) {
  EXPECT_TRUE(launch_detached({"true"}));
  EXPECT_TRUE(launch_detached({"/bin/sh", "-c", "exit 3"}));  // started, whatever it then does
  EXPECT_FALSE(launch_detached({"/nonexistent/pendra-program"}));
  EXPECT_FALSE(launch_detached({}));
}

}  // namespace
}  // namespace host
