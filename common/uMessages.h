// The message catalogue: every text the code composes at run time (errors, questions, status
// texts), read by its key. A language file replaces texts through its "frmMessages" section;
// the built-in texts are English.
#pragma once

#include "SafeFormat.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// The three pages the catalogue is kept on; they mean nothing to the code.
enum class TMessagePage { None, Errors, Messages, Questions };

// The current text of a message. Keys are compared without regard to case. An unknown key
// gives the key itself, so a misspelt key shows up on screen rather than as an empty box.
// Safe to call from any thread.
QString Msg(QStringView key);
// The message filled with arguments through SafeFormat (a translated text may have lost,
// gained or garbled a placeholder: that never crashes, see SafeFormat.h).
QString Msg(QStringView key, const std::vector<TFormatArg>& args);

bool IsMessageKey(QStringView key);
// Replaces a message's text; false (and nothing changed) for an unknown key.
bool SetMsg(QStringView key, const QString& text);
// Every message back to its built-in text.
void ResetMessages();

// All keys in catalogue order, spelled as built in.
QStringList MessageKeys();
// The built-in text of a key; empty for an unknown key.
QString BuiltInMessage(QStringView key);
TMessagePage MessagePage(QStringView key);
