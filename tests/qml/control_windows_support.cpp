/*
 * Helpers for driving QML windows in tests. Items are looked up by walking the visual tree from a
 * window's content item, by object name or by the text they draw, and mouse and key events are
 * then sent to the window that holds them. A window has to be exposed before it is clicked, so
 * loading one also opens it and waits. Failed lookups come back as null or false, some also
 * recording a test failure.
 */
#include "control_windows_support.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QQmlComponent>
#include <QTest>

#include "backend_bench.h"

namespace qml_test {

QQuickItem *FindItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems()) {
    if (QQuickItem *found = FindItem(child, name)) return found;
  }
  return nullptr;
}

// An invisible item ends the descent, so nothing beneath it is reported. The match is exact, and
// parents come before their children.
std::vector<QQuickItem *> ItemsShowing(QQuickItem *root, const QString &text) {
  std::vector<QQuickItem *> found;
  if (!root || !root->isVisible()) return found;
  // Only the items that draw text: a control's own "text" is drawn by one of them.
  const bool draws_text =
      root->inherits("QQuickText") || root->inherits("QQuickTextInput") || root->inherits("QQuickTextEdit");
  if (draws_text && root->property("text").toString() == text) found.push_back(root);
  for (QQuickItem *child : root->childItems()) {
    const auto more = ItemsShowing(child, text);
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

void OpenWindow(QQuickWindow &w) {
  // invokeMethod matches on the argument count, so an open that takes a parameter needs a
  // placeholder, here an invalid QVariant.
  if (w.metaObject()->indexOfMethod("open()") >= 0) {
    QMetaObject::invokeMethod(&w, "open");
  } else {
    QMetaObject::invokeMethod(&w, "open", Q_ARG(QVariant, QVariant()));
  }
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
}

std::unique_ptr<QQuickWindow> LoadWindow(Backend &backend, const char *file) {
  QQmlComponent component(&backend.GetEngine(), QUrl(QString("qrc:/") + file));
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  auto *window = qobject_cast<QQuickWindow *>(object.get());
  if (!window) return nullptr;
  // Both pointers name the same object; without the release it would be deleted twice.
  object.release();
  std::unique_ptr<QQuickWindow> w(window);
  OpenWindow(*w);
  return w;
}

QQuickItem *WindowItem(QQuickWindow &w, const char *name) {
  QQuickItem *item = FindItem(w.contentItem(), name);
  EXPECT_TRUE(item) << name;
  return item;
}

QPoint CentreOf(QQuickItem *item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void ClickItem(QQuickWindow &w, QQuickItem *item) {
  QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(item));
}

void TypeInto(QQuickWindow &w, QQuickItem *spin_box, const QString &text) {
  QQuickItem *input = FindItem(spin_box, "spinBoxInput");
  // A failed assertion leaves only this function, and the caller carries on.
  ASSERT_TRUE(input);
  input->forceActiveFocus();
  QMetaObject::invokeMethod(input, "selectAll");
  // Deletes the selected old text, so the typed characters replace it instead of joining it.
  QTest::keyClick(&w, Qt::Key_Backspace);
  for (const QChar c : text) QTest::keyClick(&w, c.toLatin1());
  QTest::keyClick(&w, Qt::Key_Return);
}

bool ChooseInComboBox(QQuickWindow &w, QQuickItem *combo, const QString &text) {
  ClickItem(w, combo);
  auto *popup = combo->property("popup").value<QObject *>();
  if (!popup || !app_test::PumpUntil([&] { return popup->property("opened").toBool(); })) return false;
  QQuickItem *entry = nullptr;
  for (QQuickItem *item : ItemsShowing(w.contentItem(), text)) {
    // Climbs to the outermost delegate above the text; a match with no delegate above it leaves
    // the entry unchanged.
    for (QQuickItem *up = item; up; up = up->parentItem())
      if (up->inherits("QQuickItemDelegate")) entry = up;
  }
  if (!entry) return false;
  ClickItem(w, entry);
  return true;
}

QString Shown(QQuickItem *spin_box) { return spin_box->property("displayText").toString(); }

NamedSpies ChangeSpies(QObject *object, const std::string &owner) {
  NamedSpies spies;
  const QMetaObject *meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (!property.isWritable() || !property.hasNotifySignal()) continue;
    // QSignalSpy expects the form the SIGNAL macro yields, which is the signature prefixed with
    // "2".
    const QByteArray signature = "2" + property.notifySignal().methodSignature();
    spies.emplace_back(owner + "." + property.name(),
                       std::make_unique<QSignalSpy>(object, signature.constData()));
  }
  return spies;
}

}  // namespace qml_test
