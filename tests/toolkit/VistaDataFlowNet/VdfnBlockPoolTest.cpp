#include "common/TestNodes.h"

#include <VistaDataFlowNet/VdfnBlockPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// The alignment an object of nBytes may need: the largest power of two dividing its size, at most
// operator new's.
std::uintptr_t NeededAlignment(std::size_t nBytes) {
    std::uintptr_t nAlignment = 1;
    while (nAlignment < __STDCPP_DEFAULT_NEW_ALIGNMENT__ && nBytes % (2 * nAlignment) == 0)
        nAlignment *= 2;
    return nAlignment;
}

bool IsAligned(const void* pMemory, std::uintptr_t nAlignment) {
    return reinterpret_cast<std::uintptr_t>(pMemory) % nAlignment == 0;
}

// Allocates nCount blocks of nBytes, fills each with its own byte and checks that every block
// kept its byte, so that overlapping blocks show; frees them all.
void ExpectSeparateBlocks(VdfnBlockPool& rPool, std::size_t nBytes, std::size_t nCount) {
    std::vector<unsigned char*> vecBlocks;
    for (std::size_t n = 0; n < nCount; ++n) {
        auto* pBlock = static_cast<unsigned char*>(rPool.Allocate(nBytes));
        ASSERT_TRUE(IsAligned(pBlock, NeededAlignment(nBytes))) << nBytes << " bytes";
        std::memset(pBlock, static_cast<int>(n % 251), nBytes);
        vecBlocks.push_back(pBlock);
    }
    for (std::size_t n = 0; n < nCount; ++n)
        for (std::size_t nByte = 0; nByte < nBytes; ++nByte)
            ASSERT_EQ(vecBlocks[n][nByte], n % 251) << nBytes << " bytes, block " << n;
    for (unsigned char* pBlock : vecBlocks)
        rPool.Free(pBlock, nBytes);
}

// Out-ports of a size no other test uses, so that their pool holds only what a test frees.
struct Payload {
    char ac[100];
};
std::vector<const IVdfnPort*> AddPayloadPorts(IVdfnNode& rNode, int nPorts) {
    std::vector<const IVdfnPort*> vecPorts;
    for (int n = 0; n < nPorts; ++n) {
        vecPorts.push_back(new TVdfnPort<Payload>);
        rNode.RegisterOutPort("out" + std::to_string(n), const_cast<IVdfnPort*>(vecPorts.back()));
    }
    return vecPorts;
}

// Types whose alignment exceeds operator new's.
struct alignas(64) WideNode : TestSourceNode {
    float afLane[16] = {};
};
struct alignas(64) WidePort : TVdfnPort<float> {
    float afLane[16] = {};
};
// 32 bytes that need 16-byte alignment: the pool's chunks of that size must keep it.
struct alignas(16) PairedPort : TVdfnPort<float> {
    float afPair[2] = {};
};
} // namespace

TEST(VdfnBlockPoolTest, BlocksOfEverySizeAreAlignedAndSeparate) {
    for (std::size_t nBytes :
         {std::size_t{1}, std::size_t{4}, std::size_t{20}, std::size_t{24}, std::size_t{32},
          std::size_t{40}, std::size_t{48}, std::size_t{200}, VdfnBlockPool::SnMaxPooledBytes,
          VdfnBlockPool::SnMaxPooledBytes + 1, std::size_t{4096}}) {
        ExpectSeparateBlocks(VdfnBlockPool::ForNodes(), nBytes, 300);
        ExpectSeparateBlocks(VdfnBlockPool::ForPorts(), nBytes, 300);
    }
}

TEST(VdfnBlockPoolTest, AFreedBlockServesTheNextRequestOfItsSize) {
    if (!VdfnBlockPool::GetIsPooling())
        GTEST_SKIP() << "under AddressSanitizer the pools hand every request to the general heap";
    VdfnBlockPool& rPool = VdfnBlockPool::ForNodes();
    void* pFirst = rPool.Allocate(72);
    rPool.Free(pFirst, 72);
    void* pAgain = rPool.Allocate(70);
    EXPECT_EQ(pAgain, pFirst);
    rPool.Free(pAgain, 70);
}

TEST(VdfnBlockPoolTest, TheNextNodeGetsTheFreedPortsInAddressOrder) {
    if (!VdfnBlockPool::GetIsPooling())
        GTEST_SKIP() << "under AddressSanitizer the pools hand every request to the general heap";
    auto pFirst = std::make_unique<TestSourceNode>();
    std::vector<const IVdfnPort*> vecFreed = AddPayloadPorts(*pFirst, 4);
    pFirst.reset();
    std::sort(vecFreed.begin(), vecFreed.end());
    TestSourceNode oNext;
    EXPECT_EQ(AddPayloadPorts(oNext, 4), vecFreed);
}

TEST(VdfnBlockPoolTest, ThreadsMayAllocateAndFreeAtOnce) {
    std::vector<std::thread> vecThreads;
    for (int n = 0; n < 4; ++n)
        vecThreads.emplace_back([] {
            for (int nRound = 0; nRound < 20; ++nRound)
                ExpectSeparateBlocks(VdfnBlockPool::ForPorts(), 24, 200);
        });
    for (std::thread& rThread : vecThreads)
        rThread.join();
}

TEST(VdfnBlockPoolTest, NodesAndPortsAreAlignedAsTheirTypesNeed) {
    std::vector<std::unique_ptr<IVdfnNode>> vecNodes;
    std::vector<std::unique_ptr<IVdfnPort>> vecPorts;
    for (int n = 0; n < 8; ++n) {
        vecNodes.push_back(std::make_unique<WideNode>());
        EXPECT_TRUE(IsAligned(vecNodes.back().get(), alignof(WideNode)));
        vecPorts.push_back(std::make_unique<WidePort>());
        EXPECT_TRUE(IsAligned(vecPorts.back().get(), alignof(WidePort)));
        vecPorts.push_back(std::make_unique<PairedPort>());
        EXPECT_TRUE(IsAligned(vecPorts.back().get(), alignof(PairedPort)));
    }
}
