#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>

// An output written under a temporary name in its own folder and renamed into place by Commit(),
// so that the file of the name is either left untouched or replaced by what the run wrote, never
// emptied by a run that failed. The stream stays usable after Commit(): it then writes into the
// file of the name. An uncommitted temporary is removed when the object goes, and at process exit
// for those still open then (fatal errors end the process from anywhere). At most 64 temporaries
// exist at once; Open() refuses more with "Too many open files".
// A file that is there is replaced by one with its permission bits; a new one gets 0666 less the
// umask. A symbolic link is followed: the temporary goes beside the file it leads to, and the link
// stays.
// A device or a FIFO (also at the end of a link) is written in place, without a temporary; Open()
// waits for a FIFO's reader, saying so on standard error, until one comes or a signal asks the
// run to end: the output is then left unconnected and writes nothing.
// A name that leads to one of the process's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, also through a link) writes through a copy of that descriptor, sharing the
// shell's offset and append mode, so that a file the shell redirected it to is never replaced.
class VistaOutputFile {
public:
    VistaOutputFile();
    VistaOutputFile(const VistaOutputFile&) = delete;
    VistaOutputFile& operator=(const VistaOutputFile&) = delete;
    ~VistaOutputFile();

    // Makes the temporary, or opens a device or FIFO. False with "cannot write WHAT "FILE":
    // reason", such as "Is a directory" for a folder. ACCESS_SEEKING refuses an output that
    // cannot seek (a FIFO, a pipe, a socket, a terminal) before anything is written or waited
    // for, with the reason "it cannot seek (a FIFO, a pipe, a socket or a terminal), and the
    // writer of its format goes back in the file".
    enum eAccess { ACCESS_SEQUENTIAL, ACCESS_SEEKING };
    bool Open(const std::string& strFile, const std::string& strWhat, std::string& rstrError,
              eAccess eNeeds = ACCESS_SEQUENTIAL);
    std::ostream& GetStream();

    // Flushes (unless closed) and renames the temporary into place. False with the same kind of
    // line when the data could not be written or the file not be renamed; the temporary is
    // removed then. A complete output is closed first, so that a failing last write is caught
    // before the file replaces the old one.
    bool Commit(std::string& rstrError);
    // Flushes and closes; false with the line when a write failed, for instance on a full disk.
    bool Close(std::string& rstrError);
    bool GetIsCommitted() const { return m_bCommitted; }
    // Whether the name led to the process's own standard output (/dev/stdout, /dev/fd/1, ...).
    bool GetWritesStandardOutput() const { return m_bWritesStandardOutput; }
    // Removes an uncommitted temporary.
    void Discard();

    // The message for a failed write of this output.
    std::string GetWriteError() const;
    // After a failed write, for an output of lines: cuts a file of its own (not one written in
    // place or through an own descriptor) back to its last whole line and writes nothing more,
    // so that what stays of it is whole lines only.
    void KeepWholeLines();

    // Removes every temporary not yet committed or removed, of all outputs; async-signal-safe,
    // for a signal handler that ends the process at once.
    static void RemoveTemporaries();

    // The file an output of this name writes, taken from the folder the process started in:
    // where its symbolic links lead, whether or not a file is there yet.
    static std::string GetTarget(const std::string& strFile);
    // The process's own descriptor that the name, or a link on its way, names (as /dev/stdout,
    // /dev/fd/N or /proc/self/fd/N do), whether or not it is open; -1 for any other name.
    static int GetOwnDescriptor(const std::string& strFile);
    // Whether an output of this name is written in place, without a file of its own that a run
    // makes or replaces: one of the process's own descriptors, or a device, FIFO or socket that
    // is there (also at the end of a link).
    static bool GetIsWrittenInPlace(const std::string& strFile);

private:
    // "cannot write WHAT "FILE": " and the reason.
    std::string FormatError(int nError) const;
    std::string FormatLine(const std::string& strReason) const;
    // nKeptMode: the permission bits of the file the output replaces, -1 for a new file.
    bool OpenTemporary(std::string& rstrError, int nKeptMode = -1);
    // nType is the file's type bits (st_mode).
    bool OpenInPlace(mode_t nType, std::string& rstrError);
    bool OpenOwnDescriptor(int nOwn, std::string& rstrError);
    // Whether an output that must seek can seek through the descriptor.
    bool GetSeeksEnough(int nDescriptor) const;
    // False with the line for an output that must seek and cannot.
    bool RefuseSeeking(std::string& rstrError) const;

    struct Temporary;
    std::unique_ptr<Temporary> m_pTemporary;
    // As given, for messages.
    std::string m_strFile;
    // The file written: taken from the folder the process started in, so that a script changing
    // the current folder moves no output, and where the name's links lead.
    std::string m_strPath;
    std::string m_strWhat;
    eAccess m_eNeeds = ACCESS_SEQUENTIAL;
    bool m_bCommitted = false;
    bool m_bWritesStandardOutput = false;
};
