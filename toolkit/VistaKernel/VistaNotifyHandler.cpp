/*
 * Passes the message on unchanged, whatever its severity, adding no newline.
 */
#include <VistaKernel/VistaNotifyHandler.h>

#include <cstdio>

void VistaNotifyHandler::notify(osg::NotifySeverity, const char* pMessage) {
    std::fputs(pMessage, stderr);
}
