#pragma once

#include <VistaDataFlowNet/VdfnNode.h>

#include <memory>
#include <vector>

class IVdfnActionObject;
class IVistaPropertyGetFunctor;
class IVistaPropertySetFunctor;

// Reaches an action object from a graph (type "Action"): one in-port per settable property and
// one out-port per gettable property of the object, named as the property and typed as its
// functor says (float, int, double, bool, std::string or VistaVector3D; properties of other
// types get no port). An in-port and an out-port may share a name. Each evaluation hands the
// in-ports written since the last one to their setters, then refreshes the out-ports from the
// getters, writing those whose value changed. The evaluation flag is set, so the out-ports follow
// the object in every run. The object belongs to the object registry and must outlive the node.
class VdfnActionNode : public IVdfnNode {
public:
    explicit VdfnActionNode(IVdfnActionObject* pObject);
    ~VdfnActionNode() override;

    bool PrepareEvaluationRun() override;
    bool DoEvalNode() override;

    IVdfnActionObject* GetActionObject() const { return m_pObject; }

private:
    // Each binder knows its property's value type, so an evaluation calls the typed functor
    // directly, without looking anything up.
    class IInBinder;
    class IOutBinder;
    template <class T> class TInBinder;
    template <class T> class TOutBinder;
    template <class T, class... Ts>
    static std::unique_ptr<IInBinder> MakeInBinder(IVistaPropertySetFunctor* pFunctor);
    template <class T, class... Ts>
    static std::unique_ptr<IOutBinder> MakeOutBinder(IVistaPropertyGetFunctor* pFunctor);

    IVdfnActionObject* m_pObject;
    std::vector<std::unique_ptr<IInBinder>> m_vecInBinders;
    std::vector<std::unique_ptr<IOutBinder>> m_vecOutBinders;
};
