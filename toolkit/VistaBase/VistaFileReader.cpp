/*
 * Opens a regular file as a stdio stream and reads what is left of one into a string; the type is
 * checked on the open descriptor, not on the name, so the file checked is the file read.
 */
#include <VistaBase/VistaFileReader.h>

#include <VistaBase/VistaStartFolder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

VistaFileReader::FilePtr VistaFileReader::Open(const std::string& strFile,
                                               std::string& rstrProblem) {
    FilePtr pNone(nullptr, &std::fclose);
    // O_NONBLOCK lets the open of a FIFO return at once; it is cleared before reading.
    const int nDescriptor =
        open(VistaStartFolder::Resolve(strFile).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (nDescriptor < 0) {
        rstrProblem = std::strerror(errno);
        return pNone;
    }
    struct stat oStatus {};
    if (fstat(nDescriptor, &oStatus) != 0 || !S_ISREG(oStatus.st_mode)) {
        rstrProblem = S_ISDIR(oStatus.st_mode) ? std::strerror(EISDIR) : "it is not a regular file";
        close(nDescriptor);
        return pNone;
    }
    fcntl(nDescriptor, F_SETFL, fcntl(nDescriptor, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose() closes both; until then each failing
    // path closes it by hand.
    std::FILE* pFile = fdopen(nDescriptor, "rb");
    if (pFile == nullptr) {
        // Taken before close(), which may change errno.
        rstrProblem = std::strerror(errno);
        close(nDescriptor);
        return pNone;
    }
    return FilePtr(pFile, &std::fclose);
}

std::optional<std::string> VistaFileReader::ReadAll(std::FILE* pFile) {
    std::string strText;
    char acBuffer[65536];
    for (std::size_t nRead; (nRead = std::fread(acBuffer, 1, sizeof acBuffer, pFile)) > 0;)
        strText.append(acBuffer, nRead);
    // fread() returns 0 at the end and on an error alike; an empty file gives an empty string, not
    // nullopt.
    if (std::ferror(pFile))
        return std::nullopt;
    return strText;
}
