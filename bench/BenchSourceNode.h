#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// A source of three float channels, the out-ports "red", "green" and "blue", that a benchmark
// writes by hand between evaluation runs. Its evaluation does nothing: with no in-ports and no
// evaluation flag the graph skips it after its first run, as it would any idle source.
class BenchSourceNode : public IVdfnNode {
public:
    BenchSourceNode();
    ~BenchSourceNode() override;

    bool DoEvalNode() override;

    TVdfnPort<float>* GetRedPort() const { return m_pRed; }
    TVdfnPort<float>* GetGreenPort() const { return m_pGreen; }
    TVdfnPort<float>* GetBluePort() const { return m_pBlue; }

private:
    TVdfnPort<float>* m_pRed;
    TVdfnPort<float>* m_pGreen;
    TVdfnPort<float>* m_pBlue;
};
