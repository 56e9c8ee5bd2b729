#pragma once
// Helpers of the control-window tests: load a window of the bundle on the
// real Backend, find its items by objectName or by the text they show, and
// drive them as the operator does (clicks, typing into spin boxes). GUI
// thread only.
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"

namespace qml_test {

// The first item under `root` (itself included) named `name`.
QQuickItem *FindItem(QQuickItem *root, const QString &name);
// Every visible text item (Text, Label, TextInput, TextEdit) under `root`
// that shows `text`.
std::vector<QQuickItem *> ItemsShowing(QQuickItem *root, const QString &text);

// Shows a window through its own open(): the mount window's takes no
// argument, the advanced window's an optional page index.
void OpenWindow(QQuickWindow &w);
// The window of `file` from the bundle, created on the Backend's engine and shown.
std::unique_ptr<QQuickWindow> LoadWindow(Backend &backend, const char *file);
// The item of `w` named `name`; fails the test when there is none.
QQuickItem *WindowItem(QQuickWindow &w, const char *name);

QPoint CentreOf(QQuickItem *item);
void ClickItem(QQuickWindow &w, QQuickItem *item);
// Replaces the text of an editable spin box with `text` and presses Return,
// as the operator types a value.
void TypeInto(QQuickWindow &w, QQuickItem *spin_box, const QString &text);
// Opens the combo box's list with a click and clicks its entry `text`, as
// the operator chooses; false when the list did not open or has no such entry.
bool ChooseInComboBox(QQuickWindow &w, QQuickItem *combo, const QString &text);
// The text a spin box shows.
QString Shown(QQuickItem *spin_box);

// A spy on the change signal of every writable property of `object`, each
// named "<owner>.<property>" for the report.
using NamedSpies = std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>>;
NamedSpies ChangeSpies(QObject *object, const std::string &owner);

}  // namespace qml_test
