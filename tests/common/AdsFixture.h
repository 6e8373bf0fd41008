// Shared pieces of the database engine tests: a row set read back as text.
#pragma once

#include "AdsQuery.h"
#include "SongTables.h"

#include <string>
#include <vector>

// The field names joined by "|", then every row from the cursor on, each field's
// AsString joined by "|".
inline std::vector<std::string> RowsAsText(TAdsQuery& q) {
    std::vector<std::string> rows{q.FieldNames().join(u'|').toStdString()};
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields.append(q.Field(i).AsString());
        rows.push_back(fields.join(u'|').toStdString());
    }
    return rows;
}
