#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// Tells when files changed on disk, through Linux's inotify. It watches the folders the files lie
// in rather than the files, so that every way an editor saves is seen: writing in place,
// truncating and writing, renaming a new file over the old one, deleting and creating. A file
// that is a symbolic link is also watched where the chain of links leads. A folder that is
// missing, deleted or renamed away, also with a folder above it, is awaited in the nearest folder
// above it that exists, and watched again when it comes back. Files are watched in groups under a
// key (a graph file and its scripts); a group is due once one of its files changed and then none
// did for the quiet time, so that a burst of changes counts as one. Polling reads what the kernel
// queued without waiting.
class VistaFileWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit VistaFileWatch(Clock::duration oQuietTime);
    VistaFileWatch(const VistaFileWatch&) = delete;
    VistaFileWatch& operator=(const VistaFileWatch&) = delete;
    ~VistaFileWatch();

    // False, with a message in rstrError, when inotify is not available.
    bool Open(std::string& rstrError);

    // The files of the group nKey, replacing those it had; relative names are taken from the
    // folder the process started in, and a name given twice counts once.
    void SetFiles(std::size_t nKey, const std::vector<std::string>& vecFiles);
    // The same for several groups at once, with one look at the folders for all of them, so that
    // setting many groups costs no more than setting them all together.
    void SetFiles(const std::map<std::size_t, std::vector<std::string>>& mapGroups);

    // Reads the changes queued since the last call, which count as made at oNow; returns the
    // keys that are due at oNow, in key order, and forgets that they were.
    std::vector<std::size_t> Poll(Clock::time_point oNow);

private:
    struct Folder {
        std::string strPath;
        // File name in the folder to the keys watching it.
        std::map<std::string, std::set<std::size_t>> mapFiles;
        // Names of missing folders on the way to watched files.
        std::set<std::string> setAwaited;
    };

    void ReadEvents(Clock::time_point oNow);
    // Watches the folders of every key's files as they are now, and stops watching the others;
    // with bMarkNew a file that exists and was not watched in its folder before counts as changed.
    void Rewatch(bool bMarkNew, Clock::time_point oNow);
    void WatchFile(const std::filesystem::path& oFile, std::size_t nKey,
                   std::map<int, Folder>& rmapFolders) const;
    // Watches every folder above oFolder for the entry on the way to it.
    void WatchAncestors(const std::filesystem::path& oFolder,
                        std::map<int, Folder>& rmapFolders) const;
    void MarkChanged(std::size_t nKey, Clock::time_point oNow);

    Clock::duration m_oQuietTime;
    int m_nFd = -1;
    // By key, absolute.
    std::map<std::size_t, std::vector<std::filesystem::path>> m_mapKeyFiles;
    // By inotify watch descriptor.
    std::map<int, Folder> m_mapFolders;
    // Keys with changes not yet due, and the time of their latest change.
    std::map<std::size_t, Clock::time_point> m_mapPending;
};
