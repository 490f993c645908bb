#pragma once

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include <string>

// The embedded interpreter's behaviour as a part of the process: how it starts, how a signal
// interrupts the Python code that runs, what sys.exit() does, and what happens to what scripts
// wrote when the process ends. The interpreter is never finalised: Python nodes may live until
// the end, and finalising would wait for every thread a script started.
class PyInterpreter {
public:
    // Starts the interpreter on the calling thread, which keeps its lock. False with one line
    // when the Python environment is broken (PYTHONHOME, PYTHONPATH); the interpreter's own
    // report is held back then. From here on the first SIGINT, SIGTERM or SIGHUP raises
    // KeyboardInterrupt in the Python code that runs, or in the next that does.
    static bool Start(std::string& rstrError);

    // For a Python error that reached C++: when it is the interruption by a signal or a
    // SystemExit, clears it and throws VistaRunEnd (Interrupted(), or WithStatus() with the exit
    // status); when it is an OSError from writing standard output, ends the process with one
    // line naming the reason and status 255; otherwise returns and leaves it set. Needs the
    // interpreter's lock.
    static void EndRunIfRequested();

    // The exit status for the code of a SystemExit, as python3 gives it: 0 for None, the number
    // for 0 to 255, 255 for any other number (it would be cut to 8 bits, a failure could end as
    // success), and 1 for anything else, which is written to sys.stderr first.
    static int GetExitStatus(PyObject* pCode);

    // Writes out what sys.stdout and sys.__stdout__ hold, as Finish() does, so that it comes
    // before what the program writes to standard output next; false with the errno when that
    // could not be written. After a signal, the KeyboardInterrupt it left pending for Python is
    // dropped first, so that it does not break a flush() of the script's. Takes the
    // interpreter's lock.
    static bool FlushStandardOutput(int& rnError);

    // At the end of a run: no more interruptions, then the scripts' atexit handlers run and every
    // file they left open is flushed, as under python3, which skips a closed sys.stdout. False
    // with one line when standard output could not be written.
    static bool Finish(std::string& rstrError);
};
