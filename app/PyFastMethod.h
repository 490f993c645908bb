#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

// A method of a Boost.Python class that Python reaches through the vectorcall protocol instead of
// Boost.Python's dispatch (overload resolution, argument converters), which costs several times
// the work of a small method. Bound on the class in place of the Boost.Python function it stands
// for, it hands a call to the fast function when the call has the one shape that function
// handles: the expected number of positional arguments, no keywords, a str (exactly, no
// subclass) as first argument after the instance, and an instance of exactly the class it was
// made for, for which the target function finds a target. Every other call goes to the Boost.Python
// function unchanged, so its conversions, its refusals (Boost.Python.ArgumentError) and their texts
// stay what they were.
//
// The method binds like a function (a bound method through an instance, itself through the
// class) and is flagged as a method descriptor, so that the interpreter calls it without making a
// bound method first. It needs the interpreter's lock, as every Python object does.
class PyFastMethod {
public:
    // What a fast function found for a few first arguments, for its target to keep: a look-up
    // there reads a few words. The names are compared by identity, and held, so that no other
    // str can take their place. Zero-initialised ({}) it is empty.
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

    // The target of a call through an instance of the class, or null, which sends the call to the
    // fallback.
    using TargetFunction = void* (*)(PyObject* pInstance);
    // Handles a call of the expected shape: ppArgs are the arguments after the instance. Returns
    // a new reference, or null with a Python error set; a C++ exception becomes a Python error.
    using FastFunction = PyObject* (*)(void* pTarget, PyObject* const* ppArgs);

    // A new method object for instances of oClass; nArgs counts the instance. It holds a
    // reference to the class and to oFallback.
    static boost::python::object Create(const boost::python::object& oClass,
                                        TargetFunction pfTarget, FastFunction pfFast,
                                        Py_ssize_t nArgs, const boost::python::object& oFallback);
};
