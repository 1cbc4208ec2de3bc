#include "files/ui/TFilesListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace orbiqa {

const char* const TFilesListView::RowsMimeType = "application/x-orbiqa-file-rows";

TFilesListView::TFilesListView(int tag, QWidget* parent) : QTreeWidget(parent), PaneTag(tag) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QString TFilesListView::PaneKey(const TFilesListView* pane) {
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
    return Partner && SourceTagOf(data) == Partner->Tag() && Partner->Tag() != PaneTag;
}

bool TFilesListView::Accepts(const QMimeData* data) const {
    // Rows of the other pane; on the target pane also files from anywhere else (the desktop,
    // another file manager's host pane), but never a pane's own rows.
    if (FromPartner(data)) return true;
    if (SourceTagOf(data) != 0) return false;
    return PaneTag == 1 && !LocalFilesOf(data).isEmpty();
}

void TFilesListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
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
    if (FromPartner(data))
        emit rowsDropped(SourceTagOf(data));
    else
        emit filesDropped(LocalFilesOf(data));
}

void TFilesListView::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    emit entered();
}

bool TFilesListView::focusNextPrevChild(bool next) {
    if (Partner && Partner->isVisible()) {
        Partner->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QTreeWidget::focusNextPrevChild(next);
}

}  // namespace orbiqa
