#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// The clock of a graph (type "Timer"): out "time" is the run time in seconds (the kernel's clock
// starts at 0 with the main loop), out "dt" the time since the previous run, 0 in the first. Its
// evaluation flag is set, so it writes both in every run.
class VdfnTimerNode : public IVdfnNode {
public:
    VdfnTimerNode();

    bool DoEvalNode() override;

private:
    TVdfnPort<float>* m_pOutTime;
    TVdfnPort<float>* m_pOutDt;
    double m_dLastTime = 0.0;
    bool m_bRanBefore = false;
};
