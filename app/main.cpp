// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include <ApplyColorActionObject.h>
#include <ColorChangerDfnNode.h>
#include <PyDfnNode.h>
#include <PyDfnNodeCreate.h>
#include <PyInterpreter.h>
#include <PyInterpreterLock.h>
#include <RandomNumberDfnNodeCreate.h>
#include <SetPositionActionObject.h>

#include <VistaBase/VistaColorRGB.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaGeometryFactory.h>
#include <VistaKernel/VistaGraphicsManager.h>
#include <VistaKernel/VistaGroupNode.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaSystem.h>
#include <VistaKernel/VistaTransformNode.h>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // The kernel comes first: its signal watch notes a signal at any moment of start-up.
    VistaSystem* pVistaSystem = new VistaSystem;
    try {
        // The interpreter starts after the command line was read, so that --help and --version
        // work whatever the Python environment. It is never finalised.
        std::string strError;
        const bool bReady = pVistaSystem->Init(argc, argv);
        // Once the settings tell whether results go to standard output.
        if (bReady)
            pVistaSystem->IntroMsg(nullptr);
        if (!bReady || !PyInterpreter::Start(strError)) {
            if (!strError.empty())
                std::cerr << strError << std::endl;
            // Freed although the process ends: a kernel left behind is a leak to the leak
            // checker, which would then turn the exit status into its own.
            delete pVistaSystem;
            return -1;
        }
        // This thread holds the interpreter's lock from its start on.
        pVistaSystem->SetEvaluationLock(new PyInterpreterLock);
        // What scripts printed comes before the kernel's own output to standard output.
        pVistaSystem->SetStandardOutputFlush(&PyInterpreter::FlushStandardOutput);
        // A run that reloads graphs survives failing scripts.
        PyDfnNode::SetReloading(pVistaSystem->GetConfig().bWatch);
        PyDfnNode::SetChecking(pVistaSystem->GetConfig().bCheck);

        VistaSG* pSG = pVistaSystem->GetGraphicsManager()->GetSceneGraph();
        VistaGroupNode* pRoot = pSG->GetRoot();
        VistaTransformNode* pSphereTransform = pSG->NewTransformNode(pRoot);
        VistaGeometryFactory oGeometryFactory(pSG);
        const VistaColorRGB oWhite(0xFFFFFF);
        VistaGeometry* pSphere = oGeometryFactory.CreateSphere(0.05f, 64, oWhite);
        pSG->NewGeomNode(pSphereTransform, pSphere);

        // The registration table, in its order: the objects graphs reach by name, then the node
        // types. The kernel owns everything handed over here.
        pVistaSystem->GetDfnObjectRegistry()->SetObject(
            "SpherePosition", new SetPositionActionObject(pSphereTransform), nullptr);
        pVistaSystem->GetDfnObjectRegistry()->SetObject(
            "SphereColor", new ApplyColorActionObject(pSphere), nullptr);

        VdfnNodeFactory* pNodeFactory = VdfnNodeFactory::GetSingleton();
        pNodeFactory->SetNodeCreator("ColorChanger",
                                     new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
        pNodeFactory->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
        pNodeFactory->SetNodeCreator("Python", new PyDfnNodeCreate);
    } catch (VistaExceptionBase& e) {
        e.PrintException();
    } catch (std::exception& e) {
        std::cerr << "Exception:" << e.what() << std::endl;
    }

    pVistaSystem->Run();
    const int nStatus = pVistaSystem->GetExitStatus();
    delete pVistaSystem;
    std::string strError;
    if (!PyInterpreter::Finish(strError)) {
        std::cerr << strError << std::endl;
        return -1;
    }
    return nStatus;
}
