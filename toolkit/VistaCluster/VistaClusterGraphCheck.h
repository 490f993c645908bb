#pragma once

#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <cstdint>
#include <string>
#include <vector>

// Tells whether two ranks load the same graphs, before anything is built: every node of every
// graph file, in file order, is digested with its graph's place in the list, its name, type,
// parameters and the edges that end at it (not the file's name or lines, which may differ from
// machine to machine without changing the graph).
class VistaClusterGraphCheck {
public:
    struct Node {
        std::uint64_t nDigest;
        // As VistaClusterGraphCheck::GetLabel() gives it.
        std::string strLabel;
    };

    static std::vector<Node> Describe(const std::vector<const VdfnGraphDescription*>& vecGraphs);

    // "'name' (Type, file.xml:9)".
    static std::string GetLabel(const std::string& strName, const std::string& strType,
                                const std::string& strFile, int nLine);

    static std::vector<unsigned char> Pack(const std::vector<Node>& vecNodes);
    // False when the bytes are not a packed list.
    static bool Unpack(const std::vector<unsigned char>& vecBytes, std::vector<Node>& rvecNodes);

    // Empty when the lists agree; otherwise the one-line refusal, naming the first node that
    // differs (the master's, or rank nRank's when the master has no node there).
    static std::string Compare(const std::vector<Node>& vecMaster,
                               const std::vector<Node>& vecOther, int nRank);
};
