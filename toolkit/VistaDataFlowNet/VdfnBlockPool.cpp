#include <VistaDataFlowNet/VdfnBlockPool.h>

#include <boost/pool/pool.hpp>

#include <array>
#include <memory>
#include <mutex>
#include <new>

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SbPooling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SbPooling = false;
#else
constexpr bool SbPooling = true;
#endif
#else
constexpr bool SbPooling = true;
#endif

// Sizes are rounded up to multiples of 8, and a size's chunks follow each other from a block start
// aligned as operator new aligns: a chunk is then aligned to the largest power of two (up to 16)
// that divides its size. That suffices, since an object's size is a multiple of its alignment: a
// 24-byte object cannot need 16. Types aligned beyond 16 do not come here (see the callers).
constexpr std::size_t SnGranule = 8;
constexpr std::size_t SnNumClasses = VdfnBlockPool::SnMaxPooledBytes / SnGranule;
// The first block of a size holds this many chunks; each further block twice as many as the
// last, up to SnMaxChunksPerBlock.
constexpr std::size_t SnFirstChunksPerBlock = 64;
constexpr std::size_t SnMaxChunksPerBlock = 8192;

std::size_t SizeClass(std::size_t nBytes) {
    return (nBytes + SnGranule - 1) / SnGranule - 1;
}

// boost::pool takes its blocks from operator new[], aligned as operator new is, and cuts them into
// chunks of exactly the size asked for, since it is a multiple of 8.
using SizePool = boost::pool<boost::default_user_allocator_new_delete>;
} // namespace

struct VdfnBlockPool::Impl {
    std::mutex oMutex;
    std::array<std::unique_ptr<SizePool>, SnNumClasses> aPools;
};

VdfnBlockPool::VdfnBlockPool() : m_pImpl(new Impl) {}

VdfnBlockPool& VdfnBlockPool::ForNodes() {
    static VdfnBlockPool* const SpPool = new VdfnBlockPool;
    return *SpPool;
}

VdfnBlockPool& VdfnBlockPool::ForPorts() {
    static VdfnBlockPool* const SpPool = new VdfnBlockPool;
    return *SpPool;
}

bool VdfnBlockPool::GetIsPooling() {
    return SbPooling;
}

void* VdfnBlockPool::Allocate(std::size_t nBytes) {
    if (!SbPooling || nBytes == 0 || nBytes > SnMaxPooledBytes)
        return ::operator new(nBytes);
    const std::size_t nClass = SizeClass(nBytes);
    const std::lock_guard<std::mutex> oLock(m_pImpl->oMutex);
    std::unique_ptr<SizePool>& rpPool = m_pImpl->aPools[nClass];
    if (rpPool == nullptr)
        rpPool = std::make_unique<SizePool>((nClass + 1) * SnGranule, SnFirstChunksPerBlock,
                                            SnMaxChunksPerBlock);
    void* pMemory = rpPool->malloc();
    if (pMemory == nullptr)
        throw std::bad_alloc();
    return pMemory;
}

void VdfnBlockPool::Free(void* pMemory, std::size_t nBytes) {
    if (pMemory == nullptr)
        return;
    if (!SbPooling || nBytes == 0 || nBytes > SnMaxPooledBytes) {
        ::operator delete(pMemory);
        return;
    }
    const std::lock_guard<std::mutex> oLock(m_pImpl->oMutex);
    m_pImpl->aPools[SizeClass(nBytes)]->free(pMemory);
}
