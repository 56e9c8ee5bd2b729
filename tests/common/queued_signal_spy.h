#pragma once
// app_test::QueuedSignalSpy: a signal spy whose records are made on its own
// thread. QSignalSpy records on the emitting thread, so a test that reads its
// count while a job thread emits races with it; this spy is reached through a
// queued connection instead, and each emission is recorded when the spy's
// thread delivers its events (PumpUntil, Pump). Emissions keep their order.
//
// Threads: constructed, read and destroyed on one thread (the test's), which
// must deliver events for records to arrive. The signal may be emitted on any
// thread; its parameter types must be registered meta types.
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QVariant>

namespace app_test {

class QueuedSignalSpy : public QObject, public QList<QList<QVariant>> {
 public:
  template <typename Signal>
  QueuedSignalSpy(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal)
      : QueuedSignalSpy(sender, QMetaMethod::fromSignal(signal)) {}

  // Whether the connection was made.
  bool isValid() const { return valid_; }

  // QObject's dispatch: the one slot this spy adds records the arguments.
  int qt_metacall(QMetaObject::Call call, int id, void **arguments) override;

 private:
  QueuedSignalSpy(const QObject *sender, const QMetaMethod &signal);
  void __Record(void **arguments);

  QList<int> types_;
  bool valid_ = false;
};

}  // namespace app_test
