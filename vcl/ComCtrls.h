// Page controls with tab sheets, report-style list views and the status bar.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Strings.h"

#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TPageControl;
class TListView;
class TListItems;

// ---- Page control

// A page of a page control; controls are placed on it with SetParent.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    // Appends the sheet as the control's last page (null: removes it).
    void SetPageControl(TPageControl* value);

    // The tab's text.
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);

    // Its position among the control's pages, -1 without a page control.
    int PageIndex() const;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    AnsiString FCaption;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const { return FPages.at(static_cast<std::size_t>(index)); }

    // The page on show; null when there is none.
    TTabSheet* ActivePage() const;
    // Brings a page of this control to the front; others are ignored.
    void SetActivePage(TTabSheet* value);

    // Sheets are pages, not children, of a page control.
    QWidget* ClientWidget() const override { return nullptr; }

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* sheet);
    void RemovePage(TTabSheet* sheet);

    std::vector<TTabSheet*> FPages;
};

// ---- List view (report view: one row per item, a header per column)

class TListColumn {
public:
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int Index() const { return FIndex; }

private:
    friend class TListColumns;
    TListColumn(TListView* view, int index) : FView(view), FIndex(index) {}
    TListView* FView;
    int FIndex;
    AnsiString FCaption;
    int FWidth = 50;
};

class TListColumns {
public:
    TListColumn* Add();
    int Count() const { return static_cast<int>(FColumns.size()); }
    TListColumn* Items(int index) const { return FColumns.at(static_cast<std::size_t>(index)).get(); }

private:
    friend class TListView;
    explicit TListColumns(TListView* view) : FView(view) {}
    TListView* FView;
    std::vector<std::unique_ptr<TListColumn>> FColumns;
};

class TListItem;

// The texts of a row after its caption, one per further column.
class TSubItems : public TStringList {
public:
    // Fills the next column.
    int Add(const AnsiString& text) override;
    void Clear() override;

private:
    friend class TListItem;
    explicit TSubItems(TListItem* item) : FItem(item) {}
    TListItem* FItem;
};

class TListItem {
public:
    ~TListItem();

    // The row's first text.
    AnsiString Caption() const { return FCaption; }
    void SetCaption(const AnsiString& value);
    TSubItems* SubItems() { return &FSubItems; }
    int Index() const;

private:
    friend class TListItems;
    friend class TSubItems;
    friend class TListView;
    explicit TListItem(TListItems* owner) : FOwner(owner), FSubItems(this) {}
    void ShowText(int column, const AnsiString& text);

    TListItems* FOwner;
    QTreeWidgetItem* FRow = nullptr;  // owned by the tree; null once it is gone
    AnsiString FCaption;
    TSubItems FSubItems;
};

class TListItems {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Removes every row.
    void Clear();
    // Appends a row.
    TListItem* Add();
    // A new row at the index (held within 0..Count()).
    TListItem* Insert(int index);
    // Raises EStringListError outside 0..Count()-1.
    void Delete(int index);
    TListItem* Item(int index) const;
    TListItem* operator[](int index) const { return Item(index); }

    // Reserves room for rows in steps of this many.
    void SetAllocBy(int value) { FAllocBy = value > 0 ? value : 1; }

private:
    friend class TListView;
    friend class TListItem;
    explicit TListItems(TListView* view) : FView(view) {}

    TListView* FView;
    std::vector<std::unique_ptr<TListItem>> FItems;
    int FAllocBy = 1;
};

class TListView : public TWinControl {
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;

    TListColumns* Columns() { return &FColumns; }
    TListItems* Items() { return &FItems; }

    // True: no in-place editing. False: the operator may edit a row's caption
    // in place (F2, or a click on the selected row).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);

    // Whether the column headers react to clicks.
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool value);

    // How many rows the item storage grows by.
    void SetAllocBy(int value) { FItems.SetAllocBy(value); }

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    QTreeWidget* Tree() const;
    void UpdateColumns();
    QTreeWidgetItem* NewRow(TListItem* item);

    TListColumns FColumns;
    TListItems FItems;
    bool FReadOnly = false;
    bool FColumnClick = true;
};

// ---- Status bar

class TStatusBar;

class TStatusPanel {
public:
    AnsiString Text() const { return FText; }
    void SetText(const AnsiString& value);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int Index() const { return FIndex; }

private:
    friend class TStatusPanels;
    TStatusPanel(TStatusBar* bar, int index) : FBar(bar), FIndex(index) {}
    TStatusBar* FBar;
    int FIndex;
    AnsiString FText;
    int FWidth = 50;
};

class TStatusPanels {
public:
    TStatusPanel* Add();
    int Count() const { return static_cast<int>(FPanels.size()); }
    TStatusPanel* Items(int index) const { return FPanels.at(static_cast<std::size_t>(index)).get(); }
    TStatusPanel* operator[](int index) const { return Items(index); }

private:
    friend class TStatusBar;
    explicit TStatusPanels(TStatusBar* bar) : FBar(bar) {}
    TStatusBar* FBar;
    std::vector<std::unique_ptr<TStatusPanel>> FPanels;
};

// A bar along the bottom of its parent: panels side by side from the left,
// each as wide as set, or one simple text across the whole bar.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* AOwner);

    TStatusPanels* Panels() { return &FPanels; }

    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool value);
    AnsiString SimpleText() const { return FSimpleText; }
    void SetSimpleText(const AnsiString& value);

    // The resize grip in the right corner; off by default.
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool value);

private:
    friend class TStatusPanel;
    friend class TStatusPanels;
    void Refresh();

    TStatusPanels FPanels;
    bool FSimplePanel = false;
    AnsiString FSimpleText;
    bool FSizeGrip = false;
};
