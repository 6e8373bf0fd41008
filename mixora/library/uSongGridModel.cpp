#include "uSongGridModel.h"

#include "AdsError.h"
#include "AdsQuery.h"
#include "DurationText.h"

#include <QMimeData>
#include <QSet>
#include <exception>

TSongGridModel::TSongGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSongGridModel::SetQuery(TAdsQuery* query, std::function<bool()> blocked) {
    FQuery = query;
    FBlocked = std::move(blocked);
    Reload();
}

bool TSongGridModel::Readable() const {
    return FQuery && FQuery->IsOpen();
}

void TSongGridModel::Reload() {
    beginResetModel();
    FRows = 0;
    FCurrent = -1;
    FAtEnd = !Readable();
    if (!FAtEnd) {
        FRows = ReadAhead(FirstBatch);
        FCurrent = FRows > 0 ? 0 : -1;
        RestoreCursor();
    }
    endResetModel();
}

void TSongGridModel::SetColumns(const QStringList& fieldNames) {
    beginResetModel();
    FFields = fieldNames;
    FCaptions = fieldNames;
    FAlignments = QList<Qt::Alignment>(fieldNames.size(), Qt::AlignLeft | Qt::AlignVCenter);
    endResetModel();
}

void TSongGridModel::SetColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= FCaptions.size())
        return;
    FCaptions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TSongGridModel::SetColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= FAlignments.size())
        return;
    FAlignments[column] = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (FRows > 0)
        emit dataChanged(index(0, column), index(FRows - 1, column), {Qt::TextAlignmentRole});
}

// Moves the cursor to a row; false when the row set has no such row.
bool TSongGridModel::MoveTo(int row) const {
    if (!Readable() || row < 0)
        return false;
    try {
        int at = FQuery->RecNo() - 1;
        if (at < 0) {
            FQuery->First();
            at = FQuery->RecNo() - 1;
            if (at < 0)
                return false;
        }
        const int distance = row - at;
        return distance == 0 || FQuery->MoveBy(distance) == distance;
    } catch (const std::exception&) {
        // A row that cannot be read ends the row set for the grid.
        return false;
    }
}

void TSongGridModel::RestoreCursor() const {
    if (!Readable())
        return;
    if (FCurrent >= 0) {
        MoveTo(FCurrent);
        return;
    }
    try {
        FQuery->First();
    } catch (const std::exception&) {
    }
}

bool TSongGridModel::SetCurrentRow(int row) {
    if (row < 0 || row >= FRows)
        return false;
    FCurrent = row;
    return MoveTo(row);
}

int TSongGridModel::ReadAhead(int wanted) {
    if (FAtEnd || wanted <= 0 || (FBlocked && FBlocked()))
        return 0;
    int found = 0;
    try {
        if (FRows == 0) {
            FQuery->First();
            if (FQuery->Eof()) {
                FAtEnd = true;
                return 0;
            }
            found = 1;
        } else if (!MoveTo(FRows - 1)) {
            FAtEnd = true;
            return 0;
        }
        found += FQuery->MoveBy(wanted - found);
    } catch (const std::exception&) {
        FAtEnd = true;
    }
    if (found < wanted)
        FAtEnd = true;
    return found;
}

void TSongGridModel::GrowTo(int rows) {
    if (rows <= FRows)
        return;
    beginInsertRows({}, FRows, rows - 1);
    FRows = rows;
    endInsertRows();
}

bool TSongGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !FAtEnd && !(FBlocked && FBlocked());
}

void TSongGridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    const int found = ReadAhead(Batch);
    RestoreCursor();
    GrowTo(FRows + found);
}

int TSongGridModel::Scan(const QString& field, const std::function<bool(const QString&)>& match) {
    if (!Readable() || (FBlocked && FBlocked()))
        return -1;
    int row = 0;
    int found = -1;
    try {
        if (FQuery->FieldExists(field)) {
            for (FQuery->First(); !FQuery->Eof(); FQuery->Next(), ++row)
                if (match(CellText(field))) {
                    found = row;
                    break;
                }
        }
    } catch (const std::exception&) {
        // The rows read so far count; the rest cannot be read.
        FAtEnd = true;
    }
    if (found < 0 && FQuery->FieldExists(field))
        FAtEnd = true;
    RestoreCursor();
    GrowTo(found >= 0 ? found + 1 : row);
    return found;
}

int TSongGridModel::FindRow(const QString& field, const QString& value) {
    return Scan(field, [&value](const QString& text) { return text == value; });
}

int TSongGridModel::LocatePrefix(const QString& field, const QString& text) {
    const QString prefix = text.toLower();
    return Scan(field, [&prefix](const QString& cell) {
        return cell.startsWith(prefix, Qt::CaseInsensitive);
    });
}

QString TSongGridModel::FieldText(int row, const QString& field) {
    if (row < 0 || row >= FRows || !MoveTo(row))
        return {};
    const QString text = CellText(field);
    RestoreCursor();
    return text;
}

bool TSongGridModel::IsTimeColumn(const QString& field) {
    return field.startsWith(QLatin1String("CUE"), Qt::CaseInsensitive) ||
           field.compare(QLatin1String("Duration"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("FADE1"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("FADE2"), Qt::CaseInsensitive) == 0;
}

// The current row's field as the grid shows it: times as clock texts, time stamps and dates
// in the day-first form, everything else as stored.
QString TSongGridModel::CellText(const QString& field) const {
    const TAdsField f = FQuery->FindField(field);
    if (!f.IsValid())
        return {};
    if (IsTimeColumn(field)) {
        bool ok = false;
        const qint64 ms = f.AsString().trimmed().toLongLong(&ok);
        return DurationText(ok ? ms : 0);
    }
    const QString type = f.DeclaredType();
    if (!f.IsNull() && (type.compare(QLatin1String("TIMESTAMP"), Qt::CaseInsensitive) == 0 ||
                        type.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)) {
        const QDateTime stamp = f.AsDateTime();
        if (stamp.isValid())
            return stamp.toString(type.size() == 4 ? QStringLiteral("dd-MM-yyyy")
                                                   : QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    }
    return f.AsString();
}

int TSongGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TSongGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TSongGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRows || index.column() >= FFields.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(FAlignments.value(index.column()));
    if (role != Qt::DisplayRole)
        return {};
    // Rows below FRows have been read already: moving among them reads nothing new.
    if (!MoveTo(index.row()))
        return {};
    QString text;
    try {
        text = CellText(FFields[index.column()]);
    } catch (const std::exception&) {
    }
    RestoreCursor();
    return text;
}

QVariant TSongGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < FCaptions.size()) {
        if (role == Qt::DisplayRole)
            return FCaptions[section];
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(FAlignments.value(section));
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TSongGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TSongGridModel::mimeTypes() const {
    return {QLatin1String(SongListMimeType)};
}

QMimeData* TSongGridModel::mimeData(const QModelIndexList& indexes) const {
    // Every cell of a selected row comes: each row once, where it first appears.
    QSet<int> seen;
    QStringList guids;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || seen.contains(index.row()))
            continue;
        seen.insert(index.row());
        try {
            if (index.row() < FRows && MoveTo(index.row()))
                guids << CellText(QStringLiteral("MP3GUID"));
        } catch (const std::exception&) {
        }
    }
    RestoreCursor();
    auto* data = new QMimeData;
    data->setData(QLatin1String(SongListMimeType), guids.join(QLatin1Char('\n')).toUtf8());
    return data;
}
