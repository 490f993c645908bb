#include <VistaKernel/VistaOutputFile.h>
#include <VistaKernel/VistaSignalWatch.h>

#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {
// The names in the folder, temporaries (".NAME.XXXXXX") included.
std::vector<std::string> Names(const TestDirectory& rDirectory) {
    std::vector<std::string> vecNames;
    for (const auto& rEntry : std::filesystem::directory_iterator(rDirectory.GetPath()))
        vecNames.push_back(rEntry.path().filename().string());
    return vecNames;
}

// In a child: 0 when writing past a limit of 100 bytes fails with the right line.
int WriteBeyondTheLimit(const std::string& strFile) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit oLimit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &oLimit);
    std::string strError;
    VistaOutputFile oFile;
    if (!oFile.Open(strFile, "test file", strError))
        return 1;
    oFile.GetStream() << std::string(1000, 'x');
    if (oFile.Close(strError) ||
        strError != "cannot write test file \"" + strFile + "\": File too large")
        return 2;
    return oFile.Commit(strError) ? 3 : 0;
}
} // namespace

TEST(VistaOutputFileTest, ReplacesTheFileOnlyWhenCommitted) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.Write("out.txt", "old\n");
    std::string strError;
    {
        VistaOutputFile oFile;
        ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
        oFile.GetStream() << "new\n" << std::flush;
        EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
        EXPECT_EQ(Names(oDirectory).size(), 2u);
    }
    // Never committed: the old file stays and the temporary is gone.
    EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});

    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    oFile.GetStream() << "first\n";
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    EXPECT_TRUE(oFile.GetIsCommitted());
    EXPECT_EQ(oDirectory.Read("out.txt"), "first\n");
    // After the commit the stream writes on into the file of the name.
    oFile.GetStream() << "second\n";
    ASSERT_TRUE(oFile.Close(strError)) << strError;
    EXPECT_EQ(oDirectory.Read("out.txt"), "first\nsecond\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});
}

namespace {
struct UmaskCase : NamedCase {
    mode_t nUmask;
    mode_t nMode;
};

const UmaskCase SaUmasks[] = {{"GroupAndOthersRead", 022, 0644}, {"OwnerOnly", 077, 0600}};

// Sets the process's umask for the test's life and gives the old one back after.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t nUmask) : m_nOld(umask(nUmask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { umask(m_nOld); }

private:
    mode_t m_nOld;
};
} // namespace

class VistaOutputFileUmaskTest : public testing::TestWithParam<UmaskCase> {};

// The temporary is made for its owner only; the file it becomes is made as any other file the
// user makes, readable by others where the umask allows it.
TEST_P(VistaOutputFileUmaskTest, TheFileFollowsTheUmask) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    std::string strError;
    {
        const ScopedUmask oUmask(GetParam().nUmask);
        VistaOutputFile oFile;
        ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
        oFile.GetStream() << "data\n";
        ASSERT_TRUE(oFile.Commit(strError)) << strError;
    }
    struct stat oFileStatus;
    ASSERT_EQ(stat(strFile.c_str(), &oFileStatus), 0) << std::strerror(errno);
    EXPECT_EQ(oFileStatus.st_mode & 07777, GetParam().nMode);
}

INSTANTIATE_TEST_SUITE_P(Umasks, VistaOutputFileUmaskTest, testing::ValuesIn(SaUmasks), CaseName());

namespace {
struct KeptModeCase : NamedCase {
    mode_t nMode;
    // Whether the output's name is a link to the file.
    bool bThroughALink;
};

const KeptModeCase SaKeptModes[] = {{"OwnerOnly", 0600, false},
                                    {"GroupRead", 0640, false},
                                    {"GroupWrite", 0664, false},
                                    {"OwnerOnlyThroughALink", 0600, true}};
} // namespace

class VistaOutputFileKeptModeTest : public testing::TestWithParam<KeptModeCase> {};

// A file that is there is replaced by one with its permissions, as writing into it would leave
// them: a trace the user made readable to nobody else stays so, whatever the umask.
TEST_P(VistaOutputFileKeptModeTest, ReplacingAFileKeepsItsPermissions) {
    TestDirectory oDirectory;
    const std::string strTarget = oDirectory.Write("sub/out.txt", "old\n");
    ASSERT_EQ(chmod(strTarget.c_str(), GetParam().nMode), 0) << std::strerror(errno);
    std::string strFile = strTarget;
    if (GetParam().bThroughALink) {
        strFile = oDirectory.GetFile("link.txt");
        std::filesystem::create_symlink(strTarget, strFile);
    }
    std::string strError;
    {
        const ScopedUmask oUmask(022);
        VistaOutputFile oFile;
        ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
        oFile.GetStream() << "new\n";
        ASSERT_TRUE(oFile.Commit(strError)) << strError;
    }
    EXPECT_EQ(oDirectory.Read("sub/out.txt"), "new\n");
    struct stat oFileStatus;
    ASSERT_EQ(stat(strTarget.c_str(), &oFileStatus), 0) << std::strerror(errno);
    EXPECT_EQ(oFileStatus.st_mode & 07777, GetParam().nMode);
}

INSTANTIATE_TEST_SUITE_P(Modes, VistaOutputFileKeptModeTest, testing::ValuesIn(SaKeptModes),
                         CaseName());

// As TIFF's writer does: it goes back to fill in offsets once it knows them.
TEST(VistaOutputFileTest, TheStreamSeeksBackToFillInWhatItWrote) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    std::string strError;
    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    std::ostream& rStream = oFile.GetStream();
    rStream << "header ????\n";
    EXPECT_EQ(rStream.tellp(), std::streampos(12));
    rStream << "body\n";
    rStream.seekp(7);
    rStream << "17";
    rStream.seekp(2, std::ios_base::cur);
    EXPECT_EQ(rStream.tellp(), std::streampos(11));
    rStream.seekp(0, std::ios_base::end);
    rStream << "end\n";
    EXPECT_TRUE(rStream.good());
    ASSERT_TRUE(oFile.Close(strError)) << strError;
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    EXPECT_EQ(oDirectory.Read("out.txt"), "header 17??\nbody\nend\n");
}

TEST(VistaOutputFileTest, AFolderThatCannotBeWrittenIsRefusedAtOpen) {
    std::string strError;
    VistaOutputFile oFile;
    EXPECT_FALSE(oFile.Open("/nonexistent/out.txt", "test file", strError));
    EXPECT_EQ(strError,
              "cannot write test file \"/nonexistent/out.txt\": No such file or directory");
}

// A folder would otherwise fail only at the rename, once the run is over.
TEST(VistaOutputFileTest, AFolderIsRefusedAtOpen) {
    TestDirectory oDirectory;
    const std::string strFolder = oDirectory.Write("folder/inside", "old\n");
    const std::string strFile = oDirectory.GetFile("folder");
    std::string strError;
    VistaOutputFile oFile;
    EXPECT_FALSE(oFile.Open(strFile, "test file", strError));
    EXPECT_EQ(strError, "cannot write test file \"" + strFile + "\": Is a directory");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"folder"});
}

namespace {
struct DeviceCase : NamedCase {
    // Of the memory devices (major 1): 3 is null, 7 is full.
    unsigned nMinor;
    // Reached through a symbolic link.
    bool bLinked;
    // "" when the write succeeds.
    const char* pcReason;
};

const DeviceCase SaDevices[] = {{"Null", 3, false, ""},
                                {"NullThroughALink", 3, true, ""},
                                {"Full", 7, false, "No space left on device"},
                                {"FullThroughALink", 7, true, "No space left on device"}};
} // namespace

class VistaOutputFileDeviceTest : public testing::TestWithParam<DeviceCase> {};

// A file renamed over a device would replace it: a device is written in place.
TEST_P(VistaOutputFileDeviceTest, IsWrittenInPlace) {
    TestDirectory oDirectory;
    const std::string strDevice = oDirectory.GetFile("device");
    if (mknod(strDevice.c_str(), S_IFCHR | 0666, makedev(1, GetParam().nMinor)) != 0)
        GTEST_SKIP() << "mknod is not permitted here (" << std::strerror(errno)
                     << "): device nodes need root or CAP_MKNOD";
    std::string strFile = strDevice;
    if (GetParam().bLinked) {
        strFile = oDirectory.GetFile("link");
        std::filesystem::create_symlink("device", strFile);
    }
    std::string strError;
    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    oFile.GetStream() << "data\n";
    const std::string strReason = GetParam().pcReason;
    EXPECT_EQ(oFile.Commit(strError), strReason.empty());
    EXPECT_EQ(strError,
              strReason.empty() ? "" : "cannot write test file \"" + strFile + "\": " + strReason);
    EXPECT_EQ(std::filesystem::status(strDevice).type(), std::filesystem::file_type::character);
    EXPECT_EQ(std::filesystem::is_symlink(strFile), GetParam().bLinked);
    EXPECT_EQ(Names(oDirectory).size(), GetParam().bLinked ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, VistaOutputFileDeviceTest, testing::ValuesIn(SaDevices),
                         CaseName());

namespace {
struct LinkCase : NamedCase {
    // Name to the link's text; "out.txt" is the output's name.
    std::vector<std::pair<std::string, std::string>> vecLinks;
    // Where the output arrives, relative to the folder; it holds "old\n" before when it exists.
    const char* pcTarget;
    bool bTargetExists;
};

const LinkCase SaLinks[] = {
    {"ToAFile", {{"out.txt", "sub/file.txt"}}, "sub/file.txt", true},
    {"ToNoFileYet", {{"out.txt", "sub/file.txt"}}, "sub/file.txt", false},
    {"ThroughTwoLinks", {{"out.txt", "sub/link"}, {"sub/link", "file.txt"}}, "sub/file.txt", true},
    {"Absolute", {{"out.txt", "@/sub/file.txt"}}, "sub/file.txt", true}};
} // namespace

class VistaOutputFileLinkTest : public testing::TestWithParam<LinkCase> {};

// The link stays: the temporary replaces the file it leads to, and only once committed.
TEST_P(VistaOutputFileLinkTest, WritesWhereTheLinkLeads) {
    TestDirectory oDirectory;
    oDirectory.Write("sub/other.txt", "other\n");
    if (GetParam().bTargetExists)
        oDirectory.Write(GetParam().pcTarget, "old\n");
    for (const auto& [strName, strText] : GetParam().vecLinks)
        std::filesystem::create_symlink(strText[0] == '@' ? oDirectory.GetPath() + strText.substr(1)
                                                          : strText,
                                        oDirectory.GetFile(strName));
    const std::string strFile = oDirectory.GetFile("out.txt");
    EXPECT_EQ(VistaOutputFile::GetTarget(strFile),
              (std::filesystem::path(oDirectory.GetPath()) / GetParam().pcTarget)
                  .lexically_normal()
                  .string());
    std::string strError;
    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
    oFile.GetStream() << "new\n";
    EXPECT_EQ(oDirectory.Read(GetParam().pcTarget), GetParam().bTargetExists ? "old\n" : "");
    ASSERT_TRUE(oFile.Close(strError)) << strError;
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    EXPECT_EQ(oDirectory.Read(GetParam().pcTarget), "new\n");
    for (const auto& [strName, strText] : GetParam().vecLinks)
        EXPECT_TRUE(std::filesystem::is_symlink(oDirectory.GetFile(strName))) << strName;
    EXPECT_EQ(oDirectory.Read("sub/other.txt"), "other\n");
}

INSTANTIATE_TEST_SUITE_P(Links, VistaOutputFileLinkTest, testing::ValuesIn(SaLinks), CaseName());

namespace {
struct DescriptorCase : NamedCase {
    // The output's name; "N" stands for the descriptor, "PID" for the process, "@" for the
    // folder.
    const char* pcOutput;
    // A link made in the folder before, if any, and its text.
    const char* pcLinkName;
    const char* pcLinkText;
};

const DescriptorCase SaDescriptors[] = {
    {"DevFd", "/dev/fd/N", nullptr, nullptr},
    {"ProcSelf", "/proc/self/fd/N", nullptr, nullptr},
    {"ProcOwnNumber", "/proc/PID/fd/N", nullptr, nullptr},
    {"LinkToDevFd", "@/out.txt", "out.txt", "/dev/fd/N"},
    {"ThroughALinkedFolder", "@/fds/N", "fds", "/proc/self/fd"}};

std::string Substitute(std::string strText, const std::string& strFrom, const std::string& strTo) {
    for (std::size_t nAt = strText.find(strFrom); nAt != std::string::npos;
         nAt = strText.find(strFrom, nAt + strTo.size()))
        strText.replace(nAt, strFrom.size(), strTo);
    return strText;
}
} // namespace

class VistaOutputFileDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

// As a shell's "2>> log" leaves it: the output continues the file through the descriptor, and
// the process's other writes to it, before and after, stay.
TEST_P(VistaOutputFileDescriptorTest, WritesThroughTheDescriptorInPlace) {
    TestDirectory oDirectory;
    const std::string strLog = oDirectory.Write("log.txt", "old\n");
    const int nLog = open(strLog.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(nLog, 0) << std::strerror(errno);
    // The folder goes in last: its random name may hold the letters of the other placeholders.
    const auto fnResolve = [&](const char* pcText) {
        return Substitute(Substitute(Substitute(pcText, "N", std::to_string(nLog)), "PID",
                                     std::to_string(getpid())),
                          "@", oDirectory.GetPath());
    };
    const std::string strFile = fnResolve(GetParam().pcOutput);
    if (GetParam().pcLinkName != nullptr)
        std::filesystem::create_symlink(fnResolve(GetParam().pcLinkText),
                                        oDirectory.GetFile(GetParam().pcLinkName));
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor(strFile), nLog);
    struct stat oBefore;
    ASSERT_EQ(stat(strLog.c_str(), &oBefore), 0);
    std::string strError;
    {
        VistaOutputFile oFile;
        ASSERT_TRUE(oFile.Open(strFile, "test file", strError)) << strError;
        oFile.GetStream() << "output\n";
        ASSERT_TRUE(oFile.Commit(strError)) << strError;
        ASSERT_EQ(write(nLog, "after\n", 6), 6);
        oFile.GetStream() << "more\n";
        ASSERT_TRUE(oFile.Close(strError)) << strError;
    }
    EXPECT_EQ(oDirectory.Read("log.txt"), "old\noutput\nafter\nmore\n");
    struct stat oLog;
    ASSERT_EQ(stat(strLog.c_str(), &oLog), 0);
    EXPECT_EQ(oLog.st_ino, oBefore.st_ino) << "the file was replaced";
    // The process's descriptor stays open.
    EXPECT_EQ(write(nLog, "last\n", 5), 5);
    close(nLog);
    EXPECT_EQ(oDirectory.Read("log.txt"), "old\noutput\nafter\nmore\nlast\n");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, VistaOutputFileDescriptorTest,
                         testing::ValuesIn(SaDescriptors), CaseName());

TEST(VistaOutputFileTest, OtherNamesAreNoOwnDescriptor) {
    TestDirectory oDirectory;
    oDirectory.Write("fd/1", "not a descriptor\n");
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor(oDirectory.GetFile("fd/1")), -1);
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor("/proc/1/fd/1"), getpid() == 1 ? 1 : -1);
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor("/dev/null"), -1);
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor("/dev/stdout"), 1);
    EXPECT_EQ(VistaOutputFile::GetOwnDescriptor("/dev/stderr"), 2);
}

// A descriptor that is not open fails as opening its name does; one open only for reading
// cannot be written through.
TEST(VistaOutputFileTest, ADescriptorThatCannotBeWrittenIsRefusedAtOpen) {
    TestDirectory oDirectory;
    const std::string strInput = oDirectory.Write("input.txt", "input\n");
    const int nInput = open(strInput.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nInput, 0) << std::strerror(errno);
    const int nClosed = dup(nInput);
    ASSERT_GE(nClosed, 0) << std::strerror(errno);
    close(nClosed);
    std::string strError;
    VistaOutputFile oFile;
    const std::string strClosed = "/dev/fd/" + std::to_string(nClosed);
    EXPECT_FALSE(oFile.Open(strClosed, "test file", strError));
    EXPECT_EQ(strError, "cannot write test file \"" + strClosed + "\": No such file or directory");
    const std::string strReadOnly = "/proc/self/fd/" + std::to_string(nInput);
    EXPECT_FALSE(oFile.Open(strReadOnly, "test file", strError));
    EXPECT_EQ(strError, "cannot write test file \"" + strReadOnly + "\": Bad file descriptor");
    close(nInput);
    EXPECT_EQ(oDirectory.Read("input.txt"), "input\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"input.txt"});
}

// A FIFO is written in place once a reader is there; without one, Open() waits until a signal
// asks the run to end, and the output then writes nothing.
TEST(VistaOutputFileTest, AFifoIsWrittenInPlaceToItsReader) {
    TestDirectory oDirectory;
    const std::string strFifo = oDirectory.GetFile("fifo");
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0644), 0);
    const int nReader = open(strFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(nReader, 0) << std::strerror(errno);
    std::string strError;
    VistaOutputFile oFile;
    ASSERT_TRUE(oFile.Open(strFifo, "test file", strError)) << strError;
    oFile.GetStream() << "through\n";
    ASSERT_TRUE(oFile.Commit(strError)) << strError;
    char acData[16] = {};
    EXPECT_EQ(read(nReader, acData, sizeof acData), 8);
    EXPECT_STREQ(acData, "through\n");
    // A tellp() is no seek; TIFF's writer, which needs one, fails with the reason.
    EXPECT_EQ(oFile.GetStream().tellp(), std::streampos(-1));
    EXPECT_TRUE(oFile.GetStream().good());
    oFile.GetStream().seekp(0);
    EXPECT_FALSE(oFile.Close(strError));
    EXPECT_EQ(strError, "cannot write test file \"" + strFifo + "\": Illegal seek");
    close(nReader);
    EXPECT_EQ(std::filesystem::status(strFifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"fifo"});
}

namespace {
struct SeekingCase : NamedCase {
    enum eKind { KIND_FILE, KIND_FIFO, KIND_PIPE } eOutput;
    bool bSeeks;
};

const SeekingCase SaSeeking[] = {{"File", SeekingCase::KIND_FILE, true},
                                 {"FifoWithoutAReader", SeekingCase::KIND_FIFO, false},
                                 {"PipeDescriptor", SeekingCase::KIND_PIPE, false}};
} // namespace

class VistaOutputFileSeekingTest : public testing::TestWithParam<SeekingCase> {};

// An output whose writer goes back in it is refused at once where it cannot seek: no reader is
// waited for, and nothing is written.
TEST_P(VistaOutputFileSeekingTest, AnOutputThatMustSeekIsRefusedWhereItCannot) {
    TestDirectory oDirectory;
    std::string strFile = oDirectory.GetFile("shot.tif");
    int anPipe[2] = {-1, -1};
    if (GetParam().eOutput == SeekingCase::KIND_FIFO) {
        ASSERT_EQ(mkfifo(strFile.c_str(), 0644), 0);
    }
    if (GetParam().eOutput == SeekingCase::KIND_PIPE) {
        ASSERT_EQ(pipe2(anPipe, O_CLOEXEC), 0);
        strFile = "/dev/fd/" + std::to_string(anPipe[1]);
    }
    std::string strError;
    VistaOutputFile oFile;
    EXPECT_EQ(oFile.Open(strFile, "screenshot", strError, VistaOutputFile::ACCESS_SEEKING),
              GetParam().bSeeks);
    EXPECT_EQ(strError, GetParam().bSeeks
                            ? ""
                            : "cannot write screenshot \"" + strFile +
                                  "\": it cannot seek (a FIFO, a pipe, a socket or a terminal), "
                                  "and the writer of its format goes back in the file");
    if (GetParam().bSeeks) {
        oFile.GetStream() << "image";
        EXPECT_TRUE(oFile.Commit(strError)) << strError;
        EXPECT_EQ(oDirectory.Read("shot.tif"), "image");
    }
    for (const int nEnd : anPipe)
        if (nEnd >= 0)
            close(nEnd);
    EXPECT_EQ(Names(oDirectory), GetParam().eOutput == SeekingCase::KIND_PIPE
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{"shot.tif"});
}

INSTANTIATE_TEST_SUITE_P(Outputs, VistaOutputFileSeekingTest, testing::ValuesIn(SaSeeking),
                         CaseName());

TEST(VistaOutputFileDeathTest, ASignalEndsTheWaitForAFifosReader) {
    TestDirectory oDirectory;
    const std::string strFifo = oDirectory.GetFile("fifo");
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0644), 0);
    EXPECT_EXIT(
        {
            const VistaSignalWatch oWatch;
            std::raise(SIGTERM);
            std::string strError;
            VistaOutputFile oFile;
            const bool bOpened = oFile.Open(strFifo, "test file", strError);
            oFile.GetStream() << "nowhere\n";
            std::exit(bOpened && oFile.Commit(strError) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(std::filesystem::status(strFifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"fifo"});
}

// Files beyond the limit fail as on a full disk; the reason is the one of the failed write.
TEST(VistaOutputFileDeathTest, AFailedWriteIsReportedWithItsReasonAndReplacesNothing) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.Write("out.txt", "old\n");
    EXPECT_EXIT(std::exit(WriteBeyondTheLimit(strFile)), testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(oDirectory.Read("out.txt"), "old\n");
    EXPECT_EQ(Names(oDirectory), std::vector<std::string>{"out.txt"});
}

// Fatal errors end the process from anywhere: the temporaries go with it.
TEST(VistaOutputFileDeathTest, TemporariesAreRemovedWhenTheProcessExits) {
    TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    EXPECT_EXIT(
        {
            std::string strError;
            // Left open on purpose, as a fatal error leaves it; a global keeps it reachable.
            static VistaOutputFile* pFile = new VistaOutputFile;
            pFile->Open(strFile, "test file", strError);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "^$");
    EXPECT_TRUE(Names(oDirectory).empty());
}
