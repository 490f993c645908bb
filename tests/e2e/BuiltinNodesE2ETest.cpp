#include "DfnsphereProcess.h"
#include "TraceLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// "RandomNumber" and "ColorChanger" in the running system: seeded draws between their bounds,
// clamped into the sphere's colour, and bounds the graph build refuses.

namespace {
// The graphs of these tests; the binary runs there, so the trace and messages name them alike on
// every machine.
std::string GraphDirectory() {
    return DfnsphereProcess::GetDataDirectory() + "/../graphs";
}

DfnsphereResult RunRandomColour(const std::string& strSeed) {
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = GraphDirectory();
    return DfnsphereProcess::Run({"--offscreen", "--size", "64x48", "--frames", "30",
                                  "--fixed-step", "0.05", "--seed", strSeed, "--trace", "-",
                                  "random_colour.xml"},
                                 oOptions);
}
} // namespace

TEST(BuiltinNodesE2ETest, DisplayRandomColourFollowsTheSeedWithinItsBounds) {
    const DfnsphereResult oFirst = RunRandomColour("11");
    EXPECT_EQ(oFirst.nExitCode, 0) << oFirst.strErr;
    EXPECT_EQ(oFirst.strErr, "");
    EXPECT_EQ(RunRandomColour("11").strOut, oFirst.strOut);
    EXPECT_NE(RunRandomColour("12").strOut, oFirst.strOut);

    const TraceLog oTrace(oFirst.strOut);
    EXPECT_TRUE(oTrace.GetStrayLines().empty());
    // The red bound as the node computes it: the minimum plus the range, in float.
    const float fRedMax = 0.2f + (0.6f - 0.2f);
    int nColours = 0;
    int nGreenClamped = 0;
    int nGreenInside = 0;
    for (const TraceLog::Entry& oEntry : oTrace.GetEntries()) {
        if (oEntry.strObject != "SphereColor")
            continue;
        SCOPED_TRACE("frame " + std::to_string(oEntry.nFrame) + ": " + oEntry.strValue);
        // A new colour in every frame.
        EXPECT_EQ(oEntry.nFrame, static_cast<unsigned long>(nColours));
        ++nColours;
        const std::vector<double> vecColour = TraceLog::GetNumbers(oEntry.strValue);
        ASSERT_EQ(vecColour.size(), 4u);
        // The trace's numbers read back to the very floats.
        const float fRed = static_cast<float>(vecColour[0]);
        const float fGreen = static_cast<float>(vecColour[1]);
        EXPECT_GE(fRed, 0.2f);
        EXPECT_LE(fRed, fRedMax);
        EXPECT_GE(fGreen, 0.0f);
        EXPECT_LE(fGreen, 1.0f);
        if (fGreen == 0.0f || fGreen == 1.0f)
            ++nGreenClamped;
        else
            ++nGreenInside;
        EXPECT_EQ(vecColour[2], 0.5);
        EXPECT_EQ(vecColour[3], 1.0);
    }
    EXPECT_EQ(nColours, 30);
    // Green is drawn from -1 to 2: most draws are clamped, some are not.
    EXPECT_GT(nGreenClamped, 0);
    EXPECT_GT(nGreenInside, 0);
}

TEST(BuiltinNodesE2ETest, BoundBeyondFloatRangeFailsTheBuild) {
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = GraphDirectory();
    oOptions.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--check", "random_beyond_float.xml"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, "random_beyond_float.xml:3: node 'noise' (RandomNumber): parameter "
                              "'max': '1e39' lies beyond float range\n");
    EXPECT_EQ(oResult.strOut, "");
}
