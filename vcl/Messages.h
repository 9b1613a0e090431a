// Window messages: a handle per form and PostMessage, which any thread may
// call to queue a message for the form's window procedure.
#pragma once

#include "platform/WinTypes.h"

// Opaque: a handle is only ever compared and posted to.
struct TWindowHandleTag;
using HWND = TWindowHandleTag*;

inline constexpr UINT WM_USER = 0x0400;

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Queues the message for the window's procedure (TForm::WndProc), which runs
// it on the window's thread; messages posted to one window arrive in the
// order they were posted. FALSE when the handle is no living window. A
// message still queued when its window is destroyed is dropped.
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

inline BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hWnd, Msg, wParam, lParam);
}
