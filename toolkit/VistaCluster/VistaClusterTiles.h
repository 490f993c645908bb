#pragma once

// A wall of COLS x ROWS tiles, one per rank, read left to right and top to bottom: rank 0 is the
// top left tile. Each tile shows its part of the one view through an off-axis frustum, so that
// the tiles side by side show exactly the picture one display of the whole wall's size would.
class VistaClusterTiles {
public:
    // The near plane's rectangle and the clip distances, as glFrustum takes them.
    struct Frustum {
        double dLeft;
        double dRight;
        double dBottom;
        double dTop;
        double dNear;
        double dFar;
    };

    VistaClusterTiles(int nColumns, int nRows) : m_nColumns(nColumns), m_nRows(nRows) {}

    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }
    int GetCount() const { return m_nColumns * m_nRows; }

    // The frustum of the tile of rank nRank (0 to GetCount() - 1) whose size is nTileWidth x
    // nTileHeight pixels, for a wall seen with the vertical field of view dFieldOfView (degrees)
    // over its whole height.
    Frustum GetFrustum(int nRank, double dFieldOfView, int nTileWidth, int nTileHeight,
                       double dNear, double dFar) const;

private:
    int m_nColumns;
    int m_nRows;
};
