// Backend: the mirror mount's connection from the application's side (the
// explicit, remembered or scanned port, the remembered port number, the step
// amplitude and limit checks of a new connection) and the port chooser's list.
//
// Threads: ConnectMount and DisconnectMount run on the caller's thread (GUI,
// busy work, remote workers); the mount controller's own locks protect the
// link. last_connected_mount_com_ is atomic; "conf.ini" is touched under the
// settings lock. UpdateComPortNames and the chooser's index: GUI thread.
#include <QDebug>
#include <QSettings>
#include <algorithm>

#include "backend.h"
#include "mount_controller.h"
#include "mount_port_names.h"

bool Backend::ConnectMount() { return ConnectMount(QString()); }

QString Backend::__PortNameForNumber(int number) const {
  // The remembered number names a port of this machine: the first candidate
  // whose number it is (on Windows "COM<n>" itself).
  for (const QString &port : MountController::GetAvailableComPortNames()) {
    if (ParseLongestDigitRun(port) == number) return port;
  }
  return QStringLiteral("COM") + QString::number(number);
}

bool Backend::ConnectMount(QString com_port) {
  mount_->Disconnect();
  // A port whose number does not fit an int is connected but not remembered.
  bool remember = true;
  const auto remember_port = [&](const QString &port) {
    bool fits = false;
    const int number = ParseLongestDigitRun(port, &fits);
    remember = fits;
    if (fits) last_connected_mount_com_ = number;
  };
  if (!com_port.isEmpty()) {
    if (mount_->Connect(com_port.toStdString())) {
      qInfo().noquote() << "Connect mirror mount, serial port=" + com_port;
      remember_port(com_port);
    }
  } else {
    if (last_connected_mount_com_ < 0) {
      std::lock_guard<std::mutex> lock(settings_mutex_);
      const QString key = QString::fromUtf8(kLastConnectedComKey);
      if (settings_->contains(key)) {
        bool ok = false;
        const int stored = settings_->value(key).toInt(&ok);
        if (ok) last_connected_mount_com_ = stored;
      }
    }
    qDebug().noquote() << "Connecting mirror mount, last connected com=" +
                              QString::number(last_connected_mount_com_.load());
    bool connected = false;
    if (last_connected_mount_com_ >= 0) {
      const QString port = __PortNameForNumber(last_connected_mount_com_);
      connected = mount_->Connect(port.toStdString());
      if (connected) qInfo().noquote() << "Connect mirror mount, serial port=" + port;
    }
    if (!connected) {
      for (const QString &port : MountController::GetAvailableComPortNames()) {
        if (!mount_->Connect(port.toStdString())) continue;
        qInfo().noquote() << "Connect mirror mount, serial port=" + port;
        remember_port(port);
        break;
      }
    }
  }

  if (!mount_->IsConnected()) {
    qInfo() << "Failed to connect mirror mount.";
    emit currentIndexOfComPortNamesChanged();
    return false;
  }
  qDebug().noquote() << "Backend::ConnectMount now last_connected_mount_com_=" +
                            QString::number(last_connected_mount_com_.load());
  if (remember) {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    settings_->setValue(QString::fromUtf8(kLastConnectedComKey), last_connected_mount_com_.load());
    settings_->sync();
  }
  const int amplitude = std::clamp(kMountConnectAmplitude, 1, 50);
  qInfo().noquote() << "Target amplitude for mirror-mount: " + QString::number(amplitude);
  if (!mount_->SetAmplitude(amplitude)) {
    qInfo() << "Failed to initialize mirror mount. Reconnect the mirror mount and try again.";
    emit errorMessageInvoked(
        QStringLiteral("The mirror mount connection was successful, but failed to initialize configurations. "
                       "Please unplug and plug the mount, then reconnect the mount in the program."),
        false, false);
    emit currentIndexOfComPortNamesChanged();
    return false;
  }
  mount_->CheckLimitNx();
  mount_->CheckLimitNy();
  mount_->CheckLimitFx();
  mount_->CheckLimitFy();
  emit currentIndexOfComPortNamesChanged();
  return true;
}

void Backend::DisconnectMount() {
  mount_->Disconnect();
  emit currentIndexOfComPortNamesChanged();
}

bool Backend::SetMountAmplitude(int amplitude) {
  if (!mount_->IsConnected()) return false;
  const int clamped = std::clamp(amplitude, 1, 50);
  qInfo().noquote() << "Target amplitude for mirror-mount: " + QString::number(clamped);
  return mount_->SetAmplitude(clamped);
}

void Backend::UpdateComPortNames() {
  QStringList rows{QStringLiteral("Click here to select Mirror-Mount port..."),
                   QStringLiteral("Auto Connect")};
  rows << MountController::GetAvailableComPortNames();
  com_port_names_->setStringList(rows);
  qDebug() << "Backend::UpdateComPortNames - " << rows;
  emit comPortNamesChanged();
}

int Backend::GetCurrentIndexOfComPortNames() const {
  if (!mount_->IsConnected()) return 0;
  const int row = com_port_names_->stringList().indexOf(mount_->GetPortName());
  return row < 0 ? 0 : row;
}
