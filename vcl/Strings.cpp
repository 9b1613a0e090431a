/*
 * Gives the list classes their shared parts: a search without regard to case for any TStrings, the
 * bounds check, and TStringList's reading and appending.
 */
#include "vcl/Strings.h"

#include <QString>

int TStrings::IndexOf(const AnsiString& text) const
{
    const QString wanted = QString::fromStdString(text);
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        // Each text is compared as a QString, and with duplicate texts the lowest index is
        // returned.
        if (QString::compare(QString::fromStdString(Strings(i)), wanted, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

void CheckListIndex(int index, int count)
{
    if (index < 0 || index >= count) throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

AnsiString TStringList::Strings(int index) const
{
    CheckListIndex(index, Count());
    return FTexts[static_cast<std::size_t>(index)];
}

int TStringList::Add(const AnsiString& text)
{
    FTexts.push_back(text);
    return Count() - 1;
}
