// Entry point of the updater: the logic, the build-time texts, the application
// object, the event loop.
#include <memory>

#include "updater/UpdaterApplication.h"
#include "updater/UpdaterMetadata.h"

// The device-specific logic this build runs.
#include "updater/mr7g2/MR7G2UpdaterUpgradeLogicQt.h"
using UpgradeLogic = QX::MR7G2UpdaterUpgradeLogicQt;

int main(int argc, char* argv[])
{
    auto logic = std::make_unique<UpgradeLogic>();

    auto metadata = std::make_unique<QX::UpdaterMetadata>(QX::UpdaterMetadata{
        "Meridan R7 G2",
        "MR7G2 Updater",
        "MERIDAN R7 G2 UPDATER",
        "Copyright \u00a9 2016-2026",
        "4.0.0",
    });

    auto application = std::make_unique<QX::UpdaterApplication<UpgradeLogic>>(argc, argv, std::move(logic), *metadata);
    metadata.reset();

    const int result = application->exec();

    // Controller, then logic, then the GUI application object.
    application.reset();
    return result;
}
