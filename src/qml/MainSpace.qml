import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "MainRules.js" as MainRules

// The main window's content: the side bar, the component explorer (edit
// mode), the edit button and the canvas of component windows, with the
// built-in layouts and the stored layout presets.
Item {
    id: space

    property var appWindow
    property bool sidebarVisible: true
    property bool editing: false
    readonly property alias canvas: canvas
    readonly property alias sideBar: sideBar
    readonly property real canvasWidth: canvas.areaWidth
    readonly property real canvasHeight: canvas.areaHeight
    readonly property string defaultName: backend.GetLayoutPresetDefaultName()
    property bool editButtonVisible: backend.loadedLayoutPreset !== defaultName

    // label: [view, maximum width]; every component's minimum is 100 x 100,
    // its maximum height 2000.
    readonly property var components: appWindow ? {
        "[Near] Image": [appWindow.views.nearImaging, 2000],
        "[Near] Position Plot": [appWindow.views.nearPositionPlot, 2000],
        "[Near] Error Plot": [appWindow.views.nearErrorGraph, 2000],
        "[Near] Profile Plot": [appWindow.views.nearDataGraph, 2000],
        "[Near] Profile Sheet": [appWindow.views.nearCumulativeData, 1200],
        "[Far] Image": [appWindow.views.farImaging, 2000],
        "[Far] Position Plot": [appWindow.views.farPositionPlot, 2000],
        "[Far] Error Plot": [appWindow.views.farErrorGraph, 2000],
        "[Far] Profile Plot": [appWindow.views.farDataGraph, 2000],
        "[Far] Profile Sheet": [appWindow.views.farCumulativeData, 1200]
    } : ({})

    // Opens a component; a negative x keeps the canvas's own placement
    // (cascade), otherwise the geometry is set after opening.
    function openComponent(label, x, y, width, height, force) {
        const entry = components[label];
        if (entry === undefined)
            return false;
        const view = entry[0];
        view.width = width;
        view.height = Math.max(0, height - 26);
        const near = label.indexOf("[Near]") === 0;
        canvas.addObject(view, label, 100, 100, entry[1], 2000, near ? Style.secondary : Style.tertiary,
                         near ? Style.foreSecondary : Style.foreTertiary, true, true, force);
        if (x >= 0 && canvas.labels.indexOf(label) >= 0)
            canvas.setObjectGeometry(label, x, y, width, height);
        return true;
    }
    function openComponentRelativeGeometry(label, relativeX, relativeY, relativeWidth, relativeHeight, force) {
        if (!openComponent(label, -1, -1, relativeWidth * canvasWidth, relativeHeight * canvasHeight, force))
            return;
        canvas.setObjectRelativeGeometry(label, relativeX, relativeY, relativeWidth, relativeHeight);
    }
    function closeAllComponent(force) {
        canvas.removeAllObject(force);
        for (const label in components)
            components[label][0].visible = false;
    }
    function openLayout(name) {
        closeAllComponent(true);
        for (const entry of MainRules.builtInLayout(name, canvasWidth, canvasHeight, backend.isHistoryViewMode))
            openComponent(entry[0], entry[1], entry[2], entry[3], entry[4], true);
    }
    function applyBuiltInLayout(name) {
        // The default preset carries the built-in arrangement; loading it
        // reopens "All", which the arrangement then replaces.
        if (backend.loadedLayoutPreset !== defaultName)
            backend.LoadLayoutPreset(defaultName);
        openLayout(name);
    }
    function handleSavingLayoutPreset(presetName) {
        if (presetName === "")
            return;
        backend.SaveLayoutPreset(presetName, canvas.getAllObjectNameList(), canvas.getAllObjectRelativePositionList(),
                                 canvas.getAllObjectRelativeSizeList());
    }
    function loadStoredLayout(name) {
        editButtonVisible = name !== defaultName;
        const names = backend.GetLoadedLayoutPresetWindowNameList();
        if (name === defaultName && names.length === 0) {
            openLayout("All");
            return;
        }
        const positions = backend.GetLoadedLayoutPresetPositionList();
        const sizes = backend.GetLoadedLayoutPresetSizeList();
        closeAllComponent(true);
        for (let i = 0; i < names.length; ++i) {
            if (components[names[i]] === undefined || i >= positions.length || i >= sizes.length)
                continue;
            openComponentRelativeGeometry(names[i], positions[i].x, positions[i].y, sizes[i].width, sizes[i].height,
                                          true);
        }
    }
    function toggleEditing() {
        if (editing) {
            handleSavingLayoutPreset(backend.loadedLayoutPreset);
            editing = false;
            editButton.contentItem.opacity = 1;
        } else {
            editing = true;
        }
    }

    Connections {
        target: backend
        function onLayoutPresetLoaded(name) { space.loadStoredLayout(name); }
    }
    // The preset loaded before the window existed.
    Component.onCompleted: Qt.callLater(function () { space.loadStoredLayout(backend.loadedLayoutPreset); })

    ComponentResizableView {
        id: canvas
        objectName: "componentCanvas"
        x: space.sidebarVisible ? sideBar.collapsedWidth : 0
        width: space.width - x - (eventPanel.visible ? eventPanel.width : 0)
        height: space.height
        lock: !space.editing
        onComponentAdded: explorer.handleComponentActivated(label)
        onComponentRemoved: explorer.handleComponentDeactivated(label)
        onMouseClicked: {
            if (mouse.button === Qt.RightButton)
                editMenu.popup();
        }
    }

    // The event panel at the canvas's right edge, while the side bar's flag
    // is set; a hovered event marks the samples nearest to its time.
    EventListViewer {
        id: eventPanel
        objectName: "eventListPanel"
        visible: sideBar.showEventList
        x: space.width - width
        y: 12
        z: 9
        width: 150
        height: space.height - 24
        onHoveredTimeChanged: space.appWindow.linkHover(1, profiler1.model.GetIndexOfNearestTime(new Date(epoch)),
                                                        new Date(epoch))
    }

    SideBar {
        id: sideBar
        objectName: "sideBar"
        space: space
        appWindow: space.appWindow
        x: 0
        y: 12
        z: 10
        visible: space.sidebarVisible
        height: Math.min(implicitHeight, space.height - 12 - editButton.height)
    }
    ComponentExplorer {
        id: explorer
        objectName: "componentExplorer"
        space: space
        x: 0
        y: 12
        z: 11
        visible: space.editing
        height: Math.min(implicitHeight, space.height - 12 - editButton.height)
    }

    Button {
        id: editButton
        objectName: "editLayoutButton"
        z: 12
        visible: space.editButtonVisible
        x: 0
        y: (space.editing ? explorer.y + explorer.height : sideBar.y + sideBar.height)
        width: space.editing ? explorer.width : sideBar.width
        text: space.editing ? (explorer.expanded ? "Save Layout" : "SAVE") : (sideBar.expanded ? "Edit Layout" : "EDIT")
        font.bold: true
        font.pixelSize: (space.editing ? explorer.expanded : sideBar.expanded) ? 19 : 15
        onClicked: space.toggleEditing()
        background: Rectangle {
            readonly property color base: space.editing ? Style.red : Style.primary
            color: editButton.hovered ? (Style.darkMode ? Qt.lighter(base, 1.2) : Qt.darker(base, 1.2)) : base
        }
        contentItem: Text {
            text: editButton.text
            font: editButton.font
            color: Style.forePrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            SequentialAnimation on opacity {
                running: space.editing
                loops: Animation.Infinite
                NumberAnimation { from: 0.3; to: 1; duration: 1000; easing.type: Easing.InOutExpo }
            }
        }
    }

    CustomMenu {
        id: editMenu
        objectName: "canvasEditMenu"
        MenuItem {
            objectName: "canvasEditMenuItem"
            text: space.editing ? "Save" : "Edit"
            onTriggered: space.toggleEditing()
        }
    }
}
