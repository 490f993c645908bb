#include <VistaKernel/VistaFileWatch.h>

#include <VistaBase/VistaStartFolder.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {
// Everything that can leave a file with other contents, done to the file or to its folder entry.
constexpr std::uint32_t SnFolderEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Symbolic links followed from one file, as the system limits them.
constexpr int SnMaxLinks = 40;

// The file and, when it is a symbolic link, every file the chain of links leads to: a save
// through the link changes the last of them, in another folder perhaps.
std::vector<std::filesystem::path> GetLinkChain(const std::filesystem::path& oFile) {
    std::vector<std::filesystem::path> vecChain{oFile};
    std::filesystem::path oAt = oFile;
    std::error_code oError;
    for (int nLink = 0; nLink < SnMaxLinks && std::filesystem::is_symlink(oAt, oError); ++nLink) {
        const std::filesystem::path oTarget = std::filesystem::read_symlink(oAt, oError);
        if (oError)
            break;
        oAt = (oTarget.is_absolute() ? oTarget : oAt.parent_path() / oTarget).lexically_normal();
        vecChain.push_back(oAt);
    }
    return vecChain;
}
} // namespace

VistaFileWatch::VistaFileWatch(Clock::duration oQuietTime) : m_oQuietTime(oQuietTime) {}

VistaFileWatch::~VistaFileWatch() {
    if (m_nFd >= 0)
        close(m_nFd);
}

bool VistaFileWatch::Open(std::string& rstrError) {
    m_nFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nFd < 0) {
        rstrError = std::string("cannot watch files: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void VistaFileWatch::SetFiles(std::size_t nKey, const std::vector<std::string>& vecFiles) {
    // Folders still watched keep their descriptor, and with it the changes queued meanwhile.
    for (auto& [nWatch, rFolder] : m_mapFolders)
        for (auto& [strName, setKeys] : rFolder.mapFiles)
            setKeys.erase(nKey);
    for (const std::string& strFile : vecFiles) {
        std::error_code oError;
        const std::filesystem::path oPath =
            std::filesystem::absolute(VistaStartFolder::Resolve(strFile), oError)
                .lexically_normal();
        for (const std::filesystem::path& oFile : GetLinkChain(oPath)) {
            const std::string strFolder = oFile.parent_path().string();
            // Adding a folder watched already returns its descriptor again.
            const int nWatch = inotify_add_watch(m_nFd, strFolder.c_str(), SnFolderEvents);
            if (nWatch < 0)
                continue;
            Folder& rFolder = m_mapFolders[nWatch];
            rFolder.strPath = strFolder;
            rFolder.mapFiles[oFile.filename().string()].insert(nKey);
        }
    }
    ForgetUnwatched();
}

std::vector<std::size_t> VistaFileWatch::Poll(Clock::time_point oNow) {
    ReadEvents(oNow);
    std::vector<std::size_t> vecDue;
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        if (oNow - it->second < m_oQuietTime) {
            ++it;
            continue;
        }
        vecDue.push_back(it->first);
        it = m_mapPending.erase(it);
    }
    return vecDue;
}

void VistaFileWatch::ReadEvents(Clock::time_point oNow) {
    alignas(inotify_event) char acBuffer[4096];
    for (;;) {
        const ssize_t nRead = read(m_nFd, acBuffer, sizeof(acBuffer));
        if (nRead <= 0)
            return;
        for (ssize_t nAt = 0; nAt < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(acBuffer + nAt);
            nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            if ((pEvent->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: any file may have changed.
                for (const auto& [nWatch, rFolder] : m_mapFolders)
                    for (const auto& [strName, setKeys] : rFolder.mapFiles)
                        for (std::size_t nKey : setKeys)
                            MarkChanged(nKey, oNow);
                continue;
            }
            const auto itFolder = m_mapFolders.find(pEvent->wd);
            if (itFolder == m_mapFolders.end() || pEvent->len == 0)
                continue;
            const auto itFile = itFolder->second.mapFiles.find(pEvent->name);
            if (itFile == itFolder->second.mapFiles.end())
                continue;
            for (std::size_t nKey : itFile->second)
                MarkChanged(nKey, oNow);
        }
    }
}

void VistaFileWatch::ForgetUnwatched() {
    for (auto itFolder = m_mapFolders.begin(); itFolder != m_mapFolders.end();) {
        auto& rmapFiles = itFolder->second.mapFiles;
        for (auto itFile = rmapFiles.begin(); itFile != rmapFiles.end();)
            itFile = itFile->second.empty() ? rmapFiles.erase(itFile) : std::next(itFile);
        if (rmapFiles.empty()) {
            inotify_rm_watch(m_nFd, itFolder->first);
            itFolder = m_mapFolders.erase(itFolder);
        } else {
            ++itFolder;
        }
    }
}

void VistaFileWatch::MarkChanged(std::size_t nKey, Clock::time_point oNow) {
    m_mapPending[nKey] = oNow;
}
