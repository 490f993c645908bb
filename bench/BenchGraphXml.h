#pragma once

#include <cstddef>
#include <string>

// Graph files for the benchmarks, generated as text so that the real loader reads them.

// nColorChangers "ColorChanger" nodes, each fed on its three channels by three channels of its
// own of a "BenchSource" node; one source feeds 32 changers and stands before them in the file.
std::string MakeBenchSourceGraphXml(std::size_t nColorChangers);

// nNodes nodes of the application's own types, half "RandomNumber" (with parameters), half
// "ColorChanger", each changer fed on all three channels by one random node: 1.5 * nNodes edges.
std::string MakeRandomColorGraphXml(std::size_t nNodes);

// nPython "Python" nodes in a chain and as many "ColorChanger" nodes. The first Python node runs
// strSourceScript (out-port "value"), each later one strRelayScript (in-port "in", out-port
// "value"), fed by its predecessor; every changer takes one Python node's "value" on all three
// channels.
std::string MakePythonChainGraphXml(std::size_t nPython, const std::string& strSourceScript,
                                    const std::string& strRelayScript);

// nPython independent "Python" nodes, each running strScript. With bFed, one "BenchSource" node
// feeds every Python node's in-port "in" from its one channel.
std::string MakePythonGraphXml(std::size_t nPython, const std::string& strScript, bool bFed);
