/*
 * Gives each pane of the file manager its sort order and its drag and drop between the two panes
 * of one window. TFileRow keeps a rank and optional per-column sort keys in item data, and
 * operator< reads them against the header's current order. Dragged rows carry a "pane key:tag"
 * marker; SourceTagOf matches the key against this pane and its partner, so Accepts and dropEvent
 * only take rows from the partner, plus outside local files on the target pane. A drop emits
 * rowsDropped with the sender's tag or filesDropped with paths, and the window does the copying.
 * SetPartner must be called on both panes before drops or Tab can reach the other one.
 */
#include "files/ui/TFilesListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace orbiqa {

// The payload is the sender's pane key and tag, not the rows themselves.
const char* const TFilesListView::RowsMimeType = "application/x-orbiqa-file-rows";

bool TFileRow::operator<(const QTreeWidgetItem& other) const {
    const QTreeWidget* list = treeWidget();
    const int column = list ? list->sortColumn() : 0;
    // With no tree the row sorts as if ascending on column 0.
    const bool ascending = !list || list->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // Qt sorts a descending column by asking whether the other row is less: the rank's
    // answer is turned round then, so that folders come first both ways.
    const int rank = data(0, RankRole).toInt(), otherRank = other.data(0, RankRole).toInt();
    // For example a folder (rank 0) against a file (rank 1): ascending gives true; descending
    // gives false, which Qt reverses, so the folder is still on top.
    if (rank != otherRank) return ascending == (rank < otherRank);
    const QVariant key = data(column, SortKeyRole), otherKey = other.data(column, SortKeyRole);
    // Numbers compare as numbers only when both keys are 64-bit and differ; equal numbers fall
    // through to the text comparison.
    if (key.typeId() == QMetaType::LongLong && otherKey.typeId() == QMetaType::LongLong &&
        key.toLongLong() != otherKey.toLongLong())
        return key.toLongLong() < otherKey.toLongLong();
    // A row without a key for the column falls back to its shown text.
    const QString a = key.isValid() ? key.toString() : text(column);
    const QString b = otherKey.isValid() ? otherKey.toString() : other.text(column);
    if (const int c = a.compare(b, Qt::CaseInsensitive); c != 0) return c < 0;
    // Ties on the sort column are broken by the name column, case ignored.
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
}

TFilesListView::TFilesListView(int tag, QWidget* parent) : QTreeWidget(parent), PaneTag(tag) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The initial order is set before sorting is switched on, so the first sort uses column 0
    // ascending.
    sortByColumn(0, Qt::AscendingOrder);
    setSortingEnabled(true);
    setAllColumnsShowFocus(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drops on an item view arrive through its viewport, so the viewport must take them too.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QString TFilesListView::PaneKey(const TFilesListView* pane) {
    // The pane's address in hex tells panes apart within the running program only.
    return QString::number(quintptr(pane), 16);
}

QStringList TFilesListView::mimeTypes() const {
    return {RowsMimeType, "text/uri-list"};
}

QMimeData* TFilesListView::mimeData(const QList<QTreeWidgetItem*>& items) const {
    auto* data = new QMimeData;
    data->setData(RowsMimeType, (PaneKey(this) + ":" + QString::number(PaneTag)).toLatin1());
    // Host files dragged out of the window arrive in other programs as files.
    if (PaneTag == 2) {
        QList<QUrl> urls;
        for (const QTreeWidgetItem* item : items)
            if (ValueOf(item, 3) == "file") urls << QUrl::fromLocalFile(ValueOf(item, 4));
        if (!urls.isEmpty()) data->setUrls(urls);
    }
    return data;
}

int TFilesListView::SourceTagOf(const QMimeData* data) const {
    if (!data || !data->hasFormat(RowsMimeType)) return 0;
    const QStringList parts = QString::fromLatin1(data->data(RowsMimeType)).split(':');
    // Only the two panes of this window know each other's rows.
    if (parts.size() != 2 || (parts[0] != PaneKey(this) && parts[0] != PaneKey(Partner))) return 0;
    return parts[1].toInt();
}

QStringList TFilesListView::LocalFilesOf(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

bool TFilesListView::FromPartner(const QMimeData* data) const {
    // The partner must have a different tag, so a pane paired with one of its own kind never takes
    // the partner's rows.
    return Partner && SourceTagOf(data) == Partner->Tag() && Partner->Tag() != PaneTag;
}

bool TFilesListView::Accepts(const QMimeData* data) const {
    // Rows of the other pane; on the target pane also files from anywhere else (the desktop,
    // another file manager's host pane), but never a pane's own rows.
    if (FromPartner(data)) return true;
    // Rows of this pane itself or of any other window are turned away here.
    if (SourceTagOf(data) != 0) return false;
    // Only the target pane (tag 1) takes local files from outside.
    return PaneTag == 1 && !LocalFilesOf(data).isEmpty();
}

void TFilesListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    // The move event must be accepted the same way, or the drop is never delivered.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFilesListView::dragMoveEvent(QDragMoveEvent* event) {
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFilesListView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!Accepts(data)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The same check as Accepts decides which signal fires, so partner rows never arrive as local
    // files.
    if (FromPartner(data))
        emit rowsDropped(SourceTagOf(data));
    else
        emit filesDropped(LocalFilesOf(data));
}

void TFilesListView::focusInEvent(QFocusEvent* event) {
    // The base handler runs first so the view has focus when entered is emitted.
    QTreeWidget::focusInEvent(event);
    emit entered();
}

bool TFilesListView::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab both jump to the other pane while it is shown; otherwise focus moves as
    // usual.
    if (Partner && Partner->isVisible()) {
        Partner->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QTreeWidget::focusNextPrevChild(next);
}

}  // namespace orbiqa
