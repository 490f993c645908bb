/*
 * Checks the view frustum that VistaClusterTiles gives each rank when equal tiles form one wall.
 * The tests compute the frustum of the whole wall with Perspective(), ask GetFrustum() for the
 * share of a rank and compare the edges. The window size passed in is that of one tile, so the
 * wall's aspect ratio follows from that size and the tile grid.
 */
#include <VistaCluster/VistaClusterTiles.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// A symmetric perspective as gluPerspective makes it.
VistaClusterTiles::Frustum Perspective(double dFieldOfView, double dAspect) {
    // Dividing by 360 instead of 180 halves the angle while turning degrees into radians: 45
    // degrees gives tan(22.5 degrees), about 0.4142, so dTop is about 0.004142 at the near
    // distance 0.01.
    const double dTop = 0.01 * std::tan(dFieldOfView * M_PI / 360.0);
    return {-dTop * dAspect, dTop * dAspect, -dTop, dTop, 0.01, 100.0};
}

void ExpectFrustum(const VistaClusterTiles::Frustum& rActual,
                   const VistaClusterTiles::Frustum& rExpected) {
    EXPECT_DOUBLE_EQ(rActual.dLeft, rExpected.dLeft);
    EXPECT_DOUBLE_EQ(rActual.dRight, rExpected.dRight);
    EXPECT_DOUBLE_EQ(rActual.dBottom, rExpected.dBottom);
    EXPECT_DOUBLE_EQ(rActual.dTop, rExpected.dTop);
    EXPECT_EQ(rActual.dNear, rExpected.dNear);
    EXPECT_EQ(rActual.dFar, rExpected.dFar);
}
} // namespace

TEST(VistaClusterTilesTest, OneTileIsTheSymmetricPerspective) {
    ExpectFrustum(VistaClusterTiles(1, 1).GetFrustum(0, 45.0, 800, 600, 0.01, 100.0),
                  Perspective(45.0, 800.0 / 600.0));
}

// The tiles of a row split the wall's frustum left to right, without gap or overlap, and keep
// its whole height.
TEST(VistaClusterTilesTest, ARowSplitsTheWallsFrustumLeftToRight) {
    const VistaClusterTiles oTiles(3, 1);
    // Three tiles of 100 by 100 side by side make a wall of 300 by 100, hence the aspect ratio
    // 3.0.
    const VistaClusterTiles::Frustum oWall = Perspective(45.0, 3.0);
    for (int nRank = 0; nRank < 3; ++nRank) {
        const VistaClusterTiles::Frustum oTile =
            oTiles.GetFrustum(nRank, 45.0, 100, 100, 0.01, 100.0);
        const double dWidth = (oWall.dRight - oWall.dLeft) / 3.0;
        EXPECT_DOUBLE_EQ(oTile.dLeft, oWall.dLeft + dWidth * nRank) << nRank;
        EXPECT_DOUBLE_EQ(oTile.dRight, oWall.dLeft + dWidth * (nRank + 1)) << nRank;
        EXPECT_DOUBLE_EQ(oTile.dBottom, oWall.dBottom);
        EXPECT_DOUBLE_EQ(oTile.dTop, oWall.dTop);
    }
}

// Rank 0 is the top left tile; ranks go along a row first.
TEST(VistaClusterTilesTest, RanksFillRowsFromTheTopLeft) {
    const VistaClusterTiles oTiles(2, 2);
    const VistaClusterTiles::Frustum oWall = Perspective(60.0, 1.0);
    const VistaClusterTiles::Frustum oTopRight = oTiles.GetFrustum(1, 60.0, 50, 50, 0.01, 100.0);
    // The inner edges lie on the view axis. EXPECT_DOUBLE_EQ leaves practically no tolerance
    // around 0.0, so the split has to come out at zero itself and not merely near it.
    EXPECT_DOUBLE_EQ(oTopRight.dLeft, 0.0);
    EXPECT_DOUBLE_EQ(oTopRight.dRight, oWall.dRight);
    EXPECT_DOUBLE_EQ(oTopRight.dBottom, 0.0);
    EXPECT_DOUBLE_EQ(oTopRight.dTop, oWall.dTop);
    const VistaClusterTiles::Frustum oBottomLeft = oTiles.GetFrustum(2, 60.0, 50, 50, 0.01, 100.0);
    EXPECT_DOUBLE_EQ(oBottomLeft.dLeft, oWall.dLeft);
    EXPECT_DOUBLE_EQ(oBottomLeft.dRight, 0.0);
    EXPECT_DOUBLE_EQ(oBottomLeft.dBottom, oWall.dBottom);
    EXPECT_DOUBLE_EQ(oBottomLeft.dTop, 0.0);
    EXPECT_EQ(oTiles.GetCount(), 4);
}
