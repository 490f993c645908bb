// The cost of a "Python" node's evaluation against the bare interpreter calls it is made of:
// an empty callback against ensuring the lock, calling the same callable and releasing the lock;
// a callback that reads one in-port and writes one out-port against the same Python function
// over a stand-in whose two bound methods take the same arguments and do nothing.

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python.hpp>

#include "BenchMain.h"

#include <PyDfnNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
// The stand-in for a node's DfnNode instance: the same method names and argument types.
class PyTrivialPorts {
public:
    boost::python::object pyGetInPortValue(const std::string&) { return m_oValue; }
    void pySetOutPortValue(const std::string&, boost::python::object oValue) { m_oValue = oValue; }

private:
    boost::python::object m_oValue = boost::python::object(0.25);
};

std::unique_ptr<IVdfnNode> MakePythonNode(const char* pcScript) {
    VistaPropertyList oParam;
    oParam.SetValue("path", std::string(DFNSPHERE_BENCH_SCRIPTS) + "/" + pcScript);
    VistaPropertyList oParams;
    oParams.SetValue("type", "Python");
    oParams.SetPropertyListValue("param", oParam);
    std::unique_ptr<IVdfnNode> pNode(
        VdfnNodeFactory::GetSingleton()->CreateNode("Python", oParams));
    pNode->PrepareEvaluationRun();
    return pNode;
}

// The namespace the scripts share.
boost::python::object MainNamespace() {
    const boost::python::object oMain(
        boost::python::handle<>(boost::python::borrowed(PyImport_AddModule("__main__"))));
    return oMain.attr("__dict__");
}

// The bare counterpart of an evaluation: false when the call raised.
bool CallUnderLock(PyObject* pCallable) {
    const PyGILState_STATE eState = PyGILState_Ensure();
    PyObject* pResult = PyObject_CallNoArgs(pCallable);
    const bool bCalled = pResult != nullptr;
    Py_XDECREF(pResult);
    PyGILState_Release(eState);
    return bCalled;
}

void BM_PythonEmptyCallbackNode(benchmark::State& rState) {
    const std::unique_ptr<IVdfnNode> pNode = MakePythonNode("empty_callback.py");
    for (auto _ : rState)
        benchmark::DoNotOptimize(pNode->EvalNode());
}

// The limit's side of a comparison: the callable under the lock alone, as often as it takes.
void TimeBareCalls(benchmark::State& rState, const boost::python::object& oCallback) {
    bool bCalled = true;
    for (auto _ : rState)
        bCalled = CallUnderLock(oCallback.ptr()) && bCalled;
    if (!bCalled) {
        PyErr_Print();
        rState.SkipWithError("the callback raised");
    }
}

void BM_PythonEmptyCallbackBare(benchmark::State& rState) {
    const std::unique_ptr<IVdfnNode> pNode = MakePythonNode("empty_callback.py");
    const boost::python::object oCallback = MainNamespace()["emptyCallback"];
    TimeBareCalls(rState, oCallback);
}

void BM_PythonPortCallbackNode(benchmark::State& rState) {
    const std::unique_ptr<IVdfnNode> pNode = MakePythonNode("port_callback.py");
    TVdfnPort<float> oInput(0.25f);
    pNode->SetInPort("in", &oInput);
    pNode->PrepareEvaluationRun();
    for (auto _ : rState)
        benchmark::DoNotOptimize(pNode->EvalNode());
    const auto* pOut = dynamic_cast<const TVdfnPort<float>*>(pNode->GetOutPort("out"));
    if (pOut == nullptr || pOut->GetValue() != 0.25f)
        rState.SkipWithError("the callback did not pass the value on");
}

void BM_PythonPortCallbackBare(benchmark::State& rState) {
    const std::unique_ptr<IVdfnNode> pNode = MakePythonNode("port_callback.py");
    PyTrivialPorts oPorts;
    const boost::python::object oCallback =
        MainNamespace()["makePortCallback"](boost::python::ptr(&oPorts));
    TimeBareCalls(rState, oCallback);
}
} // namespace

BENCHMARK(BM_PythonEmptyCallbackNode);
BENCHMARK(BM_PythonEmptyCallbackBare);
BENCHMARK(BM_PythonPortCallbackNode);
BENCHMARK(BM_PythonPortCallbackBare);

int main(int argc, char** argv) {
    // As the application does: started first, on this thread, and never finalised.
    Py_Initialize();
    // Bound in the namespace, which keeps the class alive as long as its instances.
    MainNamespace()["TrivialPorts"] =
        boost::python::class_<PyTrivialPorts, boost::noncopyable>("TrivialPorts",
                                                                  boost::python::no_init)
            .def("getInPortValue", &PyTrivialPorts::pyGetInPortValue)
            .def("setOutPortValue", &PyTrivialPorts::pySetOutPortValue);
    // The factory owns the creator and frees it at exit.
    VdfnNodeFactory::GetSingleton()->SetNodeCreator("Python", new PyDfnNodeCreate);
    return RunBenchmarks(argc, argv);
}
