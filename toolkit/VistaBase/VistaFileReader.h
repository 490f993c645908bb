#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

// Opens a file for reading without blocking on what is not a file: a FIFO would wait for a
// writer for ever, and a device such as /dev/zero be read without end. Null with the reason
// ("it is not a regular file", "Is a directory", or the system's reason) otherwise. A relative
// name is taken from the folder the process started in (VistaStartFolder).
struct VistaFileReader {
    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    static FilePtr Open(const std::string& strFile, std::string& rstrProblem);
    // The rest of the file, or nothing when a read failed (errno says why): a stream's copy of
    // the whole file would take a failed read for the file's end.
    static std::optional<std::string> ReadAll(std::FILE* pFile);
};
