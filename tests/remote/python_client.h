#pragma once
// The second client of the remote tests: Debian's python3-grpcio running
// remote_client.py on a list of calls, while this (the GUI) thread turns the
// event loop.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <initializer_list>

namespace remote_test {

// Runs the Python client on `calls` against 127.0.0.1:`port`; its answers,
// one per call (the test fails when the client fails or answers fewer).
QJsonArray PythonCalls(int port, const QJsonArray &calls);

inline QJsonObject Call(std::initializer_list<QPair<QString, QJsonValue>> fields) {
  return QJsonObject(fields);
}

}  // namespace remote_test
