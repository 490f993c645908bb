/*
 * Divides the near-plane rectangle of one symmetric perspective into equal cells and returns the
 * cell of the given rank, counted row by row from the top left.
 */
#include <VistaCluster/VistaClusterTiles.h>

#include <cmath>

VistaClusterTiles::Frustum VistaClusterTiles::GetFrustum(int nRank, double dFieldOfView,
                                                         int nTileWidth, int nTileHeight,
                                                         double dNear, double dFar) const {
    // The whole wall's frustum, as a symmetric perspective of the wall's aspect gives it.
    const double dTop = dNear * std::tan(dFieldOfView * M_PI / 360.0);
    // The casts keep this division in floating point; integers would drop the fraction.
    const double dAspect = (static_cast<double>(nTileWidth) * m_nColumns) /
                           (static_cast<double>(nTileHeight) * m_nRows);
    const double dRight = dTop * dAspect;
    const int nColumn = nRank % m_nColumns;
    const int nRow = nRank / m_nColumns;
    const double dWidth = 2.0 * dRight / m_nColumns;
    const double dHeight = 2.0 * dTop / m_nRows;
    // On a 2 x 2 wall, rank 3 gets column 1 and row 1: 0 to dRight across, -dTop to 0 upwards.
    return {-dRight + dWidth * nColumn,
            -dRight + dWidth * (nColumn + 1),
            dTop - dHeight * (nRow + 1),
            dTop - dHeight * nRow,
            dNear,
            dFar};
}
