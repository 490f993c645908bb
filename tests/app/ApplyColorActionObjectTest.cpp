/*
 * Checks that writing a colour to the action object reaches its geometry and its observer just
 * when the write counts as a change. The parameterised test plays a list of writes against a
 * geometry that counts recolourings and an observer that records messages, and after every write
 * compares both with a small model of the stored value, the shown colour and the number of
 * changes. A second test runs the object on a sphere that hangs in a real scene graph.
 */
#include "app/SameFloats.h"
#include "common/TestCases.h"

#include <ApplyColorActionObject.h>

#include <VistaAspects/VistaObserver.h>
#include <VistaBase/VistaColorRGB.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaGeometryFactory.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaTransformNode.h>

#include <gtest/gtest.h>

#include <osg/Geometry>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {
const float SfNaN = std::numeric_limits<float>::quiet_NaN();

// A real geometry (white, as the sphere starts) that also counts the recolourings handed to it.
class CountingGeometry : public VistaGeometry {
public:
    CountingGeometry() : VistaGeometry(new osg::Geometry) {}
    // Counts first and then forwards, so the base class still holds the colour and GetColor can be
    // checked beside the count.
    bool SetColor(const VistaColorRGB& oColor) override {
        ++m_nSetColor;
        return VistaGeometry::SetColor(oColor);
    }
    int m_nSetColor = 0;
};

class RecordingObserver : public IVistaObserver {
public:
    void ObserverUpdate(IVistaObserveable* pObserveable, int nMsg, int) override {
        m_vecMessages.push_back(nMsg);
        m_pLastSender = pObserveable;
    }
    std::vector<int> m_vecMessages;
    IVistaObserveable* m_pLastSender = nullptr;
};

struct Write {
    VistaVector3D v3Color;
    bool bApplied; // whether this write counts as a change
};

struct ShortCutCase : NamedCase {
    std::vector<Write> vecWrites;
};

class ApplyColorShortCutTest : public testing::TestWithParam<ShortCutCase> {
protected:
    // Attached before the first write, so the recorded messages cover all the writes of a case.
    void SetUp() override { m_oObject.AttachObserver(&m_oObserver); }

    CountingGeometry m_oGeometry;
    RecordingObserver m_oObserver; // before the object, which tells it when it goes
    ApplyColorActionObject m_oObject{&m_oGeometry};
};
} // namespace

TEST_P(ApplyColorShortCutTest, OnlyAChangeIsStoredAppliedAndNotified) {
    VistaVector3D v3Stored(0, 0, 0, 1);
    // The model starts with the two values apart: the object reports black while the geometry is
    // still white. They come together with the first applied write.
    VistaColorRGB oShown(0xFFFFFF);
    int nChanges = 0;
    for (std::size_t i = 0; i < GetParam().vecWrites.size(); ++i) {
        SCOPED_TRACE("write " + std::to_string(i));
        const Write& oWrite = GetParam().vecWrites[i];
        // True is expected for a skipped write as well, so the return value does not tell whether
        // anything changed.
        EXPECT_TRUE(m_oObject.SetColor(oWrite.v3Color));
        if (oWrite.bApplied) {
            ++nChanges;
            v3Stored = oWrite.v3Color;
            // The fourth component has no part in the shown colour. In FourthComponentOnly the
            // second write shows the same red, green and blue, yet the count goes to 2.
            oShown = VistaColorRGB(v3Stored[0], v3Stored[1], v3Stored[2]);
        }
        // The NaN cases rule out a plain ==, since NaN does not equal itself.
        EXPECT_TRUE(SameVector(m_oObject.GetColor(), v3Stored));
        EXPECT_EQ(m_oGeometry.m_nSetColor, nChanges);
        EXPECT_TRUE(SameFloat(m_oGeometry.GetColor().GetRed(), oShown.GetRed()));
        EXPECT_TRUE(SameFloat(m_oGeometry.GetColor().GetGreen(), oShown.GetGreen()));
        EXPECT_TRUE(SameFloat(m_oGeometry.GetColor().GetBlue(), oShown.GetBlue()));
        // One message of value -1 per change: after two changes the expected list is {-1, -1}, and
        // a skipped write must add nothing.
        EXPECT_EQ(m_oObserver.m_vecMessages, std::vector<int>(nChanges, -1));
    }
    if (nChanges > 0) {
        EXPECT_EQ(m_oObserver.m_pLastSender, &m_oObject);
    }
}

// A repeated NaN differs from the stored NaN and is applied again, while -0.0f equals 0.0f and is
// skipped, so the stored value keeps its positive zero.
INSTANTIATE_TEST_SUITE_P(
    Writes, ApplyColorShortCutTest,
    testing::Values(
        // The object reports (0, 0, 0, 1) before the first write, but the geometry shows its own
        // colour, so the first write is applied even when it is that value.
        ShortCutCase{"InitialValueIsAppliedOnce",
                     {{VistaVector3D(0, 0, 0, 1), true}, {VistaVector3D(0, 0, 0, 1), false}}},
        ShortCutCase{"WhiteIsAppliedThoughTheSphereIsWhite", {{VistaVector3D(1, 1, 1, 1), true}}},
        ShortCutCase{"SameColourTwice",
                     {{VistaVector3D(0.2f, 0.4f, 0.6f, 1), true},
                      {VistaVector3D(0.2f, 0.4f, 0.6f, 1), false}}},
        ShortCutCase{"NaNTwice",
                     {{VistaVector3D(SfNaN, 0.5f, 0.5f, 1), true},
                      {VistaVector3D(SfNaN, 0.5f, 0.5f, 1), true}}},
        ShortCutCase{
            "NaNInFourthTwice",
            {{VistaVector3D(0, 0, 0, SfNaN), true}, {VistaVector3D(0, 0, 0, SfNaN), true}}},
        ShortCutCase{"NegativeZeroEqualsZero",
                     {{VistaVector3D(0, 0, 0, 1), true},
                      {VistaVector3D(-0.0f, 0.0f, -0.0f, 1), false},
                      {VistaVector3D(0.5f, 0.0f, 0.0f, 1), true},
                      {VistaVector3D(0.5f, -0.0f, -0.0f, 1), false}}},
        ShortCutCase{"FourthComponentOnly",
                     {{VistaVector3D(0.2f, 0.4f, 0.6f, 1), true},
                      {VistaVector3D(0.2f, 0.4f, 0.6f, 0.5f), true},
                      {VistaVector3D(0.2f, 0.4f, 0.6f, 0.5f), false}}},
        ShortCutCase{"BackAndForth",
                     {{VistaVector3D(1, 0, 0, 1), true},
                      {VistaVector3D(0, 1, 0, 1), true},
                      {VistaVector3D(1, 0, 0, 1), true}}},
        ShortCutCase{"OutOfRangeUnclamped", {{VistaVector3D(1.5f, -0.25f, 2.0f, -3.0f), true}}}),
    CaseName());

TEST(ApplyColorActionObjectTest, RecoloursTheSceneSphere) {
    // The sphere as start-up makes it.
    VistaSG oSG;
    VistaGeometry* pSphere =
        VistaGeometryFactory(&oSG).CreateSphere(0.05f, 64, VistaColorRGB(0xFFFFFF));
    oSG.NewGeomNode(oSG.NewTransformNode(oSG.GetRoot()), pSphere);
    ApplyColorActionObject oObject(pSphere);
    EXPECT_EQ(oObject.GetColor(), VistaVector3D(0, 0, 0, 1));
    EXPECT_TRUE(oObject.SetColor(VistaVector3D(1.0f, 0.5f, 0.0f, 1.0f)));
    // Exact comparison works here because 1, 0.5 and 0 have exact float representations.
    EXPECT_EQ(pSphere->GetColor().GetRed(), 1.0f);
    EXPECT_EQ(pSphere->GetColor().GetGreen(), 0.5f);
    EXPECT_EQ(pSphere->GetColor().GetBlue(), 0.0f);
}
