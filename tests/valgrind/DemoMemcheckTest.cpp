#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// 30 frames of the demo, Python nodes and rendering included, under memcheck: no invalid read or
// write, no use of an uninitialised value and no memory definitely lost. The suppressions name
// only the GL driver. What valgrind reports goes to its log, which a failure shows.
TEST(DemoMemcheckTest, DisplayDemoRunsCleanly) {
    const TestDirectory oDirectory;
    const std::string strLog = oDirectory.GetFile("memcheck.log");
    const std::string strShot = oDirectory.GetFile("demo.png");
    DfnsphereOptions oOptions;
    // The demo's graphs name their scripts relative to the repository root.
    oOptions.strWorkingDirectory =
        std::filesystem::path(DfnsphereProcess::GetExamplesDirectory()).parent_path().string();
    oOptions.vecWrapper = {
        DFNSPHERE_VALGRIND, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
        "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
        // Frames of the DRI driver keep its name after it is unloaded.
        "--keep-debuginfo=yes", "--num-callers=40",
        "--suppressions=" DFNSPHERE_VALGRIND_SUPPRESSIONS, "--log-file=" + strLog};
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"-c", "examples/demo.ini", "--offscreen", "--size", "320x240",
                               "--frames", "30", "--seed", "7", "--screenshot", strShot},
                              oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oDirectory.Read("memcheck.log");
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_NE(oDirectory.Read("memcheck.log").find("ERROR SUMMARY: 0 errors from 0 contexts"),
              std::string::npos)
        << oDirectory.Read("memcheck.log");
    // The run went all the way through: its last frame was drawn and written.
    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 320);
}
