/*
 * Sends ports of ordinary alignment to the shared port pool and over-aligned ones to the global
 * aligned heap.
 */
#include <VistaDataFlowNet/VdfnPort.h>

#include <VistaDataFlowNet/VdfnBlockPool.h>

void* IVdfnPort::operator new(std::size_t nBytes) {
    return VdfnBlockPool::ForPorts().Allocate(nBytes);
}

// The virtual destructor makes nBytes the size of the complete port, even when it is deleted
// through an IVdfnPort*.
void IVdfnPort::operator delete(void* pPort, std::size_t nBytes) {
    VdfnBlockPool::ForPorts().Free(pPort, nBytes);
}

void* IVdfnPort::operator new(std::size_t nBytes, std::align_val_t eAlignment) {
    return ::operator new(nBytes, eAlignment);
}

void IVdfnPort::operator delete(void* pPort, std::size_t, std::align_val_t eAlignment) {
    ::operator delete(pPort, eAlignment);
}
