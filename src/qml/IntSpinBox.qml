import QtQuick 2.15
import QtQuick.Controls 2.15

// An editable spin box of integers; the input takes at most one character
// more than `to` has digits.
SpinBox {
    id: spinBox

    property int maximumTextLength: String(Math.abs(Math.round(to))).length + 1

    from: 0
    to: 100
    stepSize: 1
    value: 1
    editable: true

    // Text outside the range (the validator's intermediate state) is not
    // taken: the value stays.
    valueFromText: function (text, locale) {
        if (!contentItem.acceptableInput)
            return value;
        return Number.fromLocaleString(locale, text);
    }
    textFromValue: function (value, locale) {
        return Number(value).toLocaleString(locale, "f", 0);
    }

    validator: IntValidator {
        bottom: Math.min(spinBox.from, spinBox.to)
        top: Math.max(spinBox.from, spinBox.to)
    }

    contentItem: TextInput {
        objectName: "spinBoxInput"
        z: 2
        text: spinBox.displayText
        font: spinBox.font
        color: Style.foreBackground
        selectionColor: Style.primary
        selectedTextColor: Style.forePrimary
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !spinBox.editable
        validator: spinBox.validator
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        selectByMouse: true
        maximumLength: spinBox.maximumTextLength
    }
}
