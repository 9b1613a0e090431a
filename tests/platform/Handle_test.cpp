// Releasing what a handle stands for.
#include "platform/Handle.h"

#include <gtest/gtest.h>

namespace {

TEST(CloseHandle, ReleasesAnyPlatformObject)
{
    // Its destructor sets the caller's flag, so the test sees CloseHandle delete the object
    // through its KernelObject base.
    struct Probe : KernelObject {
        explicit Probe(bool& destroyed) : FDestroyed(destroyed) {}
        ~Probe() override { FDestroyed = true; }
        bool& FDestroyed;
    };
    bool destroyed = false;
    const HANDLE handle = static_cast<KernelObject*>(new Probe(destroyed));
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_TRUE(destroyed);
    // Null and INVALID_HANDLE_VALUE stand for no object, and both return FALSE.
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
