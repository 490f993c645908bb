#pragma once

#include <VistaDataFlowNet/VdfnNode.h>

#include <memory>
#include <string>
#include <vector>

class IVdfnActionInBinder;
class IVdfnActionObject;
class IVdfnActionOutBinder;

// Reaches an action object from a graph (type "Action"): one in-port per settable property and
// one out-port per gettable property of the object, named as the property and typed as its
// functor says. A typed property of a type that VdfnValueTypeTable lacks throws a
// VistaExceptionBase naming the property and the type. An in-port and an out-port may share a
// name. Each evaluation hands the
// in-ports written since the last one to their setters, then refreshes the out-ports from the
// getters, writing those whose value changed. The evaluation flag is set, so the out-ports follow
// the object in every run. The object belongs to the object registry and must outlive the node.
class VdfnActionNode : public IVdfnNode {
public:
    // strObjectName names the object in errors; by default its own name, which an object
    // registered under a name of the registry's need not have.
    explicit VdfnActionNode(IVdfnActionObject* pObject, const std::string& strObjectName = "");
    ~VdfnActionNode() override;

    bool PrepareEvaluationRun() override;
    bool DoEvalNode() override;

    IVdfnActionObject* GetActionObject() const { return m_pObject; }

private:
    IVdfnActionObject* m_pObject;
    std::vector<std::unique_ptr<IVdfnActionInBinder>> m_vecInBinders;
    std::vector<std::unique_ptr<IVdfnActionOutBinder>> m_vecOutBinders;
};
