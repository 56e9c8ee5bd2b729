#include "app_identity.h"

#include "orvanta_version.h"

namespace app_identity {

const char kApplicationVersion[] = ORVANTA_APP_VERSION;
const char kOrganizationDomain[] = ORVANTA_ORGANIZATION_DOMAIN;
const char kUpdateHost[] = ORVANTA_UPDATE_HOST;

}  // namespace app_identity
