#pragma once

// Descriptors 0, 1 and 2 that the process was started without (as by a shell's ">&-") are taken
// by /dev/null, opened the other way round (standard input for writing, standard output and
// error for reading), so that reads and writes through them still fail as they would have, with
// "Bad file descriptor". Otherwise the first file the process opened would take the number, and
// whatever was meant for standard output, such as what scripts print, would go into that file.
// Made first thing, before anything opens a file.
class VistaStandardDescriptors {
public:
    VistaStandardDescriptors();

    // Whether the process was started without standard descriptor nDescriptor (0, 1 or 2).
    static bool GetWasClosed(int nDescriptor);
};
