#include <VistaDataFlowNet/VdfnPort.h>

#include <VistaDataFlowNet/VdfnBlockPool.h>

void* IVdfnPort::operator new(std::size_t nBytes) {
    return VdfnBlockPool::ForPorts().Allocate(nBytes);
}

void IVdfnPort::operator delete(void* pPort, std::size_t nBytes) {
    VdfnBlockPool::ForPorts().Free(pPort, nBytes);
}
