/*
 * Sets, compares and prints the four components.
 */
#include <VistaBase/VistaVector3D.h>

void VistaVector3D::SetValues(float fX, float fY, float fZ, float fW) {
    m_a[0] = fX;
    m_a[1] = fY;
    m_a[2] = fZ;
    m_a[3] = fW;
}

// w counts too: (1, 2, 3, 1) and (1, 2, 3, 0) differ.
bool VistaVector3D::operator==(const VistaVector3D& v) const {
    return m_a[0] == v.m_a[0] && m_a[1] == v.m_a[1] && m_a[2] == v.m_a[2] && m_a[3] == v.m_a[3];
}

std::ostream& operator<<(std::ostream& os, const VistaVector3D& v) {
    return os << '(' << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ')';
}
