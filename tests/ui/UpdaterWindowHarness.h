#pragma once
// Builds the updater's window the way the application object does (type
// registration, context property "controller", the real main.qml from the
// compiled-in resources) over a real controller and a logic of the test's
// choosing, without running the application's event loop. Lets a test read
// items by objectName, click them and save screenshots.
//
// The window's completion handler calls controller.init(), so script the
// logic's first scan before constructing the harness.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

#include "updater/UpdaterController.h"
#include "updater/UpdaterUpgradeLogic.h"

namespace qxtest {

class UpdaterWindowHarness {
public:
    // The one GUI application object of the test process, made on first use.
    static QGuiApplication& application();

    explicit UpdaterWindowHarness(QX::UpdaterUpgradeLogic& logic);
    ~UpdaterWindowHarness();

    UpdaterController& controller() { return *m_controller; }
    QQmlApplicationEngine& engine() { return *m_engine; }
    // Null when main.qml could not be created.
    QQuickWindow* window() const { return m_window; }

    // Any object of the window's tree (items, popups, menu items) by objectName.
    QObject* object(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;
    // Buttons inside a dialog's button box, found by their text.
    QQuickItem* buttonWithText(QObject* root, const QString& text) const;

    // Lets bindings, polish and layouts settle and a frame be rendered.
    void settle() const;
    // Presses and releases the left mouse button over the centre of the item.
    void click(QQuickItem* item) const;
    // Saves the window's current frame as <build>/tests/ui/screenshots/<name>.png
    // and returns the file's path (empty when the grab failed).
    QString saveScreenshot(const QString& name) const;

private:
    std::unique_ptr<UpdaterController> m_controller;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace qxtest
