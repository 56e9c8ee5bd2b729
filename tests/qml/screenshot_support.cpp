/*
 * Grabs the whole virtual screen with an external process, cuts it to one window and counts pixels
 * by colour. Screenshot chains the steps: raise, wait for a swapped frame, pause, grab, crop, then
 * overwrite the full picture with the crop. PixelsNear reads its image in the window's scene
 * coordinates, so it needs that crop and not the whole screen.
 */
#include "screenshot_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <cstdlib>

#include "backend_bench.h"

namespace qml_test {

void WaitForFrame(QQuickWindow &w) {
  // The spy exists before update() is called, so the swap that ends the wait cannot go by
  // uncounted.
  QSignalSpy swapped(&w, &QQuickWindow::frameSwapped);
  w.update();
  EXPECT_TRUE(app_test::PumpUntil([&] { return swapped.count() >= 1; }, std::chrono::seconds(5)));
}

QImage WholeScreenshot(const QString &dir, const QString &name) {
  QDir().mkpath(dir);
  const QString path = dir + "/" + name;
  // With the old file gone, a grab that writes nothing gives a null image and not an earlier
  // picture.
  QFile::remove(path);
  if (QProcess::execute(QStringLiteral("import"),
                        {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
    return {};
  return QImage(path);
}

QImage Screenshot(QQuickWindow &w, const QString &dir, const QString &name) {
  w.raise();
  WaitForFrame(w);
  // The X server shows what was swapped a little later than the swap.
  app_test::Pump(300);
  const QImage screen = WholeScreenshot(dir, name);
  EXPECT_FALSE(screen.isNull()) << name.toStdString();
  const QImage shot = screen.copy(w.geometry());
  shot.save(dir + "/" + name);
  return shot;
}

int PixelsNear(const QImage &shot, QQuickItem *item, const QColor &colour, int tolerance) {
  if (!item) return 0;
  const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  int count = 0;
  for (int y = int(area.top()); y < int(area.bottom()); ++y) {
    for (int x = int(area.left()); x < int(area.right()); ++x) {
      // Parts of the item outside the shot are skipped and simply lower the count.
      if (!shot.rect().contains(x, y)) continue;
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++count;
    }
  }
  return count;
}

int Area(QQuickItem *item) { return item ? int(item->width() * item->height()) : 0; }

void SetDarkMode(QObject *window, bool dark) {
  QQmlExpression set(qmlContext(window), window, dark ? "Style.darkMode = true" : "Style.darkMode = false");
  set.evaluate();
  EXPECT_FALSE(set.hasError()) << set.error().toString().toStdString();
}

}  // namespace qml_test
