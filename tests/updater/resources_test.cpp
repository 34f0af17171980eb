// The compiled-in resource sets are there before main, with the module
// description in its order and the pictures at their sizes.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace {

// The test calls no qInitResources function, so these paths exist only if the resource sets
// registered themselves when the program loaded.
TEST(ResourcesTest, EveryResourceIsRegisteredBeforeMain)
{
    const char* paths[] = {
        ":/com/quorvex/DeviceUpdater/resources/MR7G2/pictures/device.png",
        ":/com/quorvex/DeviceUpdater/qmldir",
        ":/com/quorvex/DeviceUpdater/resources/qml/main.qml",
        ":/com/quorvex/DeviceUpdater/resources/qml/AboutDialog.qml",
        ":/com/quorvex/DeviceUpdater/resources/qml/UpdaterDialog.qml",
        ":/com/quorvex/DeviceUpdater/resources/FirmwareUpdater/skin/pictures/Logo_QX.png",
        ":/com/quorvex/DeviceUpdater/resources/DeviceUpdater.ico",
    };
    // Each missing path is reported on its own instead of stopping at the first.
    for (const char* path : paths)
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
}

TEST(ResourcesTest, ModuleDescriptionLinesInOrder)
{
    QFile qmldir(":/com/quorvex/DeviceUpdater/qmldir");
    ASSERT_TRUE(qmldir.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty entry after the final newline and any blank lines, so only
    // content lines are compared.
    const QStringList lines = QString::fromUtf8(qmldir.readAll()).split('\n', Qt::SkipEmptyParts);
    const QStringList expected{
        "module DeviceUpdater",
        "linktarget DeviceUpdaterCommonplugin",
        "optional plugin DeviceUpdaterCommonplugin",
        "classname DeviceUpdaterPlugin",
        "typeinfo DeviceUpdaterCommon.qmltypes",
        "prefer :/com/quorvex/DeviceUpdater/",
        "AboutDialog 1.0 resources/qml/AboutDialog.qml",
        "UpdaterDialog 1.0 resources/qml/UpdaterDialog.qml",
    };
    // QStringList equality compares element by element, so a reordered line fails as surely as a
    // changed one.
    EXPECT_EQ(lines, expected);
}

TEST(ResourcesTest, PicturesAndIconHaveTheirSizes)
{
    // QImage decodes the PNG straight from its qrc path; the sizes are in pixels.
    const QImage logo(":/com/quorvex/DeviceUpdater/resources/FirmwareUpdater/skin/pictures/Logo_QX.png");
    EXPECT_EQ(logo.size(), QSize(29, 21));
    EXPECT_TRUE(logo.hasAlphaChannel());
    const QImage device(":/com/quorvex/DeviceUpdater/resources/MR7G2/pictures/device.png");
    EXPECT_EQ(device.size(), QSize(92, 72));
    EXPECT_TRUE(device.hasAlphaChannel());
    QFile icon(":/com/quorvex/DeviceUpdater/resources/DeviceUpdater.ico");
    // The icon is checked only by its byte count, 180556 bytes, not decoded as an image.
    EXPECT_EQ(icon.size(), 180556);
}

} // namespace
