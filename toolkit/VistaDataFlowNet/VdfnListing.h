#pragma once

#include <iosfwd>

class VdfnNodeFactory;
class VdfnObjectRegistry;

// What a graph file can use, as text for a person: every registered node type with the
// parameters its creator declares, its in-ports and out-ports with their value types, and every
// registered action object with its properties and their types, each in name order.
//
// A type's ports are those of a node made with no parameters, unless its creator says where they
// come from (the Action node's object, the Python node's script). None are shown for a type with
// a parameter that must be given, nor for one whose creator cannot work without parameters.
class VdfnListing {
public:
    static void Write(const VdfnNodeFactory& rFactory, const VdfnObjectRegistry& rRegistry,
                      std::ostream& os);
};
