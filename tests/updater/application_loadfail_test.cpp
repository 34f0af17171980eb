// The application object when main.qml cannot be created: the loop ends at
// once with -1, and no device was scanned.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

#include "ScriptedLogic.h"
#include "updater/UpdaterApplication.h"

// The QML files' resource set, from the application library.
int qInitResources_DeviceUpdaterCommon();
int qCleanupResources_DeviceUpdaterCommon();

namespace {

using qxtest::ScriptedLogic;

TEST(ApplicationTest, MainQmlThatCannotBeCreatedEndsWithMinusOneAndNoScan)
{
    const QString mainQml = ":/com/quorvex/DeviceUpdater/resources/qml/main.qml";
    ASSERT_TRUE(QFile::exists(mainQml));
    qCleanupResources_DeviceUpdaterCommon();
    ASSERT_FALSE(QFile::exists(mainQml));

    auto logic = std::make_unique<ScriptedLogic>();
    ScriptedLogic* seen = logic.get();
    std::vector<std::string> calls;
    logic->onCall = [&calls](const std::string& name) { calls.push_back(name); };

    int argc = 1;
    char name[] = "mr7g2-updater";
    char* argv[] = {name, nullptr};
    const QX::UpdaterMetadata metadata{"Meridan R7 G2", "MR7G2 Updater", "MERIDAN R7 G2 UPDATER", "Copyright",
                                       "4.0.0"};
    auto app = std::make_unique<QX::UpdaterApplication<ScriptedLogic>>(argc, argv, std::move(logic), metadata);
    EXPECT_TRUE(seen->calls.empty());
    const int result = app->exec();
    app.reset();

    EXPECT_EQ(result, -1);
    // No scan: init never ran. The worker is still asked to stop.
    const std::vector<std::string> expected{"applicationCloseRequest", "~ScriptedLogic"};
    EXPECT_EQ(calls, expected);

    qInitResources_DeviceUpdaterCommon();
}

} // namespace
