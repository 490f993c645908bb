#pragma once

#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <string>

// Reads graph files (XML) into descriptions. Reading checks the file itself: that it can be read,
// that it is well-formed, and that it holds only the elements and attributes of the format. Whether
// node types, ports and objects exist is for VdfnGraphBuilder. Every error is a
// VistaDiagnosticException (line 0 when the file cannot be read at all).
class VdfnGraphLoader {
public:
    static VdfnGraphDescription ParseFile(const std::string& strFile);
    // strFile only names the text in messages.
    static VdfnGraphDescription ParseString(const std::string& strXml, const std::string& strFile);
};
