/*
 * Tests four small base classes on their own: vector defaults and equality, colour channels, the
 * exception with its source position, and the random number generator. The generator part checks
 * both repeatability from a seed and the global instance, which a test may swap but has to put
 * back for the tests that follow.
 */
#include <VistaBase/VistaColorRGB.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaRandomNumberGenerator.h>
#include <VistaBase/VistaVector3D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(VistaVector3DTest, DefaultsToOriginWithWOne) {
    const VistaVector3D v;
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
}

TEST(VistaVector3DTest, EqualityIsPlainFloatComparisonPerComponent) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(VistaVector3D(1, 2, 3, 4), VistaVector3D(1, 2, 3, 4));
    EXPECT_NE(VistaVector3D(1, 2, 3, 4), VistaVector3D(1, 2, 3, 5));
    EXPECT_EQ(VistaVector3D(-0.0f, 0, 0), VistaVector3D(0.0f, 0, 0));
    const VistaVector3D vNaN(fNaN, 0, 0);
    EXPECT_NE(vNaN, vNaN);
    // EXPECT_NE above uses operator!= and this line operator==, so both must follow the float rule
    // that NaN equals nothing.
    EXPECT_FALSE(vNaN == vNaN);
}

TEST(VistaColorRGBTest, ChannelsFromHexAndFloats) {
    const VistaColorRGB oWhite(0xFFFFFF);
    EXPECT_EQ(oWhite.GetRed(), 1.0f);
    EXPECT_EQ(oWhite.GetGreen(), 1.0f);
    EXPECT_EQ(oWhite.GetBlue(), 1.0f);
    // Two hex digits per channel, red first: FF is 255/255 = 1, 80 is 128/255, about 0.502, and 00
    // is 0.
    const VistaColorRGB oMixed(0xFF8000);
    EXPECT_EQ(oMixed.GetRed(), 1.0f);
    EXPECT_FLOAT_EQ(oMixed.GetGreen(), 128.0f / 255.0f);
    EXPECT_EQ(oMixed.GetBlue(), 0.0f);
    // Float channels are kept as given, even outside 0 to 1.
    const VistaColorRGB oUnclamped(-0.5f, 2.0f, 0.25f);
    EXPECT_EQ(oUnclamped.GetRed(), -0.5f);
    EXPECT_EQ(oUnclamped.GetGreen(), 2.0f);
    EXPECT_EQ(oUnclamped.GetBlue(), 0.25f);
}

TEST(VistaExceptionBaseTest, CarriesMessageAndSourceAndPrintsBoth) {
    try {
        VISTA_THROW("something is wrong");
        FAIL() << "no exception";
    } catch (const VistaExceptionBase& e) {
        EXPECT_STREQ(e.what(), "something is wrong");
        // Searches for the file name because the recorded path may have folders in front.
        EXPECT_NE(e.GetSourceFile().find("VistaBaseTest.cpp"), std::string::npos);
        EXPECT_GT(e.GetSourceLine(), 0);
        testing::internal::CaptureStderr();
        e.PrintException();
        const std::string strPrinted = testing::internal::GetCapturedStderr();
        // rfind with position 0 tests for a prefix, which leaves the varying file and line out of
        // the comparison.
        EXPECT_EQ(strPrinted.rfind("something is wrong\n  (VistaExceptionBase thrown at ", 0), 0u)
            << strPrinted;
    }
}

TEST(VistaRandomNumberGeneratorTest, SeededSequenceRepeatsAndStaysInUnitInterval) {
    VistaRandomNumberGenerator oFirst, oSecond;
    oFirst.SetSeed(42);
    oSecond.SetSeed(42);
    bool bSawFraction = false;
    for (int i = 0; i < 10000; ++i) {
        const double d = oFirst.GenerateDouble1();
        // Both generators draw once per pass and so stay in step.
        ASSERT_EQ(d, oSecond.GenerateDouble1());
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        // Full double resolution: some draws use bits below float precision.
        bSawFraction |= static_cast<double>(static_cast<float>(d)) != d;
    }
    EXPECT_TRUE(bSawFraction);
}

TEST(VistaRandomNumberGeneratorTest, SingletonCanBeReplacedAndRestored) {
    struct FixedGenerator : VistaRandomNumberGenerator {
        double GenerateDouble1() override { return 0.25; }
    } oFixed;
    VistaRandomNumberGenerator* pDefault = VistaRandomNumberGenerator::GetSingleton();
    EXPECT_EQ(VistaRandomNumberGenerator::ReplaceSingleton(&oFixed), pDefault);
    EXPECT_EQ(VistaRandomNumberGenerator::GetSingleton()->GenerateDouble1(), 0.25);
    // oFixed is a local object, so the default must be back before the test ends or the singleton
    // would point to a destroyed generator.
    VistaRandomNumberGenerator::ReplaceSingleton(pDefault);
    EXPECT_EQ(VistaRandomNumberGenerator::GetSingleton(), pDefault);
}
