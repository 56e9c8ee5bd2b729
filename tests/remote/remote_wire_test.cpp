// The wire: every route of the contract, the presence of the step text, odd
// keys, and refusals without body or details, seen by the generated C++
// stubs and by Debian's python3-grpcio as a second client.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>

#include "app_test_support.h"
#include "python_client.h"
#include "remote_test_support.h"

namespace {

using namespace remote_test;

constexpr int kUnimplemented = 12;

const char *const kSystemUnary[] = {
    "GetAppInfo",
    "GetPresetList",
    "GetCurrentPreset",
    "LoadPreset",
    "SavePreset",
    "AddPreset",
    "RemovePreset",
    "GetNearFieldImageStreamServerInfo",
    "GetFarFieldImageStreamServerInfo",
    "SetNearFieldImageStreamServer",
    "SetFarFieldImageStreamServer",
};

// The answers to an empty request, in the order of kSystemUnary and then
// MonitorSystemLog: no app info; an empty preset name is not a stored one
// (load and removal) and cannot be added; a stream request without fields
// changes nothing.
constexpr int kEmptyRequestCodes[] = {kUnimplemented, 0, 0, 9, 0, 3, 9, 0, 0, 0, 0, 0};

TEST(RemoteWireTest, BothClientsReachEveryRoute) {
  ServerRig rig;
  Watchdog watchdog("every route");
  // Python: every route by its path, with an empty request.
  QJsonArray calls;
  for (const char *method : kSystemUnary) {
    calls.append(Call({{"op", "route"}, {"route", QStringLiteral("/zandel.v4.System/%1").arg(method)}}));
  }
  // The subscriptions: the log's headers alone, the first beam-profile message.
  calls.append(Call(
      {{"op", "route"}, {"route", "/zandel.v4.System/MonitorSystemLog"}, {"stream", true}, {"take", 0}}));
  calls.append(Call({{"op", "route"}, {"route", "/zandel.v4.OrvantaSystem/Get"}}));
  calls.append(Call({{"op", "route"}, {"route", "/zandel.v4.OrvantaSystem/Set"}}));
  calls.append(Call({{"op", "route"},
                     {"route", "/zandel.v4.OrvantaSystem/MonitorBeamProfile"},
                     {"stream", true},
                     {"take", 1}}));
  calls.append(Call({{"op", "route"}, {"route", "/zandel.v4.OrvantaSystem/Reset"}}));
  const QJsonArray answers = PythonCalls(rig.port, calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(answers[i].toObject()["code"].toInt(), kEmptyRequestCodes[i]) << i;
  }
  EXPECT_EQ(answers[0].toObject()["message"].toString(), QString());
  EXPECT_EQ(answers[11].toObject()["items"].toArray().size(), 0);
  // An empty key: one part.
  EXPECT_EQ(answers[12].toObject()["code"].toInt(), 5);
  EXPECT_EQ(answers[12].toObject()["message"].toString(), QStringLiteral("invalid key"));
  EXPECT_EQ(answers[13].toObject()["code"].toInt(), 5);
  // The first beam-profile message: the 34 records (field 2), no timestamp (field 1).
  EXPECT_EQ(answers[14].toObject()["code"].toInt(), 0);
  const QJsonArray first = answers[14].toObject()["items"].toArray();
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].toArray().size(), 34);
  for (const QJsonValue &field : first[0].toArray()) EXPECT_EQ(field.toInt(), 2);
  // A route the contract does not have.
  EXPECT_EQ(answers[15].toObject()["code"].toInt(), kUnimplemented);

  // C++: every method of both generated stubs.
  std::vector<grpc::Status> statuses;
  CallOffGui([&] {
    auto system = SystemStub(rig.port);
    auto orvanta = OrvantaStub(rig.port);
    google::protobuf::Empty empty;
    const auto ctx = [] { return std::make_unique<grpc::ClientContext>(); };
    zandel::v4::AppInfoResponse app_info;
    statuses.push_back(system->GetAppInfo(ctx().get(), empty, &app_info));
    zandel::v4::PresetListResponse list;
    statuses.push_back(system->GetPresetList(ctx().get(), empty, &list));
    zandel::v4::PresetResponse preset;
    statuses.push_back(system->GetCurrentPreset(ctx().get(), empty, &preset));
    zandel::v4::PresetRequest name;
    statuses.push_back(system->LoadPreset(ctx().get(), name, &empty));
    statuses.push_back(system->SavePreset(ctx().get(), empty, &empty));
    statuses.push_back(system->AddPreset(ctx().get(), name, &empty));
    statuses.push_back(system->RemovePreset(ctx().get(), name, &empty));
    zandel::v4::ImageStreamServerResponse info;
    statuses.push_back(system->GetNearFieldImageStreamServerInfo(ctx().get(), empty, &info));
    statuses.push_back(system->GetFarFieldImageStreamServerInfo(ctx().get(), empty, &info));
    zandel::v4::ImageStreamServerRequest stream;
    statuses.push_back(system->SetNearFieldImageStreamServer(ctx().get(), stream, &empty));
    statuses.push_back(system->SetFarFieldImageStreamServer(ctx().get(), stream, &empty));
    {
      // The headers come at once; no message comes before the next log line.
      auto c = ctx();
      auto reader = system->MonitorSystemLog(c.get(), empty);
      reader->WaitForInitialMetadata();
      c->TryCancel();
      zandel::v4::SystemLogStream item;
      while (reader->Read(&item)) {
      }
      statuses.push_back(reader->Finish());
    }
    zandel::v4::GetRequest get;
    get.set_key("noise.profilesToAverage");
    zandel::v4::GetResponse got;
    statuses.push_back(orvanta->Get(ctx().get(), get, &got));
    zandel::v4::SetRequest set;
    set.set_key("noise.profilesToAverage");
    set.mutable_value()->set_int_value(4);
    statuses.push_back(orvanta->Set(ctx().get(), set, &empty));
    {
      auto c = ctx();
      auto reader = orvanta->MonitorBeamProfile(c.get(), empty);
      zandel::v4::BeamProfileStream item;
      EXPECT_TRUE(reader->Read(&item));
      EXPECT_FALSE(item.has_timestamp());
      EXPECT_EQ(item.profiles_size(), 34);
      c->TryCancel();
      while (reader->Read(&item)) {
      }
      statuses.push_back(reader->Finish());
    }
  });
  ASSERT_EQ(statuses.size(), 15u);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(static_cast<int>(statuses[i].error_code()), kEmptyRequestCodes[i]) << i;
  }
  EXPECT_EQ(statuses[11].error_code(), grpc::StatusCode::CANCELLED);
  EXPECT_EQ(statuses[0].error_message(), "");

  EXPECT_TRUE(statuses[12].ok()) << statuses[12].error_message();
  EXPECT_TRUE(statuses[13].ok()) << statuses[13].error_message();
  EXPECT_EQ(rig.settings.profiles, 4);
  EXPECT_EQ(statuses[14].error_code(), grpc::StatusCode::CANCELLED);
}

// The bytes of a GetRequest with `key` (field 1, length-delimited).
QString GetRequestHex(const QByteArray &key) {
  QByteArray bytes;
  bytes.append('\x0a');
  int length = key.size();
  do {
    char b = static_cast<char>(length & 0x7f);
    length >>= 7;
    if (length) b = static_cast<char>(b | 0x80);
    bytes.append(b);
  } while (length);
  bytes.append(key);
  return QString::fromLatin1(bytes.toHex());
}

TEST(RemoteWireTest, TheStepTextIsOnTheWireOnlyForKeysThatHaveOne) {
  ServerRig rig;
  Watchdog watchdog("step text");
  const struct {
    const char *key;
    QList<int> fields;
    QString unit;
  } cases[] = {
      {"noise.profilesToAverage", {1, 2, 3, 4, 5}, "1"},
      {"noise.near.medianFilterKernelSize", {1, 2, 3, 4, 5}, "2 (odd value)"},
      {"mount.manualSpeed", {1, 2, 4, 5}, ""},
      {"noise.near.lowpassFilterEnabled", {1, 2}, ""},
  };
  QJsonArray calls;
  for (const auto &c : cases) {
    calls.append(
        Call({{"op", "raw"}, {"route", "/zandel.v4.OrvantaSystem/Get"}, {"hex", GetRequestHex(c.key)}}));
    calls.append(Call({{"op", "get"}, {"key", c.key}}));
  }
  const QJsonArray answers = PythonCalls(rig.port, calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    QList<int> fields;
    for (const QJsonValue &f : answers[2 * i].toObject()["fields"].toArray()) fields.append(f.toInt());
    EXPECT_EQ(fields, c.fields) << c.key;
    const QJsonObject got = answers[2 * i + 1].toObject();
    EXPECT_EQ(got["has_unit"].toBool(), c.fields.contains(3)) << c.key;
    EXPECT_EQ(got["unit"].toString(), c.unit) << c.key;
    EXPECT_EQ(got["key"].toString(), QString::fromUtf8(c.key));
    // The C++ stub sees the same presence.
    const Answer cpp = Get(rig.port, c.key);
    EXPECT_EQ(cpp.response.has_unit(), c.fields.contains(3)) << c.key;
    EXPECT_EQ(cpp.response.has_min(), c.fields.contains(4)) << c.key;
  }
  // A bool's value false: the value message is present even when empty inside.
  const QJsonObject lowpass = answers[7].toObject();
  EXPECT_EQ(lowpass["value"].toObject()["bool"].toBool(true), false);
}

TEST(RemoteWireTest, OddKeysGetAStatusAndTheLogStaysBounded) {
  ServerRig rig;
  Watchdog watchdog("odd keys");
  LogCapture log;
  const QByteArray mebibyte(1 << 20, 'k');
  QJsonArray calls;
  // Not UTF-8: the request does not parse as the contract's message.
  calls.append(
      Call({{"op", "raw"}, {"route", "/zandel.v4.OrvantaSystem/Get"}, {"hex", GetRequestHex("\xff\xfe.x")}}));
  calls.append(
      Call({{"op", "raw"}, {"route", "/zandel.v4.OrvantaSystem/Set"}, {"hex", GetRequestHex("\xc3\x28")}}));
  calls.append(Call({{"op", "get"}, {"key", ""}}));
  calls.append(Call({{"op", "set"}, {"key", ""}, {"value", QJsonObject{{"int", 1}}}}));
  calls.append(Call({{"op", "get"}, {"key", QString::fromLatin1(mebibyte)}}));
  calls.append(Call({{"op", "set"},
                     {"key", QString::fromLatin1(mebibyte + ".near.x")},
                     {"value", QJsonObject{{"int", 1}}}}));
  calls.append(Call({{"op", "get"}, {"key", "noise.profilesToAverage"}}));
  const QJsonArray answers = PythonCalls(rig.port, calls);
  ASSERT_EQ(answers.size(), calls.size());
  EXPECT_NE(answers[0].toObject()["code"].toInt(), 0);
  EXPECT_NE(answers[1].toObject()["code"].toInt(), 0);
  // A huge key, even a well-formed one, is no key: its echo in a "not valid"
  // text would not fit the status.
  for (int i : {2, 3, 4, 5}) {
    EXPECT_EQ(answers[i].toObject()["code"].toInt(), 5) << i;
    EXPECT_EQ(answers[i].toObject()["message"].toString(), QStringLiteral("invalid key")) << i;
  }
  // The server still serves, and nothing changed.
  EXPECT_EQ(answers[6].toObject()["code"].toInt(), 0);
  EXPECT_EQ(rig.settings.actions, 0);
  // Each request is logged once, the huge keys cut short.
  int longest = 0;
  for (const QString &line : log.Lines()) longest = std::max(longest, static_cast<int>(line.size()));
  EXPECT_LT(longest, 400);
  EXPECT_EQ(log.Count(QStringLiteral("gRPC Get(")), 3);
  EXPECT_EQ(log.Count(QStringLiteral("gRPC Set(")), 2);
}

TEST(RemoteWireTest, RefusalsCarryNoBodyAndNoDetails) {
  ServerRig rig;
  Watchdog watchdog("refusals");
  QJsonArray calls;
  const char *refused[] = {"camera", "Camera.fps", "noise.far.profilesToAverage", "image.near.centroid"};
  for (const char *key : refused) {
    calls.append(
        Call({{"op", "raw"}, {"route", "/zandel.v4.OrvantaSystem/Get"}, {"hex", GetRequestHex(key)}}));
  }
  calls.append(
      Call({{"op", "set"}, {"key", "noise.profilesToAverage"}, {"value", QJsonObject{{"int", 11}}}}));
  calls.append(
      Call({{"op", "set"}, {"key", "noise.profilesToAverage"}, {"value", QJsonObject{{"string", "3"}}}}));
  const QJsonArray answers = PythonCalls(rig.port, calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (const QJsonValue &a : answers) {
    const QJsonObject answer = a.toObject();
    EXPECT_NE(answer["code"].toInt(), 0);
    EXPECT_FALSE(answer.contains("fields"));  // no message came
    EXPECT_FALSE(answer["details"].toBool());
    EXPECT_FALSE(answer["message"].toString().isEmpty());
  }
  const Answer cpp = Get(rig.port, "image.far.centroid");
  EXPECT_EQ(cpp.code, grpc::StatusCode::INTERNAL);
  EXPECT_TRUE(cpp.details.empty());
}

}  // namespace
