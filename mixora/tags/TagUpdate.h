// What a tag write changes: per field, whether it is set and to what. A field not set
// keeps the file's own value (a value the file already holds is never written again, so a
// text longer than the song table keeps is not cut short in the file); a field set to an
// empty text is removed.
#pragma once

#include <QString>

struct TagField {
    bool Set = false;
    QString Value;
    void operator=(const QString& value) {
        Set = true;
        Value = value;
    }
};

struct TagUpdate {
    TagField Album;
    TagField Track;
    TagField Title;
    TagField Artist;
    TagField Year;
    TagField Genre;
    TagField Comment;
    TagField Tempo;
    TagField CueData;
};
