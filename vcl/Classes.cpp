/*
 * Each component sits in its owner's list, and the owner deletes it; a component deleted on its
 * own first leaves that list, so no owner keeps a pointer to it.
 */
#include "vcl/Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        FComponents.pop_back();
        // Cleared first, so the deleted component's destructor does not look for itself in this
        // list while the list is being emptied.
        last->FOwner = nullptr;
        delete last;
    }
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it != FComponents.end()) FComponents.erase(it);
}
