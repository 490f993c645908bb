#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

// A method of one Boost.Python instance that Python reaches through the vectorcall protocol
// instead of Boost.Python's dispatch (overload resolution, argument converters), which costs
// several times the work of a small method. Bound on the class in place of the Boost.Python
// function it stands for, it hands a call to the fast function when the call has the one shape
// that function handles: made on the instance it was created for, with the expected number of
// positional arguments, no keywords, and a str (exactly, no subclass) as first argument after the
// instance. Every other call, and every call once the method is detached, goes to the Boost.Python
// function unchanged, so its conversions, its refusals (Boost.Python.ArgumentError) and their
// texts stay what they were.
//
// The method binds like a function (a bound method through an instance, itself through the
// class) and is flagged as a method descriptor, so that the interpreter calls it without making a
// bound method first. It needs the interpreter's lock, as every Python object does.
class PyFastMethod {
public:
    // Handles a call of the expected shape: ppArgs are the arguments after the instance. Returns
    // a new reference, or null with a Python error set; a C++ exception becomes a Python error.
    using FastFunction = PyObject* (*)(void* pTarget, PyObject* const* ppArgs);

    // An empty method: nothing to bind, nothing to detach.
    PyFastMethod() = default;
    // pInstance is only compared with the first argument, never followed; nArgs counts the
    // instance. The method holds a reference to oFallback.
    PyFastMethod(FastFunction pfFast, void* pTarget, PyObject* pInstance, Py_ssize_t nArgs,
                 const boost::python::object& oFallback);

    // What to bind on the class.
    const boost::python::object& GetObject() const { return m_oMethod; }

    // Sends every later call to the fallback: the target is gone. The instance the method was
    // made for must live until then, so that no other object can take its address.
    void Detach();

private:
    boost::python::object m_oMethod;
};
