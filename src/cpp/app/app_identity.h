#pragma once
// Names that identify the application to the platform. The version, the
// organisation's domain and the update host come from the build (the
// generated orvanta_version.h, read by app_identity.cpp only); the defaults of
// the domain and the host are reserved names under ".invalid".

namespace app_identity {

constexpr char kOrganizationName[] = "Zandel. Inc";
constexpr char kApplicationName[] = "Orvanta System";
extern const char kApplicationVersion[];
extern const char kOrganizationDomain[];
extern const char kUpdateHost[];
// Path of the update manifest on the update host; only the updater reads it.
constexpr char kUpdateManifestPath[] = "/ovt/.version.json";
// One running instance per logged-on user holds this name.
constexpr char kInstanceName[] = "ZANDEL Orvanta System";
constexpr char kWindowIcon[] = ":/assets/icon.ico";
constexpr char kMainQml[] = "qrc:/main.qml";
constexpr char kSettingsFileName[] = "conf.ini";

}  // namespace app_identity
