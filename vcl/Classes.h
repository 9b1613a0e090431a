// The component base of the class library: objects with an owner, destroyed
// together with it.
#pragma once

#include <functional>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    // The new component joins its owner's list; the owner destroys it.
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }

    // Destroys the owned components, the last added first.
    void DestroyComponents();

private:
    void RemoveComponent(TComponent* component);

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
};
