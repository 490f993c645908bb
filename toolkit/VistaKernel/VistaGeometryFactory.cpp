/*
 * Builds a sphere as an indexed triangle mesh: a grid of unit normals, the vertices scaled from
 * them, then two triangles per grid cell. The finished mesh is wrapped in a VistaGeometry, which
 * is handed to the scene graph before the caller gets the plain pointer.
 */
#include <VistaKernel/VistaGeometryFactory.h>

#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaSG.h>

#include <osg/Geometry>

#include <algorithm>
#include <cmath>

VistaGeometryFactory::VistaGeometryFactory(VistaSG* pSG) : m_pSG(pSG) {}

VistaGeometryFactory::~VistaGeometryFactory() = default;

VistaGeometry* VistaGeometryFactory::CreateSphere(float fRadius, int nResolution,
                                                  VistaColorRGB oColor) {
    // A resolution of 8 gives 8 slices and 4 stacks; 1 is raised to 3 and 2, the least that
    // encloses a volume.
    const int nSlices = std::max(3, nResolution);
    const int nStacks = std::max(2, nResolution / 2);
    const double dPi = std::acos(-1.0);

    osg::ref_ptr<osg::Vec3Array> pVertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> pNormals = new osg::Vec3Array;
    for (int nStack = 0; nStack <= nStacks; ++nStack) {
        const double dPolar = dPi * nStack / nStacks;
        // Runs to nSlices inclusive: the seam column is stored twice, so the index a + 1 needs no
        // wrap-around.
        for (int nSlice = 0; nSlice <= nSlices; ++nSlice) {
            const double dAzimuth = 2.0 * dPi * nSlice / nSlices;
            const osg::Vec3 v3Normal(static_cast<float>(std::sin(dPolar) * std::cos(dAzimuth)),
                                     static_cast<float>(std::cos(dPolar)),
                                     static_cast<float>(std::sin(dPolar) * std::sin(dAzimuth)));
            pNormals->push_back(v3Normal);
            pVertices->push_back(v3Normal * fRadius);
        }
    }

    osg::ref_ptr<osg::DrawElementsUInt> pTriangles =
        new osg::DrawElementsUInt(osg::PrimitiveSet::TRIANGLES);
    const unsigned int nRow = static_cast<unsigned int>(nSlices + 1);
    for (unsigned int nStack = 0; nStack < static_cast<unsigned int>(nStacks); ++nStack) {
        for (unsigned int nSlice = 0; nSlice < static_cast<unsigned int>(nSlices); ++nSlice) {
            // With 8 slices a row holds 9 vertices: stack 1, slice 2 gives a = 11 and b = 20, so
            // the triangles are 11, 12, 20 and 20, 12, 21.
            const unsigned int a = nStack * nRow + nSlice;
            const unsigned int b = a + nRow;
            // Counter-clockwise seen from outside.
            for (unsigned int nIndex : {a, a + 1, b, b, a + 1, b + 1})
                pTriangles->push_back(nIndex);
        }
    }

    osg::ref_ptr<osg::Geometry> pOSGGeometry = new osg::Geometry;
    pOSGGeometry->setVertexArray(pVertices.get());
    pOSGGeometry->setNormalArray(pNormals.get(), osg::Array::BIND_PER_VERTEX);
    pOSGGeometry->addPrimitiveSet(pTriangles.get());

    auto* pGeometry = m_pSG->AdoptGeometry(new VistaGeometry(pOSGGeometry.get()));
    pGeometry->SetColor(oColor);
    return pGeometry;
}
