.pragma library

// Pure rules of the main window and its canvas, kept apart from the items so
// that they are tested as tables.

// The footer's step readout of one axis: empty for 0, else an arrow and the
// absolute count. Vertical: a negative count points up when the field's "up"
// is negative; horizontal: a negative count points left when its "left" is
// negative; a positive count points the other way.
function stepReadout(count, vertical, directionIsNegative) {
    if (count === 0)
        return "";
    var towardsNegative = count < 0;
    var arrow;
    if (vertical)
        arrow = (towardsNegative === directionIsNegative) ? "↑" : "↓";
    else
        arrow = (towardsNegative === directionIsNegative) ? "←" : "→";
    return arrow + Math.abs(count);
}

// The error dialog's warning line from its stop requests and what runs.
function warningLine(askStopAligning, askStopStreaming, aligning, streaming) {
    var align = askStopAligning && aligning;
    var stream = askStopStreaming && streaming;
    if (align && stream)
        return "Closing this notification WILL STOP auto-aligning process AND camera streaming.";
    if (align)
        return "Closing this notification WILL STOP auto-aligning process.";
    if (stream)
        return "Closing this notification WILL STOP camera streaming.";
    return "";
}

// A window placed outside the available desktop lands at (0, 0) with half of
// it; null when the position is fine.
function offDesktopCorrection(x, y, availableWidth, availableHeight) {
    if (x > availableWidth || y > availableHeight || x + availableWidth < 0 || y + availableHeight < 0)
        return { x: 0, y: 0, width: availableWidth / 2, height: availableHeight / 2 };
    return null;
}

// The stored main-window visibility: windowed, maximized or full screen; any
// other state (hidden, minimized) is stored as windowed, so that the next
// start always shows a window. Qt's Window.Visibility numbers.
function storableVisibility(visibility) {
    var windowed = 2, maximized = 4, fullScreen = 5;
    return (visibility === maximized || visibility === fullScreen) ? visibility : windowed;
}

// "Saved: ..." of the header: empty while no save time exists.
function savedText(lastSaved, now) {
    if (!lastSaved || isNaN(lastSaved.getTime()))
        return "";
    var seconds = Math.round((now.getTime() - lastSaved.getTime()) / 1000);
    return "Saved: " + (seconds < 1 ? "now" : seconds + " secs ago");
}

// A layout name the add and rename dialogs accept: not blank, not already
// listed, without "/" or "\" (the preset store refuses those).
function layoutNameAcceptable(name, existing) {
    if (name.trim().length === 0)
        return false;
    if (name.indexOf("/") >= 0 || name.indexOf("\\") >= 0)
        return false;
    return existing.indexOf(name) < 0;
}

// Where a new component window opens: 16 right and 16 down from the
// front-most window while it still fits (16 from the right and bottom
// edges), else at (0, 0). `front` is null on an empty canvas.
function cascadePosition(front, width, height, canvasWidth, canvasHeight) {
    if (front !== null) {
        var x = front.x + 16, y = front.y + 16;
        if (x + width <= canvasWidth - 16 && y + height <= canvasHeight - 16)
            return { x: x, y: y };
    }
    return { x: 0, y: 0 };
}

// A resize step of a component window: accepted when the new geometry lies
// inside the canvas and its size within the limits, or when the window
// already lies partly outside while its new size is within the limits.
function resizeAccepted(current, proposed, canvasWidth, canvasHeight, limits) {
    var sizeOk = proposed.width >= limits.minimumWidth && proposed.width <= limits.maximumWidth
            && proposed.height >= limits.minimumHeight && proposed.height <= limits.maximumHeight;
    if (!sizeOk)
        return false;
    var inside = function (r) {
        return r.x >= 0 && r.y >= 0 && r.x + r.width <= canvasWidth && r.y + r.height <= canvasHeight;
    };
    return inside(proposed) || !inside(current);
}

// The built-in layouts: [label, x, y, width, height] in opening order for a
// canvas of W x H; in the history view "All" leaves out the two images.
function builtInLayout(name, W, H, historyView) {
    switch (name) {
    case "All": {
        var a = historyView ? 0 : 0.2 * W;
        var b = historyView ? 0.5 * W : a + 0.5 * W;
        var c = historyView ? 0.5 * W : 0.3 * W;
        var list = [];
        if (!historyView) {
            list.push(["[Near] Image", 0, 0, 0.2 * W, 0.5 * H]);
            list.push(["[Far] Image", 0, 0.5 * H, 0.2 * W, 0.5 * H]);
        }
        return list.concat([
            ["[Near] Position Plot", a, 0, 0.2 * W, 0.5 * H],
            ["[Far] Position Plot", a, 0.5 * H, 0.2 * W, 0.5 * H],
            ["[Near] Profile Sheet", a + 0.2 * W, 0, 0.3 * W, 0.75 * H],
            ["[Far] Profile Sheet", a + 0.2 * W, 0.75 * H, 0.3 * W, 0.25 * H],
            ["[Near] Error Plot", b, 0, c, 0.25 * H],
            ["[Far] Error Plot", b, 0.25 * H, c, 0.25 * H],
            ["[Near] Profile Plot", b, 0.5 * H, c, 0.25 * H],
            ["[Far] Profile Plot", b, 0.75 * H, c, 0.25 * H]]);
    }
    case "Image":
        return [["[Near] Image", 0, 0, 0.5 * W, H], ["[Far] Image", 0.5 * W, 0, 0.5 * W, H]];
    case "Position Plot":
        return [["[Near] Position Plot", 0, 0, 0.5 * W, H], ["[Far] Position Plot", 0.5 * W, 0, 0.5 * W, H]];
    case "Error Plot":
        return [["[Near] Error Plot", 0, 0, W, 0.5 * H], ["[Far] Error Plot", 0, 0.5 * H, W, 0.5 * H]];
    case "Profile Plot":
        return [["[Near] Profile Plot", 0, 0, W, 0.5 * H], ["[Far] Profile Plot", 0, 0.5 * H, W, 0.5 * H]];
    case "Profile Sheet":
        return [["[Near] Profile Sheet", 0, 0, 0.5 * W, H], ["[Far] Profile Sheet", 0.5 * W, 0, 0.5 * W, H]];
    }
    return [];
}

// The tray icon's tool tip.
function trayTooltip(camerasConnected, mountConnected, aligning, serverRunning) {
    return "ZANDEL Orvanta System"
            + "\nCamera: " + (camerasConnected ? "Connected" : "Disconnected")
            + "\nMount: " + (mountConnected ? "Connected" : "Disconnected")
            + "\nAuto-Align: " + (aligning ? "On" : "Off")
            + "\ngRPC Server: " + (serverRunning ? "On" : "Off");
}
