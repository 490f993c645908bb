#include <VistaKernel/VistaOutputFile.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace {
// Temporaries not yet committed or removed, for the exit handler.
std::mutex SoPendingMutex;
std::set<std::string>& Pending() {
    static std::set<std::string>* SpPending = new std::set<std::string>;
    return *SpPending;
}

void RemovePending() {
    const std::lock_guard<std::mutex> oLock(SoPendingMutex);
    for (const std::string& strName : Pending())
        unlink(strName.c_str());
    Pending().clear();
}

void AddPending(const std::string& strName) {
    static const bool SbRegistered = std::atexit(&RemovePending) == 0;
    static_cast<void>(SbRegistered);
    const std::lock_guard<std::mutex> oLock(SoPendingMutex);
    Pending().insert(strName);
}

void ForgetPending(const std::string& strName) {
    const std::lock_guard<std::mutex> oLock(SoPendingMutex);
    Pending().erase(strName);
}
} // namespace

struct VistaOutputFile::Temporary {
    std::string strName;
    // Owns the descriptor: closing the buffer closes the file.
    __gnu_cxx::stdio_filebuf<char> oBuffer;
    std::ostream oStream;
    int nError = 0;

    Temporary(const std::string& strTemporary, int nDescriptor)
        : strName(strTemporary), oBuffer(nDescriptor, std::ios::out | std::ios::binary),
          oStream(&oBuffer) {}
};

VistaOutputFile::VistaOutputFile() = default;

VistaOutputFile::~VistaOutputFile() {
    Discard();
}

bool VistaOutputFile::Open(const std::string& strFile, const std::string& strWhat,
                           std::string& rstrError) {
    Discard();
    m_strFile = strFile;
    m_strWhat = strWhat;
    m_bCommitted = false;
    const std::filesystem::path oPath(strFile);
    std::filesystem::path oFolder = oPath.parent_path();
    std::string strTemplate = (oFolder / ("." + oPath.filename().string() + ".XXXXXX")).string();
    const int nDescriptor = mkostemp(strTemplate.data(), O_CLOEXEC);
    if (nDescriptor < 0) {
        rstrError = "cannot write " + strWhat + " \"" + strFile + "\": " + std::strerror(errno);
        return false;
    }
    // mkostemp makes the file for its owner only; the output gets the usual permissions.
    const mode_t nMask = umask(0);
    umask(nMask);
    fchmod(nDescriptor, 0666 & ~nMask);
    AddPending(strTemplate);
    m_pTemporary = std::make_unique<Temporary>(strTemplate, nDescriptor);
    return true;
}

std::ostream& VistaOutputFile::GetStream() {
    return m_pTemporary->oStream;
}

std::string VistaOutputFile::GetWriteError() const {
    const int nError =
        m_pTemporary != nullptr && m_pTemporary->nError != 0 ? m_pTemporary->nError : EIO;
    return "cannot write " + m_strWhat + " \"" + m_strFile + "\": " + std::strerror(nError);
}

bool VistaOutputFile::Commit(std::string& rstrError) {
    if (m_pTemporary == nullptr || m_bCommitted)
        return m_bCommitted;
    if (m_pTemporary->oBuffer.is_open()) {
        errno = 0;
        m_pTemporary->oStream.flush();
        if (!m_pTemporary->oStream) {
            m_pTemporary->nError = errno;
            rstrError = GetWriteError();
            Discard();
            return false;
        }
    }
    if (std::rename(m_pTemporary->strName.c_str(), m_strFile.c_str()) != 0) {
        rstrError = "cannot write " + m_strWhat + " \"" + m_strFile + "\": " + std::strerror(errno);
        Discard();
        return false;
    }
    ForgetPending(m_pTemporary->strName);
    m_bCommitted = true;
    return true;
}

bool VistaOutputFile::Close(std::string& rstrError) {
    if (m_pTemporary == nullptr || !m_pTemporary->oBuffer.is_open())
        return true;
    errno = 0;
    m_pTemporary->oStream.flush();
    const bool bFlushed = static_cast<bool>(m_pTemporary->oStream);
    const int nFlushError = errno;
    errno = 0;
    const bool bClosed = m_pTemporary->oBuffer.close() != nullptr;
    if (!bFlushed || !bClosed) {
        m_pTemporary->nError = !bFlushed ? nFlushError : errno;
        rstrError = GetWriteError();
        return false;
    }
    return true;
}

void VistaOutputFile::Discard() {
    if (m_pTemporary == nullptr)
        return;
    if (!m_bCommitted) {
        unlink(m_pTemporary->strName.c_str());
        ForgetPending(m_pTemporary->strName);
    }
    m_pTemporary.reset();
}
