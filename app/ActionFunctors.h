#pragma once

#include <VistaDataFlowNet/VdfnActionObject.h>

#include <string>

// The two functor templates through which graphs reach a typed property of an action object of
// class T: each binds one member function of T. They are built once per class during static
// initialisation; their base constructors hand them to the property functor registry, which owns
// them from then on. Values of these properties have no text form, so the text call operators
// refuse every call.

// Sets a property of type V through a member function of T taking A (V itself or a reference).
template <class T, class V, class A>
class TActionSetFunctor : public IVdfnActionObject::TActionSet<V> {
public:
    using SetterFunction = bool (T::*)(A);

    TActionSetFunctor(SetterFunction pfSet, const std::string& strPropertyName,
                      const std::string& strClassName, const std::string& strDescription)
        : IVdfnActionObject::TActionSet<V>(strPropertyName, strClassName, strDescription),
          m_pfSet(pfSet) {}

    bool operator()(IVistaPropertyAwareable&, const VistaProperty&) override { return false; }

    // The functor is registered for class T only, so the object is one; no run-time check.
    bool SetValue(IVdfnActionObject& rObject, const V& oValue) override {
        return (static_cast<T&>(rObject).*m_pfSet)(oValue);
    }

private:
    SetterFunction m_pfSet;
};

// Reads a property of type V through a const member function of T returning it by value.
template <class T, class V> class TActionGetFunctor : public IVdfnActionObject::TActionGet<V> {
public:
    using GetterFunction = V (T::*)() const;

    TActionGetFunctor(GetterFunction pfGet, const std::string& strPropertyName,
                      const std::string& strClassName, const std::string& strDescription)
        : IVdfnActionObject::TActionGet<V>(strPropertyName, strClassName, strDescription),
          m_pfGet(pfGet) {}

    bool operator()(const IVistaPropertyAwareable&, VistaProperty&) const override { return false; }

    V GetValue(const IVdfnActionObject& rObject) const override {
        V oValue = V();
        GetValue(rObject, oValue);
        return oValue;
    }

    bool GetValue(const IVdfnActionObject& rObject, V& rValue) const override {
        rValue = (static_cast<const T&>(rObject).*m_pfGet)();
        return true;
    }

private:
    GetterFunction m_pfGet;
};
