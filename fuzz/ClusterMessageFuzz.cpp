// Fuzzes what a rank reads of the bytes another rank sent: the values of every type in
// VdfnValueTypeTable (IVdfnValueType::ReadBytes, TVdfnValueBytes<T>::Read), a packed graph list
// (VistaClusterGraphCheck::Unpack) and, on a port set of every type, the master's values
// (VistaClusterPortSet::ReadMasterValues) and another rank's image (Compare). Bytes that are read
// must write back to the same bytes, bytes that are refused must leave the reader where it was,
// and every value shown in a message must be valid JSON.
#include "FuzzChecks.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaCluster/VistaClusterGraphCheck.h>
#include <VistaCluster/VistaClusterPortSet.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueType.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;

[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("ClusterMessageFuzz", strWhat, strDetail);
}

void CheckJson(const std::string& strJson) {
    if (!nlohmann::json::accept(strJson))
        Fault("a value that is not JSON", strJson);
}

// Each type alone: read one value from the front, write it back, compare.
void CheckValueTypes(const Bytes& vecInput) {
    for (const IVdfnValueType* pType : VdfnValueTypeTable::GetSingleton()->GetTypes()) {
        std::unique_ptr<IVdfnPort> pPort(pType->CreatePort());
        const unsigned char* p = vecInput.data();
        const unsigned char* const pEnd = p + vecInput.size();
        if (!pType->ReadBytes(p, pEnd, *pPort)) {
            if (p != vecInput.data())
                Fault(pType->GetName(), "refused bytes, but moved on");
            continue;
        }
        if (p < vecInput.data() || p > pEnd)
            Fault(pType->GetName(), "read past the end");
        Bytes vecBack;
        pType->AppendBytes(*pPort, vecBack);
        if (vecBack != Bytes(vecInput.data(), p))
            Fault(pType->GetName(), "the value read writes other bytes than it was read from");
        std::size_t nInPlace = 0;
        if (const unsigned char* pInPlace = pType->GetValueBytes(*pPort, nInPlace))
            if (nInPlace != vecBack.size() || std::memcmp(pInPlace, vecBack.data(), nInPlace) != 0)
                Fault(pType->GetName(), "the value in place is not its bytes");
        CheckJson(pType->PortToJson(*pPort));
    }
}

void CheckGraphList(const Bytes& vecInput) {
    std::vector<VistaClusterGraphCheck::Node> vecNodes;
    if (!VistaClusterGraphCheck::Unpack(vecInput, vecNodes))
        return;
    if (VistaClusterGraphCheck::Pack(vecNodes) != vecInput)
        Fault("graph list", "unpacked, but packs to other bytes");
    if (!VistaClusterGraphCheck::Compare(vecNodes, vecNodes, 1).empty())
        Fault("graph list", "differs from itself");
    const std::vector<VistaClusterGraphCheck::Node> vecMaster = {{1, "'a' (Sine, a.xml:1)"}};
    const std::string strRefusal = VistaClusterGraphCheck::Compare(vecMaster, vecNodes, 1);
    if (strRefusal.empty() != (vecNodes.size() == 1 && vecNodes[0].nDigest == 1))
        Fault("graph list", "compared wrongly with the master's: " + strRefusal);
}

// A node with an out-port of every type of the table, master-only or not.
class EveryTypeNode : public IVdfnNode {
public:
    explicit EveryTypeNode(bool bMasterSim) : m_bMasterSim(bMasterSim) {
        RegisterOutPort("float", new TVdfnPort<float>);
        RegisterOutPort("pressed", new TVdfnPort<bool>);
        RegisterOutPort("int", new TVdfnPort<int>);
        RegisterOutPort("name", new TVdfnPort<std::string>);
        RegisterOutPort("time", new TVdfnPort<double>);
        RegisterOutPort("position", new TVdfnPort<VistaVector3D>);
        RegisterOutPort("other", new TVdfnPort<float>);
    }
    bool GetIsMasterSim() const override { return m_bMasterSim; }
    bool DoEvalNode() override { return true; }

private:
    bool m_bMasterSim;
};

// One rank's graph: a master-only node between two others.
struct Rank {
    Rank() {
        oDescription.strFile = "fuzz.xml";
        std::vector<VdfnGraph::Node> vecNodes;
        for (const char* pcName : {"before", "master", "after"}) {
            const bool bMaster = std::string(pcName) == "master";
            oDescription.vecNodes.push_back({pcName, "Every", 1, false, {}});
            auto pNode = std::make_unique<EveryTypeNode>(bMaster);
            pNode->SetNameForNameable(pcName);
            vecNodes.push_back({std::move(pNode), "Every"});
        }
        pGraph = std::make_unique<VdfnGraph>("fuzz.xml", std::move(vecNodes),
                                             std::vector<VdfnGraph::Edge>());
        pPorts = std::make_unique<VistaClusterPortSet>(
            std::vector<const VdfnGraph*>{pGraph.get()},
            std::vector<const VdfnGraphDescription*>{&oDescription});
    }
    VdfnGraphDescription oDescription;
    std::unique_ptr<VdfnGraph> pGraph;
    std::unique_ptr<VistaClusterPortSet> pPorts;
};

void CheckPortSet(const Bytes& vecInput) {
    Rank oRank;
    const unsigned char* p = vecInput.data();
    const unsigned char* const pEnd = p + vecInput.size();
    if (oRank.pPorts->ReadMasterValues(p, pEnd, 1.0)) {
        if (p < vecInput.data() || p > pEnd)
            Fault("master values", "read past the end");
        Bytes vecBack;
        oRank.pPorts->AppendMasterValues(vecBack);
        if (vecBack != Bytes(vecInput.data(), p))
            Fault("master values", "read, but written back as other bytes");
    }

    // Another rank's image against this rank's (whatever the master's values made of it), and
    // this rank's own image against itself.
    oRank.pPorts->TakeImage();
    std::vector<VistaClusterPortSet::Difference> vecDifferences;
    if (oRank.pPorts->Compare(vecInput, vecDifferences)) {
        if ((vecInput == oRank.pPorts->GetImage()) != vecDifferences.empty())
            Fault("image", "differences do not match the bytes");
    }
    for (const VistaClusterPortSet::Difference& rDifference : vecDifferences) {
        CheckJson(rDifference.strValue);
        CheckJson(rDifference.strOtherValue);
    }
    const Bytes vecOwn = oRank.pPorts->GetImage();
    if (!oRank.pPorts->Compare(vecOwn, vecDifferences) || !vecDifferences.empty())
        Fault("image", "this rank's image does not match itself");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const Bytes vecInput(pData, pData + nSize);
    CheckValueTypes(vecInput);
    CheckGraphList(vecInput);
    CheckPortSet(vecInput);
    return 0;
}
