// A comm layer for tests that need a port call to refuse or want to see the
// calls made: a gmock mock which, once told to, lets every call through to
// the real layer.
#pragma once

#include "platform/Comm.h"

#include <gmock/gmock.h>

class MockCommLayer : public CommLayer {
public:
    MOCK_METHOD(HANDLE, CreateFileA, (const char*, DWORD, DWORD, SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE),
                (override));
    MOCK_METHOD(BOOL, SetupComm, (HANDLE, DWORD, DWORD), (override));
    MOCK_METHOD(BOOL, GetCommState, (HANDLE, DCB*), (override));
    MOCK_METHOD(BOOL, SetCommState, (HANDLE, const DCB*), (override));
    MOCK_METHOD(BOOL, GetCommTimeouts, (HANDLE, COMMTIMEOUTS*), (override));
    MOCK_METHOD(BOOL, SetCommTimeouts, (HANDLE, const COMMTIMEOUTS*), (override));
    MOCK_METHOD(BOOL, WaitCommInput, (HANDLE, DWORD), (override));
    MOCK_METHOD(BOOL, PurgeComm, (HANDLE, DWORD), (override));
    MOCK_METHOD(BOOL, ClearCommError, (HANDLE, DWORD*, COMSTAT*), (override));
    MOCK_METHOD(BOOL, ReadFile, (HANDLE, void*, DWORD, DWORD*, OVERLAPPED*), (override));
    MOCK_METHOD(BOOL, WriteFile, (HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*), (override));

    // Calls without an action of the test's own go to the real layer.
    void ForwardToReal()
    {
        CommLayer& real = DefaultCommLayer();
        ON_CALL(*this, CreateFileA).WillByDefault([&real](auto... a) { return real.CreateFileA(a...); });
        ON_CALL(*this, SetupComm).WillByDefault([&real](auto... a) { return real.SetupComm(a...); });
        ON_CALL(*this, GetCommState).WillByDefault([&real](auto... a) { return real.GetCommState(a...); });
        ON_CALL(*this, SetCommState).WillByDefault([&real](auto... a) { return real.SetCommState(a...); });
        ON_CALL(*this, GetCommTimeouts).WillByDefault([&real](auto... a) { return real.GetCommTimeouts(a...); });
        ON_CALL(*this, SetCommTimeouts).WillByDefault([&real](auto... a) { return real.SetCommTimeouts(a...); });
        ON_CALL(*this, WaitCommInput).WillByDefault([&real](auto... a) { return real.WaitCommInput(a...); });
        ON_CALL(*this, PurgeComm).WillByDefault([&real](auto... a) { return real.PurgeComm(a...); });
        ON_CALL(*this, ClearCommError).WillByDefault([&real](auto... a) { return real.ClearCommError(a...); });
        ON_CALL(*this, ReadFile).WillByDefault([&real](auto... a) { return real.ReadFile(a...); });
        ON_CALL(*this, WriteFile).WillByDefault([&real](auto... a) { return real.WriteFile(a...); });
    }
};

// Puts a layer in use for the lifetime of this object.
class CommLayerInUse {
public:
    explicit CommLayerInUse(CommLayer& layer) : FPrevious(SetCommLayer(&layer)) {}
    ~CommLayerInUse() { SetCommLayer(FPrevious); }

    CommLayerInUse(const CommLayerInUse&) = delete;
    CommLayerInUse& operator=(const CommLayerInUse&) = delete;

private:
    CommLayer* FPrevious;
};
