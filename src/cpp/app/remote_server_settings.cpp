/*
 * Keeps an address, a port and a running flag, and signals a change of each; nothing here touches
 * the network.
 */
#include "remote_server_settings.h"

RemoteServerSettings::RemoteServerSettings(QObject *parent) : QObject(parent) {}

QString RemoteServerSettings::GetIp() const { return ip_; }
int RemoteServerSettings::GetPort() const { return port_; }
bool RemoteServerSettings::IsRunning() const { return running_; }

void RemoteServerSettings::SetIp(const QString &ip) {
  if (ip_ == ip) return;
  ip_ = ip;
  emit ipChanged();
}

void RemoteServerSettings::SetPort(int port) {
  if (port_ == port) return;
  port_ = port;
  emit portChanged();
}

void RemoteServerSettings::Start(const QString &ip, int port) {
  if (running_) return;
  // Both values are set before the flag, so a slot on runningChanged already reads the new address
  // and port.
  SetIp(ip);
  SetPort(port);
  Start();
}

void RemoteServerSettings::Start() {
  if (running_) return;
  running_ = true;
  emit runningChanged();
}

void RemoteServerSettings::Stop() {
  if (!running_) return;
  running_ = false;
  emit runningChanged();
}
