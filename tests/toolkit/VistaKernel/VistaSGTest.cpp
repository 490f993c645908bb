/*
 * Checks the kernel's scene graph wrapper against the OpenSceneGraph objects beneath it. Nodes and
 * geometry are made through VistaSG and the geometry factory, then read back both through the
 * wrapper and from OSG itself, so that the two cannot drift apart unnoticed.
 */
#include <VistaBase/VistaVector3D.h>
#include <VistaKernel/VistaGeomNode.h>
#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaGeometryFactory.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaTransformNode.h>

#include <gtest/gtest.h>

#include <osg/ComputeBoundsVisitor>
#include <osg/Geometry>
#include <osg/MatrixTransform>

// The scene graph needs no display: these run without X.
TEST(VistaSGTest, BuildsTransformAndSphereUnderTheRoot) {
    VistaSG oSG;
    VistaGroupNode* pRoot = oSG.GetRoot();
    ASSERT_NE(pRoot, nullptr);
    VistaTransformNode* pTransform = oSG.NewTransformNode(pRoot);
    ASSERT_NE(pTransform, nullptr);
    EXPECT_EQ(pTransform->GetParent(), pRoot);
    // A node needs a parent: null is answered with null.
    EXPECT_EQ(oSG.NewTransformNode(nullptr), nullptr);

    VistaGeometryFactory oFactory(&oSG);
    VistaGeometry* pSphere = oFactory.CreateSphere(0.05f, 64, VistaColorRGB(0xFFFFFF));
    ASSERT_NE(pSphere, nullptr);
    VistaGeomNode* pGeomNode = oSG.NewGeomNode(pTransform, pSphere);
    ASSERT_NE(pGeomNode, nullptr);
    EXPECT_EQ(pGeomNode->GetGeometry(), pSphere);
    EXPECT_EQ(pTransform->GetNumChildren(), 1u);

    // Measured from the root, so the sphere counts only if it really hangs below it. The transform
    // is still untouched, hence 0.05 is the radius and not the diameter.
    osg::ComputeBoundsVisitor oBounds;
    pRoot->GetOSGNode()->accept(oBounds);
    EXPECT_NEAR(oBounds.getBoundingBox().xMax(), 0.05, 1e-6);
    EXPECT_NEAR(oBounds.getBoundingBox().yMin(), -0.05, 1e-6);
    // One normal for each vertex.
    const auto* pNormals = pSphere->GetOSGGeometry()->getNormalArray();
    ASSERT_NE(pNormals, nullptr);
    EXPECT_EQ(pNormals->getNumElements(),
              pSphere->GetOSGGeometry()->getVertexArray()->getNumElements());
}

TEST(VistaSGTest, TransformKeepsTranslationAndLeavesWAlone) {
    VistaSG oSG;
    VistaTransformNode* pTransform = oSG.NewTransformNode(oSG.GetRoot());
    EXPECT_TRUE(pTransform->SetTranslation(VistaVector3D(0.25f, -0.5f, 2.0f, 0.0f)));
    // The 7 is a marker: reading fills x, y and z and must leave w as the caller had it, not the 0
    // that was set.
    VistaVector3D v3Read(9, 9, 9, 7);
    EXPECT_TRUE(pTransform->GetTranslation(v3Read));
    EXPECT_EQ(v3Read, VistaVector3D(0.25f, -0.5f, 2.0f, 7.0f));
    // These fractions are exact in float and in double, so they can be compared without a
    // tolerance.
    EXPECT_EQ(pTransform->GetOSGTransform()->getMatrix().getTrans(), osg::Vec3d(0.25, -0.5, 2.0));
}

// 1.5 and -0.25 lie outside the range 0 to 1 and must come back as they were set.
TEST(VistaSGTest, GeometryColourIsStoredUnclamped) {
    VistaSG oSG;
    VistaGeometry* pSphere =
        VistaGeometryFactory(&oSG).CreateSphere(1.0f, 8, VistaColorRGB(0x000000));
    EXPECT_EQ(pSphere->GetColor().GetRed(), 0.0f);
    pSphere->SetColor(VistaColorRGB(1.5f, -0.25f, 0.5f));
    EXPECT_EQ(pSphere->GetColor().GetRed(), 1.5f);
    EXPECT_EQ(pSphere->GetColor().GetGreen(), -0.25f);
    EXPECT_EQ(pSphere->GetColor().GetBlue(), 0.5f);
}
