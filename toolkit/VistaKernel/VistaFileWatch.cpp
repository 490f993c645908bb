#include <VistaKernel/VistaFileWatch.h>

#include <VistaBase/VistaStartFolder.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {
// Everything that can leave a file with other contents, done to the file or to its folder entry,
// and the folder itself going away (its watch then ends with IN_IGNORED, which always comes).
constexpr std::uint32_t SnFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                         IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                         IN_MOVE_SELF;
constexpr std::uint32_t SnFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
// What a folder further up the way to a watched file tells: an entry on the way made, deleted or
// renamed. A watch follows its folder when a folder above is renamed, so without these a renamed
// project folder would go on being watched where it went.
constexpr std::uint32_t SnAncestorEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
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
    SetFiles({{nKey, vecFiles}});
}

void VistaFileWatch::SetFiles(const std::map<std::size_t, std::vector<std::string>>& mapGroups) {
    for (const auto& [nKey, vecFiles] : mapGroups) {
        std::vector<std::filesystem::path>& rvecPaths = m_mapKeyFiles[nKey];
        rvecPaths.clear();
        // Many nodes of a graph may run one script.
        std::set<std::filesystem::path> setSeen;
        for (const std::string& strFile : vecFiles) {
            std::error_code oError;
            std::filesystem::path oPath =
                std::filesystem::absolute(VistaStartFolder::Resolve(strFile), oError)
                    .lexically_normal();
            if (setSeen.insert(oPath).second)
                rvecPaths.push_back(std::move(oPath));
        }
        if (rvecPaths.empty())
            m_mapKeyFiles.erase(nKey);
    }
    Rewatch(false, Clock::time_point());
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
    bool bRewatch = false;
    for (;;) {
        const ssize_t nRead = read(m_nFd, acBuffer, sizeof(acBuffer));
        if (nRead <= 0)
            break;
        for (ssize_t nAt = 0; nAt < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(acBuffer + nAt);
            nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            const auto itFolder = m_mapFolders.find(pEvent->wd);
            // Lost events, or a folder gone or moved, may have changed any file in it.
            if ((pEvent->mask & IN_Q_OVERFLOW) != 0 ||
                (itFolder != m_mapFolders.end() && (pEvent->mask & SnFolderGone) != 0)) {
                for (const auto& [nWatch, rFolder] : m_mapFolders)
                    if (itFolder == m_mapFolders.end() || nWatch == pEvent->wd)
                        for (const auto& [strName, setKeys] : rFolder.mapFiles)
                            for (std::size_t nKey : setKeys)
                                MarkChanged(nKey, oNow);
                bRewatch = true;
                continue;
            }
            if (itFolder == m_mapFolders.end() || pEvent->len == 0)
                continue;
            const Folder& rFolder = itFolder->second;
            // A missing folder came, or a changed file may now be a link to another.
            if (rFolder.setAwaited.count(pEvent->name) != 0)
                bRewatch = true;
            const auto itFile = rFolder.mapFiles.find(pEvent->name);
            if (itFile == rFolder.mapFiles.end())
                continue;
            bRewatch = true;
            for (std::size_t nKey : itFile->second)
                MarkChanged(nKey, oNow);
        }
    }
    if (bRewatch)
        Rewatch(true, oNow);
}

void VistaFileWatch::Rewatch(bool bMarkNew, Clock::time_point oNow) {
    std::map<int, Folder> mapFolders;
    for (const auto& [nKey, vecPaths] : m_mapKeyFiles)
        for (const std::filesystem::path& oPath : vecPaths)
            for (const std::filesystem::path& oFile : GetLinkChain(oPath)) {
                WatchFile(oFile, nKey, mapFolders);
                WatchAncestors(oFile.parent_path(), mapFolders);
            }
    // Folders still watched keep their descriptor, and with it the changes queued meanwhile.
    for (const auto& [nWatch, rFolder] : m_mapFolders)
        if (mapFolders.count(nWatch) == 0)
            inotify_rm_watch(m_nFd, nWatch);
    // A file now watched in another folder than before may have come with it.
    if (bMarkNew) {
        for (const auto& [nWatch, rFolder] : mapFolders) {
            const auto itOld = m_mapFolders.find(nWatch);
            for (const auto& [strName, setKeys] : rFolder.mapFiles) {
                std::error_code oError;
                if (!std::filesystem::exists(std::filesystem::path(rFolder.strPath) / strName,
                                             oError))
                    continue;
                for (std::size_t nKey : setKeys)
                    if (itOld == m_mapFolders.end() || itOld->second.mapFiles.count(strName) == 0 ||
                        itOld->second.mapFiles.at(strName).count(nKey) == 0)
                        MarkChanged(nKey, oNow);
            }
        }
    }
    m_mapFolders = std::move(mapFolders);
}

void VistaFileWatch::WatchFile(const std::filesystem::path& oFile, std::size_t nKey,
                               std::map<int, Folder>& rmapFolders) const {
    const std::filesystem::path oFolder = oFile.parent_path();
    // A folder that is missing is awaited in the nearest one above it that exists; when it comes
    // between the two tries, the file's own folder is tried again.
    for (int nTry = 0; nTry < SnMaxLinks; ++nTry) {
        // Adding a folder watched already returns its descriptor again.
        const int nWatch = inotify_add_watch(m_nFd, oFolder.c_str(), SnFolderEvents);
        if (nWatch >= 0) {
            Folder& rFolder = rmapFolders[nWatch];
            rFolder.strPath = oFolder.string();
            rFolder.mapFiles[oFile.filename().string()].insert(nKey);
            return;
        }
        std::filesystem::path oMissing = oFolder;
        int nAbove = -1;
        while ((errno == ENOENT || errno == ENOTDIR) && oMissing.parent_path() != oMissing) {
            nAbove = inotify_add_watch(m_nFd, oMissing.parent_path().c_str(), SnFolderEvents);
            if (nAbove >= 0)
                break;
            oMissing = oMissing.parent_path();
        }
        if (nAbove < 0)
            return;
        Folder& rAbove = rmapFolders[nAbove];
        rAbove.strPath = oMissing.parent_path().string();
        rAbove.setAwaited.insert(oMissing.filename().string());
        std::error_code oError;
        if (!std::filesystem::is_directory(oMissing, oError))
            return;
    }
}

void VistaFileWatch::WatchAncestors(const std::filesystem::path& oFolder,
                                    std::map<int, Folder>& rmapFolders) const {
    // Added to what the folder is watched for already, as it may hold watched files too.
    for (std::filesystem::path oEntry = oFolder; oEntry.parent_path() != oEntry;
         oEntry = oEntry.parent_path()) {
        const std::filesystem::path oAbove = oEntry.parent_path();
        const int nWatch = inotify_add_watch(m_nFd, oAbove.c_str(), SnAncestorEvents | IN_MASK_ADD);
        if (nWatch < 0)
            continue;
        Folder& rAbove = rmapFolders[nWatch];
        rAbove.strPath = oAbove.string();
        rAbove.setAwaited.insert(oEntry.filename().string());
    }
}

void VistaFileWatch::MarkChanged(std::size_t nKey, Clock::time_point oNow) {
    m_mapPending[nKey] = oNow;
}
