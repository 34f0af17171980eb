import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

UpdaterDialog {
    id: about
    standardButtons: Dialog.Ok

    Column {
        id: aboutColumn
        objectName: "aboutColumn"
        width: 500
        spacing: 10
        padding: 10

        readonly property real innerWidth: width - leftPadding - rightPadding

        RowLayout {
            width: aboutColumn.innerWidth
            spacing: 8
            Label {
                objectName: "aboutTitle"
                text: controller.applicationTitle
                font.pointSize: 22
                font.bold: true
                color: "#2c3e50"
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Image {
                objectName: "aboutLogo"
                source: controller.resourceUrl("FirmwareUpdater/skin/pictures/Logo_QX.png")
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
            }
        }

        Rectangle {
            width: aboutColumn.innerWidth
            height: 2
            color: "#d0d7de"
            opacity: 0.9
        }

        RowLayout {
            width: aboutColumn.innerWidth
            spacing: 8
            Label {
                objectName: "aboutVersion"
                text: controller.applicationName + " " + controller.programVersion
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "aboutCopyright"
                text: controller.copyright + " " + "Quorvex Instruments Ltd."
            }
        }

        Column {
            spacing: 0
            Label { objectName: "contributorsLine1"; text: controller.contributorsLine1 }
            Label { objectName: "contributorsLine2"; text: controller.contributorsLine2 }
            Label { objectName: "contributorsLine3"; text: controller.contributorsLine3 }
            Label { objectName: "contributorsLine4"; text: controller.contributorsLine4 }
            Label { objectName: "contributorsLine5"; text: controller.contributorsLine5 }
        }
    }
}
