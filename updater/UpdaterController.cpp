/*
 * Drives the updater's pages. Each call from QML to init or onAction looks at the current page,
 * asks the upgrade logic to connect, switch or update the device, and moves on through changePage.
 * changePage sets the page, lets the matching filler set texts and buttons, and emits
 * stateChanged. An update runs on the logic's worker while the controller polls the shared result
 * integer with its timer. On a written image it reconnects the device and compares the installed
 * and newest revisions. If the device stays away too long it asks QML, and handleReconnectDecision
 * either resumes polling or fails the run.
 */
#include "updater/UpdaterController.h"

namespace {

// Device image paths from the logic are appended to this prefix, and resourceUrl puts it in front
// of file names asked for by QML.
const char* const kResourcePrefix = "qrc:/com/quorvex/DeviceUpdater/resources/";
const char* const kWaitingForReboot = "Update successful, waiting for reboot...";

constexpr int kPollIntervalMs = 500;
// Used only after the user chose to keep waiting; QTimer::start(ms) also sets the interval, so the
// timer keeps 1000 ms for any later start without an argument.
constexpr int kPollIntervalAfterYesMs = 1000;
// A failed poll that finds more than this many failed polls before it asks
// whether to keep waiting: 300 polls at 500 ms, or 5 minutes at 1000 ms after
// a yes (the counter then restarts at 1).
constexpr int kPollsBeforeQuestion = 299;

// Converts with an explicit length, so the text need not end at a NUL and embedded NULs are kept.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Device texts start as "-" until a device has been read, and the first page is set without an
// emit, so QML gets its first stateChanged from init.
UpdaterController::UpdaterController(QX::UpdaterUpgradeLogic& logic, const std::string& deviceName,
                                     const std::string& applicationName, const std::string& applicationTitle,
                                     const std::string& copyright, const std::string& programVersion,
                                     QObject* parent)
    : QObject(parent)
    , logic(logic)
    , deviceName(fromUtf8(deviceName))
    , applicationName(fromUtf8(applicationName))
    , applicationTitle(fromUtf8(applicationTitle))
    , programVersion(fromUtf8(programVersion))
    , copyright(fromUtf8(copyright))
    , newestVersion(QStringLiteral("-"))
    , installedVersion(QStringLiteral("-"))
    , serialNumber(QStringLiteral("-"))
    , infoType(QStringLiteral("info"))
    , actionButtonVisible(true)
    , quitButtonText(QStringLiteral("QUIT"))
    , quitButtonVisible(true)
    , progressVisible(false)
    , page(Page_no_device_connected)
    , updateResult(0)
    , reconnectPolls(0)
    , awaitingReconnectDecision(false)
    , pollTimer(new QTimer(this))
{
    pollTimer->setInterval(kPollIntervalMs);
    // The timer only drives timerTick; it is started by goToUpdating or handleReconnectDecision,
    // never here.
    connect(pollTimer, &QTimer::timeout, this, &UpdaterController::timerTick);
}

// The timer goes with us as our child; the worker is the application's to stop.
UpdaterController::~UpdaterController() = default;

// Fixed credit lines, read once by QML as CONSTANT properties; the fifth line is empty.
QString UpdaterController::getContributorsLine1() const
{
    return QStringLiteral("Anja Telford, Bruno Keszler, Carmen Oyelaran, Dmitri Vaal,");
}

QString UpdaterController::getContributorsLine2() const
{
    return QStringLiteral("Elif Sandor, Farid Lumbe, Greta Nyholm, Hugo Pettersen,");
}

QString UpdaterController::getContributorsLine3() const
{
    return QStringLiteral("Ines Marcovic, Jonas Ebbeling, Kaito Renwick, Lucia Drabant,");
}

QString UpdaterController::getContributorsLine4() const
{
    return QStringLiteral("Milo Achterberg, Nadia Follensby, Oren Quayle");
}

QString UpdaterController::getContributorsLine5() const
{
    return QString();
}

// Plain concatenation: "a.png" gives the prefix followed by "a.png"; the name is not checked.
QString UpdaterController::resourceUrl(const QString& fileName) const
{
    return QLatin1String(kResourcePrefix) + fileName;
}

// ---- pages

void UpdaterController::fillInfoPanel(const char* kind, const QString& text)
{
    // The kinds passed in this file are "info", "success" and "failure".
    infoType = QLatin1String(kind);
    infoText = text;
    emit stateChanged();
}

void UpdaterController::showPageNoDeviceConnected()
{
    fillInfoPanel("info", QStringLiteral("Please connect your %1 and click RESCAN.").arg(deviceName));
    actionButtonText = QStringLiteral("RESCAN");
    actionButtonVisible = true;
    quitButtonText = QStringLiteral("QUIT");
    quitButtonVisible = true;
    progressVisible = false;
    // Takes the logic's current view of the device without emitting; the emit at the end of
    // changePage publishes it.
    refreshFirmwareAndSerialFromDevice();
}

void UpdaterController::showPageNoUpdateAvailable()
{
    fillInfoPanel("success", QStringLiteral("Currently there is no newer firmware for your %1.").arg(deviceName));
    actionButtonVisible = false;
    quitButtonText = QStringLiteral("QUIT");
    quitButtonVisible = true;
    progressVisible = false;
}

void UpdaterController::showPageUpdateAvailable()
{
    fillInfoPanel("info", QStringLiteral("A firmware update is available for your %1. To update the firmware now, "
                                         "click UPDATE. To update the firmware later, click QUIT.")
                              .arg(deviceName));
    actionButtonText = QStringLiteral("UPDATE");
    actionButtonVisible = true;
    quitButtonText = QStringLiteral("QUIT");
    quitButtonVisible = true;
    progressVisible = false;
}

void UpdaterController::showPageUpdating()
{
    fillInfoPanel("info", QStringLiteral("Please stand by while your %1 is being updated and do not disconnect it "
                                         "from USB.")
                              .arg(deviceName));
    actionButtonVisible = false;
    quitButtonVisible = false;
    progressVisible = true;
    // Clearing the result here keeps a non-zero code from an earlier run from ending the new poll
    // at its first tick.
    updateResult.store(0, std::memory_order_relaxed);
    reconnectPolls = 0;
}

void UpdaterController::showPageNoUpdateMode()
{
    fillInfoPanel("failure", QStringLiteral("Your %1 failed to boot into firmware update mode and could not be "
                                            "properly updated. To boot your %1 into firmware update mode, please "
                                            "power-cycle it and click RETRY.")
                                 .arg(deviceName));
    actionButtonText = QStringLiteral("RETRY");
    actionButtonVisible = true;
    quitButtonText = QStringLiteral("QUIT");
    quitButtonVisible = true;
    progressVisible = false;
}

void UpdaterController::showPageUpdateSuccessful()
{
    fillInfoPanel("success", QStringLiteral("The firmware of your %1 was successfully updated.").arg(deviceName));
    actionButtonVisible = false;
    quitButtonText = QStringLiteral("FINISH");
    quitButtonVisible = true;
    progressVisible = false;
}

void UpdaterController::showPageUpdateFailed()
{
    // The error number is the worker's code read with acquire, e.g. "error -1" when performUpdate
    // found no device in update mode, or "error 1" when the device came back with a wrong
    // revision.
    const QString text =
        QStringLiteral("An error occurred while updating your %1 (error %2). Please disconnect the %1, unpower it "
                       "and quit the %3. Then reconnect the %1, restart %3 and try performing the update again. "
                       "Alternatively contact the QX Technical Support.")
            .arg(deviceName)
            .arg(updateResult.load(std::memory_order_acquire))
            .arg(applicationName);
    fillInfoPanel("failure", text);
    actionButtonVisible = false;
    quitButtonText = QStringLiteral("QUIT");
    quitButtonVisible = true;
    progressVisible = false;
}

void UpdaterController::showPage(Page newPage)
{
    // Public entry that takes the same path as every other page change.
    changePage(newPage);
}

void UpdaterController::changePage(Page newPage)
{
    // The page is set before the filler runs, so the filler and QML both see the new page.
    page = newPage;
    switch (newPage) {
    case Page_no_device_connected: showPageNoDeviceConnected(); break;
    case Page_no_update_available: showPageNoUpdateAvailable(); break;
    case Page_update_available: showPageUpdateAvailable(); break;
    case Page_updating: showPageUpdating(); break;
    case Page_no_update_mode: showPageNoUpdateMode(); break;
    case Page_update_successful: showPageUpdateSuccessful(); break;
    case Page_update_failed: showPageUpdateFailed(); break;
    }
    // Second emit: the fillers emit before setting their buttons, and this one publishes the
    // finished page.
    emit stateChanged();
}

void UpdaterController::setInfoPanelInfo(const QString& text)
{
    fillInfoPanel("info", text);
}

// Does not emit; callers rely on a later stateChanged.
void UpdaterController::refreshFirmwareAndSerialFromDevice()
{
    const QX::DeviceInfo info = logic.getDeviceInfo();
    newestVersion = fromUtf8(info.newestVersion);
    installedVersion = fromUtf8(info.installedVersion);
    serialNumber = fromUtf8(info.serialNumber);
    deviceImageUrl = QLatin1String(kResourcePrefix) + fromUtf8(info.deviceImagePath);
    deviceTroubleshootingUrl = fromUtf8(info.troubleshootingUrl);
}

// Emits at once, so QML shows the versions before the page change that follows in onAction and
// timerTick.
void UpdaterController::showFirmwareRevisionsAndSerialNumber(const std::string& installed, const std::string& newest,
                                                             const std::string& serial)
{
    installedVersion = fromUtf8(installed);
    newestVersion = fromUtf8(newest);
    serialNumber = fromUtf8(serial);
    emit stateChanged();
}

// ---- actions and polling

void UpdaterController::init()
{
    // Sets the first page, then tries one scan at once, so a device already plugged in skips the
    // RESCAN click; without a device the page stays.
    changePage(Page_no_device_connected);
    onAction();
}

void UpdaterController::goToUpdating()
{
    // The page changes first, so Updating is shown even when performUpdate fails at once and the
    // failed page follows.
    changePage(Page_updating);

    updateResult.store(0, std::memory_order_relaxed);
    reconnectPolls = 0;
    // performUpdate writes updateResult (0 on start, -1 when it refuses). While it reads 0 the
    // controller leaves the device to the worker and only the timer looks at the integer.
    if (logic.performUpdate(updateResult)) {
        pollTimer->start();
        return;
    }
    changePage(Page_update_failed);
}

void UpdaterController::onAction()
{
    switch (static_cast<Page>(page)) {
    case Page_no_device_connected: {
        // RESCAN: a failed scan leaves the page and its texts unchanged.
        if (!logic.connectInNormalMode())
            return;
        const QX::DeviceInfo info = logic.getDeviceInfo();
        showFirmwareRevisionsAndSerialNumber(info.installedVersion, info.newestVersion, info.serialNumber);
        deviceImageUrl = QLatin1String(kResourcePrefix) + fromUtf8(info.deviceImagePath);
        deviceTroubleshootingUrl = fromUtf8(info.troubleshootingUrl);
        // The logic's updateAvailable chooses the page.
        showPage(info.updateAvailable ? Page_update_available : Page_no_update_available);
        return;
    }
    case Page_update_available:
        // UPDATE: switch the device into update mode, then start; a failed switch shows the RETRY
        // page.
        if (logic.resetIntoUpdateMode())
            goToUpdating();
        else
            changePage(Page_no_update_mode);
        return;
    case Page_updating:
        // Only reached from QML by mistake (the action button is hidden here):
        // a second run beside the running one must not start.
        if (pollTimer->isActive() || awaitingReconnectDecision)
            return;
        goToUpdating();
        return;
    case Page_no_update_mode:
        // RETRY: first look for the device already in update mode, otherwise scan in normal mode
        // and switch. When the scan or the switch fails the page stays, so RETRY can be clicked
        // again.
        if (logic.connectInUpdateMode()) {
            goToUpdating();
            return;
        }
        if (!logic.connectInNormalMode())
            return;
        if (logic.resetIntoUpdateMode())
            goToUpdating();
        return;
    // Pages without an action button: nothing to do.
    case Page_no_update_available:
    case Page_update_successful:
    case Page_update_failed:
        return;
    }
}

void UpdaterController::onQuit()
{
    // Quit is ignored on Updating, where its button is hidden, so the GUI cannot end the program
    // while the worker runs.
    if (page != Page_updating)
        emit quitRequested();
}

void UpdaterController::timerTick()
{
    // Stops a timer left running after the page changed elsewhere.
    if (page != Page_updating) {
        pollTimer->stop();
        return;
    }
    // Acquire: a non-zero result also hands the device back from the worker.
    const std::int32_t result = updateResult.load(std::memory_order_acquire);
    // 0 means the worker still runs; keep polling.
    if (result == 0)
        return;
    // A positive code means the image was written and the device sent back to application mode. It
    // counts as success only once the device reconnects with the newest revision.
    if (result > 0) {
        if (!logic.connectInNormalMode()) {
            // Starting from 0, failed polls 1 to 300 each increment the counter, and the 301st
            // finds 300 > 299 and asks, about 150 s at 500 ms.
            if (reconnectPolls > kPollsBeforeQuestion) {
                pollTimer->stop();
                awaitingReconnectDecision = true;
                emit requestReconnectDecision();
                return;
            }
            // Only the first failed reconnect sets the waiting text; after a yes the counter
            // restarts at 1, so the text is not set again.
            if (reconnectPolls == 0)
                setInfoPanelInfo(QLatin1String(kWaitingForReboot));
            ++reconnectPolls;
            return;
        }
        const QX::DeviceInfo info = logic.getDeviceInfo();
        showFirmwareRevisionsAndSerialNumber(info.installedVersion, info.newestVersion, info.serialNumber);
        // Compares the formatted revision strings. When they differ the timer stops and the failed
        // page shows error 1.
        if (info.installedVersion == info.newestVersion) {
            pollTimer->stop();
            changePage(Page_update_successful);
            return;
        }
    }
    // Negative codes end here, as does a reconnect with a different revision.
    pollTimer->stop();
    changePage(Page_update_failed);
}

void UpdaterController::handleReconnectDecision(bool yes)
{
    // Ignores answers when no question is open, e.g. a second click on the same dialog.
    if (!awaitingReconnectDecision)
        return;
    awaitingReconnectDecision = false;
    if (yes) {
        // With the counter at 1, the 300th failed poll after a yes finds 300 > 299 and asks again,
        // about 5 minutes at 1000 ms.
        reconnectPolls = 1;
        pollTimer->start(kPollIntervalAfterYesMs);
        return;
    }
    // A no ends the run as failed, showing the worker's positive code.
    pollTimer->stop();
    changePage(Page_update_failed);
}
