// Texts between Qt and TagLib: TagLib's strings as read text (cut at the first NUL, as all
// outside text is) and back.
#pragma once

#include "TagTexts.h"

#include <QString>
#include <taglib/tstring.h>

inline QString ToQString(const TagLib::String& s) {
    return CutAtNul(QString::fromStdWString(s.toWString()));
}

inline TagLib::String ToTagLib(const QString& s) {
    return TagLib::String(s.toStdWString());
}
