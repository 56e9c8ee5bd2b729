// The QML interface's own small operations, and the members whose subsystems
// are not part of this build (they say so and change nothing).
#include <grpcpp/grpcpp.h>

#include <QDebug>
#include <QtGlobal>
#include <asio/version.hpp>
#include <opencv2/core/version.hpp>

#include "backend.h"
#include "beam_data_container.h"
#include "beam_data_model.h"

namespace {

void NotAvailable(const char *member) {
  qCritical().noquote()
      << QStringLiteral("Backend::%1 error: not available in this build").arg(QLatin1String(member));
}

}  // namespace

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

void Backend::ExportHistoryToCsv(QDateTime, QDateTime, QUrl) { NotAvailable("ExportHistoryToCsv"); }
void Backend::CopyDatabaseFileAs(QUrl) { NotAvailable("CopyDatabaseFileAs"); }
void Backend::LoadDatabaseFile(QUrl) { NotAvailable("LoadDatabaseFile"); }
