import QtQuick 2.15
import QtQuick.Controls 2.15

// An IntSpinBox whose integer `value` is shown divided by 10^decimal, with
// exactly `decimal` decimals in the locale's format.
IntSpinBox {
    id: spinBox

    property int decimal: 1
    readonly property real factor: Math.pow(10, decimal)
    readonly property real realValue: value / factor

    value: 10
    to: 100 * factor
    maximumTextLength: String(Math.abs(Math.round(to))).length + decimal + 2

    validator: DoubleValidator {
        bottom: Math.min(spinBox.from, spinBox.to) / spinBox.factor
        top: Math.max(spinBox.from, spinBox.to) / spinBox.factor
        decimals: spinBox.decimal
        notation: DoubleValidator.StandardNotation
        locale: spinBox.locale.name
    }

    textFromValue: function (value, locale) {
        return Number(value / spinBox.factor).toLocaleString(locale, "f", spinBox.decimal);
    }
    valueFromText: function (text, locale) {
        if (!contentItem.acceptableInput)
            return value;
        return Math.round(Number.fromLocaleString(locale, text) * spinBox.factor);
    }
}
