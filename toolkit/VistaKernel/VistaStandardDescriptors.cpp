#include <VistaKernel/VistaStandardDescriptors.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool SabWasClosed[3] = {false, false, false};
} // namespace

VistaStandardDescriptors::VistaStandardDescriptors() {
    for (int nDescriptor = 0; nDescriptor < 3; ++nDescriptor) {
        if (fcntl(nDescriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number, which is this one: the lower ones are open by now.
        const int nPlaceholder =
            open("/dev/null", nDescriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        SabWasClosed[nDescriptor] = true;
        if (nPlaceholder >= 0 && nPlaceholder != nDescriptor)
            close(nPlaceholder);
    }
}

bool VistaStandardDescriptors::GetWasClosed(int nDescriptor) {
    return nDescriptor >= 0 && nDescriptor < 3 && SabWasClosed[nDescriptor];
}
