#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>

class IVdfnActionObject;
class IVistaPropertyGetFunctor;
class VdfnObjectRegistry;

// Writes a JSON Lines trace of the registered action objects' gettable properties, one line per
// object and property whose value changed in a frame (all of them in the first frame written):
// {"frame":F,"time":T,"object":"SphereColor","property":"color","value":[r,g,b,a]}
// Objects in registry name order, properties in name order. Values are written as their entry in
// VdfnValueTypeTable writes them (see VdfnJson); getters that are not typed, or of a type the
// table lacks, are left out.
class VistaPropertyTrace {
public:
    // Neither the registry nor the stream is owned.
    VistaPropertyTrace(const VdfnObjectRegistry* pRegistry, std::ostream* pStream);

    // Writes the frame's lines and flushes them, so a trace survives an abrupt end.
    void WriteFrame(std::uint64_t nFrame, double dTime);

    // The getter's value for the object as JSON; false when it is left out of the trace.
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
