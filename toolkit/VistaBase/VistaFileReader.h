#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Opens a file for reading without blocking on what is not a file: a FIFO would wait for a
// writer for ever, and a device such as /dev/zero be read without end. Null with the reason
// ("it is not a regular file", "Is a directory", or the system's reason) otherwise. A relative
// name is taken from the folder the process started in (VistaStartFolder).
struct VistaFileReader {
    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    static FilePtr Open(const std::string& strFile, std::string& rstrProblem);
};
