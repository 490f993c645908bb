/*
 * Finds out whether another rank loaded the same graphs as rank 0 and names the first node that
 * differs. Describe() reduces each node to a digest of its content and a label for messages,
 * Pack() and Unpack() turn that list into bytes and back, and Compare() walks two lists in step.
 * Digests alone decide: file name and line number appear only in the label, so equal graphs loaded
 * from different paths still match.
 */
#include <VistaCluster/VistaClusterGraphCheck.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaDataFlowNet/VdfnValueType.h>

#include <xxhash.h>

#include <algorithm>

namespace {
void AppendText(const std::string& strText, std::vector<unsigned char>& rvecBytes) {
    TVdfnValueBytes<std::string>::Append(strText, rvecBytes);
}
} // namespace

// Nodes are listed graph by graph in their stored order, which counts because Compare() matches by
// position. An edge is hashed with the node it enters, so a changed connection shows up at its
// receiving end.
std::vector<VistaClusterGraphCheck::Node>
VistaClusterGraphCheck::Describe(const std::vector<const VdfnGraphDescription*>& vecGraphs) {
    std::vector<Node> vecNodes;
    std::vector<unsigned char> vecBytes;
    for (std::size_t nGraph = 0; nGraph < vecGraphs.size(); ++nGraph) {
        const VdfnGraphDescription& rGraph = *vecGraphs[nGraph];
        for (const VdfnGraphDescription::Node& rNode : rGraph.vecNodes) {
            vecBytes.clear();
            // The graph's index is hashed too: a node moved from graph 0 to graph 1 gets another
            // digest even if its place in the list stays the same.
            TVdfnValueBytes<std::uint64_t>::Append(nGraph, vecBytes);
            AppendText(rNode.strName, vecBytes);
            AppendText(rNode.strType, vecBytes);
            // Tells apart nodes whose vecParams are both empty but whose flag differs.
            TVdfnValueBytes<bool>::Append(rNode.bHasParam, vecBytes);
            for (const auto& rParam : rNode.vecParams) {
                AppendText(rParam.first, vecBytes);
                AppendText(rParam.second, vecBytes);
            }
            for (const VdfnGraphDescription::Edge& rEdge : rGraph.vecEdges) {
                if (rEdge.strToNode != rNode.strName)
                    continue;
                AppendText(rEdge.strFromNode, vecBytes);
                AppendText(rEdge.strFromPort, vecBytes);
                AppendText(rEdge.strToPort, vecBytes);
            }
            vecNodes.push_back(
                {XXH3_64bits(vecBytes.data(), vecBytes.size()),
                 GetLabel(rNode.strName, rNode.strType, rGraph.strFile, rNode.nLine)});
        }
    }
    return vecNodes;
}

std::string VistaClusterGraphCheck::GetLabel(const std::string& strName, const std::string& strType,
                                             const std::string& strFile, int nLine) {
    return VistaDiagnostic::Quoted(strName) + " (" + VistaDiagnostic::Printable(strType) + ", " +
           VistaDiagnostic::Printable(strFile) + ":" + std::to_string(nLine) + ")";
}

std::vector<unsigned char> VistaClusterGraphCheck::Pack(const std::vector<Node>& vecNodes) {
    std::vector<unsigned char> vecBytes;
    TVdfnValueBytes<std::uint64_t>::Append(vecNodes.size(), vecBytes);
    for (const Node& rNode : vecNodes) {
        TVdfnValueBytes<std::uint64_t>::Append(rNode.nDigest, vecBytes);
        AppendText(rNode.strLabel, vecBytes);
    }
    return vecBytes;
}

bool VistaClusterGraphCheck::Unpack(const std::vector<unsigned char>& vecBytes,
                                    std::vector<Node>& rvecNodes) {
    const unsigned char* p = vecBytes.data();
    const unsigned char* const pEnd = p + vecBytes.size();
    std::uint64_t nNodes = 0;
    if (!TVdfnValueBytes<std::uint64_t>::Read(p, pEnd, nNodes))
        return false;
    // Filled locally, so rvecNodes keeps its old content when the bytes turn out malformed.
    // Nothing is reserved from nNodes: a count too large for the message ends at a failed read.
    std::vector<Node> vecNodes;
    for (std::uint64_t n = 0; n < nNodes; ++n) {
        Node oNode;
        if (!TVdfnValueBytes<std::uint64_t>::Read(p, pEnd, oNode.nDigest) ||
            !TVdfnValueBytes<std::string>::Read(p, pEnd, oNode.strLabel))
            return false;
        vecNodes.push_back(std::move(oNode));
    }
    // Bytes left over after the last node make the message invalid as well.
    if (p != pEnd)
        return false;
    rvecNodes = std::move(vecNodes);
    return true;
}

// Gives an empty string when both lists match.
std::string VistaClusterGraphCheck::Compare(const std::vector<Node>& vecMaster,
                                            const std::vector<Node>& vecOther, int nRank) {
    const std::string strWho = "rank " + std::to_string(nRank);
    const std::size_t nCommon = std::min(vecMaster.size(), vecOther.size());
    std::size_t nFirst = 0;
    while (nFirst < nCommon && vecMaster[nFirst].nDigest == vecOther[nFirst].nDigest)
        ++nFirst;
    // Both ends must be reached: with 2 nodes against 3 and the first 2 equal, nFirst stops at 2,
    // which is the end of one list only.
    if (nFirst == vecMaster.size() && nFirst == vecOther.size())
        return "";
    std::string strWhere;
    // Rank 0's node is named if it has one here; otherwise its list ended first and the other
    // rank's extra node is named.
    if (nFirst < vecMaster.size())
        strWhere = "they differ first at node " + vecMaster[nFirst].strLabel;
    else
        strWhere = "they differ first at node " + vecOther[nFirst].strLabel + " of " + strWho;
    return "cluster: " + strWho + " loads other graphs than rank 0: " + strWhere;
}
