#include <VistaKernel/VistaOutputFile.h>

#include <VistaKernel/VistaSignalWatch.h>

#include <VistaBase/VistaStartFolder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

namespace {
// Temporaries not yet committed or removed, for the exit handler and for a signal that ends the
// process at once. A table of fixed slots, so that the signal handler reads it without a lock or
// an allocation; a slot's name is read only while the slot is pending.
constexpr int SnPendingSlots = 64;
enum eSlot : int { SLOT_FREE, SLOT_FILLING, SLOT_PENDING };
struct PendingSlot {
    std::atomic<int> nState{SLOT_FREE};
    char acName[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);
PendingSlot SaPending[SnPendingSlots];

void RemovePendingAtExit() {
    VistaOutputFile::RemoveTemporaries();
}

// The slot now holding the name, or -1 when the table is full or the name too long.
int AddPending(const std::string& strName) {
    static const bool SbRegistered = std::atexit(&RemovePendingAtExit) == 0;
    static_cast<void>(SbRegistered);
    if (strName.size() >= sizeof SaPending[0].acName)
        return -1;
    for (int nSlot = 0; nSlot < SnPendingSlots; ++nSlot) {
        int nFree = SLOT_FREE;
        if (!SaPending[nSlot].nState.compare_exchange_strong(nFree, SLOT_FILLING))
            continue;
        std::memcpy(SaPending[nSlot].acName, strName.c_str(), strName.size() + 1);
        SaPending[nSlot].nState.store(SLOT_PENDING);
        return nSlot;
    }
    return -1;
}

void ForgetPending(int nSlot) {
    if (nSlot >= 0)
        SaPending[nSlot].nState.store(SLOT_FREE);
}
} // namespace

void VistaOutputFile::RemoveTemporaries() {
    // Async-signal-safe: lock-free atomics and unlink only.
    for (PendingSlot& rSlot : SaPending)
        if (rSlot.nState.load() == SLOT_PENDING)
            unlink(rSlot.acName);
}

namespace {
// A stream buffer over a file descriptor that keeps the errno of the first failed write, which
// the standard streams forget: "File too large" or "No space left on device" rather than a
// failure without a reason.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int nDescriptor) : m_nDescriptor(nDescriptor) {
        setp(m_acBuffer, m_acBuffer + sizeof m_acBuffer);
    }
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
    ~DescriptorBuffer() override { Close(); }

    bool GetIsOpen() const { return m_nDescriptor >= 0; }
    int GetError() const { return m_nError; }

    // Cuts the file back to the end of the last whole line written, for a file this buffer wrote
    // from its start; false when the descriptor cannot be cut (a device, a FIFO).
    bool CutToWholeLines() {
        m_nError = m_nError == 0 ? EIO : m_nError;
        setp(m_acBuffer, m_acBuffer + sizeof m_acBuffer);
        return m_nDescriptor >= 0 && ftruncate(m_nDescriptor, m_nWholeLinesEnd) == 0;
    }

    // Writes what is buffered and closes; false when anything failed, now or before.
    bool Close() {
        if (m_nDescriptor < 0)
            return m_nError == 0;
        WriteBuffered();
        if (close(m_nDescriptor) != 0 && m_nError == 0)
            m_nError = errno;
        m_nDescriptor = -1;
        return m_nError == 0;
    }

protected:
    int overflow(int nChar) override {
        if (!WriteBuffered())
            return traits_type::eof();
        if (nChar != traits_type::eof()) {
            *pptr() = static_cast<char>(nChar);
            pbump(1);
        }
        return traits_type::not_eof(nChar);
    }
    int sync() override { return WriteBuffered() ? 0 : -1; }
    // Image writers that go back to fill in offsets, such as TIFF's, need a stream that seeks.
    pos_type seekoff(off_type nOffset, std::ios_base::seekdir eDirection,
                     std::ios_base::openmode eMode) override {
        if ((eMode & std::ios_base::out) == 0 || m_nDescriptor < 0 || !WriteBuffered())
            return pos_type(off_type(-1));
        const int nWhence = eDirection == std::ios_base::beg   ? SEEK_SET
                            : eDirection == std::ios_base::cur ? SEEK_CUR
                                                               : SEEK_END;
        const off_t nPosition = lseek(m_nDescriptor, nOffset, nWhence);
        if (nPosition < 0) {
            // Asking where the stream is (tellp) is no failure of the output; moving it is.
            const bool bMoves = nOffset != 0 || eDirection != std::ios_base::cur;
            if (bMoves && m_nError == 0)
                m_nError = errno;
            return pos_type(off_type(-1));
        }
        return pos_type(nPosition);
    }
    pos_type seekpos(pos_type nPosition, std::ios_base::openmode eMode) override {
        return seekoff(off_type(nPosition), std::ios_base::beg, eMode);
    }

private:
    bool WriteBuffered() {
        const char* pcData = pbase();
        std::size_t nLeft = static_cast<std::size_t>(pptr() - pbase());
        while (nLeft > 0 && m_nError == 0 && m_nDescriptor >= 0) {
            const ssize_t nWritten = write(m_nDescriptor, pcData, nLeft);
            if (nWritten < 0 && errno == EINTR)
                continue;
            if (nWritten <= 0) {
                m_nError = nWritten < 0 ? errno : EIO;
                break;
            }
            const auto* pcNewline =
                static_cast<const char*>(memrchr(pcData, '\n', static_cast<std::size_t>(nWritten)));
            if (pcNewline != nullptr)
                m_nWholeLinesEnd = m_nWritten + (pcNewline - pcData) + 1;
            m_nWritten += nWritten;
            pcData += nWritten;
            nLeft -= static_cast<std::size_t>(nWritten);
        }
        setp(m_acBuffer, m_acBuffer + sizeof m_acBuffer);
        return m_nError == 0;
    }

    int m_nDescriptor;
    int m_nError = 0;
    // Bytes written through the descriptor, and how many of them end with a line's end.
    off_t m_nWritten = 0;
    off_t m_nWholeLinesEnd = 0;
    char m_acBuffer[65536];
};
} // namespace

namespace {
// A file that is there but is neither a regular file nor a folder: a device, a FIFO, a socket.
// A file renamed over it would replace it, so it is written as it is.
bool IsWrittenAsItIs(mode_t nType) {
    return !S_ISREG(nType) && !S_ISDIR(nType);
}
} // namespace

struct VistaOutputFile::Temporary {
    // Empty for a file written in place.
    std::string strName;
    int nPendingSlot;
    DescriptorBuffer oBuffer;
    std::ostream oStream;

    Temporary(const std::string& strTemporary, int nSlot, int nDescriptor)
        : strName(strTemporary), nPendingSlot(nSlot), oBuffer(nDescriptor), oStream(&oBuffer) {}
};

VistaOutputFile::VistaOutputFile() = default;

VistaOutputFile::~VistaOutputFile() {
    Discard();
}

bool VistaOutputFile::Open(const std::string& strFile, const std::string& strWhat,
                           std::string& rstrError, eAccess eNeeds) {
    Discard();
    m_strFile = strFile;
    m_strPath = VistaStartFolder::Resolve(strFile);
    m_strWhat = strWhat;
    m_eNeeds = eNeeds;
    m_bCommitted = false;
    // Following /proc/self/fd/N to the file the shell redirected it to would replace that file,
    // and with it what the shell and the process's other writers put there.
    const int nOwn = GetOwnDescriptor(strFile);
    if (nOwn >= 0)
        return OpenOwnDescriptor(nOwn, rstrError);
    struct stat oTarget;
    if (stat(m_strPath.c_str(), &oTarget) != 0) {
        if (errno != ENOENT) {
            rstrError = FormatError(errno);
            return false;
        }
        // Nothing there yet, or a link that leads nowhere yet: the file is made where it leads.
        m_strPath = GetTarget(strFile);
        return OpenTemporary(rstrError);
    }
    // A folder would fail only when the temporary is renamed, at the end of a run.
    if (S_ISDIR(oTarget.st_mode)) {
        rstrError = FormatError(EISDIR);
        return false;
    }
    // Refused before a FIFO's reader is waited for.
    if (eNeeds == ACCESS_SEEKING && (S_ISFIFO(oTarget.st_mode) || S_ISSOCK(oTarget.st_mode)))
        return RefuseSeeking(rstrError);
    if (IsWrittenAsItIs(oTarget.st_mode))
        return OpenInPlace(oTarget.st_mode, rstrError);
    // The temporary goes beside the file a link leads to, so that the link stays. A link whose
    // text names no file (one in /proc to a deleted file) leaves the file to be written in place.
    const std::string strLinkedFile = GetTarget(strFile);
    struct stat oLinked;
    if (stat(strLinkedFile.c_str(), &oLinked) != 0 || oLinked.st_dev != oTarget.st_dev ||
        oLinked.st_ino != oTarget.st_ino)
        return OpenInPlace(oTarget.st_mode, rstrError);
    m_strPath = strLinkedFile;
    return OpenTemporary(rstrError, oTarget.st_mode & 0777);
}

namespace {
// As many links as the system follows in one name.
constexpr int SnMostLinks = 40;

// Replaces a symbolic link by where it leads; false when the path is no link.
bool FollowLink(std::filesystem::path& rPath) {
    std::error_code oError;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(rPath, oError)))
        return false;
    const std::filesystem::path oText = std::filesystem::read_symlink(rPath, oError);
    if (oError)
        return false;
    rPath = oText.is_absolute() ? oText : rPath.parent_path() / oText;
    return true;
}

// N for the entry N of this process's own folder of descriptors, however the folder is reached
// (/dev/fd, /proc/self, /proc/thread-self, the process's number); -1 for any other path.
int GetOwnDescriptorEntry(const std::filesystem::path& oPath) {
    const std::string strEntry = oPath.filename().string();
    if (strEntry.empty() || strEntry.size() > 9 ||
        strEntry.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    std::error_code oError;
    const std::filesystem::path oFolder = std::filesystem::canonical(oPath.parent_path(), oError);
    if (oError || oFolder.filename() != "fd")
        return -1;
    const std::filesystem::path oProcess = "/proc/" + std::to_string(getpid());
    const std::filesystem::path oOwner = oFolder.parent_path();
    if (oOwner != oProcess && oOwner.parent_path() != oProcess / "task")
        return -1;
    return std::stoi(strEntry);
}
} // namespace

std::string VistaOutputFile::GetTarget(const std::string& strFile) {
    std::filesystem::path oPath = VistaStartFolder::Resolve(strFile);
    for (int nLink = 0; nLink < SnMostLinks; ++nLink)
        if (!FollowLink(oPath))
            break;
    return oPath.string();
}

int VistaOutputFile::GetOwnDescriptor(const std::string& strFile) {
    std::filesystem::path oPath = VistaStartFolder::Resolve(strFile);
    for (int nLink = 0; nLink <= SnMostLinks; ++nLink) {
        const int nOwn = GetOwnDescriptorEntry(oPath);
        if (nOwn >= 0 || !FollowLink(oPath))
            return nOwn;
    }
    return -1;
}

bool VistaOutputFile::GetIsWrittenInPlace(const std::string& strFile) {
    if (strFile.empty())
        return false;
    if (GetOwnDescriptor(strFile) >= 0)
        return true;
    struct stat oTarget;
    return stat(VistaStartFolder::Resolve(strFile).c_str(), &oTarget) == 0 &&
           IsWrittenAsItIs(oTarget.st_mode);
}

bool VistaOutputFile::OpenTemporary(std::string& rstrError, int nKeptMode) {
    const std::filesystem::path oPath(m_strPath);
    std::filesystem::path oFolder = oPath.parent_path();
    std::string strTemplate = (oFolder / ("." + oPath.filename().string() + ".XXXXXX")).string();
    const int nDescriptor = mkostemp(strTemplate.data(), O_CLOEXEC);
    if (nDescriptor < 0) {
        rstrError = FormatError(errno);
        return false;
    }
    // mkostemp makes the file for its owner only. A new output gets the usual permissions; one
    // that replaces a file keeps that file's, so that a file its user kept from others is not
    // opened to them by the run.
    if (nKeptMode >= 0) {
        fchmod(nDescriptor, static_cast<mode_t>(nKeptMode));
    } else {
        const mode_t nMask = umask(0);
        umask(nMask);
        fchmod(nDescriptor, 0666 & ~nMask);
    }
    const int nSlot = AddPending(strTemplate);
    if (nSlot < 0) {
        // Without a slot the temporary could outlive a signal that ends the process.
        unlink(strTemplate.c_str());
        close(nDescriptor);
        rstrError = FormatError(EMFILE);
        return false;
    }
    m_pTemporary = std::make_unique<Temporary>(strTemplate, nSlot, nDescriptor);
    return true;
}

bool VistaOutputFile::OpenInPlace(mode_t nType, std::string& rstrError) {
    const bool bFifo = S_ISFIFO(nType);
    // Without O_NONBLOCK, opening a FIFO would block where no signal can end it (the handlers
    // restart system calls). A FIFO without a reader is waited for, as a shell's redirection
    // does, until a reader comes or a signal asks the run to end.
    const int nFlags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (S_ISREG(nType) ? O_TRUNC : 0);
    bool bSaidSo = false;
    int nDescriptor = -1;
    while ((nDescriptor = open(m_strPath.c_str(), nFlags)) < 0) {
        if (errno == EINTR)
            continue;
        if (!bFifo || errno != ENXIO) {
            rstrError = FormatError(errno);
            return false;
        }
        // The start-up that the signal ends writes nothing, so the output stays unconnected.
        if (VistaSignalWatch::GetSignal() != 0)
            break;
        if (!bSaidSo)
            std::cerr << "waiting for a process to read " << m_strWhat << " \"" << m_strFile << "\""
                      << std::endl;
        bSaidSo = true;
        const timespec oPause = {0, 10000000};
        nanosleep(&oPause, nullptr);
    }
    if (nDescriptor >= 0 && !GetSeeksEnough(nDescriptor)) {
        close(nDescriptor);
        return RefuseSeeking(rstrError);
    }
    // Writes wait for a slow reader rather than fail.
    if (nDescriptor >= 0)
        fcntl(nDescriptor, F_SETFL, fcntl(nDescriptor, F_GETFL) & ~O_NONBLOCK);
    m_pTemporary = std::make_unique<Temporary>(std::string(), -1, nDescriptor);
    return true;
}

bool VistaOutputFile::OpenOwnDescriptor(int nOwn, std::string& rstrError) {
    const int nFlags = fcntl(nOwn, F_GETFL);
    if (nFlags < 0) {
        // Not open: the reason opening the name gives.
        struct stat oEntry;
        rstrError = FormatError(stat(m_strPath.c_str(), &oEntry) != 0 ? errno : EBADF);
        return false;
    }
    if ((nFlags & O_ACCMODE) == O_RDONLY) {
        rstrError = FormatError(EBADF);
        return false;
    }
    if (!GetSeeksEnough(nOwn))
        return RefuseSeeking(rstrError);
    // A copy shares the offset and the append mode, so the output continues where the process's
    // other writers are; its flags are the shell's and stay as they are.
    const int nDescriptor = fcntl(nOwn, F_DUPFD_CLOEXEC, 0);
    if (nDescriptor < 0) {
        rstrError = FormatError(errno);
        return false;
    }
    m_pTemporary = std::make_unique<Temporary>(std::string(), -1, nDescriptor);
    m_bWritesStandardOutput = nOwn == STDOUT_FILENO;
    return true;
}

bool VistaOutputFile::GetSeeksEnough(int nDescriptor) const {
    return m_eNeeds != ACCESS_SEEKING || lseek(nDescriptor, 0, SEEK_CUR) >= 0;
}

bool VistaOutputFile::RefuseSeeking(std::string& rstrError) const {
    rstrError = FormatLine("it cannot seek (a FIFO, a pipe, a socket or a terminal), and the "
                           "writer of its format goes back in the file");
    return false;
}

std::ostream& VistaOutputFile::GetStream() {
    return m_pTemporary->oStream;
}

std::string VistaOutputFile::GetWriteError() const {
    return FormatError(m_pTemporary != nullptr && m_pTemporary->oBuffer.GetError() != 0
                           ? m_pTemporary->oBuffer.GetError()
                           : EIO);
}

std::string VistaOutputFile::FormatError(int nError) const {
    return FormatLine(std::strerror(nError));
}

std::string VistaOutputFile::FormatLine(const std::string& strReason) const {
    return "cannot write " + m_strWhat + " \"" + m_strFile + "\": " + strReason;
}

bool VistaOutputFile::Commit(std::string& rstrError) {
    if (m_pTemporary == nullptr || m_bCommitted)
        return m_bCommitted;
    if (m_pTemporary->oBuffer.GetIsOpen())
        m_pTemporary->oStream.flush();
    if (!m_pTemporary->oStream || m_pTemporary->oBuffer.GetError() != 0) {
        rstrError = GetWriteError();
        Discard();
        return false;
    }
    if (!m_pTemporary->strName.empty() &&
        std::rename(m_pTemporary->strName.c_str(), m_strPath.c_str()) != 0) {
        rstrError = FormatError(errno);
        Discard();
        return false;
    }
    ForgetPending(m_pTemporary->nPendingSlot);
    m_bCommitted = true;
    return true;
}

void VistaOutputFile::KeepWholeLines() {
    // Only a file of its own is written from its start; a shared descriptor is not to be cut.
    if (m_pTemporary != nullptr && !m_pTemporary->strName.empty())
        m_pTemporary->oBuffer.CutToWholeLines();
}

bool VistaOutputFile::Close(std::string& rstrError) {
    if (m_pTemporary == nullptr || !m_pTemporary->oBuffer.GetIsOpen())
        return true;
    m_pTemporary->oStream.flush();
    if (!m_pTemporary->oBuffer.Close() || !m_pTemporary->oStream) {
        rstrError = GetWriteError();
        return false;
    }
    return true;
}

void VistaOutputFile::Discard() {
    if (m_pTemporary == nullptr)
        return;
    if (!m_bCommitted && !m_pTemporary->strName.empty()) {
        unlink(m_pTemporary->strName.c_str());
        ForgetPending(m_pTemporary->nPendingSlot);
    }
    m_pTemporary.reset();
}
