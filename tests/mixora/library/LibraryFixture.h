// Shared pieces of the song database tests: a program folder with its settings file and
// database, and small readers of tables and logs.
#pragma once

#include "AdsQuery.h"
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "uDataUnit.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Every row of sql, its fields' texts joined by "|".
inline QStringList Rows(TAdsConnection& connection, const QString& sql) {
    TAdsQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    QStringList rows;
    for (; !query.Eof(); query.Next()) {
        QStringList fields;
        for (int i = 0; i < query.FieldCount(); ++i)
            fields.append(query.Field(i).IsNull() ? QStringLiteral("NULL")
                                                  : query.Field(i).AsString());
        rows.append(fields.join(u'|'));
    }
    return rows;
}

class LibraryTest : public ::testing::Test {
protected:
    // The data-access object on the program folder, as a start with default settings makes it.
    TAdsPlayListDataSet& DataSet() {
        if (!dataSet)
            dataSet = std::make_unique<TAdsPlayListDataSet>(
                folder.path(), [this](const QString& text) { progress.append(text); });
        return *dataSet;
    }
    void Open() { DataSet().OpenDatabase(settings); }
    TAdsConnection& Db() { return DataSet().AdsConnection; }
    void Exec(const QString& sql) { Db().Execute(sql); }
    QStringList Select(const QString& sql) { return Rows(Db(), sql); }

    // The settings file as the next start reads it from disk.
    IniFile SavedSettings() const { return IniFile(folder.file("mixora.ini")); }
    QString ErrorLog() const { return QString::fromUtf8(folder.read("MP3Error.Log")); }
    QString ActionLog() const { return QString::fromUtf8(folder.read("MP3Actions.Log")); }

    TestFolder folder;
    ScriptedDialogs dialogs;
    IniFile settings{folder.file("mixora.ini")};
    QStringList progress;
    std::unique_ptr<TAdsPlayListDataSet> dataSet;
};
