#include <VistaDataFlowNet/VdfnGraphLoader.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaFileReader.h>

#include <iconv.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>
#include <vector>

namespace {
// Turns pugixml's byte offsets into line numbers. Elements are read in file order, so each count
// goes on from the offset asked for last: the text is counted once, front to back, and no table
// of line starts has to be kept beside the document. A line ends, as in XML, with a line feed, a
// carriage return and line feed, or a carriage return alone.
class LineCounter {
public:
    explicit LineCounter(const std::string* pText) : m_pText(pText) {}

    int GetLine(std::ptrdiff_t nOffset) {
        if (nOffset < 0)
            return 0;
        const std::string& rText = *m_pText;
        const std::size_t nTo = std::min(static_cast<std::size_t>(nOffset), rText.size());
        if (nTo < m_nCounted) {
            m_nCounted = 0;
            m_nLine = 1;
        }
        const char* const pBegin = rText.data() + m_nCounted;
        const char* const pEnd = rText.data() + nTo;
        m_nLine += static_cast<int>(std::count(pBegin, pEnd, '\n'));
        for (const char* p = pBegin; (p = std::find(p, pEnd, '\r')) != pEnd; ++p)
            if (static_cast<std::size_t>(p - rText.data()) + 1 >= rText.size() || p[1] != '\n')
                ++m_nLine;
        m_nCounted = nTo;
        return m_nLine;
    }

private:
    const std::string* m_pText;
    std::size_t m_nCounted = 0;
    int m_nLine = 1;
};

// The name iconv knows one of pugixml's encodings by, other than UTF-8; null for UTF-8.
const char* GetIconvName(pugi::xml_encoding eEncoding) {
    switch (eEncoding) {
    case pugi::encoding_utf16_le:
        return "UTF-16LE";
    case pugi::encoding_utf16_be:
        return "UTF-16BE";
    case pugi::encoding_utf32_le:
        return "UTF-32LE";
    case pugi::encoding_utf32_be:
        return "UTF-32BE";
    case pugi::encoding_latin1:
        return "ISO-8859-1";
    default:
        return nullptr;
    }
}

// The text in UTF-8, without a byte order mark; false when it is not valid in its encoding.
bool ConvertToUtf8(const std::string& strText, const char* pcEncoding, std::string& rstrUtf8) {
    const iconv_t pConverter = iconv_open("UTF-8", pcEncoding);
    if (pConverter == reinterpret_cast<iconv_t>(-1))
        return false;
    rstrUtf8.assign(strText.size() * 2 + 16, '\0');
    char* pcIn = const_cast<char*>(strText.data());
    std::size_t nInLeft = strText.size();
    std::size_t nWritten = 0;
    bool bConverted = true;
    while (nInLeft > 0) {
        char* pcOut = rstrUtf8.data() + nWritten;
        std::size_t nOutLeft = rstrUtf8.size() - nWritten;
        const std::size_t nResult = iconv(pConverter, &pcIn, &nInLeft, &pcOut, &nOutLeft);
        nWritten = rstrUtf8.size() - nOutLeft;
        if (nResult != static_cast<std::size_t>(-1))
            continue;
        if (errno != E2BIG) {
            bConverted = false;
            break;
        }
        rstrUtf8.resize(rstrUtf8.size() * 2);
    }
    iconv_close(pConverter);
    rstrUtf8.resize(nWritten);
    if (rstrUtf8.compare(0, 3, "\xef\xbb\xbf") == 0)
        rstrUtf8.erase(0, 3);
    return bConverted;
}

// Where the reference that begins with the "&" at nAmpersand ends (its ";"), or npos with what is
// wrong with it: a reference XML knows without a DOCTYPE is one of its five entities or a
// character by its number, in digits or hexadecimal ones, however many.
std::size_t EndOfReference(const std::string& strText, std::size_t nAmpersand,
                           std::string& rstrProblem) {
    const auto IsDigit = [](char c, bool bHex) {
        return bHex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                    : std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    const auto IsNameCharacter = [](char c) {
        const unsigned char cByte = static_cast<unsigned char>(c);
        return std::isalnum(cByte) != 0 || cByte >= 0x80 || c == '_' || c == ':' || c == '-' ||
               c == '.';
    };
    std::size_t n = nAmpersand + 1;
    if (n < strText.size() && strText[n] == '#') {
        const bool bHex = ++n < strText.size() && strText[n] == 'x';
        if (bHex)
            ++n;
        const std::size_t nDigits = n;
        while (n < strText.size() && IsDigit(strText[n], bHex))
            ++n;
        if (n > nDigits && n < strText.size() && strText[n] == ';')
            return n;
    } else {
        while (n < strText.size() && IsNameCharacter(strText[n]))
            ++n;
        if (n > nAmpersand + 1 && n < strText.size() && strText[n] == ';') {
            const std::string strName = strText.substr(nAmpersand + 1, n - nAmpersand - 1);
            for (const char* pcEntity : {"amp", "lt", "gt", "quot", "apos"})
                if (strName == pcEntity)
                    return n;
            rstrProblem = "unknown entity '&" + VistaDiagnostic::Printable(strName) +
                          ";': XML knows &amp; &lt; &gt; &quot; &apos; and characters by number, "
                          "such as &#233;";
            return std::string::npos;
        }
    }
    rstrProblem = "an '&' that begins no entity: write &amp; for the character &";
    return std::string::npos;
}

// The first "&" that begins no reference XML knows, and what to say of it; npos when there is
// none. pugixml keeps such text as it stands, where XML refuses it, so that a misspelt entity or a
// bare "&" would pass as part of a name. Text and attribute values are looked at; comments, CDATA
// sections and processing instructions may hold any "&", and an attribute value any "<".
std::size_t FindUnknownReference(const std::string& strText, std::string& rstrProblem) {
    static const struct {
        const char* pcStart;
        const char* pcEnd;
    } SaSkipped[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    bool bInTag = false;
    // Within a tag, the quote of the attribute value it is in; 0 outside values.
    char cQuote = 0;
    for (std::size_t n = 0; n < strText.size(); ++n) {
        const char c = strText[n];
        if (c == '&') {
            const std::size_t nEnd = EndOfReference(strText, n, rstrProblem);
            if (nEnd == std::string::npos)
                return n;
            n = nEnd;
            continue;
        }
        if (bInTag) {
            if (cQuote != 0)
                cQuote = c == cQuote ? 0 : cQuote;
            else if (c == '"' || c == '\'')
                cQuote = c;
            else
                bInTag = c != '>';
            continue;
        }
        if (c != '<')
            continue;
        bInTag = true;
        for (const auto& rSkipped : SaSkipped)
            if (strText.compare(n, std::strlen(rSkipped.pcStart), rSkipped.pcStart) == 0) {
                const std::size_t nEnd =
                    strText.find(rSkipped.pcEnd, n + std::strlen(rSkipped.pcStart));
                if (nEnd == std::string::npos)
                    return std::string::npos;
                n = nEnd + std::strlen(rSkipped.pcEnd) - 1;
                bInTag = false;
                break;
            }
    }
    return std::string::npos;
}

class Reader {
public:
    Reader(const std::string& strXml, const std::string& strFile)
        : m_pXml(&strXml), m_strFile(strFile), m_oLines(&strXml) {}

    VdfnGraphDescription Read() {
        pugi::xml_document oDocument;
        pugi::xml_parse_result oResult = Load(oDocument, pugi::encoding_auto);
        // pugixml converts a text in another encoding to UTF-8 before it reads it, and its
        // offsets count in what it converted to: the text is read as the same conversion, so
        // that line numbers and the check for NUL characters hold in every encoding.
        if (const char* pcEncoding = GetIconvName(oResult.encoding);
            pcEncoding != nullptr && ConvertToUtf8(*m_pXml, pcEncoding, m_strConverted)) {
            m_pXml = &m_strConverted;
            m_oLines = LineCounter(m_pXml);
            oResult = Load(oDocument, pugi::encoding_utf8);
        }
        CheckForNul(oResult);
        if (!oResult)
            FailNotWellFormed(oResult.offset, oResult);
        if (oResult.encoding == pugi::encoding_utf8 || oResult.encoding == pugi::encoding_latin1)
            m_nUnknownReference = FindUnknownReference(*m_pXml, m_strUnknownReference);

        VdfnGraphDescription oDescription;
        oDescription.strFile = m_strFile;
        pugi::xml_node oGraph;
        for (pugi::xml_node oChild : oDocument.children()) {
            // The XML declaration may open the document, after blanks and comments at most.
            if (oChild.type() == pugi::node_declaration && oChild == oDocument.first_child())
                continue;
            CheckElement(oChild, "the document");
            if (std::strcmp(oChild.name(), "graph") != 0)
                Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                                 ">; a graph file holds one <graph> element");
            if (oGraph)
                Fail(oChild, "a second <graph> element; a graph file holds one");
            oGraph = oChild;
        }
        // A fragment may hold no element; as a document it is not well-formed.
        if (!oGraph) {
            pugi::xml_parse_result oNoElement;
            oNoElement.status = pugi::status_no_document_element;
            FailNotWellFormed(static_cast<std::ptrdiff_t>(m_pXml->size()), oNoElement);
        }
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
                ReadNode(oChild, oDescription.vecNodes.emplace_back());
            else if (std::strcmp(oChild.name(), "edge") == 0)
                ReadEdge(oChild, oDescription.vecEdges.emplace_back());
            else
                Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                                 "> in <graph>; known are <node> and <edge>");
        }
        if (m_nUnknownReference != std::string::npos)
            VISTA_THROW_DIAGNOSTIC(
                m_strFile, m_oLines.GetLine(static_cast<std::ptrdiff_t>(m_nUnknownReference)),
                m_strUnknownReference);
        return oDescription;
    }

private:
    void ReadNode(pugi::xml_node oElement, VdfnGraphDescription::Node& rNode) {
        rNode.nLine = GetLine(oElement);
        const char* const apcKnown[] = {"name", "type"};
        std::string* const apstrValues[] = {&rNode.strName, &rNode.strType};
        ReadAttributes(oElement, "node", apcKnown, apstrValues, 2);
        if (rNode.strName.empty())
            Fail(oElement, "<node> without a name");
        if (rNode.strType.empty())
            Fail(oElement, "node " + VistaDiagnostic::Quoted(rNode.strName) + " without a type");

        pugi::xml_node oParam;
        for (pugi::xml_node oChild : oElement.children()) {
            CheckElement(oChild, "<node>");
            if (std::strcmp(oChild.name(), "param") != 0)
                Fail(oChild, "unknown element <" + std::string(oChild.name()) + "> in node " +
                                 VistaDiagnostic::Quoted(rNode.strName) + "; known is <param>");
            if (oParam)
                Fail(oChild,
                     "a second <param> element in node " + VistaDiagnostic::Quoted(rNode.strName));
            oParam = oChild;
        }
        if (!oParam)
            return;
        for (pugi::xml_node oChild : oParam.children()) {
            CheckElement(oChild, "<param>");
            Fail(oChild, "unknown element <" + std::string(oChild.name()) +
                             "> in the <param> of node " + VistaDiagnostic::Quoted(rNode.strName));
        }
        rNode.bHasParam = true;
        for (pugi::xml_attribute oAttribute : oParam.attributes())
            rNode.vecParams.emplace_back(oAttribute.name(), oAttribute.value());
        const std::string* pstrTwice = FindRepeatedName(rNode.vecParams);
        if (pstrTwice != nullptr)
            Fail(oParam, "attribute " + VistaDiagnostic::Quoted(*pstrTwice) +
                             " given twice in the <param> of node " +
                             VistaDiagnostic::Quoted(rNode.strName));
    }

    void ReadEdge(pugi::xml_node oElement, VdfnGraphDescription::Edge& rEdge) {
        rEdge.nLine = GetLine(oElement);
        const char* const apcKnown[] = {"fromnode", "fromport", "tonode", "toport"};
        std::string* const apstrValues[] = {&rEdge.strFromNode, &rEdge.strFromPort,
                                            &rEdge.strToNode, &rEdge.strToPort};
        ReadAttributes(oElement, "edge", apcKnown, apstrValues, 4);
        // The first missing value in the order of apcKnown is reported, whatever the order in the
        // file: an edge with only toport set fails for 'fromnode'.
        for (int n = 0; n < 4; ++n)
            if (apstrValues[n]->empty())
                Fail(oElement, "<edge> without '" + std::string(apcKnown[n]) + "'");
        for (pugi::xml_node oChild : oElement.children()) {
            CheckElement(oChild, "<edge>");
            Fail(oChild, "unknown element <" + std::string(oChild.name()) + "> in <edge>");
        }
    }

    // Stores the known attributes; an unknown or repeated one is an error.
    void ReadAttributes(pugi::xml_node oElement, const char* pcElement, const char* const* apcKnown,
                        std::string* const* apstrValues, int nKnown) {
        // One bit for each known attribute, so nKnown must not exceed the bits of an unsigned int.
        // With "name" and "type" read nSeen is 3; a second "type" tests bit 2 and fails. An empty
        // value sets its bit as well.
        unsigned int nSeen = 0;
        for (pugi::xml_attribute oAttribute : oElement.attributes()) {
            int nFound = -1;
            for (int n = 0; n < nKnown && nFound < 0; ++n)
                if (std::strcmp(oAttribute.name(), apcKnown[n]) == 0)
                    nFound = n;
            if (nFound < 0)
                Fail(oElement, "unknown attribute '" + std::string(oAttribute.name()) + "' of <" +
                                   pcElement + ">");
            if ((nSeen & (1u << nFound)) != 0)
                Fail(oElement, "attribute '" + std::string(oAttribute.name()) +
                                   "' given twice in <" + pcElement + ">");
            nSeen |= 1u << nFound;
            *apstrValues[nFound] = oAttribute.value();
        }
    }

    // The first name, in file order, that an earlier entry has already; null when there is none.
    // A <param> may hold any number of attributes: sorted, a repeat lies beside its twin.
    const std::string*
    FindRepeatedName(const std::vector<std::pair<std::string, std::string>>& rvecEntries) {
        if (rvecEntries.size() < 2)
            return nullptr;
        m_vecOrder.resize(rvecEntries.size());
        for (std::size_t n = 0; n < m_vecOrder.size(); ++n)
            m_vecOrder[n] = n;
        // Sorts indices, so the entries keep their file order. The sort must be stable: among
        // equal names the smaller index then comes first, and the second of a group is its
        // earliest repeat.
        std::stable_sort(m_vecOrder.begin(), m_vecOrder.end(), [&](std::size_t a, std::size_t b) {
            return rvecEntries[a].first < rvecEntries[b].first;
        });
        // The size stands for "no repeat". For the names b, a, b, a the sorted indices are 1, 3,
        // 0, 2; the group of a offers 3, the group of b offers 2, and the smaller one, index 2,
        // wins. Third and later copies are passed over, as they can't come earlier than the
        // second.
        std::size_t nRepeat = rvecEntries.size();
        for (std::size_t n = 1; n < m_vecOrder.size(); ++n)
            if (rvecEntries[m_vecOrder[n]].first == rvecEntries[m_vecOrder[n - 1]].first &&
                (n < 2 || rvecEntries[m_vecOrder[n]].first != rvecEntries[m_vecOrder[n - 2]].first))
                nRepeat = std::min(nRepeat, m_vecOrder[n]);
        return nRepeat < rvecEntries.size() ? &rvecEntries[nRepeat].first : nullptr;
    }

    // Read as a fragment, with its declarations and instructions, so that text, a DOCTYPE or an
    // instruction outside <graph> is kept and refused, not dropped without a word.
    pugi::xml_parse_result Load(pugi::xml_document& rDocument, pugi::xml_encoding eEncoding) {
        return rDocument.load_buffer(m_pXml->data(), m_pXml->size(),
                                     pugi::parse_default | pugi::parse_fragment |
                                         pugi::parse_declaration | pugi::parse_doctype |
                                         pugi::parse_pi,
                                     eEncoding);
    }

    [[noreturn]] void FailNotWellFormed(std::ptrdiff_t nOffset,
                                        const pugi::xml_parse_result& rResult) {
        Fail(m_oLines.GetLine(nOffset),
             std::string("the XML is not well-formed: ") + rResult.description());
    }

    // XML text holds no NUL character, but pugixml ends the document at the first one and drops
    // what follows, or names a fault of the markup it cut short. The text is UTF-8 or Latin-1 by
    // now, unless it was not valid in its multi-byte encoding, whose characters hold NUL bytes;
    // there pugixml's own checks stand.
    void CheckForNul(const pugi::xml_parse_result& rResult) {
        if (rResult.encoding != pugi::encoding_utf8 && rResult.encoding != pugi::encoding_latin1)
            return;
        const std::size_t nNul = m_pXml->find('\0');
        if (nNul == std::string::npos ||
            (!rResult && static_cast<std::size_t>(rResult.offset) < nNul))
            return;
        Fail(m_oLines.GetLine(static_cast<std::ptrdiff_t>(nNul)),
             "unexpected NUL character; a graph file is text");
    }

    // Only elements belong to the format; stray text would otherwise pass unnoticed.
    void CheckElement(pugi::xml_node oNode, const char* pcWhere) {
        switch (oNode.type()) {
        case pugi::node_element:
            return;
        case pugi::node_pi:
            Fail(oNode, "unexpected processing instruction <?" + std::string(oNode.name()) +
                            "?> in " + pcWhere);
        case pugi::node_declaration:
            Fail(oNode, std::string("unexpected XML declaration in ") + pcWhere +
                            "; it may only open the file");
        case pugi::node_doctype:
            Fail(oNode,
                 std::string("unexpected <!DOCTYPE> in ") + pcWhere + "; a graph file has none");
        default:
            break;
        }
        const std::string strValue = oNode.value();
        std::size_t nStart = strValue.find_first_not_of(" \t\r\n");
        if (nStart == std::string::npos)
            nStart = strValue.size();
        std::string strText =
            strValue.substr(nStart, strValue.find_last_not_of(" \t\r\n") + 1 - nStart);
        if (strText.size() > 20)
            strText = strText.substr(0, 20) + "...";
        Fail(m_oLines.GetLine(oNode.offset_debug() + static_cast<std::ptrdiff_t>(nStart)),
             "unexpected text " + VistaDiagnostic::Quoted(strText) + " in " + pcWhere);
    }

    int GetLine(pugi::xml_node oNode) { return m_oLines.GetLine(oNode.offset_debug()); }

    [[noreturn]] void Fail(pugi::xml_node oNode, const std::string& strMessage) {
        Fail(GetLine(oNode), strMessage);
    }

    // An unknown reference before the problem's line is reported first, as problems are in
    // line order.
    [[noreturn]] void Fail(int nLine, const std::string& strMessage) {
        if (m_nUnknownReference != std::string::npos) {
            const int nReferenceLine =
                m_oLines.GetLine(static_cast<std::ptrdiff_t>(m_nUnknownReference));
            if (nReferenceLine <= nLine)
                VISTA_THROW_DIAGNOSTIC(m_strFile, nReferenceLine, m_strUnknownReference);
        }
        VISTA_THROW_DIAGNOSTIC(m_strFile, nLine, strMessage);
    }

    // The text as read: the file's, or its conversion to UTF-8.
    const std::string* m_pXml;
    std::string m_strConverted;
    // The first "&" that begins no known reference, and what is wrong with it.
    std::size_t m_nUnknownReference = std::string::npos;
    std::string m_strUnknownReference;
    const std::string& m_strFile;
    LineCounter m_oLines;
    // Scratch room of FindRepeatedName(), kept from node to node.
    std::vector<std::size_t> m_vecOrder;
};
} // namespace

VdfnGraphDescription VdfnGraphLoader::ParseFile(const std::string& strFile) {
    std::string strProblem;
    const VistaFileReader::FilePtr pFile = VistaFileReader::Open(strFile, strProblem);
    if (pFile == nullptr)
        VISTA_THROW_DIAGNOSTIC(strFile, 0, "cannot read the file: " + strProblem);
    const std::optional<std::string> oXml = VistaFileReader::ReadAll(pFile.get());
    if (!oXml)
        VISTA_THROW_DIAGNOSTIC(strFile, 0,
                               std::string("cannot read the file: ") + std::strerror(errno));
    return ParseString(*oXml, strFile);
}

VdfnGraphDescription VdfnGraphLoader::ParseString(const std::string& strXml,
                                                  const std::string& strFile) {
    return Reader(strXml, strFile).Read();
}
