// Loading the engine: it starts no process that outlives it and holds no one's output open.
#include "processkit/ProcessWatch.h"

#include <gtest/gtest.h>

#include <string>

TEST(EngineLoading, ProgramLoadingTheEngineEndsAndLeavesNoProcess) {
    const auto run = dbgtest::RunToEnd({QV_DBG_LOAD_PROBE, QV_ISP_CPU_LIBRARY});
    ASSERT_TRUE(run.finished) << "standard output left open: " << run.output;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "loaded\nunloaded\n");
    EXPECT_TRUE(dbgtest::WaitNoProcessWith("qv_dbg-" + std::to_string(run.pid) + "-"));
}
