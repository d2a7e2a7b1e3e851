#include "RequestLimits.h"

#include "ServerSettings.h"

namespace train {

RequestLimits::RequestLimits(const ServerSettings& settings)
    : signInAccounts({.freeAttempts = settings.signInAttempts, .firstDelay = 1, .maxDelay = 900, .forgetAfter = 3600}),
      signInAddresses(
          {.freeAttempts = 4 * settings.signInAttempts, .firstDelay = 1, .maxDelay = 900, .forgetAfter = 3600}),
      registrations(
          {.freeAttempts = settings.registrationsPerAddress, .firstDelay = 1, .maxDelay = 3600, .forgetAfter = 3600}),
      reports({.freeAttempts = settings.reportsPerAddress, .firstDelay = 1, .maxDelay = 300, .forgetAfter = 600}),
      reportQuotaBytes(settings.reportQuotaBytes) {}

} // namespace train
