// The four viewers as QML types, registered here in their own modules, built
// by a real QML engine (offscreen) and driven through their properties.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

#include "beam_data_model.h"
#include "beam_image_viewer.h"
#include "centroid_history_viewer.h"
#include "data_graph_viewer.h"
#include "error_graph_viewer.h"

namespace zandel_sdk {
namespace {

// The registration sits in the initialiser of a static local, so it runs on the first call and
// later calls in the same process do nothing. It has to run before an engine loads QML, because
// the import statements in the test sources resolve against these module names and versions.
void RegisterViewerTypes() {
  static const bool registered = [] {
    qmlRegisterType<QmltypeBeamImageViewer>("BeamImageViewer", 1, 0, "BeamImageViewer");
    qmlRegisterType<QmltypeBeamCentroidHistoryViewer>("BeamCentroidHistoryViewer", 1, 0,
                                                      "BeamCentroidHistoryViewer");
    qmlRegisterType<QmltypeBeamErrorGraphViewer>("BeamErrorGraphViewer", 1, 0, "BeamErrorGraphViewer");
    qmlRegisterType<QmltypeBeamDataGraphViewer>("BeamDataGraphViewer", 1, 0, "BeamDataGraphViewer");
    return true;
  }();
  (void)registered;
}

// Compiles the inline source against the caller's engine and hands the created root object to the
// caller, so the engine must outlive the result. A failed build is reported with the component's
// error text but still returns null: the fatal gtest assertions need a void function, so each
// caller asserts on the pointer itself.
std::unique_ptr<QObject> Create(QQmlEngine &engine, const QByteArray &qml) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl());
  std::unique_ptr<QObject> object(component.create());
  EXPECT_TRUE(object) << component.errorString().toStdString();
  return object;
}

TEST(ViewerQmlTypes, EachTypeIsBuiltAndTakesItsEnumsAndProperties) {
  RegisterViewerTypes();
  QQmlEngine engine;
  auto image = Create(
      engine,
      "import QtQuick 2.15\nimport BeamImageViewer 1.0\n"
      "BeamImageViewer { width: 600; height: 500; colormap: BeamImageViewer.COLORMAP_VIRIDIS;"
      " diameterType: BeamImageViewer.DIAMETER_1E2; drawCentroid: false; unitString: \"micrometer\" }");
  // The checks below dereference the pointer, so a null object has to end the test here.
  ASSERT_TRUE(image);
  EXPECT_EQ(image->property("colormap").toInt(), COLORMAP_VIRIDIS);
  EXPECT_EQ(image->property("diameterType").toInt(), DIAMETER_1E2);
  EXPECT_FALSE(image->property("drawCentroid").toBool());
  EXPECT_EQ(image->property("unitString").toString(), "micrometer");
  // The QML above sets neither of these two, so they show the values a new viewer starts with.
  EXPECT_EQ(image->property("refreshHz").toInt(), 33);
  EXPECT_EQ(image->property("viewportWidth").toInt(), 0);

  // Locals are destroyed in reverse order, so declaring the model before the two viewers that
  // receive its address keeps it alive until both are gone.
  BeamDataModel model;
  auto history = Create(engine,
                        "import QtQuick 2.15\nimport BeamCentroidHistoryViewer 1.0\n"
                        "BeamCentroidHistoryViewer { width: 300; height: 300; background: \"#1b1b1f\";"
                        " primary: \"#e4e2e6\" }");
  ASSERT_TRUE(history);
  EXPECT_EQ(history->property("background").value<QColor>(), QColor("#1b1b1f"));
  EXPECT_EQ(history->property("colormap").toInt(), COLORMAP_JET);
  // setProperty returns true only for a property declared on the type that accepts the value. A
  // misspelt name would just create a dynamic property and return false.
  EXPECT_TRUE(history->setProperty("model", QVariant::fromValue(&model)));
  EXPECT_EQ(history->property("hoveredIndex").toInt(), -1);

  auto errors = Create(engine,
                       "import QtQuick 2.15\nimport BeamErrorGraphViewer 1.0\n"
                       "BeamErrorGraphViewer { width: 800; height: 300;"
                       " type: BeamErrorGraphViewer.ERRORGRAPH_SIGNED_TWO_AXES }");
  ASSERT_TRUE(errors);
  EXPECT_EQ(errors->property("type").toInt(), ERRORGRAPH_SIGNED_TWO_AXES);
  EXPECT_EQ(errors->property("xColor").value<QColor>(), QColor(255, 0, 0));
  // No data has been given to this viewer, so its maximum is still 0.
  EXPECT_EQ(errors->property("dataMax").toDouble(), 0);

  auto data = Create(engine,
                     "import QtQuick 2.15\nimport BeamDataGraphViewer 1.0\n"
                     "BeamDataGraphViewer { width: 800; height: 300; plotColor: \"#00ff00\" }");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->property("plotColor").value<QColor>(), QColor(0, 255, 0));
  EXPECT_TRUE(data->setProperty("model", QVariant::fromValue(&model)));
  // The cast back to the C++ type lets the test compare addresses, which shows that the viewer
  // holds this very model.
  EXPECT_EQ(qobject_cast<QmltypeBeamDataGraphViewer *>(data.get())->GetModel(), &model);
}

}  // namespace
}  // namespace zandel_sdk
