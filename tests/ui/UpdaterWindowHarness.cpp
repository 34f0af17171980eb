/*
 * Builds the updater's QML window for tests and lets them drive it. The constructor makes sure a
 * GUI application exists, creates the controller over the test's logic, registers the controller
 * type for its enums, exposes the controller as the "controller" context property and loads
 * main.qml from resources. Only a root object that is a QQuickWindow is kept, and object and item
 * return null without it. settle pumps events between steps, and click and saveScreenshot call it
 * so bindings and layouts are current. Destruction tears down the engine before the controller.
 */
#include "UpdaterWindowHarness.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QTest>
#include <QUrl>
#include <QtQml>

#ifndef QX_SCREENSHOT_DIR
#define QX_SCREENSHOT_DIR "screenshots"
#endif

namespace qxtest {

QGuiApplication& UpdaterWindowHarness::application()
{
    // An existing instance is reused, so several harnesses in one process share one application
    // object.
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return *existing;
    // argc and argv are static because QGuiApplication keeps references to them for its whole
    // life.
    static int argc = 1;
    static char name[] = "updater-ui-test";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends, like the application's own.
    return *new QGuiApplication(argc, argv);
}

UpdaterWindowHarness::UpdaterWindowHarness(QX::UpdaterUpgradeLogic& logic)
{
    // The application must exist before any QML engine or window is made.
    application();
    m_controller = std::make_unique<UpdaterController>(logic, "Meridan R7 G2", "MR7G2 Updater",
                                                       "MERIDAN R7 G2 UPDATER", "Copyright \u00a9 2016-2026",
                                                       "4.0.0");
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Registration comes before the load so main.qml can import the module; QML may read the
    // type's enums but cannot create it.
    qmlRegisterUncreatableType<UpdaterController>("QX.DeviceUpdater", 1, 0, "UpdaterController",
                                                  QStringLiteral("Enums only"));
    // Set before the load, so the window's completion handler already finds the property when it
    // runs during load().
    m_engine->rootContext()->setContextProperty(QStringLiteral("controller"), m_controller.get());
    m_engine->load(QUrl(QStringLiteral("qrc:/com/quorvex/DeviceUpdater/resources/qml/main.qml"), QUrl::TolerantMode));
    if (!m_engine->rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    // Waiting for exposure and then settling gives the first frame and layout before the
    // constructor returns.
    if (m_window) {
        (void)QTest::qWaitForWindowExposed(m_window);
        settle();
    }
}

// The QML objects go before the controller they read, as in the application.
UpdaterWindowHarness::~UpdaterWindowHarness()
{
    m_engine.reset();
    m_controller.reset();
}

QObject* UpdaterWindowHarness::object(const QString& objectName) const
{
    if (!m_window)
        return nullptr;
    // The root window is not its own child, so findChild alone would never find it by name.
    if (m_window->objectName() == objectName)
        return m_window;
    return m_window->findChild<QObject*>(objectName);
}

QQuickItem* UpdaterWindowHarness::item(const QString& objectName) const
{
    return qobject_cast<QQuickItem*>(object(objectName));
}

QQuickItem* UpdaterWindowHarness::buttonWithText(QObject* root, const QString& text) const
{
    if (!root)
        return nullptr;
    for (QQuickItem* candidate : root->findChildren<QQuickItem*>()) {
        // Matches on the class name through inherits, so any button type derived from it counts;
        // the first child in findChildren order whose text property equals the text wins.
        if (candidate->inherits("QQuickAbstractButton") && candidate->property("text").toString() == text)
            return candidate;
    }
    return nullptr;
}

void UpdaterWindowHarness::settle() const
{
    // Five rounds of event processing, update requests and 10 ms waits, so at least 50 ms pass.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        if (m_window)
            m_window->requestUpdate();
        QTest::qWait(10);
    }
}

void UpdaterWindowHarness::click(QQuickItem* item) const
{
    // The item's centre in scene coordinates, which are the window's coordinates for the click.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

QString UpdaterWindowHarness::saveScreenshot(const QString& name) const
{
    settle();
    const QImage image = m_window->grabWindow();
    if (image.isNull())
        return QString();
    // mkpath succeeds when the folder already exists; a relative QX_SCREENSHOT_DIR resolves
    // against the working directory.
    QDir().mkpath(QStringLiteral(QX_SCREENSHOT_DIR));
    const QString path = QStringLiteral(QX_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    // An empty string both when the grab is null and when saving fails, so callers only check for
    // emptiness.
    return image.save(path) ? path : QString();
}

} // namespace qxtest
