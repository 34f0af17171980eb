import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Fusion
import QtQuick.Layouts
import Qt.labs.platform as Labs
import QX.DeviceUpdater 1.0

ApplicationWindow {
    id: window
    objectName: "mainWindow"

    readonly property color colPrimaryDark: "#2c3e50"
    readonly property color colWhite: "#ffffff"
    readonly property color colBackground: "#EFEFEE"
    readonly property color colText: "#222"
    readonly property color colBorder: "#b4c0c8"
    readonly property color colFrameBorder: "#c7cfd6"
    readonly property color colHeaderGradTop: "#e4ebf1"
    readonly property color colHeaderGradBottom: "#cfd8df"
    readonly property color colBadgeNewestBorder: "#8fb1d9"
    readonly property color colBadgeNewestBg: "#dfefff"
    readonly property color colButtonPressed: "#d0d7de"
    readonly property color colButtonNormal: "#e4ebf1"
    readonly property color colButtonDisabled: "#cccccc"

    // Height of what the platform adds around the content (a menu bar in the
    // window); measured once the window is complete.
    property int verticalChrome: 0

    readonly property bool noUpdateAvailable: controller.page === UpdaterController.Page_no_update_available

    width: 600
    contentItem.height: column.implicitHeight + 2 * column.anchors.margins
    height: contentItem.height + verticalChrome
    title: controller.applicationTitle
    visible: true
    color: colBackground

    Component.onCompleted: {
        controller.init()
        verticalChrome = height - contentItem.height
        minimumHeight = height
        maximumHeight = height
        minimumWidth = width
        maximumWidth = width
    }

    Labs.MenuBar {
        id: menuBar
        objectName: "menuBar"
        Labs.Menu {
            objectName: "helpMenu"
            title: qsTr("Help")
            Labs.MenuItem {
                objectName: "aboutMenuItem"
                text: qsTr("About ") + controller.applicationName
                onTriggered: aboutDialog.open()
            }
            Labs.MenuItem {
                objectName: "troubleshootingMenuItem"
                text: "Troubleshooting guide"
                visible: controller.deviceTroubleshootingUrl !== ""
                onTriggered: Qt.openUrlExternally(controller.deviceTroubleshootingUrl)
            }
            Labs.MenuItem {
                objectName: "knowledgeBaseMenuItem"
                text: "Visit the Knowledge Base"
                onTriggered: Qt.openUrlExternally("https://support.quorvex.example/knowledge-base")
            }
            Labs.MenuItem {
                objectName: "homePageMenuItem"
                text: "Visit Quorvex on the web"
                onTriggered: Qt.openUrlExternally("https://www.quorvex.example/")
            }
        }
    }

    Connections {
        target: controller
        function onRequestReconnectDecision() { reconnectDialog.open() }
        function onQuitRequested() { Qt.quit() }
    }

    component Badge: Rectangle {
        property alias text: badgeLabel.text
        property alias textColor: badgeLabel.color
        property alias bold: badgeLabel.font.bold
        property int padding: 20
        property int minimumWidth: 74
        implicitWidth: Math.max(badgeLabel.implicitWidth + padding, minimumWidth)
        implicitHeight: 28
        Layout.minimumHeight: implicitHeight
        radius: 8
        Label {
            id: badgeLabel
            anchors.centerIn: parent
        }
    }

    component UpdaterButton: Button {
        id: button
        Layout.preferredWidth: 100
        Layout.preferredHeight: 32
        background: Rectangle {
            radius: 8
            border.color: colBorder
            color: !button.enabled ? colButtonDisabled : button.pressed ? colButtonPressed : colButtonNormal
        }
        contentItem: Label {
            text: button.text
            font.bold: true
            color: colText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    ColumnLayout {
        id: column
        objectName: "contentColumn"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        // Header: title and the maker's logo.
        Rectangle {
            objectName: "header"
            Layout.fillWidth: true
            implicitHeight: 48
            radius: 5
            border.color: colBorder
            gradient: Gradient {
                GradientStop { position: 0.0; color: colHeaderGradTop }
                GradientStop { position: 1.0; color: colHeaderGradBottom }
            }

            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "titleLabel"
                    text: controller.applicationTitle
                    font.pointSize: 12
                    font.bold: true
                    color: colPrimaryDark
                }
                Item { Layout.fillWidth: true }
                Item {
                    objectName: "logo"
                    implicitHeight: 22
                    implicitWidth: logoImage.implicitWidth
                    Image {
                        id: logoImage
                        objectName: "logoImage"
                        anchors.fill: parent
                        source: controller.resourceUrl("FirmwareUpdater/skin/pictures/Logo_QX.png")
                        fillMode: Image.PreserveAspectFit
                        sourceSize.height: 22
                        asynchronous: true
                        horizontalAlignment: Image.AlignRight
                    }
                    MouseArea {
                        objectName: "logoMouseArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: aboutDialog.open()
                    }
                }
            }
        }

        // Firmware versions, serial number and the device picture.
        Rectangle {
            objectName: "firmwareFrame"
            Layout.fillWidth: true
            implicitHeight: frameRow.implicitHeight + 20
            radius: 4
            border.color: colFrameBorder
            color: colWhite

            RowLayout {
                id: frameRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 14

                ColumnLayout {
                    spacing: 8
                    RowLayout {
                        spacing: 12
                        Badge {
                            objectName: "newestBadge"
                            border.color: colBadgeNewestBorder
                            color: colBadgeNewestBg
                            text: controller.newestVersion
                            bold: true
                            textColor: "#1f2f40"
                        }
                        Label { objectName: "newestLabel"; text: qsTr("Updater Firmware"); color: colText }
                    }
                    RowLayout {
                        spacing: 12
                        Badge {
                            objectName: "installedBadge"
                            border.color: window.noUpdateAvailable ? "#5bcf73" : colFrameBorder
                            color: window.noUpdateAvailable ? "#b6efc2" : colWhite
                            text: controller.installedVersion === "" ? "-" : controller.installedVersion
                            bold: true
                            textColor: window.noUpdateAvailable ? "#1f3d23" : colText
                        }
                        Label { objectName: "installedLabel"; text: qsTr("Installed Firmware"); color: colText }
                    }
                    RowLayout {
                        spacing: 12
                        Badge {
                            objectName: "serialBadge"
                            implicitHeight: 26
                            radius: 6
                            padding: 16
                            minimumWidth: 120
                            border.color: colFrameBorder
                            color: colWhite
                            text: controller.serialNumber === "" ? "-" : controller.serialNumber
                            textColor: colText
                        }
                        Label { objectName: "serialLabel"; text: qsTr("Serial Number"); color: colText }
                    }
                }
                Item { Layout.fillWidth: true }
                Image {
                    objectName: "deviceImage"
                    source: controller.deviceImageUrl
                    fillMode: Image.PreserveAspectFit
                }
            }
        }

        // Information panel: what the updater is doing or what went wrong.
        Rectangle {
            objectName: "infoPanel"
            Layout.fillWidth: true
            implicitHeight: 70
            Layout.minimumHeight: 70
            Layout.maximumHeight: 70
            radius: controller.infoType === "success" ? 6 : 4
            border.color: controller.infoType === "success" ? "#5bcf73"
                        : controller.infoType === "failure" ? "#d1242f" : "#e2c100"
            color: controller.infoType === "success" ? "#d6f5de"
                 : controller.infoType === "failure" ? "#ffe3e3" : "#fff8cc"

            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                BusyIndicator {
                    objectName: "busyIndicator"
                    running: controller.progressVisible
                    visible: controller.progressVisible
                }
                Label {
                    objectName: "infoSymbol"
                    visible: !controller.progressVisible
                    text: controller.infoType === "success" ? "\u2705" : "\u26a0\ufe0f"
                    font.pixelSize: 24
                    color: colText
                }
                Label {
                    objectName: "infoText"
                    text: controller.infoText
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    clip: true
                    // The longest message must stay readable where the
                    // desktop's font is larger than the panel was made for.
                    fontSizeMode: Text.Fit
                    minimumPointSize: 6
                    color: colText
                }
            }
        }

        // Buttons: quit before action; a hidden button leaves no gap.
        RowLayout {
            objectName: "buttonRow"
            Layout.fillWidth: true
            // Keeps its height when a page hides both buttons: the window's
            // size is fixed and the content above must not move.
            Layout.minimumHeight: 32
            spacing: 8
            Item { Layout.fillWidth: true }
            UpdaterButton {
                objectName: "quitButton"
                text: controller.quitButtonText
                visible: controller.quitButtonVisible
                onClicked: controller.onQuit()
            }
            UpdaterButton {
                objectName: "actionButton"
                text: controller.actionButtonText
                visible: controller.actionButtonVisible
                onClicked: controller.onAction()
            }
        }
    }

    UpdaterDialog {
        id: reconnectDialog
        objectName: "reconnectDialog"
        title: qsTr("Device Reconnect")
        standardButtons: Dialog.Yes | Dialog.No
        anchors.centerIn: parent
        textColor: colText
        dialogBackgroundColor: colBackground

        Label {
            objectName: "reconnectText"
            width: window.width - 120
            padding: 10
            wrapMode: Text.WordWrap
            text: qsTr("Your device is taking a long time to reconnect, would you like to try for another 5 min?")
        }

        onAccepted: controller.handleReconnectDecision(true)
        onRejected: controller.handleReconnectDecision(false)
    }

    AboutDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        anchors.centerIn: parent
        textColor: colText
        dialogBackgroundColor: colBackground
    }
}
