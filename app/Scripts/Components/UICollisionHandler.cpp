#include "Scripts/Components/UICollisionHandler.h"

ENGINE_REGISTER_COMPONENT(UICollisionHandler)

void UICollisionHandler::OnTriggerEnter(engine::Collider2D* other) { onCollisionEnter.Invoke(other); }
