#include <VistaInspector/VistaInspectorSnapshot.h>

#include <VistaInspector/VistaInspectorLayout.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

namespace {
// A float shown with the digits that read back to it, not those of its double.
double Shortest(double dValue) {
    char acText[32];
    std::snprintf(acText, sizeof acText, "%.9g", dValue);
    return std::strtod(acText, nullptr);
}

nlohmann::json Number(double dValue) {
    return std::isfinite(dValue) ? nlohmann::json(Shortest(dValue)) : nlohmann::json(nullptr);
}
} // namespace

VistaInspectorGraphs::eValueKind VistaInspectorGraphs::GetValueKind(const IVdfnPort& rPort) {
    const std::type_info& rType = rPort.GetValueType();
    if (rType == typeid(float))
        return VALUE_FLOAT;
    if (rType == typeid(int))
        return VALUE_INT;
    if (rType == typeid(double))
        return VALUE_DOUBLE;
    if (rType == typeid(bool))
        return VALUE_BOOL;
    if (rType == typeid(VistaVector3D))
        return VALUE_VECTOR;
    if (rType == typeid(std::string))
        return VALUE_STRING;
    return VALUE_OTHER;
}

std::shared_ptr<VistaInspectorGraphs>
VistaInspectorGraphs::Describe(const std::vector<VdfnGraph*>& vecGraphs, unsigned int nRevision) {
    auto pDescribed = std::make_shared<VistaInspectorGraphs>();
    pDescribed->nRevision = nRevision;
    for (VdfnGraph* pGraph : vecGraphs) {
        pGraph->PrepareNodes();
        Graph oGraph{pGraph, pGraph->GetName(), std::string(), {}};
        std::ostringstream oDot;
        pGraph->WriteDot(oDot);
        oGraph.strDot = oDot.str();
        for (std::size_t n = 0; n < pGraph->GetNumNodes(); ++n) {
            const IVdfnNode* pNode = pGraph->GetNode(n);
            Node oNode{pNode->GetNameForNameable(),
                       pGraph->GetNodeType(n),
                       pGraph->GetInvalidReason(n),
                       {}};
            for (const std::string& strPort : pNode->GetOutPortNames()) {
                const IVdfnPort* pPort = pNode->GetOutPort(strPort);
                oNode.vecPorts.push_back({strPort, pPort, GetValueKind(*pPort)});
            }
            pDescribed->nPorts += oNode.vecPorts.size();
            oGraph.vecNodes.push_back(std::move(oNode));
        }
        pDescribed->nNodes += oGraph.vecNodes.size();
        pDescribed->vecGraphs.push_back(std::move(oGraph));
    }
    pDescribed->m_vecSvg.resize(pDescribed->vecGraphs.size());
    return pDescribed;
}

std::string VistaInspectorGraphs::ToJson() const {
    nlohmann::json oGraphs = nlohmann::json::array();
    for (std::size_t nGraph = 0; nGraph < vecGraphs.size(); ++nGraph) {
        const Graph& rGraph = vecGraphs[nGraph];
        std::string strSvg;
        {
            const std::lock_guard<std::mutex> oLock(m_oSvgMutex);
            if (!m_vecSvg[nGraph]) {
                std::vector<VistaInspectorLayout::NodeMark> vecMarks;
                for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n)
                    vecMarks.push_back({"g" + std::to_string(nGraph) + "n" + std::to_string(n),
                                        rGraph.vecNodes[n].strInvalidReason});
                m_vecSvg[nGraph] = VistaInspectorLayout::LayOut(rGraph.strDot, vecMarks);
            }
            strSvg = *m_vecSvg[nGraph];
        }
        nlohmann::json oNodes = nlohmann::json::array();
        for (const Node& rNode : rGraph.vecNodes) {
            nlohmann::json oPorts = nlohmann::json::array();
            for (const Port& rPort : rNode.vecPorts)
                oPorts.push_back(rPort.strName);
            oNodes.push_back({{"name", rNode.strName},
                              {"type", rNode.strType},
                              {"reason", rNode.strInvalidReason},
                              {"ports", oPorts}});
        }
        oGraphs.push_back({{"name", rGraph.strName}, {"svg", strSvg}, {"nodes", oNodes}});
    }
    return nlohmann::json({{"revision", nRevision}, {"graphs", oGraphs}}).dump();
}

void VistaInspectorSnapshot::Capture(
    const std::shared_ptr<const VistaInspectorGraphs>& pDescribed) {
    pGraphs = pDescribed;
    vecStatistics.resize(pDescribed->vecGraphs.size());
    vecValid.clear();
    vecCells.clear();
    vecStrings.clear();
    vecCells.reserve(pDescribed->nPorts);
    vecValid.reserve(pDescribed->nNodes);
    for (std::size_t nGraph = 0; nGraph < pDescribed->vecGraphs.size(); ++nGraph) {
        const VistaInspectorGraphs::Graph& rGraph = pDescribed->vecGraphs[nGraph];
        vecStatistics[nGraph] = rGraph.pGraph->GetNodeStatistics();
        for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n) {
            vecValid.push_back(rGraph.pGraph->GetIsNodeValid(n) ? 1 : 0);
            for (const VistaInspectorGraphs::Port& rPort : rGraph.vecNodes[n].vecPorts) {
                Cell oCell{rPort.pPort->GetUpdateCounter(), rPort.eKind, {0, 0, 0, 0}, 0};
                // The kind was told from the port's value type, so the casts hold.
                switch (rPort.eKind) {
                case VistaInspectorGraphs::VALUE_FLOAT:
                    oCell.adValue[0] =
                        static_cast<const TVdfnPort<float>*>(rPort.pPort)->GetValue();
                    break;
                case VistaInspectorGraphs::VALUE_INT:
                    oCell.adValue[0] = static_cast<const TVdfnPort<int>*>(rPort.pPort)->GetValue();
                    break;
                case VistaInspectorGraphs::VALUE_DOUBLE:
                    oCell.adValue[0] =
                        static_cast<const TVdfnPort<double>*>(rPort.pPort)->GetValue();
                    break;
                case VistaInspectorGraphs::VALUE_BOOL:
                    oCell.adValue[0] =
                        static_cast<const TVdfnPort<bool>*>(rPort.pPort)->GetValue() ? 1 : 0;
                    break;
                case VistaInspectorGraphs::VALUE_VECTOR: {
                    const VistaVector3D& v3Value =
                        static_cast<const TVdfnPort<VistaVector3D>*>(rPort.pPort)->GetValue();
                    for (int i = 0; i < 4; ++i)
                        oCell.adValue[i] = v3Value[i];
                    break;
                }
                case VistaInspectorGraphs::VALUE_STRING:
                    oCell.nString = static_cast<std::uint32_t>(vecStrings.size());
                    vecStrings.push_back(
                        static_cast<const TVdfnPort<std::string>*>(rPort.pPort)->GetValue());
                    break;
                case VistaInspectorGraphs::VALUE_OTHER:
                    break;
                }
                vecCells.push_back(oCell);
            }
        }
    }
}

std::string VistaInspectorSnapshot::FormatValue(const Cell& rCell) const {
    switch (rCell.eKind) {
    case VistaInspectorGraphs::VALUE_FLOAT:
    case VistaInspectorGraphs::VALUE_DOUBLE:
        return Number(rCell.adValue[0]).dump();
    case VistaInspectorGraphs::VALUE_INT:
        return std::to_string(static_cast<long long>(rCell.adValue[0]));
    case VistaInspectorGraphs::VALUE_BOOL:
        return rCell.adValue[0] != 0 ? "true" : "false";
    case VistaInspectorGraphs::VALUE_VECTOR:
        return nlohmann::json::array({Number(rCell.adValue[0]), Number(rCell.adValue[1]),
                                      Number(rCell.adValue[2]), Number(rCell.adValue[3])})
            .dump();
    case VistaInspectorGraphs::VALUE_STRING:
        return nlohmann::json(vecStrings[rCell.nString])
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case VistaInspectorGraphs::VALUE_OTHER:
        break;
    }
    return "null";
}
