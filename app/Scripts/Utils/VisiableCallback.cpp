#include "Scripts/Utils/VisiableCallback.h"

#include "Scripts/Utils/EmojiText.h"
#include "Scripts/Utils/EmojiUtils.h"
#include "ui/Text.h"

void VisiableCallback::OnStart() {
    engine::Node* node = ui.Get();
    engine::Text* element = node ? node->GetComponent<engine::Text>() : nullptr;
    if (!element) return;
    const std::string id = EmojiText::IdOf(*element, text);
    if (EmojiUtils* utils = EmojiUtils::Instance()) utils->SetText(element, text);
    // Stop removes this component: nothing may touch a member after it.
    EmojiText::Stop(id);
}

ENGINE_REGISTER_COMPONENT(VisiableCallback)
