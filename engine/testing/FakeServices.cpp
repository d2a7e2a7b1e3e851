#include "testing/FakeServices.h"

#include "net/Fetch.h"
#include "net/HttpClient.h"

namespace engine {

FakeServices::FakeServices() {
    Settings::SetCurrent(settings);
    SecureStore::SetCurrent(secureStore);
    Device::SetCurrent(device);
    Notifications::SetCurrent(notifications);
    Permissions::SetCurrent(permissions);
    HttpClient::SetTransport(http);
    Fetch::SetTransport(fetch);
}

FakeServices::~FakeServices() {
    Settings::SetCurrent(nullptr);
    SecureStore::SetCurrent(nullptr);
    Device::SetCurrent(nullptr);
    Notifications::SetCurrent(nullptr);
    Permissions::SetCurrent(nullptr);
    HttpClient::SetTransport(nullptr);
    Fetch::SetTransport(nullptr);
}

} // namespace engine
