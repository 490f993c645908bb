#pragma once

#include <ostream>

// Four floats x, y, z, w. Positions travel in it with w = 1, and so do colours, with red, green and
// blue in x, y and z. Equality is component by component with plain float comparison, so a NaN
// component never compares equal and -0 equals 0.
class VistaVector3D {
public:
    VistaVector3D() = default;
    VistaVector3D(float fX, float fY, float fZ, float fW = 1.0f) : m_a{fX, fY, fZ, fW} {}

    float GetX() const { return m_a[0]; }
    float GetY() const { return m_a[1]; }
    float GetZ() const { return m_a[2]; }
    float GetW() const { return m_a[3]; }
    void SetX(float f) { m_a[0] = f; }
    void SetY(float f) { m_a[1] = f; }
    void SetZ(float f) { m_a[2] = f; }
    void SetW(float f) { m_a[3] = f; }
    void SetValues(float fX, float fY, float fZ, float fW = 1.0f);

    float& operator[](int i) { return m_a[i]; }
    float operator[](int i) const { return m_a[i]; }

    bool operator==(const VistaVector3D& v) const;
    bool operator!=(const VistaVector3D& v) const { return !(*this == v); }

private:
    float m_a[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Writes "(x, y, z, w)", for test failure messages and diagnostics.
std::ostream& operator<<(std::ostream& os, const VistaVector3D& v);
