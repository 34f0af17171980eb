// The window as a person sees it: the real main.qml over the real controller
// and a scripted logic, offscreen. Each page is saved as a screenshot under
// the build folder (tests/ui/screenshots).
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QQuickItem>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ScriptedLogic.h"
#include "UpdaterWindowHarness.h"

namespace {

using qxtest::ScriptedLogic;
using qxtest::UpdaterWindowHarness;

QString text(QObject* object)
{
    // The helpers return "<missing>" or an invalid QColor for a null object, so a missing item
    // fails its comparison instead of crashing.
    return object ? object->property("text").toString() : QStringLiteral("<missing>");
}

QColor colour(QObject* object, const char* name)
{
    return object ? object->property(name).value<QColor>() : QColor();
}

QColor borderColour(QObject* item)
{
    // Reads the color of the item's grouped border property; an item without one gives an invalid
    // colour.
    QObject* border = item ? item->property("border").value<QObject*>() : nullptr;
    return border ? border->property("color").value<QColor>() : QColor();
}

bool shows(QQuickItem* item)
{
    return item && item->isVisible();
}

class WindowTest : public ::testing::Test {
protected:
    // The application is created once, before any test in the suite builds a harness.
    static void SetUpTestSuite() { UpdaterWindowHarness::application(); }

    // Drives the controller to the page, the way a user and the device would.
    void reach(UpdaterController::Page page)
    {
        // Each case scripts the logic's answers first and then triggers the controller, which asks
        // the logic during onAction or timerTick; deeper pages first reach the page they grow out
        // of.
        auto& c = ui->controller();
        switch (page) {
        case UpdaterController::Page_no_device_connected:
            break;
        case UpdaterController::Page_no_update_available:
            // The installed version equals the newest version that noDevice sets, and no update is
            // flagged.
            logic.plugDevice("0.3.2", false);
            logic.connectNormal.next = {true};
            c.onAction();
            break;
        case UpdaterController::Page_update_available:
            logic.plugDevice("0.3.1", true);
            logic.connectNormal.next = {true};
            c.onAction();
            break;
        case UpdaterController::Page_updating:
            reach(UpdaterController::Page_update_available);
            // From update available, the next action resets into update mode: true leads to
            // updating, false to no update mode.
            logic.resetIntoUpdate.next = {true};
            c.onAction();
            break;
        case UpdaterController::Page_no_update_mode:
            reach(UpdaterController::Page_update_available);
            logic.resetIntoUpdate.next = {false};
            c.onAction();
            break;
        case UpdaterController::Page_update_successful:
            reach(UpdaterController::Page_updating);
            // Worker result 1 followed by a device back in normal mode at the newest version gives
            // the success page on the next poll.
            logic.finishWorker(1);
            logic.plugDevice("0.3.2", false);
            logic.connectNormal.next = {true};
            c.timerTick();
            break;
        case UpdaterController::Page_update_failed:
            reach(UpdaterController::Page_updating);
            // A worker result of -2 leads to the failure page on the next poll.
            logic.finishWorker(-2);
            c.timerTick();
            break;
        }
        // Settling first lets the QML bindings follow the page before the test reads items.
        ui->settle();
        ASSERT_EQ(c.getPage(), page);
    }

    // The logic must be scripted before this, because the harness's constructor already runs the
    // first scan.
    void build() { ui = std::make_unique<UpdaterWindowHarness>(logic); ASSERT_NE(ui->window(), nullptr); }

    // Declared before ui, so the harness, whose controller uses this logic, is destroyed first.
    ScriptedLogic logic;
    std::unique_ptr<UpdaterWindowHarness> ui;
};

TEST_F(WindowTest, EachPageAsShownWithItsPanelBadgesAndButtons)
{
    // One row per page with the expected look: panel border, busy indicator or symbol, and button
    // texts.
    struct Case {
        UpdaterController::Page page;
        const char* name;
        QColor panelBorder;
        bool busy;
        QString symbol;
        QString quit; // empty: hidden
        QString action;
    };
    const QString warn = QStringLiteral("\u26a0\ufe0f");
    const QString tick = QStringLiteral("\u2705");
    const Case cases[] = {
        {UpdaterController::Page_no_device_connected, "page0_no_device_connected", QColor("#e2c100"), false, warn, "QUIT", "RESCAN"},
        {UpdaterController::Page_no_update_available, "page1_no_update_available", QColor("#5bcf73"), false, tick, "QUIT", ""},
        {UpdaterController::Page_update_available, "page2_update_available", QColor("#e2c100"), false, warn, "QUIT", "UPDATE"},
        {UpdaterController::Page_updating, "page3_updating", QColor("#e2c100"), true, "", "", ""},
        {UpdaterController::Page_no_update_mode, "page4_no_update_mode", QColor("#d1242f"), false, warn, "QUIT", "RETRY"},
        {UpdaterController::Page_update_successful, "page5_update_successful", QColor("#5bcf73"), false, tick, "FINISH", ""},
        {UpdaterController::Page_update_failed, "page6_update_failed", QColor("#d1242f"), false, warn, "QUIT", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh logic and a fresh harness per case, so nothing from the previous page carries
        // over; ui.reset at the loop's end removes the window before the next is built.
        logic = ScriptedLogic();
        build();
        reach(c.page);

        EXPECT_EQ(borderColour(ui->item("infoPanel")), c.panelBorder);
        // The panel shows the controller's info text unchanged.
        EXPECT_EQ(text(ui->item("infoText")), ui->controller().getInfoText());
        // The busy indicator and the symbol exclude each other.
        EXPECT_EQ(shows(ui->item("busyIndicator")), c.busy);
        EXPECT_EQ(shows(ui->item("infoSymbol")), !c.busy);
        if (!c.busy) {
            EXPECT_EQ(text(ui->item("infoSymbol")), c.symbol);
        }

        // Only the page without an update turns the installed badge green.
        const bool green = c.page == UpdaterController::Page_no_update_available;
        EXPECT_EQ(borderColour(ui->item("installedBadge")), green ? QColor("#5bcf73") : QColor("#c7cfd6"));
        EXPECT_EQ(colour(ui->item("installedBadge"), "color"), green ? QColor("#b6efc2") : QColor("#ffffff"));

        QQuickItem* quit = ui->item("quitButton");
        QQuickItem* action = ui->item("actionButton");
        EXPECT_EQ(shows(quit), !c.quit.isEmpty());
        EXPECT_EQ(shows(action), !c.action.isEmpty());
        if (!c.quit.isEmpty()) {
            EXPECT_EQ(text(quit), c.quit);
        }
        if (!c.action.isEmpty()) {
            EXPECT_EQ(text(action), c.action);
        }

        // The quit button stands before the action button; a hidden button
        // leaves no gap: the visible one ends at the row's right edge.
        QQuickItem* row = ui->item("buttonRow");
        // The rightmost visible button is the action button when shown, otherwise the quit button.
        QQuickItem* last = shows(action) ? action : shows(quit) ? quit : nullptr;
        if (last) {
            EXPECT_DOUBLE_EQ(last->x() + last->width(), row->width());
        }
        if (shows(quit) && shows(action)) {
            // 8 is the spacing expected between the two buttons.
            EXPECT_DOUBLE_EQ(quit->x() + quit->width() + 8, action->x());
        }

        // The case name doubles as the screenshot's file name.
        const QString path = ui->saveScreenshot(QString::fromLatin1(c.name));
        EXPECT_FALSE(path.isEmpty());
        ui.reset();
    }
}

TEST_F(WindowTest, BadgesShowDashesUntilADeviceIsFound)
{
    build();
    // The newest version comes from the logic's info before any device is found.
    EXPECT_EQ(text(ui->item("newestBadge")->findChild<QQuickItem*>()), "0.3.2");
    // Before init the controller holds "-"; after a scan without a device the
    // texts are empty and the window shows "-" for them.
    EXPECT_EQ(ui->controller().getInstalledVersion(), "");
    EXPECT_EQ(ui->controller().getSerialNumber(), "");
    // Each badge's text child shows "-" for the empty installed version and serial number.
    EXPECT_EQ(text(ui->item("installedBadge")->findChild<QQuickItem*>()), "-");
    EXPECT_EQ(text(ui->item("serialBadge")->findChild<QQuickItem*>()), "-");
    EXPECT_EQ(ui->item("newestBadge")->width(), 74);
    EXPECT_EQ(ui->item("serialBadge")->width(), 120);
    EXPECT_EQ(ui->item("serialBadge")->height(), 26);

    reach(UpdaterController::Page_update_available);
    EXPECT_EQ(text(ui->item("installedBadge")->findChild<QQuickItem*>()), "0.3.1");
    EXPECT_EQ(text(ui->item("serialBadge")->findChild<QQuickItem*>()), "R7G2-000123");
    EXPECT_EQ(ui->item("deviceImage")->property("status").toInt(), 1 /* Image.Ready */);
    EXPECT_EQ(ui->item("deviceImage")->width(), 92);
    EXPECT_EQ(ui->item("deviceImage")->height(), 72);
}

TEST_F(WindowTest, WindowSizeIsFixedAfterInitAndTheFirstScanRanInside)
{
    build();
    QQuickWindow* w = ui->window();
    // The first scan ran from the window's completion handler, during the load.
    EXPECT_EQ(logic.count("connectInNormalMode"), 1);
    EXPECT_EQ(w->title(), "MERIDAN R7 G2 UPDATER");
    EXPECT_EQ(w->width(), 600);
    EXPECT_EQ(w->minimumWidth(), 600);
    EXPECT_EQ(w->maximumWidth(), 600);
    EXPECT_EQ(w->minimumHeight(), w->height());
    EXPECT_EQ(w->maximumHeight(), w->height());
    QQuickItem* column = ui->item("contentColumn");
    // The height is expected to equal the content column's implicit height plus 24 and the
    // window's verticalChrome property.
    EXPECT_EQ(w->height(), column->implicitHeight() + 24 + w->property("verticalChrome").toInt());

    // A page with other buttons or a longer text keeps the size and the layout.
    const int height = w->height();
    const qreal panelY = ui->item("infoPanel")->y();
    // The updating page shows different buttons and content, yet the window keeps its height and
    // the panel its position.
    reach(UpdaterController::Page_updating);
    EXPECT_EQ(w->height(), height);
    EXPECT_EQ(ui->item("infoPanel")->y(), panelY);
    EXPECT_EQ(ui->item("infoPanel")->height(), 70);
    EXPECT_EQ(ui->item("header")->height(), 48);
}

TEST_F(WindowTest, HelpMenuItemsAndTroubleshootingVisibility)
{
    build();
    QObject* menu = ui->object("helpMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("title").toString(), "Help");
    const char* names[] = {"aboutMenuItem", "troubleshootingMenuItem", "knowledgeBaseMenuItem", "homePageMenuItem"};
    const char* texts[] = {"About MR7G2 Updater", "Troubleshooting guide", "Visit the Knowledge Base",
                           "Visit Quorvex on the web"};
    // In the menu's order.
    QQmlListReference items(menu, "items");
    ASSERT_EQ(items.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items.at(i)->objectName(), names[i]);
        EXPECT_EQ(text(items.at(i)), texts[i]);
    }
    // This device names no troubleshooting page: three items show.
    EXPECT_FALSE(items.at(1)->property("visible").toBool());
    EXPECT_TRUE(items.at(0)->property("visible").toBool());

    // A device that names one shows the item.
    logic.plugDevice("0.3.2", false);
    logic.info.troubleshootingUrl = "https://support.quorvex.example/r7g2/troubleshooting";
    logic.connectNormal.next = {true};
    // A scan that finds a device with a URL must make the item visible once settled.
    ui->controller().onAction();
    ui->settle();
    EXPECT_TRUE(items.at(1)->property("visible").toBool());
}

TEST_F(WindowTest, ReconnectQuestionOpensOnTheSignalAndItsButtonsAnswer)
{
    // Runs once answering Yes and once No, each with a fresh logic and window.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        logic = ScriptedLogic();
        build();
        reach(UpdaterController::Page_updating);
        QObject* dialog = ui->object("reconnectDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->property("opened").toBool());

        logic.finishWorker(1);
        // The controller is polled 301 times directly rather than through its timer, with the
        // worker already finished.
        for (int poll = 0; poll < 301; ++poll)
            ui->controller().timerTick();
        ui->settle();
        // qWaitFor keeps processing events for up to 2000 ms until the dialog reports opened.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000));
        EXPECT_EQ(dialog->property("title").toString(), "Device Reconnect");
        EXPECT_EQ(text(ui->object("reconnectText")),
                  "Your device is taking a long time to reconnect, would you like to try for another 5 min?");
        if (yes)
            ui->saveScreenshot("page3_reconnect_question");

        QQuickItem* button = ui->buttonWithText(dialog, yes ? "Yes" : "No");
        ASSERT_NE(button, nullptr);
        ui->click(button);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 2000));

        // The controller's first QTimer child is taken as its poll timer.
        auto* timer = ui->controller().findChild<QTimer*>();
        // Yes keeps the updating page with the timer running at 1000 ms; No stops the timer and
        // shows the failure text with the worker's code 1.
        if (yes) {
            EXPECT_EQ(ui->controller().getPage(), UpdaterController::Page_updating);
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(timer->interval(), 1000);
        } else {
            EXPECT_EQ(ui->controller().getPage(), UpdaterController::Page_update_failed);
            EXPECT_FALSE(timer->isActive());
            EXPECT_TRUE(ui->controller().getInfoText().contains("(error 1)"));
        }
        ui.reset();
    }
}

TEST_F(WindowTest, ButtonsReachTheControllerAndTheLogoOpensAbout)
{
    build();
    // RESCAN finds the device.
    logic.plugDevice("0.3.1", true);
    logic.connectNormal.next = {true};
    ui->click(ui->item("actionButton"));
    EXPECT_EQ(ui->controller().getPage(), UpdaterController::Page_update_available);

    // The spy counts emissions of quitRequested caused by the click.
    QSignalSpy quit(&ui->controller(), &UpdaterController::quitRequested);
    ui->click(ui->item("quitButton"));
    EXPECT_EQ(quit.count(), 1);

    QObject* about = ui->object("aboutDialog");
    ASSERT_NE(about, nullptr);
    ui->click(ui->item("logo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return about->property("opened").toBool(); }, 2000));
    EXPECT_EQ(text(ui->object("aboutTitle")), "MERIDAN R7 G2 UPDATER");
    EXPECT_EQ(text(ui->object("aboutVersion")), "MR7G2 Updater 4.0.0");
    EXPECT_TRUE(text(ui->object("aboutCopyright")).startsWith(ui->controller().getCopyright() + " "));
    EXPECT_EQ(text(ui->object("contributorsLine1")), ui->controller().getContributorsLine1());
    // The fifth contributors line is expected empty.
    EXPECT_EQ(text(ui->object("contributorsLine5")), "");
    ui->saveScreenshot("about_dialog");
}

} // namespace
