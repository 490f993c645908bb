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
    // What the fast function found for a few first arguments, kept in the method object itself,
    // which the interpreter reads for every call anyway: a look-up there touches no other memory.
    // The names are compared by identity, and held, so that no other str can take their place.
    class Cache {
    public:
        struct Entry {
            PyObject* pName;
            // Null once forgotten.
            void* pValue;
            int nKind;
        };

        // Null when the name is not in the cache.
        Entry* Find(PyObject* pName) {
            for (Entry& rEntry : m_aEntries)
                if (rEntry.pName == pName)
                    return &rEntry;
            return nullptr;
        }
        // The name's entry: its own if it has one, otherwise a new one (its value null) in place
        // of the one added longest ago.
        Entry& Add(PyObject* pName);
        // Keeps the names, so that it needs no interpreter lock.
        void ForgetValues();
        // Gives the names back; needs the lock.
        void Clear();

    private:
        Entry m_aEntries[4];
        unsigned int m_nNext;
    };

    // Handles a call of the expected shape: ppArgs are the arguments after the instance. Returns
    // a new reference, or null with a Python error set; a C++ exception becomes a Python error.
    using FastFunction = PyObject* (*)(void* pTarget, Cache& rCache, PyObject* const* ppArgs);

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
    // Empties the cache's entries of their values, as when what they stand for changed.
    void ForgetCachedValues();

private:
    boost::python::object m_oMethod;
};
