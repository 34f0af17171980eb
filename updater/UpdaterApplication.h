#pragma once
// The GUI application object: owns the upgrade logic and the one controller,
// publishes the controller to QML, runs the event loop and stops the update
// worker once the loop has ended.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QUrl>
#include <QtQml>

#include <memory>

#include "updater/UpdaterController.h"
#include "updater/UpdaterMetadata.h"

namespace QX {

template <typename T>
class UpdaterApplication : public QGuiApplication {
public:
    UpdaterApplication(int& argc, char** argv, std::unique_ptr<T> logic, const UpdaterMetadata& metadata)
        : QGuiApplication(argc, argv)
        , logic(std::move(logic))
        , controller(*this->logic, metadata.deviceName, metadata.applicationName, metadata.applicationTitle,
                     metadata.copyright, metadata.programVersion, nullptr)
    {
    }

    // Declared after the logic, the controller goes first; both after the
    // worker has been stopped in exec.
    ~UpdaterApplication() override = default;

    int exec()
    {
        auto engine = std::make_unique<QQmlApplicationEngine>();
        qmlRegisterUncreatableType<UpdaterController>("QX.DeviceUpdater", 1, 0, "UpdaterController",
                                                      QStringLiteral("Enums only"));
        engine->rootContext()->setContextProperty(QStringLiteral("controller"), &controller);

        auto url = std::make_unique<QUrl>(QStringLiteral("qrc:/com/quorvex/DeviceUpdater/resources/qml/main.qml"),
                                          QUrl::TolerantMode);
        // Queued: a load failure is reported from inside load(), before the
        // loop runs; the exit request must reach the loop itself.
        QObject::connect(
            engine.get(), &QQmlApplicationEngine::objectCreated, this,
            [mainUrl = *url](QObject* object, const QUrl& objectUrl) {
                if (!object && objectUrl == mainUrl)
                    QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);
        engine->load(*url);

        const int result = QGuiApplication::exec();

        // The worker writes the controller's result and drives the logic's
        // device: it must have ended before either is destroyed.
        logic->applicationCloseRequest();

        url.reset();
        engine.reset();
        return result;
    }

private:
    std::unique_ptr<T> logic;
    UpdaterController controller;
};

} // namespace QX
