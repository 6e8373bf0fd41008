// Language files ("eng.ini", "ned.ini" in the program folder): loading one and applying its
// texts to the program's windows by component name, and TLanguage, which applies the language
// the settings choose when it changed.
#pragma once

#include "IniFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

// The message catalogue as a window of the language file: its section "frmMessages" sets the
// catalogue's texts (key "frmMessages.<message key>.Caption"). Never shown.
class TfrmMessages : public QObject {
    Q_OBJECT
public:
    explicit TfrmMessages(QObject* parent = nullptr);
};

// A language file that exists but cannot be read.
class ELanguageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The windows a language file translates, in the order they are applied.
QStringList TranslatedWindowNames();

// The parsed file, found without regard to case in the program folder; nothing when it does
// not exist there. Throws ELanguageFileError when it exists but cannot be read.
std::unique_ptr<IniFile> LoadLanguageFile(const QString& fileName);

// The components a window's section reaches, in creation order: every named object in the
// window's object tree (widgets, menus, actions, timers...), without descending into a part
// that is a window or frame of its own (a top-level widget other than a menu, or an object
// whose name starts with "frm"). Names starting with "qt_" are Qt's own and are skipped.
QList<QObject*> LanguageComponents(const QObject* window);

// Applies the file to each window in order (null entries are skipped): the window's caption,
// then per component Caption, Hint, ShortCut, memo lines and combo box items. See IniLang.cpp
// for how each property word maps onto the Qt classes.
void ApplyLanguage(const QList<QObject*>& windows, const IniFile& file);

// The language the interface shows. Owned by the main window; SetLanguage is called at its
// first activation and whenever the settings are applied.
class TLanguage {
public:
    // The windows are looked up by name when a file is applied: the main window itself, the
    // catalogue (owned here), then the other translated windows among the main window's
    // descendants and the application's top-level widgets. Windows that do not exist yet are
    // passed over.
    explicit TLanguage(QWidget* mainWindow);

    // english: the setting "Interface language English". Loads and applies "eng.ini" resp.
    // "ned.ini" when that language is not the one applied last; a missing file changes nothing
    // (it is looked for again at the next call). Errors go to the error log as
    // "SetLanguage : <error>"; the windows keep the texts applied so far.
    void SetLanguage(bool english);

    // "ENG", "NL" or empty (nothing applied yet).
    QString Code() const { return FCode; }

    // Called with STR_WAITLIST after each applied file. Without it, the object named
    // "out_lblWaitList" among the main window's descendants gets it as its caption.
    void SetWaitListCaption(std::function<void(const QString&)> setter) {
        FWaitListCaption = std::move(setter);
    }

    // The windows a file is applied to now, in order.
    QList<QObject*> Windows() const;
    TfrmMessages* Messages() { return &FMessages; }

private:
    QPointer<QWidget> FMainWindow;
    TfrmMessages FMessages;
    QString FCode;
    std::function<void(const QString&)> FWaitListCaption;
};
