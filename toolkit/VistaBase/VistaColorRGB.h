#pragma once

// A colour of three float channels. Channels are kept as given, without clamping: what a renderer
// makes of values outside 0 to 1 is its own affair.
class VistaColorRGB {
public:
    VistaColorRGB() = default;
    // From 0xRRGGBB, each byte scaled to 0 to 1.
    explicit VistaColorRGB(int nRGB);
    VistaColorRGB(float fRed, float fGreen, float fBlue);

    float GetRed() const { return m_fRed; }
    float GetGreen() const { return m_fGreen; }
    float GetBlue() const { return m_fBlue; }

private:
    float m_fRed = 0.0f;
    float m_fGreen = 0.0f;
    float m_fBlue = 0.0f;
};
