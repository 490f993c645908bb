// The cost of a "Python" node's evaluation against the bare interpreter calls it is made of:
// an empty callback against ensuring the lock, calling the same callable and releasing the lock;
// a callback that reads one in-port and writes one out-port against the same Python function
// over a stand-in whose two bound methods take the same arguments and do nothing.
//
// At scale, one graph run over many such nodes (each its script's own run, so each callback is
// a distinct function) against the floor of as many distinct callables, each from its own run of
// the same script, called in turn with the lock held across: the script's dfnNode is then an
// instance of a minimal C type whose two port methods are METH_FASTCALL functions taking a str.

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python.hpp>

#include "BenchGraphCache.h"
#include "BenchGraphXml.h"
#include "BenchMain.h"
#include "BenchSourceNodeCreate.h"

#include <PyDfnNodeCreate.h>
#include <PyInterpreterLock.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// The floor's stand-in for a DfnNode instance, as small as a C type can be: the two port methods
// check that the name is a str and keep or hand back one value; the registrations keep only the
// callback.
struct StandInObject {
    PyObject_HEAD PyObject* pValue;
    PyObject* pCallback;
};

StandInObject* AsStandIn(PyObject* pObject) {
    return reinterpret_cast<StandInObject*>(pObject);
}

PyObject* StandInGetInPortValue(PyObject* pSelf, PyObject* const* ppArgs, Py_ssize_t nArgs) {
    if (nArgs != 1 || !PyUnicode_Check(ppArgs[0])) {
        PyErr_SetString(PyExc_TypeError, "getInPortValue(name)");
        return nullptr;
    }
    return Py_NewRef(AsStandIn(pSelf)->pValue);
}

PyObject* StandInSetOutPortValue(PyObject* pSelf, PyObject* const* ppArgs, Py_ssize_t nArgs) {
    if (nArgs != 2 || !PyUnicode_Check(ppArgs[0])) {
        PyErr_SetString(PyExc_TypeError, "setOutPortValue(name, value)");
        return nullptr;
    }
    Py_SETREF(AsStandIn(pSelf)->pValue, Py_NewRef(ppArgs[1]));
    Py_RETURN_NONE;
}

PyObject* StandInRegisterPort(PyObject*, PyObject*) {
    Py_RETURN_NONE;
}

PyObject* StandInRegisterEvalCallback(PyObject* pSelf, PyObject* pCallback) {
    Py_SETREF(AsStandIn(pSelf)->pCallback, Py_NewRef(pCallback));
    Py_RETURN_NONE;
}

void StandInDeallocate(PyObject* pSelf) {
    PyTypeObject* pType = Py_TYPE(pSelf);
    Py_XDECREF(AsStandIn(pSelf)->pValue);
    Py_XDECREF(AsStandIn(pSelf)->pCallback);
    pType->tp_free(pSelf);
    Py_DECREF(pType);
}

template <class Function> PyCFunction AsMethod(Function pfFunction) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pfFunction));
}

boost::python::object NewStandIn() {
    static PyMethodDef SaMethods[] = {
        {"getInPortValue", AsMethod(&StandInGetInPortValue), METH_FASTCALL, nullptr},
        {"setOutPortValue", AsMethod(&StandInSetOutPortValue), METH_FASTCALL, nullptr},
        {"registerInPortFloat", &StandInRegisterPort, METH_O, nullptr},
        {"registerOutPortFloat", &StandInRegisterPort, METH_O, nullptr},
        {"registerEvalCallback", &StandInRegisterEvalCallback, METH_O, nullptr},
        {nullptr, nullptr, 0, nullptr}};
    static PyType_Slot SaSlots[] = {{Py_tp_methods, SaMethods},
                                    {Py_tp_dealloc, reinterpret_cast<void*>(&StandInDeallocate)},
                                    {0, nullptr}};
    static PyType_Spec SoSpec = {"StandIn", sizeof(StandInObject), 0, Py_TPFLAGS_DEFAULT, SaSlots};
    static PyTypeObject* SpType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&SoSpec));
    PyObject* pObject = SpType->tp_alloc(SpType, 0);
    AsStandIn(pObject)->pValue = PyFloat_FromDouble(0.25);
    AsStandIn(pObject)->pCallback = Py_NewRef(Py_None);
    return boost::python::object(boost::python::handle<>(pObject));
}

std::string ScriptPath(const char* pcScript) {
    return std::string(DFNSPHERE_BENCH_SCRIPTS) + "/" + pcScript;
}

// The callbacks of nRuns runs of the script, each compiling it anew with a new stand-in as
// dfnNode; made once per process, as the graphs are.
const std::vector<boost::python::object>& StandInCallbacks(const char* pcScript,
                                                           std::size_t nRuns) {
    static std::map<std::pair<std::string, std::size_t>, std::vector<boost::python::object>>
        SmapCallbacks;
    std::vector<boost::python::object>& rvecCallbacks = SmapCallbacks[{pcScript, nRuns}];
    if (!rvecCallbacks.empty())
        return rvecCallbacks;
    std::ifstream oFile(ScriptPath(pcScript));
    std::ostringstream oSource;
    oSource << oFile.rdbuf();
    const std::string strSource = oSource.str();
    boost::python::object oNamespace = MainNamespace();
    for (std::size_t n = 0; n < nRuns; ++n) {
        const boost::python::object oStandIn = NewStandIn();
        oNamespace["dfnNode"] = oStandIn;
        PyObject* pResult =
            PyRun_String(strSource.c_str(), Py_file_input, oNamespace.ptr(), oNamespace.ptr());
        if (pResult == nullptr)
            boost::python::throw_error_already_set();
        Py_DECREF(pResult);
        rvecCallbacks.push_back(boost::python::object(boost::python::handle<>(
            boost::python::borrowed(AsStandIn(oStandIn.ptr())->pCallback))));
    }
    return rvecCallbacks;
}

// One graph run per iteration over a graph of nPython nodes of the script.
void TimeGraphRuns(benchmark::State& rState, const char* pcScript, bool bFed) {
    const std::size_t nPython = static_cast<std::size_t>(rState.range(0));
    VdfnGraph& rGraph =
        GetCachedGraph(std::string(pcScript) + "/" + std::to_string(nPython),
                       [&]() { return MakePythonGraphXml(nPython, ScriptPath(pcScript), bFed); });
    // As the main loop runs graphs: the lock held as the kernel's evaluation lock.
    const PyInterpreterLock oLock;
    double dTime = 0.0;
    bool bRan = true;
    for (auto _ : rState)
        bRan = rGraph.EvaluateGraph(dTime += 1.0) && bRan;
    if (!bRan)
        rState.SkipWithError("a node's evaluation failed");
    rState.counters["nodes"] = static_cast<double>(nPython);
}

// The floor of that: the callables in turn, the lock held across.
void TimeCallsInTurn(benchmark::State& rState, const char* pcScript) {
    const std::size_t nPython = static_cast<std::size_t>(rState.range(0));
    const std::vector<boost::python::object>& rvecCallbacks = StandInCallbacks(pcScript, nPython);
    bool bCalled = true;
    for (auto _ : rState)
        for (const boost::python::object& rCallback : rvecCallbacks) {
            PyObject* pResult = PyObject_CallNoArgs(rCallback.ptr());
            bCalled = pResult != nullptr && bCalled;
            Py_XDECREF(pResult);
        }
    if (!bCalled) {
        PyErr_Print();
        rState.SkipWithError("a callback raised");
    }
    rState.counters["nodes"] = static_cast<double>(nPython);
}

void BM_PythonEmptyCallbackGraph(benchmark::State& rState) {
    TimeGraphRuns(rState, "empty_callback.py", false);
}

void BM_PythonEmptyCallbackFloor(benchmark::State& rState) {
    TimeCallsInTurn(rState, "empty_callback.py");
}

void BM_PythonPortCallbackGraph(benchmark::State& rState) {
    TimeGraphRuns(rState, "port_callback.py", true);
}

void BM_PythonPortCallbackFloor(benchmark::State& rState) {
    TimeCallsInTurn(rState, "port_callback.py");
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
BENCHMARK(BM_PythonEmptyCallbackGraph)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PythonEmptyCallbackFloor)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PythonPortCallbackGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PythonPortCallbackFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // As the application does: started first, on this thread, and never finalised.
    Py_Initialize();
    // Bound in the namespace, which keeps the class alive as long as its instances.
    MainNamespace()["TrivialPorts"] =
        boost::python::class_<PyTrivialPorts, boost::noncopyable>("TrivialPorts",
                                                                  boost::python::no_init)
            .def("getInPortValue", &PyTrivialPorts::pyGetInPortValue)
            .def("setOutPortValue", &PyTrivialPorts::pySetOutPortValue);
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory::GetSingleton()->SetNodeCreator("Python", new PyDfnNodeCreate);
    VdfnNodeFactory::GetSingleton()->SetNodeCreator("BenchSource", new BenchSourceNodeCreate);
    return RunBenchmarks(argc, argv);
}
