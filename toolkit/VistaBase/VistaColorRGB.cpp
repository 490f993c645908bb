/*
 * Builds colours from a packed integer or from separate channels.
 */
#include <VistaBase/VistaColorRGB.h>

// 0xFF8000 gives 255/255 = 1, 128/255 = about 0.502, and 0; higher bits are masked off.
VistaColorRGB::VistaColorRGB(int nRGB)
    : m_fRed(static_cast<float>((nRGB >> 16) & 0xFF) / 255.0f),
      m_fGreen(static_cast<float>((nRGB >> 8) & 0xFF) / 255.0f),
      m_fBlue(static_cast<float>(nRGB & 0xFF) / 255.0f) {}

VistaColorRGB::VistaColorRGB(float fRed, float fGreen, float fBlue)
    : m_fRed(fRed), m_fGreen(fGreen), m_fBlue(fBlue) {}
