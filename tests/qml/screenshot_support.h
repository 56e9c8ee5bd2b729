#pragma once
// Screenshots of the windows under a virtual X display, as a person sees
// them: the screen taken with ImageMagick's import, cut to a window and kept
// for a person to look at, and the colours of its items counted. GUI thread
// only.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace qml_test {

// Returns once the window has drawn a frame asked for now: the layouts of
// what changed before the call have settled.
void WaitForFrame(QQuickWindow &w);
// The whole screen, saved as `dir`/`name` (the folder is made); a null image
// when import fails.
QImage WholeScreenshot(const QString &dir, const QString &name);
// The screen cut to `w`, saved as `dir`/`name` (the folder is made).
QImage Screenshot(QQuickWindow &w, const QString &dir, const QString &name);
// Pixels of `item`'s area in the window's `shot` within `tolerance` of
// `colour` in every channel.
int PixelsNear(const QImage &shot, QQuickItem *item, const QColor &colour, int tolerance = 16);
int Area(QQuickItem *item);
// Switches the Style singleton's scheme of the engine `window` belongs to.
void SetDarkMode(QObject *window, bool dark);

}  // namespace qml_test
