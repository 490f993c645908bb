/*
 * Generates the XML text of benchmark graphs, sized by the caller. Each public function opens the
 * graph element, appends nodes and edges in a loop through the shared helpers, and returns the
 * text with the closing tag. Edges refer to nodes by name, a prefix plus a running number, so both
 * must be composed the same way. Script paths are the only values from outside and the only ones
 * escaped.
 */
#include "BenchGraphXml.h"

#include <algorithm>

namespace {
constexpr std::size_t SnChangersPerSource = 32;

// Script paths come from the build tree and may hold any character.
std::string EscapedAttribute(const std::string& strValue) {
    // One pass over the input, so the ampersand of an inserted entity is not escaped again.
    // Apostrophes and greater-than signs may stand as they are between double quotes.
    std::string strEscaped;
    for (char c : strValue) {
        switch (c) {
        case '&':
            strEscaped += "&amp;";
            break;
        case '<':
            strEscaped += "&lt;";
            break;
        case '"':
            strEscaped += "&quot;";
            break;
        default:
            strEscaped += c;
        }
    }
    return strEscaped;
}

// strParam is inserted as it is, as ready-made attributes of the param element, so the caller
// escapes the values. When it is empty, the node gets no param element.
void AppendNode(std::string& rXml, const std::string& strName, const char* pcType,
                const std::string& strParam = std::string()) {
    rXml += "  <node name=\"" + strName + "\" type=\"" + pcType + "\"";
    if (strParam.empty())
        rXml += "/>\n";
    else
        rXml += ">\n    <param " + strParam + "/>\n  </node>\n";
}

void AppendEdge(std::string& rXml, const std::string& strFrom, const char* pcFromPort,
                const std::string& strTo, const char* pcToPort) {
    rXml += "  <edge fromnode=\"" + strFrom + "\" fromport=\"" + pcFromPort + "\" tonode=\"" +
            strTo + "\" toport=\"" + pcToPort + "\"/>\n";
}

// The three channels of one changer, all from the same out-port.
void AppendChannelEdges(std::string& rXml, const std::string& strFrom, const char* pcFromPort,
                        const std::string& strTo) {
    AppendEdge(rXml, strFrom, pcFromPort, strTo, "change_red");
    AppendEdge(rXml, strFrom, pcFromPort, strTo, "change_green");
    AppendEdge(rXml, strFrom, pcFromPort, strTo, "change_blue");
}
} // namespace

std::string MakeBenchSourceGraphXml(std::size_t nColorChangers) {
    std::string strXml = "<graph>\n";
    // Outlives the iteration, because it is set only when a new source starts and the changers
    // after it still need the name.
    std::string strSource;
    for (std::size_t n = 0; n < nColorChangers; ++n) {
        // With 40 changers, source0 feeds changers 0 to 31 through 96 channels. At 32 the slot is
        // 0 again and source1 starts with 3 * 8 = 24 channels; changer33 has slot 1 and reads its
        // out3, out4 and out5.
        const std::size_t nSlot = n % SnChangersPerSource;
        if (nSlot == 0) {
            strSource = "source" + std::to_string(n / SnChangersPerSource);
            const std::size_t nFed = std::min(SnChangersPerSource, nColorChangers - n);
            AppendNode(strXml, strSource, "BenchSource",
                       "channels=\"" + std::to_string(3 * nFed) + "\"");
        }
        const std::string strChanger = "changer" + std::to_string(n);
        AppendNode(strXml, strChanger, "ColorChanger");
        const char* apcInPorts[] = {"change_red", "change_green", "change_blue"};
        for (std::size_t nChannel = 0; nChannel < 3; ++nChannel)
            AppendEdge(strXml, strSource, ("out" + std::to_string(3 * nSlot + nChannel)).c_str(),
                       strChanger, apcInPorts[nChannel]);
    }
    return strXml + "</graph>\n";
}

std::string MakeRandomColorGraphXml(std::size_t nNodes) {
    std::string strXml = "<graph>\n";
    // Nodes come in pairs, so an odd count is rounded down: 5 gives two pairs, 4 nodes.
    for (std::size_t n = 0; n < nNodes / 2; ++n) {
        const std::string strRandom = "random" + std::to_string(n);
        const std::string strChanger = "changer" + std::to_string(n);
        AppendNode(strXml, strRandom, "RandomNumber", "min=\"-0.5\" max=\"1.5\"");
        AppendNode(strXml, strChanger, "ColorChanger");
        AppendChannelEdges(strXml, strRandom, "out", strChanger);
    }
    return strXml + "</graph>\n";
}

std::string MakePythonChainGraphXml(std::size_t nPython, const std::string& strSourceScript,
                                    const std::string& strRelayScript) {
    std::string strXml = "<graph>\n";
    for (std::size_t n = 0; n < nPython; ++n) {
        const std::string strPython = "python" + std::to_string(n);
        const std::string strChanger = "changer" + std::to_string(n);
        AppendNode(strXml, strPython, "Python",
                   "path=\"" + EscapedAttribute(n == 0 ? strSourceScript : strRelayScript) + "\"");
        // The first node has no predecessor; without this check the unsigned n - 1 would wrap
        // around. Every later node reads the value of the one before it, so the chain must be
        // evaluated in order.
        if (n > 0)
            AppendEdge(strXml, "python" + std::to_string(n - 1), "value", strPython, "in");
        AppendNode(strXml, strChanger, "ColorChanger");
        AppendChannelEdges(strXml, strPython, "value", strChanger);
    }
    return strXml + "</graph>\n";
}

std::string MakePythonGraphXml(std::size_t nPython, const std::string& strScript, bool bFed) {
    std::string strXml = "<graph>\n";
    if (bFed)
        AppendNode(strXml, "source", "BenchSource", "channels=\"1\"");
    // When fed, all nodes hang on the one out-port out0; otherwise the graph has no edges at all.
    for (std::size_t n = 0; n < nPython; ++n) {
        const std::string strPython = "python" + std::to_string(n);
        AppendNode(strXml, strPython, "Python", "path=\"" + EscapedAttribute(strScript) + "\"");
        if (bFed)
            AppendEdge(strXml, "source", "out0", strPython, "in");
    }
    return strXml + "</graph>\n";
}
