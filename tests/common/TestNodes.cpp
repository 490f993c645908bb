/*
 * Registers the ports of both test nodes and counts evaluations; evaluating the source publishes
 * nothing, only Publish() does.
 */
#include "common/TestNodes.h"

TestSourceNode::TestSourceNode() : m_pOut(new TVdfnPort<float>) {
    RegisterOutPort("out", m_pOut);
}

bool TestSourceNode::DoEvalNode() {
    ++m_nEvaluations;
    return true;
}

void TestSourceNode::Publish(float fValue) {
    m_pOut->SetValue(fValue, GetUpdateTimeStamp());
}

TestSinkNode::TestSinkNode() {
    RegisterInPortPrototype("in", new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

bool TestSinkNode::PrepareEvaluationRun() {
    // The cast gives null for a port of another type, and GetIsValid() then returns false.
    m_pIn = dynamic_cast<TVdfnPort<float>*>(GetInPort("in"));
    return GetIsValid();
}

bool TestSinkNode::DoEvalNode() {
    ++m_nEvaluations;
    m_fLastSeen = m_pIn->GetValue();
    return true;
}
