/*
 * Prints graphs as Graphviz text: one cluster per graph, and in it each node as an HTML-like table
 * with in-ports on the left and out-ports on the right. Write() emits a graph's nodes before its
 * edges. Both build their identifiers from the same graph, node and port positions, which is what
 * makes an edge end at the right cell. Names, types and parameter values pass through Html()
 * before they enter a label.
 */
#include <VistaDataFlowNet/VdfnDotWriter.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {
const char* const SsReplacement = "\xEF\xBF\xBD";

// Text for an HTML-like label: markup characters escaped, a newline as a line break, and what
// the label's XML parser would refuse (control characters, bytes that are not UTF-8) as U+FFFD.
std::string Html(const std::string& strText) {
    std::string strHtml;
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail the
    // test for non-ASCII text.
    const auto* pText = reinterpret_cast<const unsigned char*>(strText.data());
    for (std::size_t n = 0; n < strText.size();) {
        const unsigned char c = pText[n];
        if (c >= 0x80) {
            const std::size_t nLength =
                VistaDiagnostic::Utf8Length(std::string_view(strText).substr(n));
            // A length of 0 means no valid sequence starts here. Only this one byte is replaced,
            // so valid text right after it is kept.
            if (nLength == 0) {
                strHtml += SsReplacement;
                ++n;
            } else {
                strHtml.append(strText, n, nLength);
                n += nLength;
            }
            continue;
        }
        switch (c) {
        case '&':
            strHtml += "&amp;";
            break;
        case '<':
            strHtml += "&lt;";
            break;
        case '>':
            strHtml += "&gt;";
            break;
        case '"':
            strHtml += "&quot;";
            break;
        case '\n':
            strHtml += "<br/>";
            break;
        // Without its own case a tab would fall under the control characters below and be
        // replaced.
        case '\t':
            strHtml += ' ';
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                strHtml += SsReplacement;
            else
                strHtml += static_cast<char>(c);
        }
        ++n;
    }
    return strHtml;
}

// The cell's identifier is a prefix and a position, not the port's name, so a name may hold any
// character, and an in-port and an out-port of the same name stay distinct, as i0 and o0.
std::string PortCell(const char* pcPrefix, std::size_t nPort, const std::string& strName,
                     const std::type_info& oType) {
    return "<td port=\"" + std::string(pcPrefix) + std::to_string(nPort) + "\">" + Html(strName) +
           ": " + Html(VdfnValueTypeTable::GetSingleton()->GetTypeName(oType)) + "</td>";
}

// Node identifiers are shared by the whole file, clusters included, so the graph's index is part
// of them: node 2 of graph 1 is g1n2.
std::string NodeId(std::size_t nGraph, std::size_t nNode) {
    return "g" + std::to_string(nGraph) + "n" + std::to_string(nNode);
}

// A name that is not in the list gives the list's size, a position no cell has.
std::size_t IndexOf(const std::vector<std::string>& vecNames, const std::string& strName) {
    return static_cast<std::size_t>(std::find(vecNames.begin(), vecNames.end(), strName) -
                                    vecNames.begin());
}

void WriteNode(std::ostream& os, const std::string& strId, const IVdfnNode& rNode,
               const std::string& strType, const VdfnGraphDescription::Node* pDescribed) {
    const std::vector<std::string> vecIn = rNode.GetInPortNames();
    const std::vector<std::string> vecOut = rNode.GetOutPortNames();
    os << "    " << strId << " [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">"
       << "<tr><td colspan=\"2\">";
    // Graphviz refuses an empty bold element.
    if (!rNode.GetNameForNameable().empty())
        os << "<b>" << Html(rNode.GetNameForNameable()) << "</b> ";
    os << "(" << Html(strType) << ")</td></tr>";
    if (pDescribed != nullptr)
        for (const auto& [strKey, strValue] : pDescribed->vecParams)
            os << "<tr><td colspan=\"2\">" << Html(strKey) << " = " << Html(strValue)
               << "</td></tr>";
    // The longer list sets the number of rows. With two in-ports and one out-port, the second row
    // gets an empty right cell, which keeps the columns in place.
    for (std::size_t n = 0; n < std::max(vecIn.size(), vecOut.size()); ++n) {
        os << "<tr>";
        if (n < vecIn.size())
            os << PortCell("i", n, vecIn[n], rNode.GetInPortPrototype(vecIn[n])->GetValueType());
        else
            os << "<td></td>";
        if (n < vecOut.size())
            os << PortCell("o", n, vecOut[n], rNode.GetOutPort(vecOut[n])->GetValueType());
        else
            os << "<td></td>";
        os << "</tr>";
    }
    os << "</table>>];\n";
}
} // namespace

// Each pGraph must be set, while pDescription may be null; the nodes then show no parameters.
void VdfnDotWriter::Write(const std::vector<Graph>& vecGraphs, std::ostream& os) {
    os << "digraph dfnsphere {\n"
          "  rankdir=LR;\n"
          "  node [shape=plain];\n";
    for (std::size_t nGraph = 0; nGraph < vecGraphs.size(); ++nGraph) {
        const VdfnGraph& rGraph = *vecGraphs[nGraph].pGraph;
        const VdfnGraphDescription* pDescription = vecGraphs[nGraph].pDescription;
        // Finds a node's description by name. If a name occurs twice, emplace() keeps the first
        // entry.
        std::unordered_map<std::string, const VdfnGraphDescription::Node*> mapDescribed;
        if (pDescription != nullptr)
            for (const VdfnGraphDescription::Node& rNode : pDescription->vecNodes)
                mapDescribed.emplace(rNode.strName, &rNode);

        // Graphviz draws a subgraph as a labelled box only if its name starts with "cluster".
        os << "  subgraph cluster_" << nGraph << " {\n"
           << "    label=<" << Html(rGraph.GetName()) << ">;\n";
        for (std::size_t nNode = 0; nNode < rGraph.GetNumNodes(); ++nNode) {
            // An empty slot is skipped but still counts, so positions keep matching the node
            // indices that the edges hold.
            if (rGraph.GetNode(nNode) == nullptr)
                continue;
            const IVdfnNode& rNode = *rGraph.GetNode(nNode);
            const auto itDescribed = mapDescribed.find(rNode.GetNameForNameable());
            WriteNode(os, NodeId(nGraph, nNode), rNode, rGraph.GetNodeType(nNode),
                      itDescribed == mapDescribed.end() ? nullptr : itDescribed->second);
        }
        for (const VdfnGraph::Edge& rEdge : rGraph.GetEdges()) {
            // Graphviz would create a bare node for an identifier it has not met, so edges of
            // empty slots are left out.
            if (rGraph.GetNode(rEdge.nFromNode) == nullptr ||
                rGraph.GetNode(rEdge.nToNode) == nullptr)
                continue;
            const std::size_t nOut =
                IndexOf(rGraph.GetNode(rEdge.nFromNode)->GetOutPortNames(), rEdge.strFromPort);
            const std::size_t nIn =
                IndexOf(rGraph.GetNode(rEdge.nToNode)->GetInPortNames(), rEdge.strToPort);
            // Leaves the out-port's cell on its east side and enters the in-port's cell on its
            // west side, in line with the left-to-right layout, as in g0n1:o0:e -> g0n3:i2:w.
            os << "    " << NodeId(nGraph, rEdge.nFromNode) << ":o" << nOut << ":e -> "
               << NodeId(nGraph, rEdge.nToNode) << ":i" << nIn << ":w;\n";
        }
        os << "  }\n";
    }
    os << "}\n";
}
