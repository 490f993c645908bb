#pragma once

#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaAspects/VistaReflectionable.h>

#include <typeinfo>

// An object whose typed properties graphs set and read through an "Action" node. Its classes
// register one TActionSet<T> / TActionGet<T> functor per property (usually during static
// initialisation); the node finds them through the object's base-type list and makes in-ports
// for the setters and out-ports for the getters, typed by GetSetterType() / GetGetterType().
class IVdfnActionObject : public IVistaReflectionable {
public:
    // The functor layers. Their text call operators answer false: typed values do not travel
    // as text.
    class IActionSet : public IVistaPropertySetFunctor {
    public:
        using IVistaPropertySetFunctor::IVistaPropertySetFunctor;
        bool operator()(IVistaPropertyAwareable& rObject, const VistaProperty& oValue) override;
        virtual const std::type_info& GetSetterType() const = 0;
    };

    class IActionGet : public IVistaPropertyGetFunctor {
    public:
        using IVistaPropertyGetFunctor::IVistaPropertyGetFunctor;
        bool operator()(const IVistaPropertyAwareable& rObject,
                        VistaProperty& oValue) const override;
        virtual const std::type_info& GetGetterType() const = 0;
    };

    template <class T> class TActionSet : public IActionSet {
    public:
        using IActionSet::IActionSet;
        const std::type_info& GetSetterType() const override { return typeid(T); }
        virtual bool SetValue(IVdfnActionObject& rObject, const T& oValue) = 0;
        virtual bool SetValueNoRef(IVdfnActionObject& rObject, T oValue) {
            return SetValue(rObject, oValue);
        }
    };

    template <class T> class TActionGet : public IActionGet {
    public:
        using IActionGet::IActionGet;
        const std::type_info& GetGetterType() const override { return typeid(T); }
        virtual T GetValue(const IVdfnActionObject& rObject) const = 0;
        virtual bool GetValue(const IVdfnActionObject& rObject, T& oValue) const = 0;
    };

    IVdfnActionObject() = default;
    ~IVdfnActionObject() override = default;

    // Lets an object refresh what it reports before its getters are read; nothing by default.
    virtual bool Pull();
    virtual void SetUpdateTimeStamp(double dTimeStamp);
    double GetUpdateTimeStamp() const { return m_dUpdateTimeStamp; }

private:
    double m_dUpdateTimeStamp = 0.0;
};
