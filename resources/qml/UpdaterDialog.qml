import QtQuick
import QtQuick.Controls

// Base of the window's dialogs: modal, in the window's colours.
Dialog {
    property color textColor
    property color dialogBackgroundColor

    modal: true
    palette.button: "#e4ebf1"
    palette.buttonText: textColor
    palette.highlight: "#d0d7de"
    palette.text: textColor
    palette.window: dialogBackgroundColor
    palette.windowText: textColor
}
