/*
 * Implements the fixture's helpers. The suite creates the harness's application once. Each test
 * opens a window over fresh logic and reads, checks and clicks QML items found by object name.
 * Tear-down closes the window before the bus is emptied.
 */
#include "E2ESupport.h"

#include <QTest>

namespace e2e {

QString textOf(QObject* object)
{
    // A null object gives a readable marker in failure messages.
    return object ? object->property("text").toString() : QStringLiteral("<missing>");
}

void UpdaterE2ETest::SetUpTestSuite()
{
    qxtest::UpdaterWindowHarness::application();
}

void UpdaterE2ETest::TearDown()
{
    // closeWindow checks logic first, so tests that never opened a window pass through here too.
    closeWindow();
    VirtualBusTest::TearDown();
}

void UpdaterE2ETest::openWindow()
{
    logic = std::make_unique<QX::MR7G2UpdaterUpgradeLogicQt>();
    ui = std::make_unique<qxtest::UpdaterWindowHarness>(*logic);
    // A failed ASSERT returns only from this void helper; the caller goes on unless it checks for
    // fatal failures.
    ASSERT_NE(ui->window(), nullptr) << "main.qml did not load";
}

void UpdaterE2ETest::closeWindow()
{
    // ui is reset before logic because the harness was built over *logic.
    if (logic)
        logic->applicationCloseRequest();
    ui.reset();
    logic.reset();
}

QString UpdaterE2ETest::text(const char* objectName) const
{
    return textOf(ui->object(QString::fromLatin1(objectName)));
}

bool UpdaterE2ETest::shows(const char* objectName) const
{
    QQuickItem* item = ui->item(QString::fromLatin1(objectName));
    return item && item->isVisible();
}

void UpdaterE2ETest::click(const char* objectName)
{
    QQuickItem* item = ui->item(QString::fromLatin1(objectName));
    ASSERT_NE(item, nullptr) << objectName;
    ASSERT_TRUE(item->isVisible()) << objectName << " is hidden";
    // The button's handler runs inside the release event; no events are
    // processed afterwards, so the polling timer cannot move the page on
    // before the caller has looked at it.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

bool UpdaterE2ETest::waitForPage(UpdaterController::Page expected, std::chrono::milliseconds limit)
{
    // qWaitFor processes events between checks and returns true as soon as the page matches. The
    // limit is narrowed to int milliseconds.
    return QTest::qWaitFor([&] { return page() == expected; }, static_cast<int>(limit.count()));
}

} // namespace e2e
