/*
 * Connects a signal by its meta-method index to a slot number that exists only in qt_metacall, so
 * no moc-generated slot is needed. A queued emission reaches qt_metacall on the spy's thread,
 * which appends the arguments as one list of QVariants.
 */
#include "queued_signal_spy.h"

namespace app_test {

QueuedSignalSpy::QueuedSignalSpy(const QObject *sender, const QMetaMethod &signal) {
  if (!sender || !signal.isValid()) return;
  for (int i = 0; i < signal.parameterCount(); ++i) types_ << signal.parameterType(i);
  // The spy's slot is the first method index past QObject's own.
  valid_ = QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                                Qt::QueuedConnection, nullptr);
}

int QueuedSignalSpy::qt_metacall(QMetaObject::Call call, int id, void **arguments) {
  // QObject takes its own methods off the index first: a negative result was handled there, and 0
  // is the spy's slot.
  id = QObject::qt_metacall(call, id, arguments);
  if (id < 0) return id;
  if (call == QMetaObject::InvokeMetaMethod) {
    if (id == 0) __Record(arguments);
    --id;
  }
  return id;
}

void QueuedSignalSpy::__Record(void **arguments) {
  QList<QVariant> record;
  // arguments[0] is the place for a return value, so parameter i sits at i + 1.
  for (int i = 0; i < types_.size(); ++i) record << QVariant(types_[i], arguments[i + 1]);
  append(record);
}

}  // namespace app_test
