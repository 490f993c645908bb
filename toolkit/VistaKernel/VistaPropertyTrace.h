#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>

class IVdfnActionObject;
class IVistaPropertyGetFunctor;
class VdfnObjectRegistry;
class VistaVector3D;

// Writes a JSON Lines trace of the registered action objects' gettable properties, one line per
// object and property whose value changed in a frame (all of them in the first frame written):
// {"frame":F,"time":T,"object":"SphereColor","property":"color","value":[r,g,b,a]}
// Objects in registry name order, properties in name order. Numbers are written with %.9g, which
// reads back to the same float; non-finite numbers, which JSON cannot hold, are written as null.
// Getters of types other than float, int, double, bool, std::string and VistaVector3D are left out.
class VistaPropertyTrace {
public:
    // Neither the registry nor the stream is owned.
    VistaPropertyTrace(const VdfnObjectRegistry* pRegistry, std::ostream* pStream);

    // Writes the frame's lines and flushes them, so a trace survives an abrupt end.
    void WriteFrame(std::uint64_t nFrame, double dTime);

    static std::string FormatNumber(double dValue);
    static std::string FormatVector(const VistaVector3D& v3Value);
    static std::string FormatString(const std::string& strValue);
    // The getter's value for the object as JSON; false when its type is none of those above.
    static bool FormatValue(const IVdfnActionObject& rObject,
                            const IVistaPropertyGetFunctor& rGetter, std::string& rstrJson);

    // Every registered action object with its gettable properties, as one JSON array in the
    // trace's order: [{"object":"SphereColor","properties":{"color":[r,g,b,a]}}, ...].
    static std::string FormatObjects(const VdfnObjectRegistry& rRegistry);

private:
    const VdfnObjectRegistry* m_pRegistry;
    std::ostream* m_pStream;
    // The last value written per object and property, as JSON text.
    std::map<std::pair<std::string, std::string>, std::string> m_mapLastValues;
};
