#include "platform/NamedMutex.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace {

// The mutex itself; shared by every handle opened on its name.
class MutexObject {
public:
    DWORD Wait(DWORD milliseconds)
    {
        const auto self = std::this_thread::get_id();
        std::unique_lock lock(FLock);
        if (FRecursion > 0 && FOwner == self) {
            ++FRecursion;
            return WAIT_OBJECT_0;
        }
        const auto isFree = [this] { return FRecursion == 0; };
        if (milliseconds == INFINITE) {
            FReleased.wait(lock, isFree);
        } else if (!FReleased.wait_for(lock, std::chrono::milliseconds(milliseconds), isFree)) {
            return WAIT_TIMEOUT;
        }
        FOwner = self;
        FRecursion = 1;
        return WAIT_OBJECT_0;
    }

    bool Release()
    {
        std::lock_guard lock(FLock);
        if (FRecursion == 0 || FOwner != std::this_thread::get_id()) return false;
        if (--FRecursion == 0) {
            FOwner = {};
            FReleased.notify_one();
        }
        return true;
    }

private:
    std::mutex FLock;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    unsigned FRecursion = 0;
};

class MutexHandle;

// Which handles are open (so a stale or foreign handle fails instead of
// being followed) and which names are alive.
struct Registry {
    std::mutex lock;
    std::unordered_set<HANDLE> open;  // as handed out: the KernelObject address
    std::map<std::string, std::weak_ptr<MutexObject>> named;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// What a HANDLE points at: one opening of a mutex.
class MutexHandle final : public KernelObject {
public:
    explicit MutexHandle(std::shared_ptr<MutexObject> object) : FObject(std::move(object)) {}

    ~MutexHandle() override
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.lock);
        registry.open.erase(static_cast<KernelObject*>(this));
        FObject.reset();
        // Forget names whose last handle this was.
        for (auto it = registry.named.begin(); it != registry.named.end();) {
            it = it->second.expired() ? registry.named.erase(it) : std::next(it);
        }
    }

    const std::shared_ptr<MutexObject>& Object() const { return FObject; }

private:
    std::shared_ptr<MutexObject> FObject;
};

// The mutex behind an open handle, kept alive for the caller even if the
// handle is closed meanwhile; null for anything else.
std::shared_ptr<MutexObject> ObjectOf(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    if (!registry.open.contains(handle)) return nullptr;
    return static_cast<MutexHandle*>(static_cast<KernelObject*>(handle))->Object();
}

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES* /*attributes*/, BOOL bInitialOwner, const char* name)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    std::shared_ptr<MutexObject> object;
    if (name != nullptr && *name != '\0') {
        std::weak_ptr<MutexObject>& slot = registry.named[name];
        object = slot.lock();
        if (!object) {
            object = std::make_shared<MutexObject>();
            slot = object;
            // Taken under the registry lock: no other thread can reach the
            // new mutex yet, so this never blocks.
            if (bInitialOwner) object->Wait(INFINITE);
        }
    } else {
        object = std::make_shared<MutexObject>();
        if (bInitialOwner) object->Wait(INFINITE);
    }
    HANDLE handle = static_cast<KernelObject*>(new MutexHandle(std::move(object)));
    registry.open.insert(handle);
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    const std::shared_ptr<MutexObject> object = ObjectOf(handle);
    if (!object) return WAIT_FAILED;
    return object->Wait(milliseconds);
}

BOOL ReleaseMutex(HANDLE handle)
{
    const std::shared_ptr<MutexObject> object = ObjectOf(handle);
    if (!object) return FALSE;
    return object->Release() ? TRUE : FALSE;
}
