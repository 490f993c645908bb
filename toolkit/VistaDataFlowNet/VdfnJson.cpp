/*
 * Builds JSON fragments as strings, keeping no state between calls. A vector is four formatted
 * numbers in brackets, so a non-finite component turns into null without spoiling the others. A
 * string goes whole to nlohmann-json if it has a byte from 0x80 on, and is escaped here otherwise.
 */
#include <VistaDataFlowNet/VdfnJson.h>

#include <VistaBase/VistaNumberText.h>
#include <VistaBase/VistaVector3D.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string VdfnJson::FormatNumber(double dValue) {
    if (!std::isfinite(dValue))
        return "null";
    // Nine significant digits tell floats apart but not all doubles; the float 0.1 gives
    // 0.100000001.
    return VistaNumberText::General(dValue, 9);
}

std::string VdfnJson::FormatVector(const VistaVector3D& v3Value) {
    return "[" + FormatNumber(v3Value[0]) + "," + FormatNumber(v3Value[1]) + "," +
           FormatNumber(v3Value[2]) + "," + FormatNumber(v3Value[3]) + "]";
}

std::string VdfnJson::FormatString(const std::string& strValue) {
    // Bytes from 0x80 on are checked as UTF-8 by nlohmann-json, whose escapes are the same as
    // those below; plain ASCII, as names mostly are, stays on the short path.
    const auto IsAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    // Without the replace handler, dump() would throw on malformed UTF-8; the false keeps valid
    // UTF-8 unescaped.
    if (!std::all_of(strValue.begin(), strValue.end(), IsAscii))
        return nlohmann::json(strValue).dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
    std::string strJson = "\"";
    for (const char c : strValue) {
        switch (c) {
        case '"':
            strJson += "\\\"";
            break;
        case '\\':
            strJson += "\\\\";
            break;
        case '\b':
            strJson += "\\b";
            break;
        case '\f':
            strJson += "\\f";
            break;
        case '\n':
            strJson += "\\n";
            break;
        case '\r':
            strJson += "\\r";
            break;
        case '\t':
            strJson += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char acEscape[8];
                std::snprintf(acEscape, sizeof(acEscape), "\\u%04x", static_cast<unsigned>(c));
                strJson += acEscape;
            } else {
                strJson += c;
            }
        }
    }
    return strJson + "\"";
}
