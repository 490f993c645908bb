#pragma once

#include <osg/Notify>

// Sends every OpenSceneGraph message to standard error. OpenSceneGraph's own handler writes its
// notices to standard output, where they would mix with a trace written there.
class VistaNotifyHandler : public osg::NotifyHandler {
public:
    void notify(osg::NotifySeverity eSeverity, const char* pMessage) override;
};
