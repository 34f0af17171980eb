#pragma once
// The build-time texts the application object hands to the controller.
#include <string>

namespace QX {

struct UpdaterMetadata {
    std::string deviceName;
    std::string applicationName;
    std::string applicationTitle;
    std::string copyright;
    std::string programVersion;
};

} // namespace QX
