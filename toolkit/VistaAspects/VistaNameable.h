#pragma once

#include <string>

// Something with a name that tools and registries can show and change.
class IVistaNameable {
public:
    virtual ~IVistaNameable() = default;
    virtual std::string GetNameForNameable() const = 0;
    virtual void SetNameForNameable(const std::string& strName) = 0;
};
