import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// What each profile value means; the first two entries give the pixel
// conversion in use.
CustomWindow {
    id: window

    function nearConversion() {
        let text = "1𝑝𝑥𝑙 = " + cam1.physicalPixelSize + "𝜇𝑚 (camera pixel size)";
        if (backend.nearPixelScale !== 1.0)
            text += " * " + backend.nearPixelScale.toFixed(4) + " (optical zoom)";
        return text;
    }
    function farConversion() {
        let text = "1𝑝𝑥𝑙 = " + cam2.physicalPixelSize + "𝜇𝑚 (camera pixel size)";
        if (backend.farPixelScale !== 1.0)
            text += " * " + backend.farPixelScale.toFixed(4) + " (optical zoom)";
        return text + " / " + backend.microMeterToMicroRadianDivideFactor + "𝑚 (focal length)";
    }
    readonly property var entries: [
        ["Pixel Conversion (Near Field, 𝜇𝑚)", nearConversion()],
        ["Pixel Conversion (Far Field, 𝜇𝑟𝑎𝑑)", farConversion()],
        ["Clip-level", "User-defined threshold value to limit of clip the intensity values of a signal." + " It is based on the range of the sensor." + "\nClip-level affects the following values: Clip-level irradiation area, Clip-level average power density, Flatness, Uniformity"],
        ["Centroid (First order moments)", "Location of the beam center in Cartesian coordinates relative to the sensor's center. The beam center is determined by the weighted intensity of the pixels."],
        ["Target Position & Error", "The distance between the user-defined target position and the centroid of the beam is defined as an error."],
        ["Diameter", "Extent of a circular power density distribution, based on the second order moments."],
        ["D4σ (Beam widths)", "Four times the square root of the second order moments of the power density distribution about the centroid."],
        ["FWHM", "Beam width where the intensity falls to half(50%) of its maximum value."],
        ["1/e²", "Beam width where the intensity falls to 1/e²(13.5%) of its maximum value."],
        ["Ellipse", "Orientation angle between the x-axis and the principal axis of the beam's power density distribution."],
        ["Ellipticity", "Ratio between the minor and major beam widths."],
        ["Eccentricity", "Square root of (1 - Ellipticity * Ellipticity)"],
        ["Power", "The sum of all intensities detected by the sensor. Each intensity is normalized to 0-1."],
        ["Maximum Power Density", "The most frequently occurring intensity above 13.5% of detected maximum intensity. Each intensity is normalized to 0-1."],
        ["Clip-level Irradiation Area", "The area where the intensity above the clip-level is detected by the sensor. Each intensity is normalized to 0-1."],
        ["Clip-level Average Power Density", "Average intensity of clip-level irradiation area. Each intensity is normalized to 0-1."],
        ["Flatness", "Clip-level average power density divided by the highest detected intensity."],
        ["Uniformity", "Normalized root mean square deviation of power density distribution from its clip-level average value."],
        ["Plateau Uniformity", "Ratio between the FWHM and maximum power density."],
        ["Cross-sectional Area", "π/4 * (Major width) * (Minor width)"],
        ["Peak", "Highest intensity detected."],
        ["Edge Steepness", "The difference between the irradiation areas of clip-levels 0.1 and 0.9 divided by the 0.1 irradiation area."]]

    width: 650
    height: 720
    visible: false
    title: "Data Description"
    menuBar_: Component { Label { text: "Data Description"; font.bold: true; verticalAlignment: Text.AlignVCenter } }
    content_: Component {
        ScrollView {
            id: scroll
            clip: true
            contentWidth: availableWidth
            ColumnLayout {
                width: scroll.availableWidth
                spacing: 6
                // A count, not the list, as the model: the built entries change
                // with the cameras and scales, and the rows then keep their
                // place and update their texts.
                Repeater {
                    model: window.entries.length
                    delegate: ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        SelectableText { objectName: "descriptionHeader" + index; text: window.entries[index][0]; font.bold: true; Layout.fillWidth: true }
                        SelectableText { objectName: "descriptionText" + index; text: window.entries[index][1]; Layout.fillWidth: true }
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignRight
                    Layout.rightMargin: 12
                    font.weight: Font.Light
                    text: "* The profiling data presented in this software has been calculated in accordance with ISO 11146 and ISO 13694 standards."
                    wrapMode: Text.Wrap
                    Layout.maximumWidth: scroll.availableWidth - 24
                }
            }
        }
    }
}
