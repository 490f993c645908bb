#pragma once

#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Node names of a description to their indices in it, by open addressing over one flat array.
// The graph builder looks two names up per edge; in a node-based map each look-up is a chain of
// cache misses once a graph has a hundred thousand nodes, here it is mostly one. The calls are
// inline for the same reason. The nodes are not copied: they must outlive the index.
class VdfnNameIndex {
public:
    static constexpr std::size_t SnNotFound = static_cast<std::size_t>(-1);

    explicit VdfnNameIndex(const std::vector<VdfnGraphDescription::Node>& rvecNodes)
        : m_rvecNodes(rvecNodes) {
        std::size_t nSlots = 16;
        while (nSlots < 2 * rvecNodes.size())
            nSlots *= 2;
        m_vecSlots.assign(nSlots, {0, SnNotFound});
        m_nMask = nSlots - 1;
    }

    // Enters node nNode under its name; returns the node entered under it before, or SnNotFound.
    std::size_t Insert(std::size_t nNode) {
        const std::string& strName = m_rvecNodes[nNode].strName;
        const std::size_t nHash = std::hash<std::string>()(strName);
        for (std::size_t n = nHash & m_nMask;; n = (n + 1) & m_nMask) {
            Slot& rSlot = m_vecSlots[n];
            if (rSlot.nNode == SnNotFound) {
                rSlot = {nHash, nNode};
                return SnNotFound;
            }
            if (rSlot.nHash == nHash && m_rvecNodes[rSlot.nNode].strName == strName)
                return rSlot.nNode;
        }
    }

    // The node entered under the name, or SnNotFound.
    std::size_t Find(const std::string& strName) const {
        const std::size_t nHash = std::hash<std::string>()(strName);
        for (std::size_t n = nHash & m_nMask;; n = (n + 1) & m_nMask) {
            const Slot& rSlot = m_vecSlots[n];
            if (rSlot.nNode == SnNotFound ||
                (rSlot.nHash == nHash && m_rvecNodes[rSlot.nNode].strName == strName))
                return rSlot.nNode;
        }
    }

private:
    struct Slot {
        std::size_t nHash;
        std::size_t nNode;
    };
    const std::vector<VdfnGraphDescription::Node>& m_rvecNodes;
    std::vector<Slot> m_vecSlots;
    std::size_t m_nMask;
};
