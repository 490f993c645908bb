#pragma once

#include <string>

class VistaVector3D;

// JSON text for the values ports carry. Numbers are written as %.9g writes them in the "C"
// locale, whatever locale the process runs in, which reads back to the same float; non-finite
// numbers, which JSON cannot hold, are written as null. Strings are escaped as JSON requires; UTF-8
// stays as it is, and bytes that are not UTF-8 are written as U+FFFD, so that the text is always
// valid JSON.
class VdfnJson {
public:
    static std::string FormatNumber(double dValue);
    static std::string FormatVector(const VistaVector3D& v3Value);
    static std::string FormatString(const std::string& strValue);
};
