#pragma once

#include <VistaInspector/VistaInspectorSnapshot.h>

#include <VistaDataFlowNet/VdfnPort.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

class IVdfnValueType;

// Turns the snapshots of the frame loop into the page's update events, one JSON object each:
// frame and time, pause state, the frame times of the last ten seconds, per node the figures of
// the last second (evaluations, mean and longest evaluation time, share of the frame time, wait
// time) and per out-port counter and value, and the objects' properties. Nodes are timed only in
// the snapshots' frames, so means, longest times and shares come from those frames, while the
// evaluations are counted in every frame. Used by one server thread at a time.
class VistaInspectorEvents {
public:
    // The seconds over which the node figures are taken.
    static constexpr double SdWindowSeconds = 1.0;

    std::string MakeEvent(const std::shared_ptr<const VistaInspectorSnapshot>& pSnapshot);

private:
    // The cell's value as JSON, read back through a port of its type.
    std::string FormatValue(const VistaInspectorSnapshot& rSnapshot, std::size_t nCell,
                            const IVdfnValueType* pType);

    // One port per value type to read values into.
    std::map<const IVdfnValueType*, std::unique_ptr<IVdfnPort>> m_mapScratchPorts;
    std::deque<std::shared_ptr<const VistaInspectorSnapshot>> m_dqHistory;
};
