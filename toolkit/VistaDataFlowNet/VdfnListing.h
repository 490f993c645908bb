#pragma once

#include <iosfwd>

class VdfnNodeFactory;
class VdfnObjectRegistry;

// What a graph file can use, as text for a person: every registered node type with the
// parameters its creator declares, its in-ports and out-ports with their value types, and every
// registered action object with its properties and their types, each in name order.
//
// A type's ports are those of a node made with no parameters. A type with a parameter that must
// be given (the Action node's object, the Python node's script) gets its ports from what that
// parameter names, so none are shown; nor for a type whose creator refuses to work without
// parameters.
class VdfnListing {
public:
    static void Write(const VdfnNodeFactory& rFactory, const VdfnObjectRegistry& rRegistry,
                      std::ostream& os);
};
