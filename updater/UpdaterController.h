/*
 * Declares the QML side of the controller: constant texts from the metadata, device and page
 * values that QML re-reads on the single stateChanged signal, the invokable actions, and the
 * signals asking QML to quit or to answer the reconnect question. Besides the displayed values,
 * its state is the page number, the poll counter, the open-question flag and the result integer
 * shared with the update worker.
 */
#pragma once
// The one object through which the QML window sees the updater: every text,
// flag and number it shows, the methods it calls and the page state machine.
// It reaches the device only through the upgrade logic it is given.
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <string>

#include "updater/UpdaterUpgradeLogic.h"

class UpdaterController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationTitle READ getApplicationTitle CONSTANT)
    Q_PROPERTY(QString applicationName READ getApplicationName CONSTANT)
    Q_PROPERTY(QString deviceName READ getDeviceName CONSTANT)
    Q_PROPERTY(QString programVersion READ getProgramVersion CONSTANT)
    Q_PROPERTY(QString copyright READ getCopyright CONSTANT)
    Q_PROPERTY(QString newestVersion READ getNewestVersion NOTIFY stateChanged)
    Q_PROPERTY(QString installedVersion READ getInstalledVersion NOTIFY stateChanged)
    Q_PROPERTY(QString serialNumber READ getSerialNumber NOTIFY stateChanged)
    Q_PROPERTY(QString deviceImageUrl READ getDeviceImageUrl NOTIFY stateChanged)
    Q_PROPERTY(QString deviceTroubleshootingUrl READ getDeviceTroubleshootingUrl NOTIFY stateChanged)
    Q_PROPERTY(QString infoType READ getInfoType NOTIFY stateChanged)
    Q_PROPERTY(QString infoText READ getInfoText NOTIFY stateChanged)
    Q_PROPERTY(QString actionButtonText READ getActionButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool actionButtonVisible READ getActionButtonVisible NOTIFY stateChanged)
    Q_PROPERTY(QString quitButtonText READ getQuitButtonText NOTIFY stateChanged)
    Q_PROPERTY(bool quitButtonVisible READ getQuitButtonVisible NOTIFY stateChanged)
    Q_PROPERTY(bool progressVisible READ getProgressVisible NOTIFY stateChanged)
    Q_PROPERTY(QString contributorsLine1 READ getContributorsLine1 CONSTANT)
    Q_PROPERTY(QString contributorsLine2 READ getContributorsLine2 CONSTANT)
    Q_PROPERTY(QString contributorsLine3 READ getContributorsLine3 CONSTANT)
    Q_PROPERTY(QString contributorsLine4 READ getContributorsLine4 CONSTANT)
    Q_PROPERTY(QString contributorsLine5 READ getContributorsLine5 CONSTANT)
    Q_PROPERTY(int page READ getPage NOTIFY stateChanged)

public:
    // page is exposed to QML as a plain int, so QML sees these numbers; Q_ENUM lets it use the
    // names as well.
    enum Page {
        Page_no_device_connected = 0,
        Page_no_update_available = 1,
        Page_update_available = 2,
        Page_updating = 3,
        Page_no_update_mode = 4,
        Page_update_successful = 5,
        Page_update_failed = 6,
    };
    Q_ENUM(Page)

    UpdaterController(QX::UpdaterUpgradeLogic& logic, const std::string& deviceName,
                      const std::string& applicationName, const std::string& applicationTitle,
                      const std::string& copyright, const std::string& programVersion,
                      QObject* parent = nullptr);
    ~UpdaterController() override;

    QString getApplicationTitle() const { return applicationTitle; }
    QString getApplicationName() const { return applicationName; }
    QString getDeviceName() const { return deviceName; }
    QString getProgramVersion() const { return programVersion; }
    QString getCopyright() const { return copyright; }
    QString getNewestVersion() const { return newestVersion; }
    QString getInstalledVersion() const { return installedVersion; }
    QString getSerialNumber() const { return serialNumber; }
    QString getDeviceImageUrl() const { return deviceImageUrl; }
    QString getDeviceTroubleshootingUrl() const { return deviceTroubleshootingUrl; }
    QString getInfoType() const { return infoType; }
    QString getInfoText() const { return infoText; }
    QString getActionButtonText() const { return actionButtonText; }
    bool getActionButtonVisible() const { return actionButtonVisible; }
    QString getQuitButtonText() const { return quitButtonText; }
    bool getQuitButtonVisible() const { return quitButtonVisible; }
    bool getProgressVisible() const { return progressVisible; }
    QString getContributorsLine1() const;
    QString getContributorsLine2() const;
    QString getContributorsLine3() const;
    QString getContributorsLine4() const;
    QString getContributorsLine5() const;
    // Only Page values are ever stored; onAction casts the int back.
    int getPage() const { return page; }

    // Meant to be called once when QML is ready; it emits the first stateChanged.
    Q_INVOKABLE void init();
    // Handler of the action button; what it does depends on the current page.
    Q_INVOKABLE void onAction();
    Q_INVOKABLE void onQuit();
    // Also the timer's slot; outside Updating it only stops the timer.
    Q_INVOKABLE void timerTick();
    // Answer to requestReconnectDecision; calls without an open question are ignored.
    Q_INVOKABLE void handleReconnectDecision(bool yes);
    Q_INVOKABLE QString resourceUrl(const QString& fileName) const;

    void showPage(Page newPage);
    void setInfoPanelInfo(const QString& text);
    void showPageNoDeviceConnected();
    void showPageNoUpdateAvailable();
    void showPageUpdateAvailable();
    void showPageUpdating();
    void showPageNoUpdateMode();
    void showPageUpdateSuccessful();
    void showPageUpdateFailed();
    // Copies the logic's device info without emitting.
    void refreshFirmwareAndSerialFromDevice();
    void showFirmwareRevisionsAndSerialNumber(const std::string& installed, const std::string& newest,
                                              const std::string& serial);

signals:
    // One notifier for every changing property: each emit makes QML re-read all of them.
    void stateChanged();
    // Emitted with the timer stopped; the run waits until handleReconnectDecision is called.
    void requestReconnectDecision();
    // Emitted by onQuit on every page except Updating.
    void quitRequested();

private:
    // Sets the page, fills it and tells QML; the page fillers alone emit only
    // once, before their buttons are set, so every page change ends here.
    void changePage(Page newPage);
    void goToUpdating();
    void fillInfoPanel(const char* kind, const QString& text);

    // Must outlive the controller; the application object declares the logic first, so it is
    // destroyed after the controller.
    QX::UpdaterUpgradeLogic& logic;
    QString deviceName;
    QString applicationName;
    QString applicationTitle;
    QString programVersion;
    QString copyright;
    QString newestVersion;
    QString installedVersion;
    QString serialNumber;
    QString deviceImageUrl;
    QString deviceTroubleshootingUrl;
    QString infoType;
    QString infoText;
    QString actionButtonText;
    bool actionButtonVisible;
    QString quitButtonText;
    bool quitButtonVisible;
    bool progressVisible;
    // Holds a Page value, kept as an int for the property.
    int page;
    // Written once by the update worker as its last step (release), read on
    // every poll (acquire). The only datum shared with the worker.
    std::atomic<std::int32_t> updateResult;
    // Failed reconnect attempts since the image was written; 0 means none yet, which is when the
    // waiting text is shown.
    int reconnectPolls;
    // True from requestReconnectDecision until its answer; onAction also refuses to start a run
    // while it is set.
    bool awaitingReconnectDecision;
    // Owned through the QObject parent; runs only while a result is awaited.
    QTimer* pollTimer;
};
