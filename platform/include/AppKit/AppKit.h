#pragma once
// The part of AppKit the system uses: the shared workspace and its
// notifications about volumes.
//
//   NSWorkspace   +sharedWorkspace -notificationCenter
//
// The workspace's notification centre posts the two notifications below, with
// the shared workspace as their object and the volume's path under the key
// "NSDevicePath" of their userInfo.
#include <Foundation/Foundation.h>

extern "C" {

// Notification names (NSString objects). Set before any initialiser of the
// system runs and constant from then on.
extern id NSWorkspaceDidMountNotification;
extern id NSWorkspaceDidUnmountNotification;

} // extern "C"
