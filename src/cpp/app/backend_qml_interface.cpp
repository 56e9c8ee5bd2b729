// The QML interface's own small operations.
#include <grpcpp/grpcpp.h>

#include <QDebug>
#include <QtGlobal>
#include <asio/version.hpp>
#include <opencv2/core/version.hpp>

#include "backend.h"
#include "beam_data_container.h"
#include "beam_data_model.h"

void Backend::ResetAllModelData() {
  qInfo() << "Reset model data";
  for (const char *table : {BeamDataContainer::kNearTable, BeamDataContainer::kFarTable}) {
    if (auto *model = BeamDataContainer::GetDataModel(QString::fromUtf8(table))) model->Reset();
  }
}

void Backend::ExportAlignInfoToTxt(int, QUrl) {}

QVariantMap Backend::GetLinkedLibraryVersions() const {
  // ASIO_VERSION is major * 100000 + minor * 100 + patch.
  const QString asio = QStringLiteral("%1.%2.%3")
                           .arg(ASIO_VERSION / 100000)
                           .arg(ASIO_VERSION / 100 % 1000)
                           .arg(ASIO_VERSION % 100);
  return {{QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
          {QStringLiteral("OpenCV"), QStringLiteral(CV_VERSION)},
          {QStringLiteral("gRPC"), QString::fromStdString(grpc::Version())},
          {QStringLiteral("Asio"), asio}};
}
