#pragma once

#include <VistaBase/VistaDiagnostic.h>

#include <string>

struct VistaSystemConfig;

// Reads the kernel's INI configuration (sections [display], [camera], [graphs], [system]) over
// the settings given. Graph files named in it are taken relative to the file's folder. Every
// problem is one line beginning with "FILE:LINE: ": an unknown section or key, a value that does
// not parse or lies outside its range, a line that is neither "key = value" nor "[section]", text
// other than a comment after a "[section]". A file that cannot be read at all is a problem
// without a file and line of its own, whose message names the file.
class VistaConfigFile {
public:
    // False with the first problem in rProblem; rConfig may then hold part of the file.
    static bool Read(const std::string& strFile, VistaSystemConfig& rConfig,
                     VistaDiagnostic& rProblem);
    // strFile names the text in messages and gives the folder for relative graph files.
    static bool ReadString(const std::string& strText, const std::string& strFile,
                           VistaSystemConfig& rConfig, VistaDiagnostic& rProblem);
};
