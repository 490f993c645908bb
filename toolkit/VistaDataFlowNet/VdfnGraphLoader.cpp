#include <VistaDataFlowNet/VdfnGraphLoader.h>

#include <VistaBase/VistaExceptionBase.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {
// Turns pugixml's byte offsets into line numbers: the offsets of all line starts are collected in
// one pass, each look-up is a binary search, so reading stays linear in the file size.
class LineTable {
public:
    explicit LineTable(const std::string& strText) {
        m_vecLineStarts.push_back(0);
        for (std::size_t n = strText.find('\n'); n != std::string::npos;
             n = strText.find('\n', n + 1))
            m_vecLineStarts.push_back(n + 1);
    }

    int GetLine(std::ptrdiff_t nOffset) const {
        if (nOffset < 0)
            return 0;
        const auto it = std::upper_bound(m_vecLineStarts.begin(), m_vecLineStarts.end(),
                                         static_cast<std::size_t>(nOffset));
        return static_cast<int>(it - m_vecLineStarts.begin());
    }

private:
    std::vector<std::size_t> m_vecLineStarts;
};

class Reader {
public:
    Reader(const std::string& strXml, const std::string& strFile)
        : m_strFile(strFile), m_oLines(strXml) {}

    VdfnGraphDescription Read(const std::string& strXml) {
        pugi::xml_document oDocument;
        const pugi::xml_parse_result oResult =
            oDocument.load_buffer(strXml.data(), strXml.size(), pugi::parse_default);
        if (!oResult)
            Fail(m_oLines.GetLine(oResult.offset),
                 std::string("the XML is not well-formed: ") + oResult.description());

        VdfnGraphDescription oDescription;
        oDescription.strFile = m_strFile;
        pugi::xml_node oGraph;
        for (pugi::xml_node oChild : oDocument.children()) {
            CheckElement(oChild, "the document");
            if (std::strcmp(oChild.name(), "graph") != 0)
                Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                                 ">; a graph file holds one <graph> element");
            if (oGraph)
                Fail(oChild, "a second <graph> element; a graph file holds one");
            oGraph = oChild;
        }
        if (!oGraph)
            Fail(1, "no <graph> element");
        for (pugi::xml_attribute oAttribute : oGraph.attributes())
            Fail(oGraph, "unknown attribute '" + std::string(oAttribute.name()) + "' of <graph>");

        // Counted first, so that large graphs are not moved around while they are read.
        std::size_t nNodes = 0;
        std::size_t nEdges = 0;
        for (pugi::xml_node oChild = oGraph.first_child(); oChild; oChild = oChild.next_sibling()) {
            if (std::strcmp(oChild.name(), "node") == 0)
                ++nNodes;
            else if (std::strcmp(oChild.name(), "edge") == 0)
                ++nEdges;
        }
        oDescription.vecNodes.reserve(nNodes);
        oDescription.vecEdges.reserve(nEdges);
        for (pugi::xml_node oChild : oGraph.children()) {
            CheckElement(oChild, "<graph>");
            if (std::strcmp(oChild.name(), "node") == 0)
                oDescription.vecNodes.push_back(ReadNode(oChild));
            else if (std::strcmp(oChild.name(), "edge") == 0)
                oDescription.vecEdges.push_back(ReadEdge(oChild));
            else
                Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                                 "> in <graph>; known are <node> and <edge>");
        }
        return oDescription;
    }

private:
    VdfnGraphDescription::Node ReadNode(pugi::xml_node oElement) const {
        VdfnGraphDescription::Node oNode;
        oNode.nLine = GetLine(oElement);
        const char* apcKnown[] = {"name", "type"};
        std::string* apstrValues[] = {&oNode.strName, &oNode.strType};
        ReadAttributes(oElement, "node", apcKnown, apstrValues, 2);
        if (oNode.strName.empty())
            Fail(oElement, "<node> without a name");
        if (oNode.strType.empty())
            Fail(oElement, "node '" + oNode.strName + "' without a type");
        oNode.oProperties.SetValue("name", oNode.strName);
        oNode.oProperties.SetValue("type", oNode.strType);

        pugi::xml_node oParam;
        for (pugi::xml_node oChild : oElement.children()) {
            CheckElement(oChild, "<node>");
            if (std::strcmp(oChild.name(), "param") != 0)
                Fail(oChild, "unknown element <" + std::string(oChild.name()) + "> in node '" +
                                 oNode.strName + "'; known is <param>");
            if (oParam)
                Fail(oChild, "a second <param> element in node '" + oNode.strName + "'");
            oParam = oChild;
        }
        if (oParam) {
            for (pugi::xml_node oChild : oParam.children()) {
                CheckElement(oChild, "<param>");
                Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                                 "> in the <param> of node '" + oNode.strName + "'");
            }
            VistaPropertyList oParams;
            for (pugi::xml_attribute oAttribute : oParam.attributes()) {
                if (oParams.HasProperty(oAttribute.name()))
                    Fail(oParam, "attribute '" + std::string(oAttribute.name()) +
                                     "' given twice in the <param> of node '" + oNode.strName +
                                     "'");
                oParams.SetValue(oAttribute.name(), oAttribute.value());
            }
            oNode.oProperties.SetPropertyListValue("param", oParams);
        }
        return oNode;
    }

    VdfnGraphDescription::Edge ReadEdge(pugi::xml_node oElement) const {
        VdfnGraphDescription::Edge oEdge;
        oEdge.nLine = GetLine(oElement);
        const char* apcKnown[] = {"fromnode", "fromport", "tonode", "toport"};
        std::string* apstrValues[] = {&oEdge.strFromNode, &oEdge.strFromPort, &oEdge.strToNode,
                                      &oEdge.strToPort};
        ReadAttributes(oElement, "edge", apcKnown, apstrValues, 4);
        for (int n = 0; n < 4; ++n)
            if (apstrValues[n]->empty())
                Fail(oElement, "<edge> without '" + std::string(apcKnown[n]) + "'");
        for (pugi::xml_node oChild : oElement.children()) {
            CheckElement(oChild, "<edge>");
            Fail(oChild, "unknown element <" + std::string(oChild.name()) + "> in <edge>");
        }
        return oEdge;
    }

    // Stores the known attributes; an unknown or repeated one is an error.
    void ReadAttributes(pugi::xml_node oElement, const char* pcElement, const char* const* apcKnown,
                        std::string* const* apstrValues, int nKnown) const {
        std::vector<bool> vecSeen(static_cast<std::size_t>(nKnown), false);
        for (pugi::xml_attribute oAttribute : oElement.attributes()) {
            int nFound = -1;
            for (int n = 0; n < nKnown && nFound < 0; ++n)
                if (std::strcmp(oAttribute.name(), apcKnown[n]) == 0)
                    nFound = n;
            if (nFound < 0)
                Fail(oElement, "unknown attribute '" + std::string(oAttribute.name()) + "' of <" +
                                   pcElement + ">");
            if (vecSeen[static_cast<std::size_t>(nFound)])
                Fail(oElement, "attribute '" + std::string(oAttribute.name()) +
                                   "' given twice in <" + pcElement + ">");
            vecSeen[static_cast<std::size_t>(nFound)] = true;
            *apstrValues[nFound] = oAttribute.value();
        }
    }

    // Only elements belong to the format; stray text would otherwise pass unnoticed.
    void CheckElement(pugi::xml_node oNode, const std::string& strWhere) const {
        if (oNode.type() == pugi::node_element)
            return;
        const std::string strValue = oNode.value();
        std::size_t nStart = strValue.find_first_not_of(" \t\r\n");
        if (nStart == std::string::npos)
            nStart = strValue.size();
        std::string strText =
            strValue.substr(nStart, strValue.find_last_not_of(" \t\r\n") + 1 - nStart);
        if (strText.size() > 20)
            strText = strText.substr(0, 20) + "...";
        Fail(m_oLines.GetLine(oNode.offset_debug() + static_cast<std::ptrdiff_t>(nStart)),
             "unexpected text '" + strText + "' in " + strWhere);
    }

    int GetLine(pugi::xml_node oNode) const { return m_oLines.GetLine(oNode.offset_debug()); }

    [[noreturn]] void Fail(pugi::xml_node oNode, const std::string& strMessage) const {
        Fail(GetLine(oNode), strMessage);
    }

    [[noreturn]] void Fail(int nLine, const std::string& strMessage) const {
        VISTA_THROW(m_strFile + ":" + std::to_string(nLine) + ": " + strMessage);
    }

    std::string m_strFile;
    LineTable m_oLines;
};
} // namespace

VdfnGraphDescription VdfnGraphLoader::ParseFile(const std::string& strFile) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pFile(std::fopen(strFile.c_str(), "rb"),
                                                          std::fclose);
    // A device or pipe (/dev/zero, a FIFO) could be read without end: only files are graphs.
    struct stat oStatus {};
    if (pFile != nullptr && fstat(fileno(pFile.get()), &oStatus) == 0 &&
        !S_ISREG(oStatus.st_mode) && !S_ISDIR(oStatus.st_mode))
        VISTA_THROW(strFile + ":0: cannot read the file: it is not a regular file");
    std::string strXml;
    if (pFile != nullptr) {
        char acBuffer[65536];
        std::size_t nRead = 0;
        while ((nRead = std::fread(acBuffer, 1, sizeof acBuffer, pFile.get())) > 0)
            strXml.append(acBuffer, nRead);
    }
    if (pFile == nullptr || std::ferror(pFile.get()))
        VISTA_THROW(strFile + ":0: cannot read the file: " + std::strerror(errno));
    return ParseString(strXml, strFile);
}

VdfnGraphDescription VdfnGraphLoader::ParseString(const std::string& strXml,
                                                  const std::string& strFile) {
    return Reader(strXml, strFile).Read(strXml);
}
