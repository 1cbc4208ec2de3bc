// One pane of the file manager: a report-style list whose rows can be dragged onto the other
// pane of the same window, and, for the target pane, files dropped from the desktop's file
// manager.
#pragma once

#include <QStringList>
#include <QTreeWidget>

namespace orbiqa {

// A row of a pane. A click on a column's header sorts the pane by that column: folders stay
// before files in either order, names go without regard to case, and a column with sort keys
// (sizes as numbers, times as sortable texts) by its keys; ties go by name.
class TFileRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    static constexpr int RankRole = Qt::UserRole + 20;
    static constexpr int SortKeyRole = Qt::UserRole + 21;
    // -1 for the row that goes up a folder (it stays on top), 0 for folders and volumes, 1 for
    // files.
    void SetRank(int rank) { setData(0, RankRole, rank); }
    // The ".." row: it only opens the folder above, no command takes it for a file or folder.
    static bool IsUpRow(const QTreeWidgetItem* item) { return item && item->data(0, RankRole).toInt() < 0; }
    void SetSortKey(int column, const QVariant& key) { setData(column, SortKeyRole, key); }
    bool operator<(const QTreeWidgetItem& other) const override;
};

// Fills a pane without sorting it after every row: sorted once, by its header's choice, at
// the end of the scope.
class FillScope {
public:
    explicit FillScope(QTreeWidget* list) : List(list) {
        List->setUpdatesEnabled(false);
        List->setSortingEnabled(false);
    }
    ~FillScope() {
        List->setSortingEnabled(true);
        List->setUpdatesEnabled(true);
    }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    QTreeWidget* List;
};

class TFilesListView : public QTreeWidget {
    Q_OBJECT
public:
    // tag 1: the target pane, 2: the host pane.
    TFilesListView(int tag, QWidget* parent = nullptr);

    int Tag() const { return PaneTag; }
    void SetPartner(TFilesListView* partner) { Partner = partner; }
    // Rows of a pane travel under this type, naming the pane that sent them.
    static const char* const RowsMimeType;
    // The pane that sent data: its tag when it is this pane or its partner, else 0 (another
    // window's rows, or data from elsewhere).
    int SourceTagOf(const QMimeData* data) const;
    // Whether a drop of data is taken here: rows of the other pane, or on the target pane
    // local files from anywhere else.
    bool Accepts(const QMimeData* data) const;
    // The local files of a drop from outside, in the order given.
    static QStringList LocalFilesOf(const QMimeData* data);

    // A sub-value of a row: 0 to 2 are the columns after the caption, 3 (hidden) the kind or
    // the target's marker, 4 (hidden) the full path or the target's size field.
    static QString ValueOf(const QTreeWidgetItem* item, int subValue) {
        return item->text(subValue + 1);
    }

signals:
    void entered();
    // Rows of the pane with sourceTag were dropped here.
    void rowsDropped(int sourceTag);
    // Files from outside were dropped here.
    void filesDropped(const QStringList& paths);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Tab goes to the other pane.
    bool focusNextPrevChild(bool next) override;

private:
    static QString PaneKey(const TFilesListView* pane);
    bool FromPartner(const QMimeData* data) const;
    int PaneTag;
    TFilesListView* Partner = nullptr;
};

}  // namespace orbiqa
