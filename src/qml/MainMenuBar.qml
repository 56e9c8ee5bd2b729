import QtQuick 2.15
import QtQuick.Controls 2.15

// The main window's menus, in the title bar next to the logo.
MenuBar {
    id: menuBar

    property var appWindow

    background: Item {}

    CustomMenu {
        objectName: "fileMenu"
        title: " File "
        MenuItem { text: "Current Preset: " + backend.loadedSettingsName; enabled: false }
        MenuItem { text: "Manage Presets..."; onTriggered: menuBar.appWindow.windows.advancedWindow.openWithSettingsManager() }
        MenuSeparator {}
        MenuItem { text: "Profiles Log..."; onTriggered: menuBar.appWindow.openWindow("historyWindow") }
        MenuSeparator {}
        MenuItem { objectName: "quitMenuItem"; text: "Quit"; onTriggered: menuBar.appWindow.close() }
    }
    CustomMenu {
        objectName: "viewMenu"
        title: " View "
        MenuItem {
            text: "Header"
            checkable: true
            checked: menuBar.appWindow ? menuBar.appWindow.headerVisible : false
            onTriggered: menuBar.appWindow.headerVisible = !menuBar.appWindow.headerVisible
        }
        MenuItem {
            text: "Sidebar"
            checkable: true
            checked: menuBar.appWindow ? menuBar.appWindow.sidebarVisible : false
            onTriggered: menuBar.appWindow.sidebarVisible = !menuBar.appWindow.sidebarVisible
        }
        MenuSeparator {}
        MenuItem { text: "Camera Control..."; onTriggered: menuBar.appWindow.reopenWindow("cameraWindow") }
        MenuItem { text: "Mount Control..."; onTriggered: menuBar.appWindow.reopenWindow("mountWindow") }
        MenuItem { text: "Advanced Control..."; onTriggered: menuBar.appWindow.reopenWindow("advancedWindow") }
        MenuItem { text: "System Settings..."; onTriggered: menuBar.appWindow.reopenWindow("settingsWindow") }
        MenuItem { text: "System Log..."; onTriggered: menuBar.appWindow.reopenWindow("logWindow") }
    }
    CustomMenu {
        objectName: "helpMenu"
        title: " Help "
        MenuItem { text: "Data Description..."; onTriggered: menuBar.appWindow.openWindow("descriptionWindow") }
        MenuSeparator {}
        MenuItem { text: "About Orvanta Software"; onTriggered: menuBar.appWindow.openAbout() }
    }
}
