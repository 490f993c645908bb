/*
 * Builds a source node with as many channels as the nested "param" list asks for.
 */
#include "BenchSourceNodeCreate.h"

#include "BenchSourceNode.h"

#include <VistaAspects/VistaPropertyList.h>

IVdfnNode* BenchSourceNodeCreate::CreateNode(const VistaPropertyList& rParams) const {
    const int nChannels =
        rParams.GetPropertyConstRef("param").GetPropertyListConstRef().GetIntValue("channels");
    // Clamped before the cast: -1 would otherwise become a huge unsigned count.
    return new BenchSourceNode(static_cast<std::size_t>(nChannels < 0 ? 0 : nChannels));
}
