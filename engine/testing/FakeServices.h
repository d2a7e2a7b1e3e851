#pragma once
// Installs a fake for every platform service for the lifetime of the object and restores the real
// ones afterwards:
//
//   FakeServices fakes;
//   fakes.http->Script("login", FakeHttpReply::Status(200, R"({"token":"t"})"));
//   fakes.device->SetReachable(false);
//   ... app code calls Settings::Current(), HttpClient::Post(...), WebSocketClient::Create() ...
#include "platform/MemorySecureStore.h"
#include "platform/MemorySettings.h"
#include "testing/FakeDevice.h"
#include "testing/FakeFetch.h"
#include "testing/FakeHttp.h"
#include "testing/FakeNotifications.h"
#include "testing/FakePermissions.h"
#include "testing/FakeWebSocket.h"

#include <memory>

namespace engine {

class FakeServices {
public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeHttpTransport> http = std::make_shared<FakeHttpTransport>();
    std::shared_ptr<FakeFetchTransport> fetch = std::make_shared<FakeFetchTransport>();
    FakeWebSocketHub webSockets;
};

} // namespace engine
