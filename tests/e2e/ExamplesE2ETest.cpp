/*
 * Runs each example graph and the demo configuration as a dfnsphere process, offscreen and with a
 * fixed time step and seed, then judges the run by its exit status, its output, its trace and its
 * screenshot. A table of cases supplies the arguments, the expected property values and the points
 * to probe. One parameterised fixture runs every case twice: from the repository root with
 * relative names, and from a test directory with the root put before them. A last test compares
 * the table with the files on disk, so an example and its case must be added or removed together.
 */
#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {
using Args = std::vector<std::string>;

// The examples name their scripts relative to the repository root, where users run them.
std::string RepositoryRoot() {
    // Relies on the directory having no trailing slash: "/r/examples" gives "/r", but
    // "/r/examples/" would give "/r/examples".
    return std::filesystem::path(DfnsphereProcess::GetExamplesDirectory()).parent_path().string();
}

// Used both for the --size argument and for placing the probes; if the two differed, the probes
// would look at the wrong pixels.
constexpr int SnWidth = 160;
constexpr int SnHeight = 120;

ScreenshotProbe At(float fX, float fY, ScreenshotProbe::eLook eLook) {
    return ScreenshotProbe::At(fX, fY, SnWidth, SnHeight, eLook);
}

// A property's value in one frame, compared number by number: the examples compute with Python's
// math functions, whose last bits are the platform's.
struct Expected {
    // Counted from 0, as in the trace.
    unsigned long nFrame;
    const char* pcObject;
    const char* pcProperty;
    // Must hold as many numbers as the traced value, since RunIn compares the sizes before the
    // components.
    std::vector<double> vecValue;
};

// The hue the random colour example fades to: full value, saturation 0.8.
void ExpectPureHue(const TraceLog& rTrace, unsigned long nFrame) {
    // At value 1 and saturation 0.8 the largest channel is 1 and the smallest 1 * (1 - 0.8) = 0.2,
    // whatever the hue, so the check needs no knowledge of the colour drawn. The fourth component
    // is left out of both searches.
    const std::vector<double> vecColor =
        TraceLog::GetNumbers(rTrace.GetValue("SphereColor", "color", nFrame));
    // Guards the begin() + 3 below. A failure leaves only this helper; its caller goes on.
    ASSERT_EQ(vecColor.size(), 4u) << "frame " << nFrame;
    EXPECT_NEAR(*std::max_element(vecColor.begin(), vecColor.begin() + 3), 1.0, 1e-6);
    EXPECT_NEAR(*std::min_element(vecColor.begin(), vecColor.begin() + 3), 0.2, 1e-6);
}

// Holds the first hue for a second (frames 0 to 4 at 0.25 s), then fades to another.
void CheckRandomColor(const TraceLog& rTrace) {
    // At 0.25 s a frame, frame 4 is at 1.0 s, the end of the hold; frame 6 at 1.5 s is within the
    // fade; frame 8 at 2.0 s is a pure hue again, and a different one.
    ExpectPureHue(rTrace, 0);
    ExpectPureHue(rTrace, 8);
    EXPECT_EQ(rTrace.GetValue("SphereColor", "color", 4),
              rTrace.GetValue("SphereColor", "color", 0));
    EXPECT_NE(rTrace.GetValue("SphereColor", "color", 6),
              rTrace.GetValue("SphereColor", "color", 4));
    EXPECT_NE(rTrace.GetValue("SphereColor", "color", 8),
              rTrace.GetValue("SphereColor", "color", 0));
}

void CheckDemoColor(const TraceLog& rTrace) {
    ExpectPureHue(rTrace, 0);
}

struct ExampleCase : NamedCase {
    // The example, relative to the repository root: a graph file, or "-c" and an INI file.
    Args vecExample;
    // Also checked against the trace, whose last frame must be nFrames - 1. The final frame must
    // therefore leave a line in the trace, or the case fails.
    int nFrames;
    // Seconds per frame, as text because it goes onto the command line as it stands.
    const char* pcFixedStep;
    // May be empty, as for RandomColor, where pfCheck judges the trace instead.
    std::vector<Expected> vecExpected;
    std::vector<ScreenshotProbe> vecProbes;
    // Null where the expected values are enough.
    void (*pfCheck)(const TraceLog&);
};

std::vector<ExampleCase> GetExampleCases() {
    using L = ScreenshotProbe;
    // Entries follow the order of declaration, with the name of the NamedCase base first. Probes
    // look at the last frame: Orbit has turned 45 degrees by frame 2 (0.25 * cos 45° = 0.1767767)
    // and 90 degrees by frame 4, so the sphere shows at (0, 0.25) and the centre is background.
    return {
        {"FadeIn",
         {"examples/fade_in/fade_in.xml"},
         5,
         "0.25",
         {{1, "SphereColor", "color", {0.25, 0.25, 0.25, 1}},
          {4, "SphereColor", "color", {1, 1, 1, 1}}},
         {At(0, 0, L::LOOK_WHITE)},
         nullptr},
        {"Orbit",
         {"examples/orbit/orbit.xml"},
         5,
         "0.25",
         {{0, "SpherePosition", "position", {0.25, 0, 0, 1}},
          {2, "SpherePosition", "position", {0.1767767, 0.1767767, 0, 1}},
          {4, "SpherePosition", "position", {0, 0.25, 0, 1}}},
         {At(0, 0, L::LOOK_BACKGROUND), At(0, 0.25f, L::LOOK_WHITE)},
         nullptr},
        {"RandomColor",
         {"examples/random_color/random_color.xml"},
         9,
         "0.25",
         {},
         {At(0, 0, L::LOOK_SPHERE)},
         &CheckRandomColor},
        {"Pulse",
         {"examples/pulse/pulse.xml"},
         3,
         "0.25",
         {{0, "SphereColor", "color", {0.2, 0, 0, 1}},
          {1, "SphereColor", "color", {0.6, 0.05, 0.05, 1}},
          {2, "SphereColor", "color", {1, 0.1, 0.1, 1}}},
         {At(0, 0, L::LOOK_RED)},
         nullptr},
        {"PositionReadback",
         {"examples/position_readback/position_readback.xml"},
         5,
         "0.25",
         {{0, "SphereColor", "color", {0.5, 0.2, 0.5, 1}},
          {4, "SpherePosition", "position", {0.3, 0, 0, 1}},
          {4, "SphereColor", "color", {1, 0.2, 0, 1}}},
         {At(0, 0, L::LOOK_BACKGROUND), At(0.3f, 0, L::LOOK_RED)},
         nullptr},
        {"SharedNamespace",
         {"examples/shared_namespace/shared_namespace.xml"},
         3,
         "0.25",
         {{0, "SphereColor", "color", {0, 0.75, 0.75, 1}},
          {2, "SphereColor", "color", {0.25, 1, 0.25, 1}}},
         {At(0, 0, L::LOOK_GREEN)},
         nullptr},
        {"Bounce",
         {"examples/bounce/bounce.xml"},
         4,
         "0.25",
         {{0, "SpherePosition", "position", {0, -0.25, 0, 1}},
          {0, "SphereColor", "color", {0.27272728, 0.2, 0.92727274, 1}},
          {1, "SpherePosition", "position", {0, 0.22552824, 0, 1}},
          {1, "SphereColor", "color", {0.9644047, 0.2, 0.2355953, 1}},
          {3, "SpherePosition", "position", {0, -0.3, 0, 1}},
          {3, "SphereColor", "color", {0.2, 0.2, 1, 1}}},
         {At(0, 0, L::LOOK_BACKGROUND), At(0, -0.3f, L::LOOK_BLUE)},
         nullptr},
        // Offscreen there are no events: the keys and the mouse stay at rest, and so does the
        // sphere, so the trace has frame 0 only.
        {"Steer",
         {"examples/steer/steer.xml"},
         1,
         "0.25",
         {{0, "SpherePosition", "position", {0, 0, 0, 1}},
          {0, "SphereColor", "color", {0.5, 0.5, 0, 1}}},
         {At(0, 0, L::LOOK_SPHERE)},
         nullptr},
        {"Demo",
         {"-c", "examples/demo.ini"},
         11,
         "0.1",
         {{0, "SpherePosition", "position", {0.25, 0, 0, 1}},
          {10, "SpherePosition", "position", {0, 0.25, 0, 1}}},
         {At(0, 0, L::LOOK_BACKGROUND), At(0, 0.25f, L::LOOK_SPHERE)},
         &CheckDemoColor},
    };
}

// Failure messages name the case, not its bytes.
} // namespace

class ExamplesE2ETest : public testing::TestWithParam<ExampleCase> {
protected:
    // Runs the example in strFolder, naming its files through strPrefix, and checks what it did.
    void RunIn(const std::string& strFolder, const std::string& strPrefix);

    // GoogleTest builds a new fixture for each test, so no two cases share this object, and the
    // fixed file names in RunIn can stay the same.
    TestDirectory m_oDirectory;
};

TEST_P(ExamplesE2ETest, DisplayRunsAFewFramesOffscreen) {
    RunIn(RepositoryRoot(), "");
}

// The scripts are found beside their graph files, wherever dfnsphere runs.
TEST_P(ExamplesE2ETest, DisplayRunsFromAnyFolder) {
    RunIn(m_oDirectory.GetPath(), RepositoryRoot() + "/");
}

void ExamplesE2ETest::RunIn(const std::string& strFolder, const std::string& strPrefix) {
    const ExampleCase& rCase = GetParam();
    const std::string strTrace = m_oDirectory.GetFile("trace.jsonl");
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    // With a fixed step, frame n stands for n steps of time however slow the machine is, which is
    // what lets the table name exact values per frame.
    Args vecArgs = {"--offscreen",
                    "--size",
                    std::to_string(SnWidth) + "x" + std::to_string(SnHeight),
                    "--frames",
                    std::to_string(rCase.nFrames),
                    "--fixed-step",
                    rCase.pcFixedStep,
                    "--seed",
                    "7",
                    "--trace",
                    strTrace,
                    "--screenshot",
                    strShot};
    // "-c" is an option, not a file, and must stay bare: Demo becomes "-c" and the prefix followed
    // by "examples/demo.ini".
    for (const std::string& strArg : rCase.vecExample)
        vecArgs.push_back(strArg == "-c" ? strArg : strPrefix + strArg);
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = strFolder;
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    // Even a warning fails the case, although the exit status is 0.
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut, "");

    const TraceLog oTrace(m_oDirectory.Read("trace.jsonl"));
    EXPECT_TRUE(oTrace.GetStrayLines().empty());
    EXPECT_EQ(oTrace.GetLastFrame() + 1, static_cast<unsigned long>(rCase.nFrames));
    for (const Expected& rExpected : rCase.vecExpected) {
        // The assertions below are shared by all expected values, so the failure message has to
        // say which one was being compared.
        SCOPED_TRACE(std::string(rExpected.pcObject) + " " + rExpected.pcProperty + " in frame " +
                     std::to_string(rExpected.nFrame));
        const std::vector<double> vecValue = TraceLog::GetNumbers(
            oTrace.GetValue(rExpected.pcObject, rExpected.pcProperty, rExpected.nFrame));
        // The loop indexes both vectors by the same n. A mismatch ends RunIn here, so the
        // screenshot is then not examined.
        ASSERT_EQ(vecValue.size(), rExpected.vecValue.size());
        for (std::size_t n = 0; n < vecValue.size(); ++n)
            EXPECT_NEAR(vecValue[n], rExpected.vecValue[n], 1e-6) << "component " << n;
    }
    if (rCase.pfCheck != nullptr)
        rCase.pfCheck(oTrace);

    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    for (const ScreenshotProbe& rProbe : rCase.vecProbes)
        EXPECT_EQ(rProbe.Check(oImage), "");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplesE2ETest, testing::ValuesIn(GetExampleCases()),
                         CaseName());

// A new example must join the table above, so that it runs in every test run and cannot rot.
TEST(ExamplesE2ETableTest, EveryExampleGraphAndConfigurationIsRun) {
    // The file is the last argument in both forms, with or without "-c".
    std::set<std::string> setRun;
    for (const ExampleCase& rCase : GetExampleCases())
        setRun.insert(rCase.vecExample.back());
    std::set<std::string> setFound;
    for (const auto& rEntry :
         std::filesystem::recursive_directory_iterator(DfnsphereProcess::GetExamplesDirectory())) {
        const std::filesystem::path& rPath = rEntry.path();
        if (rPath.extension() == ".xml" || rPath.extension() == ".ini")
            setFound.insert(std::filesystem::relative(rPath, RepositoryRoot()).generic_string());
    }
    // Equality works both ways: a file without a case fails, and so does a case whose file is
    // gone. The paths are made relative to the root with forward slashes, to read like the
    // table's.
    EXPECT_EQ(setFound, setRun);
}
