#pragma once
// Names that identify the application to the platform. The organisation's
// domain and the update host come from the build (ORVANTA_ORGANIZATION_DOMAIN,
// ORVANTA_UPDATE_HOST); their defaults are reserved names under ".invalid".

namespace app_identity {

constexpr char kOrganizationName[] = "Zandel. Inc";
constexpr char kApplicationName[] = "Orvanta System";
constexpr char kApplicationVersion[] = ORVANTA_APP_VERSION;
constexpr char kOrganizationDomain[] = ORVANTA_ORGANIZATION_DOMAIN;
constexpr char kUpdateHost[] = ORVANTA_UPDATE_HOST;
// Path of the update manifest on the update host; only the updater reads it.
constexpr char kUpdateManifestPath[] = "/ovt/.version.json";
// One running instance per logged-on user holds this name.
constexpr char kInstanceName[] = "ZANDEL Orvanta System";
constexpr char kWindowIcon[] = ":/assets/icon.ico";
constexpr char kMainQml[] = "qrc:/main.qml";
constexpr char kSettingsFileName[] = "conf.ini";

}  // namespace app_identity
