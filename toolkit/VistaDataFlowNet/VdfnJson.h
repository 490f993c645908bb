#pragma once

#include <string>

class VistaVector3D;

// JSON text for the values ports carry. Numbers are written with %.9g, which reads back to the
// same float; non-finite numbers, which JSON cannot hold, are written as null. Strings are
// escaped as JSON requires; bytes from 0x80 on pass unchanged, so UTF-8 stays UTF-8.
class VdfnJson {
public:
    static std::string FormatNumber(double dValue);
    static std::string FormatVector(const VistaVector3D& v3Value);
    static std::string FormatString(const std::string& strValue);
};
