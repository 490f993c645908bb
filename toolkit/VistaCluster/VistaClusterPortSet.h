#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IVdfnPort;
class IVdfnValueType;
class VdfnGraph;
struct VdfnGraphDescription;

// The out-ports of a rank's graphs, in graph order and in each graph's evaluation order, as the
// cluster moves and compares them: the values of the master-only nodes (GetIsMasterSim()) that the
// master sends every frame, and the image of all values (every port's bytes, bit-exact) that each
// rank digests every frame and that the ranks compare when their digests differ. Every port's type
// must be in VdfnValueTypeTable, which knows how its values become bytes. The graphs are not
// owned and must outlive the set.
class VistaClusterPortSet {
public:
    using Bytes = std::vector<unsigned char>;

    // A node whose value on another rank differs from this rank's, at its first such port.
    struct Difference {
        std::size_t nNode;
        // As VistaClusterGraphCheck::GetLabel() gives it.
        std::string strNode;
        std::string strPort;
        // Both values as JSON: this rank's, then the other's.
        std::string strValue;
        std::string strOtherValue;
    };

    // The graphs and the descriptions they were built from, in the same order. Throws
    // std::invalid_argument naming the node and port when a port's type is not in the table.
    VistaClusterPortSet(const std::vector<const VdfnGraph*>& vecGraphs,
                        const std::vector<const VdfnGraphDescription*>& vecDescriptions);
    VistaClusterPortSet(const VistaClusterPortSet&) = delete;
    VistaClusterPortSet& operator=(const VistaClusterPortSet&) = delete;
    ~VistaClusterPortSet();

    std::size_t GetNumMasterPorts() const { return m_nMasterPorts; }

    // The master's part of a frame: each master-only port's update counter and value.
    void AppendMasterValues(Bytes& rvecBytes) const;
    // Writes what AppendMasterValues() wrote into this rank's ports, stamped with dTime, and moves
    // rpBytes past it; false (ports partly written) when the bytes do not fit the ports.
    bool ReadMasterValues(const unsigned char*& rpBytes, const unsigned char* pEnd, double dTime);

    // Takes the image of all values now and returns its 64-bit digest.
    std::uint64_t TakeImage();
    const Bytes& GetImage() const { return m_vecImage; }

    // The nodes whose values in another rank's image differ from this rank's latest image, in
    // order, each at its first differing port. False when the bytes are not an image of these
    // ports.
    bool Compare(const Bytes& vecOtherImage, std::vector<Difference>& rvecDifferences) const;

private:
    struct Port {
        IVdfnPort* pPort;
        const IVdfnValueType* pType;
        std::string strName;
        std::size_t nNode;
        // The value's bytes in the port, when the type keeps them in place (see
        // IVdfnValueType::GetValueBytes()); copying them skips a call per port.
        unsigned char* pInPlace;
        std::size_t nInPlaceBytes;
    };
    // The ports as a frame's copies walk them: in runs of ports whose values are kept in place
    // and have the same size, each copied by a loop that knows that size, and runs of ports of
    // one other type, whose values go through the type.
    struct RunPort {
        IVdfnPort* pPort;
        // Null in a run through a type.
        unsigned char* pValue;
    };
    struct Run {
        std::size_t nBytes;
        // Null for values kept in place.
        const IVdfnValueType* pThroughType;
        std::vector<RunPort> vecPorts;
    };
    static void AddToRuns(const Port& rPort, std::vector<Run>& rvecRuns);

    std::vector<Port> m_vecPorts;
    // Every port, and every master-only port, in order.
    std::vector<Run> m_vecRuns;
    std::vector<Run> m_vecMasterRuns;
    std::size_t m_nMasterPorts = 0;
    std::vector<std::string> m_vecNodeLabels;
    Bytes m_vecImage;
};
