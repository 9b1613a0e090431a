// The network status list's rule: a new line goes at the bottom and only the
// last NET_STATUS_LINES stay, oldest at the top.
#pragma once

#include "vcl/SysUtils.h"

inline constexpr int NET_STATUS_LINES = 6;

// Works on any list of rows with Add() (a new row at the end, with
// SetCaption), Count() and Delete(index): the form's TListItems.
template <typename Rows>
void AddStatusLine(Rows& rows, const AnsiString& text)
{
    rows.Add()->SetCaption(text);
    while (rows.Count() > NET_STATUS_LINES) rows.Delete(0);
}
