import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The spin boxes as the operator types into them, in the pinned locale.
Item {
    id: root
    width: 400
    height: 200

TestCase {
    id: testCase
    name: "SpinBoxes"
    when: windowShown
    width: 400
    height: 200

    Component { id: floatBox; FloatSpinBox {} }
    Component { id: intBox; IntSpinBox {} }

    readonly property string dp: Qt.locale().decimalPoint

    function typeInto(box, text) {
        const input = box.contentItem;
        input.forceActiveFocus();
        input.selectAll();
        keyClick(Qt.Key_Delete);
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i] === "." ? testCase.dp : text[i]);
        const typed = { text: input.text, acceptable: input.acceptableInput };
        keyClick(Qt.Key_Return);
        return typed;
    }

    function test_floatTopOfRange() {
        const box = createTemporaryObject(floatBox, root, { decimal: 1, to: 1000, value: 1000 });
        compare(box.contentItem.text, "100" + dp + "0");
        compare(box.realValue, 100);
    }

    function test_floatTyping_data() {
        return [
            { tag: "in range", decimal: 1, to: 1000, typed: "42.5", value: 425, acceptable: true },
            { tag: "above the top", decimal: 1, to: 1000, typed: "150", value: 10, acceptable: false },
            { tag: "four decimals", decimal: 4, to: 100000, typed: "0.1234", value: 1234, acceptable: true },
            { tag: "fifth decimal refused", decimal: 4, to: 100000, typed: "0.12345", value: 1234, acceptable: true },
        ];
    }

    function test_floatTyping(data) {
        const box = createTemporaryObject(floatBox, root, { decimal: data.decimal, to: data.to, value: 10 });
        const typed = typeInto(box, data.typed);
        compare(typed.acceptable, data.acceptable);
        compare(box.value, data.value);
    }

    function test_lengthLimit_data() {
        // Digits of `to`, plus the decimals and 2 (float) or plus 1 (int).
        return [
            { tag: "float 1 decimal", float: true, decimal: 1, to: 1000, from: 0, length: 7 },
            { tag: "float 4 decimals", float: true, decimal: 4, to: -10000000, from: 10000000, length: 14 },
            { tag: "int", float: false, to: 1224, from: -1224, length: 5 },
        ];
    }
    function test_lengthLimit(data) {
        const box = data.float
                  ? createTemporaryObject(floatBox, root, { decimal: data.decimal, from: data.from, to: data.to })
                  : createTemporaryObject(intBox, root, { from: data.from, to: data.to });
        compare(box.contentItem.maximumLength, data.length);
    }

    function test_intTyping_data() {
        return [
            // The validator refuses a keystroke that cannot lead into the
            // range, and an entry left outside it is not taken.
            { tag: "lowest", typed: "-1224", text: "-1224", value: -1224 },
            { tag: "highest", typed: "1224", text: "1224", value: 1224 },
            { tag: "above", typed: "1225", text: "1225", value: 1 },
            { tag: "below", typed: "-1225", text: "-122", value: -122 },
        ];
    }

    function test_intTyping(data) {
        const box = createTemporaryObject(intBox, root, { from: -1224, to: 1224, value: 1 });
        const typed = typeInto(box, data.typed);
        compare(typed.text, data.text);
        compare(box.value, data.value);
    }
}
}
