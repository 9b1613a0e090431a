// Lists of texts: the items of combo boxes and radio groups, the sub-items
// of a list view row.
#pragma once

#include "vcl/SysUtils.h"

#include <vector>

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

// Raises EStringListError "List index out of bounds (<index>)" unless
// 0 <= index < count.
void CheckListIndex(int index, int count);

class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    // Raises EStringListError "List index out of bounds (<index>)" outside
    // 0..Count()-1.
    virtual AnsiString Strings(int index) const = 0;
    // Appends a text and returns its index.
    virtual int Add(const AnsiString& text) = 0;
    virtual void Clear() = 0;

    // The index of the first text equal to the given one without regard to
    // case, or -1.
    int IndexOf(const AnsiString& text) const;

    AnsiString operator[](int index) const { return Strings(index); }
};

// A plain list of texts; lists that show their texts somewhere derive from
// it and add the showing to Add and Clear.
class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(FTexts.size()); }
    AnsiString Strings(int index) const override;
    int Add(const AnsiString& text) override;
    void Clear() override { FTexts.clear(); }

private:
    std::vector<AnsiString> FTexts;
};
