#pragma once

#include <VistaKernel/VistaNode.h>

class VistaGeometry;

// A leaf node that shows one geometry; one geometry may be shown by several such nodes.
class VistaGeomNode : public VistaNode {
public:
    ~VistaGeomNode() override;
    VistaGeometry* GetGeometry() const { return m_pGeometry; }

protected:
    friend class VistaSG;
    explicit VistaGeomNode(VistaGeometry* pGeometry);

private:
    VistaGeometry* m_pGeometry;
};
